// The lookup descriptor opened with O_PATH (Linux): it names the directory
// without opening it, and needs no permission on it.
#include <fcntl.h>

#include "cwd-lookup.h"

int open_lookup_fd(const char *path) {
  return open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}
