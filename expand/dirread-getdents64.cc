// The getdents64 directory reader (Linux): the kernel's records read with
// getdents64 straight into one buffer kept for the run. On the descriptor
// that the caller opened it needs neither the fstat nor the buffer
// allocation that fdopendir makes for every directory: over 20,000 "dir/"
// words, 13.5 million fewer instructions than the POSIX reader (118.9
// million in place of 132.4) and 11% less wall time (125 ms in place of
// 141, medians of 31 interleaved runs on tmpfs); on one directory of
// 100,000 entries, 4.1 million fewer instructions and the same wall time.
// Yields what readdir yields. The build's reader where the platform has
// getdents64; its POSIX twin is dirread-posix.cc.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>

#include "dirread.h"

alignas(struct dirent64) static char records[32768];

bool dir_stream_open(DirStream *stream, int fd) {
  stream->fd = fd;
  stream->dir = nullptr;
  stream->at = stream->got = 0;
  return true;
}

const char *dir_stream_next(DirStream *stream, int *error) {
  for (;;) {
    while (stream->at < stream->got) {
      auto *de =
          reinterpret_cast<const struct dirent64 *>(records + stream->at);
      stream->at += de->d_reclen;
      if (de->d_ino != 0) {  // readdir skips a record without an inode
        *error = 0;
        return de->d_name;
      }
    }
    ssize_t got = getdents64(stream->fd, records, sizeof records);
    stream->at = 0;
    stream->got = got > 0 ? static_cast<size_t>(got) : 0;
    if (got <= 0) {
      // A directory removed before it is read fails with ENOENT, which
      // readdir takes for the end of the stream.
      *error = got < 0 && errno != ENOENT ? errno : 0;
      return nullptr;
    }
  }
}

int dir_stream_close(DirStream *stream) { return close(stream->fd); }
