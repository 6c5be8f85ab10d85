// Robust descriptor I/O: calls that retry interrupted system calls, move a
// whole request unless an error or end of file stops them, and tell end of
// file apart from error. Preconditions are checked first, in the order
// listed; a failed one emits the critical precondition report, makes no
// system call and returns the failure value.
//
// Usable from C11 and C++11; the library itself is C++20.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/select.h>
#include <sys/types.h>
#include <sys/uio.h>

#include "ztparam-export.h"

ZTPARAM_BEGIN_DECLS

// clang-format off
/// Result of the read and write helpers; 4 bytes wide in C and in C++.
enum IoStatus ZTPARAM_ENUM_TYPE(int) {
  IO_OK = 0,     ///< the request was carried out in full
  IO_ERROR = 1,  ///< a precondition or a system call failed; errno tells which
  IO_EOF = 2,    ///< a read returned no bytes
};
// clang-format on
#ifdef __cplusplus
static_assert(sizeof(IoStatus) == 4, "IoStatus is 4 bytes wide");
#else
typedef enum IoStatus IoStatus;
_Static_assert(sizeof(IoStatus) == 4, "IoStatus is 4 bytes wide");
#endif

/// Opens `file_name` with `flags` and `mode`. On failure logs the warning
/// "Could not open file \"%s\": %s" and returns -1. Not retried.
/// Precondition: "file_name != NULL" (-1).
ZTPARAM_API int open_warning(const char *file_name, int flags, mode_t mode);

/// Closes `fd` unless it is -1. A failed close logs the warning
/// "Could not close file \"%s\": %s"; `file_name` serves only that message.
ZTPARAM_API void close_warning(int fd, const char *file_name);

/// One read of up to `size` bytes (repeated only when interrupted). Stores
/// the read's result in `*nread`: IO_OK for a positive count (possibly short),
/// IO_EOF for 0, IO_ERROR for -1. Does not set errno itself.
/// Preconditions: "fd >= 0", "buf != NULL" (IO_ERROR).
ZTPARAM_API IoStatus hardened_read(int fd, void *buf, size_t size,
                                   ssize_t *nread);

/// Reads exactly `size` bytes. IO_EOF when the stream ends first (the bytes
/// read stay in `buf`, errno is 0); IO_ERROR on a failed read. A `size` of 0
/// makes no system call. Allocates nothing.
/// Preconditions: "fd >= 0", "buf != NULL" (IO_ERROR).
ZTPARAM_API IoStatus read_all(int fd, void *buf, size_t size);

/// Writes exactly `size` bytes, continuing after short writes. IO_ERROR on a
/// failed write. A `size` of 0 makes no system call. Allocates nothing.
/// Preconditions: "fd >= 0", "buf != NULL" (IO_ERROR).
ZTPARAM_API IoStatus write_all(int fd, const void *buf, size_t size);

/// Writes all `count` elements of `vec` with gathered writes, finishing the
/// last unfinished element with write_all. Changes `vec` in place: the
/// element inside which a gathered write stopped is advanced past the bytes
/// it sent; elements written whole are left as they were. A `count` of 0
/// still issues one empty gathered write. Allocates nothing.
/// Preconditions: "fd >= 0", "vec != NULL", "count >= 0" (IO_ERROR).
ZTPARAM_API IoStatus writev_all(int fd, struct iovec *vec, int count);

/// The longest wait hardened_select asks select() for, in milliseconds:
/// 100,000,000 seconds (about 3 years and 2 months), the most that every
/// platform's select() takes (macOS refuses more) and within a 32-bit time_t.
#define ZT_SELECT_MAX_TIMEOUT_MS ((int64_t)100000000 * 1000)

/// select() on `readfds` alone, repeated with the same timeout record when
/// interrupted. `timeout_ms` < 0 waits without limit; a timeout above
/// ZT_SELECT_MAX_TIMEOUT_MS waits that long. Returns select's result: ready
/// count, 0 on time-out, -1 on failure.
/// Preconditions: "n > 0", "readfds != NULL" (-1).
ZTPARAM_API int hardened_select(int n, fd_set *readfds, int64_t timeout_ms);

ZTPARAM_END_DECLS
