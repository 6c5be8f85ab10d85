// The POSIX directory reader: a stream made with fdopendir on the
// descriptor, read with readdir. The build's reader where getdents64 is
// missing, and in the portable build.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>

#include "dirread.h"

bool dir_stream_open(DirStream *stream, int fd) {
  stream->fd = fd;
  stream->dir = fdopendir(fd);
  if (stream->dir) return true;
  int err = errno;
  close(fd);
  errno = err;
  return false;
}

const char *dir_stream_next(DirStream *stream, int *error) {
  for (;;) {
    errno = 0;
    struct dirent *de = readdir(stream->dir);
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

int dir_stream_close(DirStream *stream) { return closedir(stream->dir); }
