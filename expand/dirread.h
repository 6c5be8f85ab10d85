// Reading the entries of one directory. One of two files builds it, chosen
// when the build is configured (expand/CMakeLists.txt, from
// ZT_HAVE_GETDENTS64): dirread-getdents64.cc (Linux), which reads the
// kernel's records straight into a buffer of its own, or dirread-posix.cc
// (fdopendir and readdir) everywhere else and in the portable build.
#pragma once

#include <dirent.h>

#include <cstddef>

/// One directory open for reading. Only the reader looks inside.
struct DirStream {
  int fd;      // the open directory
  DIR *dir;    // POSIX reader: the stream over fd
  size_t at;   // getdents64 reader: offset of the next record in its buffer
  size_t got;  // getdents64 reader: bytes of records in its buffer
};

// Either reader yields what readdir yields, in the order it yields them:
// every entry, "." and ".." included; no record whose inode number is 0;
// nothing, and no error, for a directory removed before it is read.

/// Takes over `fd`, a descriptor open on a directory, for reading. On
/// failure closes it and returns false with errno set.
bool dir_stream_open(DirStream *stream, int fd);

/// The next entry's name, valid until the next call. Null at the end of
/// the stream with *error 0, or on a read error with *error its errno.
const char *dir_stream_next(DirStream *stream, int *error);

/// Closes the stream and its descriptor: 0, or -1 with errno set.
int dir_stream_close(DirStream *stream);
