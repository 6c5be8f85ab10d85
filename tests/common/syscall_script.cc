/*
 * Answers read, write, writev and select in place of the system, using the linker's symbol
 * wrapping, and records how each was called. A wrapper fills in an entry, then asks for the next
 * scripted step: with no script it forwards to the real function, otherwise it plays the step, and
 * both ways end in finish. The script, the record and the scripted output are globals without a
 * lock, so wrapped calls have to come from one thread at a time.
 */
#include "syscall_script.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

// Where glibc gives a 32-bit system a 64-bit time_t, its headers turn
// select into __select64, and that is the name the library's code calls:
// the stand-in takes that name there (the tests link with both wrapped).
#if defined(__USE_TIME_BITS64)
#define WRAP_SELECT __wrap___select64
#define REAL_SELECT __real___select64
#else
#define WRAP_SELECT __wrap_select
#define REAL_SELECT __real_select
#endif

extern "C" {
ssize_t __real_read(int fd, void *buf, size_t size);
ssize_t __real_write(int fd, const void *buf, size_t size);
ssize_t __real_writev(int fd, const struct iovec *iov, int count);
int REAL_SELECT(int n, fd_set *r, fd_set *w, fd_set *e, struct timeval *t);
}

// Counts scripted and real EINTR results alike. Neither script_set nor script_clear resets it, so
// compare differences.
std::atomic<int> interrupted_calls{0};

namespace {
// Kept apart from steps, because an empty script differs from none: the first fails each call, the
// second lets it through.
bool scripted = false;
std::deque<Step> steps;
std::vector<SysCall> record;
std::string written;

// Takes the next step for `call`; false when the call passes through.
// A missing or mismatched step makes the call fail with ENOSYS.
bool next_step(Sys call, Step *step) {
  if (!scripted) return false;
  // A mismatched step is not removed: with a write scripted next, a read fails and the write still
  // waits for its turn.
  if (steps.empty() || steps.front().call != call) {
    *step = {call, -1, ENOSYS};
    return true;
  }
  *step = steps.front();
  steps.pop_front();
  return true;
}

// errno is set last, since storing the entry may change it. The error is recorded only for -1, so
// a successful call does not show a stale errno.
ssize_t finish(SysCall entry, ssize_t result, int error) {
  entry.result = result;
  entry.error = result == -1 ? error : 0;
  if (result == -1 && error == EINTR) interrupted_calls++;
  record.push_back(entry);
  if (result == -1) errno = error;
  return result;
}

// The first `n` bytes that the elements of `iov` hold.
std::string gather(const struct iovec *iov, int count, size_t n) {
  std::string out;
  for (int i = 0; i < count && out.size() < n; i++) {
    // With elements of 4 and 16 bytes and n = 6, this takes 4 bytes, then 2.
    size_t take = std::min(iov[i].iov_len, n - out.size());
    out.append(static_cast<const char *>(iov[i].iov_base), take);
  }
  return out;
}
}  // namespace

extern "C" ssize_t __wrap_read(int fd, void *buf, size_t size) {
  SysCall entry{Sys::Read};
  entry.fd = fd;
  entry.buf = buf;
  entry.size = size;
  Step step;
  if (!next_step(Sys::Read, &step)) {
    ssize_t n = __real_read(fd, buf, size);
    return finish(entry, n, errno);
  }
  // No sizes are checked here: the step must hold at least result bytes, and result must not
  // exceed size.
  if (step.result > 0)
    memcpy(buf, step.data.data(), static_cast<size_t>(step.result));
  return finish(entry, step.result, step.error);
}

extern "C" ssize_t __wrap_write(int fd, const void *buf, size_t size) {
  SysCall entry{Sys::Write};
  entry.fd = fd;
  entry.buf = buf;
  entry.size = size;
  Step step;
  if (!next_step(Sys::Write, &step)) {
    ssize_t n = __real_write(fd, buf, size);
    return finish(entry, n, errno);
  }
  if (step.result > 0)
    written.append(static_cast<const char *>(buf),
                   static_cast<size_t>(step.result));
  return finish(entry, step.result, step.error);
}

extern "C" ssize_t __wrap_writev(int fd, const struct iovec *iov, int count) {
  SysCall entry{Sys::Writev};
  entry.fd = fd;
  // Copies the elements, as the caller may advance its own array after a short write; the bytes
  // they point to are not copied.
  if (iov != nullptr && count > 0) entry.iov.assign(iov, iov + count);
  Step step;
  if (!next_step(Sys::Writev, &step)) {
    ssize_t n = __real_writev(fd, iov, count);
    return finish(entry, n, errno);
  }
  if (step.result > 0)
    written += gather(iov, count, static_cast<size_t>(step.result));
  return finish(entry, step.result, step.error);
}

extern "C" int WRAP_SELECT(int n, fd_set *r, fd_set *w, fd_set *e,
                           struct timeval *t) {
  SysCall entry{Sys::Select};
  entry.fd = n;
  entry.readfds = r;
  entry.other_sets = w != nullptr || e != nullptr;
  entry.timeout = t;
  // Saved before the call, because select may overwrite the timeout with the time left, as Linux
  // does.
  if (t != nullptr) entry.timeout_value = *t;
  Step step;
  if (!next_step(Sys::Select, &step)) {
    int ready = REAL_SELECT(n, r, w, e, t);
    return static_cast<int>(finish(entry, ready, errno));
  }
  if (step.leave_timeout && t != nullptr) *t = *step.leave_timeout;
  return static_cast<int>(finish(entry, step.result, step.error));
}

void script_set(std::vector<Step> list) {
  steps.assign(list.begin(), list.end());
  record.clear();
  written.clear();
  scripted = true;
}

void script_clear() {
  steps.clear();
  record.clear();
  written.clear();
  scripted = false;
}

bool script_finished() { return steps.empty(); }
const std::vector<SysCall> &calls() { return record; }
void calls_clear() { record.clear(); }
const std::string &script_written() { return written; }

ssize_t real_read(int fd, void *buf, size_t size) {
  return __real_read(fd, buf, size);
}
ssize_t real_write(int fd, const void *buf, size_t size) {
  return __real_write(fd, buf, size);
}
