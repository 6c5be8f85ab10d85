// Link-time stand-ins for read, write, writev and select, for test binaries
// linked with -Wl,--wrap=read,--wrap=write,--wrap=writev,--wrap=select (and
// --wrap=__select64, select's name on 32-bit glibc with a 64-bit time_t).
//
// Every call is recorded. While a script is set, each call takes the next
// step's result instead of reaching the system; with no script set, calls
// pass through to the system. Recording and scripting serve the thread that
// runs the test; helper threads use the real_ calls below.
#pragma once

#include <sys/select.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

enum class Sys { Read, Write, Writev, Select };

/// One scripted result. For a read with a positive result, the first
/// `result` bytes of `data` are copied into the caller's buffer. For a
/// select, `leave_timeout` is stored into the caller's timeout record, as
/// Linux leaves the remaining time there.
struct Step {
  Sys call;
  ssize_t result;
  int error = 0;
  std::string data = {};
  std::optional<timeval> leave_timeout = {};
};

/// What one call received, and what it returned.
struct SysCall {
  Sys call;
  int fd = -1;                  // nfds for select
  const void *buf = nullptr;    // read, write
  size_t size = 0;              // read, write
  std::vector<iovec> iov = {};  // writev: the elements as handed over
  fd_set *readfds = nullptr;    // select
  bool other_sets = false;      // select: a write or exception set was given
  const timeval *timeout = nullptr;  // select: the record's address...
  timeval timeout_value{};           // ...and its contents at the call
  ssize_t result = 0;
  int error = 0;
};

/// Replaces the script (and clears the record). Calls beyond the last step
/// fail with ENOSYS and are recorded.
void script_set(std::vector<Step> steps);
/// Back to passing calls through; the record is cleared.
void script_clear();
/// Whether every step of the script has been used.
bool script_finished();
/// The calls made since the last script_set, script_clear or calls_clear.
const std::vector<SysCall> &calls();
void calls_clear();
/// The bytes that scripted writes and gathered writes reported as written.
const std::string &script_written();

/// Counts interrupted calls seen (passed through or scripted); any thread
/// may read it.
extern std::atomic<int> interrupted_calls;

/// The system's calls, bypassing the record.
ssize_t real_read(int fd, void *buf, size_t size);
ssize_t real_write(int fd, const void *buf, size_t size);
