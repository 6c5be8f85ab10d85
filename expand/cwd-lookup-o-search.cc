// The lookup descriptor opened with POSIX's O_SEARCH, where O_PATH is
// missing: it serves lookups alone, and needs search permission.
#include <fcntl.h>

#include "cwd-lookup.h"

int open_lookup_fd(const char *path) {
  return open(path, O_SEARCH | O_DIRECTORY | O_CLOEXEC);
}
