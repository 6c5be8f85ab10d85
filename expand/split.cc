// Mask splitting: one copy of the mask string, cut in place into tokens.
#include <cstring>

#include "common/precondition.h"
#include "ztexpand.h"

Mask **masks = nullptr;

// Moves past the character at `p` that the token scan examines and
// returns where the scan goes on. Quotes skip to their partner, a
// backslash skips the next character; either may run to the end.
static char *skip_token_char(char *p) {
  if (*p == '"' || *p == '\'') {
    char *close = strchr(p + 1, *p);
    return close ? close + 1 : p + strlen(p);
  }
  if (*p == '\\') return p[1] ? p + 2 : p + 1;
  return p + 1;
}

Mask **split(const char *mask) {
  ZT_RETURN_VAL_IF_FAIL(mask != NULL, nullptr);

  char *copy = g_strchug(g_strdup(mask));
  GPtrArray *tokens = g_ptr_array_new();
  if (*copy) {
    char *start = copy;
    char *p = copy;
    while (*p) {
      if (*p != ' ') {
        p = skip_token_char(p);
        continue;
      }
      *p++ = '\0';
      g_ptr_array_add(tokens, start);
      while (*p == ' ') p++;
      start = *p ? p : nullptr;
    }
    if (start) g_ptr_array_add(tokens, start);
  }

  GPtrArray *list = g_ptr_array_sized_new(tokens->len + 1);
  for (guint i = 0; i < tokens->len; i++) {
    char *token = static_cast<char *>(g_ptr_array_index(tokens, i));
    size_t len = strlen(token);
    Mask *m = g_new(Mask, 1);
    m->pattern = token;
    m->dir_only = token[len - 1] == '/';
    if (m->dir_only) token[len - 1] = '\0';
    g_ptr_array_add(list, m);
  }
  g_ptr_array_add(list, nullptr);
  // Every pattern points into the copy, the first one at its start.
  if (tokens->len == 0) g_free(copy);
  g_ptr_array_free(tokens, TRUE);
  return reinterpret_cast<Mask **>(g_ptr_array_free(list, FALSE));
}
