// Precondition checks that report the bare function name.
//
// GLib's g_return_val_if_fail names the function by G_STRFUNC, which in C++
// is the full signature. These report the way the C macros do in C: the
// function's plain name and the failed expression's text, as one critical
// message through g_return_if_fail_warning with no log domain.
#pragma once

#include <glib.h>

/// If `expr` is false: emit the critical precondition report naming the
/// enclosing function and the text of `expr`, then return `val`.
#define ZT_RETURN_VAL_IF_FAIL(expr, val)                  \
  do {                                                    \
    if (G_UNLIKELY(!(expr))) {                            \
      g_return_if_fail_warning(nullptr, __func__, #expr); \
      return (val);                                       \
    }                                                     \
  } while (0)
