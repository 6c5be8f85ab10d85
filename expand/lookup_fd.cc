// The lookup descriptor: O_PATH where the platform has it, else POSIX's
// O_SEARCH, else a descriptor open for reading.
#include "lookup_fd.h"

#include <fcntl.h>

#include "zt-platform.h"

int open_lookup_fd(const char *path) {
#if ZT_HAVE_O_PATH
  constexpr int mode = O_PATH;
#elif ZT_HAVE_O_SEARCH
  constexpr int mode = O_SEARCH;
#else
  constexpr int mode = O_RDONLY;
#endif
  return open(path, mode | O_DIRECTORY | O_CLOEXEC);
}
