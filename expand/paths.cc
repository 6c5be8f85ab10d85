// Path texts: slash runs, the containing directory, the last component.
#include <cstring>

#include "ztexpand.h"

char *collapse_slashes(const char *text) {
  char *out = static_cast<char *>(g_malloc(strlen(text) + 1));
  char *o = out;
  for (const char *p = text; *p; p++)
    if (!(*p == '/' && p > text && p[-1] == '/')) *o++ = *p;
  *o = '\0';
  return out;
}

char *normalize_path(const char *text) {
  char *out = collapse_slashes(text);
  size_t len = strlen(out);
  if (len >= 2 && out[len - 1] == '/') out[len - 1] = '\0';
  return out;
}

char *resolve_dir(const char *text) {
  const char *last = strrchr(text, '/');
  if (text[0] == '/')
    return last == text ? g_strdup("/") : g_strndup(text, last - text);
  if (!last) return g_strdup(cwd);
  const char *sep = strcmp(cwd, "/") == 0 ? "" : "/";
  char *head = g_strndup(text, last - text);
  char *out = g_strconcat(cwd, sep, head, nullptr);
  g_free(head);
  return out;
}

char *base_name(const char *text) {
  if (strcmp(text, "/") == 0) return g_strdup("/");
  const char *last = strrchr(text, '/');
  return g_strdup(last ? last + 1 : text);
}
