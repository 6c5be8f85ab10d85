// The lookup descriptor opened for reading, the twin of O_PATH and
// O_SEARCH that every POSIX system has: it needs read permission.
#include <fcntl.h>

#include "cwd-lookup.h"

int open_lookup_fd(const char *path) {
  return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
