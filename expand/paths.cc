// Path texts: slash runs, the containing directory, the last component.
#include <fcntl.h>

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
  // cwd, "/" unless cwd is "/" itself, then the text before its last "/".
  size_t sep = strcmp(cwd, "/") == 0 ? 0 : 1;
  size_t head = last - text;
  char *out = static_cast<char *>(g_malloc(cwd_len + sep + head + 1));
  memcpy(out, cwd, cwd_len);
  out[cwd_len] = '/';
  memcpy(out + cwd_len + sep, text, head);
  out[cwd_len + sep + head] = '\0';
  return out;
}

const char *last_component(const char *text) {
  if (strcmp(text, "/") == 0) return text;
  const char *last = strrchr(text, '/');
  return last ? last + 1 : text;
}

char *base_name(const char *text) { return g_strdup(last_component(text)); }

const char *path_from_cwd(const char *path) {
  if (cwd_fd < 0 || !cwd || strncmp(path, cwd, cwd_len) != 0) return path;
  // The working directory itself by its whole path: "." would be looked up
  // in it, which needs the search permission that reading it does not.
  if (path[cwd_len] == '\0') return path;
  if (cwd_len == 1) return path + 1;  // cwd is "/": below it is all of path
  if (path[cwd_len] == '/' && path[cwd_len + 1] != '\0') return path + cwd_len + 1;
  return path;
}

int cwd_dirfd() { return cwd_fd >= 0 ? cwd_fd : AT_FDCWD; }
