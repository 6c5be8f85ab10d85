// Reading the entries of one directory: one small interface and two
// readers behind it, each in a file of its own: the POSIX one
// (dirread-posix.cc: fdopendir and readdir) and, where the build has
// getdents64, the Linux one (dirread-getdents64.cc), which reads the
// kernel's records straight into a buffer of its own. load_directory reads
// through dir_reader and never calls either directly.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>

/// One directory open for reading. Only its reader looks inside.
struct DirStream {
  int fd;      // the open directory
  DIR *dir;    // POSIX reader: the stream over fd
  size_t at;   // getdents64 reader: offset of the next record in its buffer
  size_t got;  // getdents64 reader: bytes of records in its buffer
};

/// A way of reading a directory. Every reader yields what readdir yields,
/// in the order it yields them: every entry, "." and ".." included; no
/// record whose inode number is 0; nothing, and no error, for a directory
/// removed before it is read.
struct DirReader {
  /// Takes over `fd`, a descriptor open on a directory, for reading. On
  /// failure closes it and returns false with errno set.
  bool (*open)(DirStream *stream, int fd);
  /// The next entry's name, valid until the next call. Null at the end of
  /// the stream with *error 0, or on a read error with *error its errno.
  const char *(*next)(DirStream *stream, int *error);
  /// Closes the stream and its descriptor: 0, or -1 with errno set.
  int (*close)(DirStream *stream);
};

/// The POSIX reader: fdopendir, readdir, closedir. In every build.
extern const DirReader posix_dir_reader;

/// The getdents64 reader; only in a build that has getdents64.
extern const DirReader getdents64_dir_reader;

/// The reader that load_directory uses: the getdents64 one where it is
/// built (ZT_HAVE_GETDENTS64), else the POSIX one. Tests may set it.
extern const DirReader *dir_reader;

/// The calls beneath the readers, which tests may replace to script what
/// the system yields: readdir for the POSIX reader, and for the getdents64
/// one getdents64 (records laid out as struct dirent64; only with it).
extern struct dirent *(*readdir_call)(DIR *dir);
extern ssize_t (*getdents_call)(int fd, void *buffer, size_t size);
