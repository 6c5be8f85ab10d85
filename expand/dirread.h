// Reading the entries of one directory: one small interface and two
// readers behind it, the POSIX one (fdopendir and readdir) and, where the
// build has getdents64, the Linux one, which reads the kernel's records
// straight into a buffer of its own. load_directory reads through
// dir_reader and never calls either directly.
#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstddef>

/// One directory open for reading. Only its reader looks inside.
struct DirStream {
  int fd;      // the open directory
  DIR *dir;    // POSIX reader: the stream over fd
  size_t at;   // Linux reader: offset of the next record in its buffer
  size_t got;  // Linux reader: bytes of records in its buffer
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

/// The POSIX reader: fdopendir, readdir, closedir.
extern const DirReader posix_dir_reader;

/// The Linux reader (getdents64); null in a build without it.
extern const DirReader *const linux_dir_reader;

/// The reader that load_directory uses: the Linux one where it is built,
/// else the POSIX one.
extern const DirReader *dir_reader;

/// The calls beneath the readers, which tests may replace to script what
/// the system yields: readdir for the POSIX reader, and for the Linux one
/// getdents64 (records laid out as struct dirent64; null without it).
extern struct dirent *(*readdir_call)(DIR *dir);
extern ssize_t (*getdents_call)(int fd, void *buffer, size_t size);
