// The working directory: its path, its identity, its record at the head of
// the directory list.
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "cwd-lookup.h"
#include "ztexpand.h"

char *cwd = nullptr;
size_t cwd_len = 0;

static bool fail(const char *format) {
  int err = errno;
  g_log(nullptr, G_LOG_LEVEL_CRITICAL, format, g_strerror(err));
  return false;
}

bool load_working_directory() {
  errno = 0;
  long limit = pathconf(".", _PC_PATH_MAX);
  if (limit == -1) {
    if (errno != 0) return fail("Could not determine maximum path length: %s");
    limit = 4096;
  }

  size_t size = static_cast<size_t>(limit) + 1;
  char *buffer = static_cast<char *>(g_malloc(size));
  if (!getcwd(buffer, size)) {
    fail("Could not determine working directory: %s");
    g_free(buffer);
    return false;
  }
  cwd = buffer;
  cwd_len = strlen(cwd);

  struct stat st;
  if (stat(cwd, &st) != 0) return fail("Could not read pwd: %s");
  // The directories below are reached from here, walking no more of their
  // paths than lies below the working directory. Without it (the open
  // fails), they are reached by their whole paths.
  open_cwd_fd();

  Directory *head = load_directory(cwd, st.st_dev, st.st_ino);
  head->is_cwd = 1;
  add_directory(head);
  return true;
}
