// The POSIX directory reader: a stream made with fdopendir on the
// descriptor, read with readdir. Built everywhere; the tests read with it
// also where the build reads with its getdents64 twin.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>

#include "dirread.h"

struct dirent *(*readdir_call)(DIR *dir) = readdir;

static bool open_stream(DirStream *stream, int fd) {
  stream->fd = fd;
  stream->dir = fdopendir(fd);
  if (stream->dir) return true;
  int err = errno;
  close(fd);
  errno = err;
  return false;
}

static const char *next_entry(DirStream *stream, int *error) {
  for (;;) {
    errno = 0;
    struct dirent *de = readdir_call(stream->dir);
    if (!de) {
      *error = errno;
      return nullptr;
    }
    // The C libraries skip these already; skipping them here too keeps
    // this reader's entries the getdents64 reader's wherever they are not.
    if (de->d_ino == 0) continue;
    *error = 0;
    return de->d_name;
  }
}

static int close_stream(DirStream *stream) { return closedir(stream->dir); }

const DirReader posix_dir_reader = {open_stream, next_entry, close_stream};
