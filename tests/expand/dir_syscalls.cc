/*
 * Answers the wrapped directory calls from scripts kept in file-level state, or hands them to the
 * real calls. Both read wrappers take their records from one list through the shared next_record,
 * so a loader sees the same entries whichever of them it uses. The open wrappers share
 * scripted_open, which notes the last descriptor really opened; the close wrappers compare against
 * it to choose the close that fails. Setting a read or open script rewinds its position, and
 * dir_syscalls_clear switches all scripting off.
 */
#include "dir_syscalls.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

#include "zt-platform.h"

// The names the code calls: with large files glibc's headers turn openat
// and readdir into openat64 and readdir64, and fortification turns an
// openat whose flags are not constant into __openat64_2.
extern "C" {
int __real_openat64(int dirfd, const char *path, int flags, ...);
int __real___openat64_2(int dirfd, const char *path, int flags);
struct dirent64 *__real_readdir64(DIR *dir);
ssize_t __real_getdents64(int fd, void *buffer, size_t size);
int __real_close(int fd);
int __real_closedir(DIR *dir);
}

namespace {
bool reading = false;
ReadScript read_script;
size_t next_record = 0;
bool reached = false;
const char *last_read_call = nullptr;

bool opening = false;
std::vector<int> open_errors;
size_t next_error = 0;
std::vector<std::pair<int, std::string>> opened;
int last_opened = -1;

bool close_fails = false;

void remove_scripted_directory() {
  if (read_script.remove.empty()) return;
  EXPECT_EQ(rmdir(read_script.remove.c_str()), 0) << strerror(errno);
  read_script.remove.clear();
}

// Whether the read passes through (after removing the directory that the
// script names).
bool read_passes(const char *call) {
  last_read_call = call;
  if (!reading) return true;
  reached = true;
  // The first read empties `remove`, so rmdir runs once; after that the empty record list is what
  // keeps later reads real.
  if (!read_script.remove.empty() || read_script.records.empty()) {
    remove_scripted_directory();
    return true;
  }
  return false;
}

int scripted_open(int dirfd, const char *path, int flags, bool checked) {
  int err = 0;
  if (opening) {
    opened.emplace_back(dirfd, path);
    // An entry of 0, or a call past the end of the list, leaves err at 0 and opens for real: with
    // {EMFILE} the first open fails and the second reaches the system.
    if (next_error < open_errors.size()) err = open_errors[next_error++];
  }
  if (err != 0) {
    errno = err;
    return -1;
  }
  int fd = checked ? __real___openat64_2(dirfd, path, flags)
                   : __real_openat64(dirfd, path, flags);
  if (fd >= 0) last_opened = fd;
  return fd;
}
}  // namespace

extern "C" int __wrap_openat64(int dirfd, const char *path, int flags, ...) {
  // The directory loads open nothing with O_CREAT, so no mode follows.
  return scripted_open(dirfd, path, flags, false);
}

extern "C" int __wrap___openat64_2(int dirfd, const char *path, int flags) {
  return scripted_open(dirfd, path, flags, true);
}

extern "C" struct dirent64 *__wrap_readdir64(DIR *dir) {
  if (read_passes("readdir")) return __real_readdir64(dir);
  // Static because the caller keeps using the entry after the return; each call overwrites it.
  // d_type stays zero, which is DT_UNKNOWN, so the entry's kind has to come from elsewhere.
  static struct dirent64 entry;
  if (next_record == read_script.records.size()) {
    // Set even when it is 0, since a null return means the end or a failure by errno alone.
    errno = read_script.end_errno;
    return nullptr;
  }
  const DirRecord &r = read_script.records[next_record++];
  entry.d_ino = r.ino;
  strcpy(entry.d_name, r.name);
  return &entry;
}

#if ZT_HAVE_GETDENTS64
extern "C" ssize_t __wrap_getdents64(int fd, void *buffer, size_t size) {
  if (read_passes("getdents64")) return __real_getdents64(fd, buffer, size);
  if (next_record == read_script.records.size()) {
    errno = read_script.end_errno;
    return read_script.end_errno ? -1 : 0;
  }
  size_t used = 0;
  for (; next_record < read_script.records.size(); next_record++) {
    const DirRecord &r = read_script.records[next_record];
    size_t len = offsetof(struct dirent64, d_name) + strlen(r.name) + 1;
    // Rounded up to 8 so that the next record's d_ino is aligned: the name "a" needs 19 + 1 + 1 =
    // 21 bytes and takes 24.
    len = (len + 7) & ~size_t{7};
    if (used + len > size) break;
    auto *de =
        reinterpret_cast<struct dirent64 *>(static_cast<char *>(buffer) + used);
    de->d_ino = r.ino;
    de->d_off = 0;
    de->d_reclen = static_cast<unsigned short>(len);
    de->d_type = DT_UNKNOWN;
    strcpy(de->d_name, r.name);
    used += len;
  }
  return static_cast<ssize_t>(used);
}
#endif

extern "C" int __wrap_close(int fd) {
  // Closed for real first, so the scripted failure leaks no descriptor. The failure is used up by
  // one close.
  int result = __real_close(fd);
  if (!close_fails || fd != last_opened) return result;
  close_fails = false;
  errno = EBADF;
  return -1;
}

extern "C" int __wrap_closedir(DIR *dir) {
  // Taken before the close, which frees the stream.
  int fd = dirfd(dir);
  int result = __real_closedir(dir);
  if (!close_fails || fd != last_opened) return result;
  close_fails = false;
  errno = EBADF;
  return -1;
}

void read_script_set(ReadScript script) {
  read_script = std::move(script);
  next_record = 0;
  reached = false;
  reading = true;
}

bool read_script_reached() { return reached; }

const char *read_call() { return last_read_call; }

void openat_script_set(std::vector<int> errors) {
  open_errors = std::move(errors);
  next_error = 0;
  opened.clear();
  opening = true;
}

// The reference is to the live record, which the next openat_script_set or dir_syscalls_clear
// empties; copy it to keep it.
const std::vector<std::pair<int, std::string>> &openat_calls() {
  return opened;
}

void close_failure_set() { close_fails = true; }

// What read_script_reached and read_call report survives this.
void dir_syscalls_clear() {
  reading = opening = close_fails = false;
  read_script = ReadScript();
  open_errors.clear();
  opened.clear();
}
