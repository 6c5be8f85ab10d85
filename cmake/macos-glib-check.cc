// Compiled by cmake/toolchain-macos.cmake for its target before the build:
// the macOS build compiles against the host's GLib headers, whose
// glibconfig.h was made for x86-64 Linux. Where GLib's recorded sizes and
// byte order differ from the target's, GLib's types and macros would lie,
// and the build stops here. (Its socket family numbers, GLIB_SYSDEF_AF_*,
// are Linux's; they serve GIO, which nothing here uses.) Defines nothing.
#include <glib.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>

static_assert(GLIB_SIZEOF_VOID_P == sizeof(void *), "pointer size");
static_assert(GLIB_SIZEOF_LONG == sizeof(long), "long size");
static_assert(GLIB_SIZEOF_SIZE_T == sizeof(size_t), "size_t size");
static_assert(GLIB_SIZEOF_SSIZE_T == sizeof(ssize_t), "ssize_t size");
static_assert(sizeof(gint64) == sizeof(int64_t) && sizeof(gint32) == 4 &&
                  sizeof(gint16) == 2,
              "fixed-size integers");
static_assert(sizeof(gintptr) == sizeof(intptr_t), "intptr_t size");
static_assert((G_BYTE_ORDER == G_LITTLE_ENDIAN) ==
                  (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__),
              "byte order");
