// Link-time stand-ins for the calls beneath directory loading, for test
// binaries linked with the wraps that tests/expand/CMakeLists.txt names
// (ZT_WRAP_DIRCALLS): openat, the directory reads (readdir, getdents64)
// and the closes (close, closedir), each under the names that glibc gives
// it with large files and fortification.
//
// With no script set, every call passes through to the system. The
// scripts serve the thread that runs the test.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// One directory record as the system would yield it.
struct DirRecord {
  const char *name;
  uint64_t ino;
};

/// What the directory reads yield while set: `records`, then the end of
/// the stream (end_errno 0) or a failure with end_errno. With `remove` set
/// instead, the reads are the real ones, made after the directory
/// `remove` has been removed. getdents64 yields all the records in its
/// first call, laid out as the kernel lays them.
struct ReadScript {
  std::vector<DirRecord> records;
  int end_errno = 0;
  std::string remove;
};
void read_script_set(ReadScript script);
/// Whether the reads reached the system or the script since it was set.
bool read_script_reached();
/// The call that the last directory read went through, scripted or not:
/// "readdir" or "getdents64"; null before the first.
const char *read_call();

/// While set, each openat takes the next of `errors` (0: the real call)
/// and is recorded as the descriptor and the path it was given.
void openat_script_set(std::vector<int> errors);
const std::vector<std::pair<int, std::string>> &openat_calls();

/// While set, the close of the directory that the last openat opened
/// closes it and then fails with EBADF.
void close_failure_set();

/// Back to the system for every call.
void dir_syscalls_clear();
