// The working directory's lookup descriptor, and the paths looked up
// from it. The kernel then walks no component of the working directory's
// own path: over 20,000 "dir/" words on tmpfs, 7% less wall time with the
// working directory 3 components deep (117 ms in place of 126) and 21%
// with it 19 deep (124 ms in place of 157), medians of 31 interleaved
// runs, for 1.8 million more user instructions (118.9 million in place of
// 117.1), those of path_from_cwd.
#include "cwd-lookup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "zt-platform.h"
#include "ztexpand.h"

int cwd_fd = -1;

// How open_lookup_fd opens the directory: the first of these that the
// platform has, the one that asks least of the directory.
#if ZT_HAVE_O_PATH
static constexpr int lookup_open_flag = O_PATH;
#elif ZT_HAVE_O_SEARCH
static constexpr int lookup_open_flag = O_SEARCH;
#else
static constexpr int lookup_open_flag = O_RDONLY;
#endif

int open_lookup_fd(const char *path) {
  return open(path, lookup_open_flag | O_DIRECTORY | O_CLOEXEC);
}

void open_cwd_fd() { cwd_fd = open_lookup_fd(cwd); }

const char *path_from_cwd(const char *path) {
  if (cwd_fd == -1 || !cwd || strncmp(path, cwd, cwd_len) != 0) return path;
  // The working directory itself by its whole path: "." would be looked up
  // in it, which needs the search permission that reading it does not.
  if (path[cwd_len] == '\0') return path;
  if (cwd_len == 1) return path + 1;  // cwd is "/": below it is all of path
  if (path[cwd_len] == '/' && path[cwd_len + 1] != '\0')
    return path + cwd_len + 1;
  return path;
}

int cwd_dirfd() { return cwd_fd == -1 ? AT_FDCWD : cwd_fd; }

int open_from_cwd(const char *path, int flags) {
  int fd = openat(cwd_dirfd(), path_from_cwd(path), flags);
  if (fd >= 0 || (errno != EMFILE && errno != ENFILE) || cwd_fd < 0) return fd;
  // The lookup descriptor holds the last one the process may have: it
  // gives way, and the process's working directory, which it named, takes
  // its place, so that the paths stay relative and none grows past
  // PATH_MAX.
  close(cwd_fd);
  cwd_fd = AT_FDCWD;
  // A failed retry leaves its own errno: with a descriptor free, what
  // stops it is the directory's own cause (a permission, say), which the
  // caller reports.
  return openat(AT_FDCWD, path_from_cwd(path), flags);
}
