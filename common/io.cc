// Robust descriptor I/O. Every read, write, gathered write and select that
// an interruption stops is issued again with the same remaining request;
// opening and closing are not retried. Nothing here allocates.
#include "common/io.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>
#include <cerrno>

#include <glib.h>

#include "common/precondition.h"

int open_warning(const char *file_name, int flags, mode_t mode) {
  ZT_RETURN_VAL_IF_FAIL(file_name != NULL, -1);

  int fd = open(file_name, flags, mode);
  if (fd == -1) {
    // Logging may change errno, so open's error is kept aside and put back for the caller.
    int saved = errno;
    g_log(nullptr, G_LOG_LEVEL_WARNING, "Could not open file \"%s\": %s",
          file_name, g_strerror(saved));
    errno = saved;
  }
  return fd;
}

void close_warning(int fd, const char *file_name) {
  // The -1 of a failed open can be passed straight in: it makes no system call and logs nothing.
  if (fd == -1) return;
  if (close(fd) == -1) {
    int saved = errno;
    g_log(nullptr, G_LOG_LEVEL_WARNING, "Could not close file \"%s\": %s",
          file_name, g_strerror(saved));
    errno = saved;
  }
}

IoStatus hardened_read(int fd, void *buf, size_t size, ssize_t *nread) {
  ZT_RETURN_VAL_IF_FAIL(fd >= 0, IO_ERROR);
  ZT_RETURN_VAL_IF_FAIL(buf != NULL, IO_ERROR);

  do *nread = read(fd, buf, size);
  while (*nread == -1 && errno == EINTR);

  if (*nread == -1) return IO_ERROR;
  // A count below `size` is still IO_OK; a caller that needs the whole amount uses read_all.
  return *nread == 0 ? IO_EOF : IO_OK;
}

IoStatus read_all(int fd, void *buf, size_t size) {
  ZT_RETURN_VAL_IF_FAIL(fd >= 0, IO_ERROR);
  ZT_RETURN_VAL_IF_FAIL(buf != NULL, IO_ERROR);

  char *p = static_cast<char *>(buf);
  while (size > 0) {
    // read leaves errno alone at end of stream, so clearing it first makes errno 0 when IO_EOF is
    // returned.
    errno = 0;
    ssize_t n = read(fd, p, size);
    if (n == -1) {
      if (errno == EINTR) continue;
      return IO_ERROR;
    }
    if (n == 0) return IO_EOF;
    // With `size` 10 and a read of 4, the next read asks for 6 bytes at offset 4.
    p += n;
    size -= static_cast<size_t>(n);
  }
  return IO_OK;
}

IoStatus write_all(int fd, const void *buf, size_t size) {
  ZT_RETURN_VAL_IF_FAIL(fd >= 0, IO_ERROR);
  ZT_RETURN_VAL_IF_FAIL(buf != NULL, IO_ERROR);

  const char *p = static_cast<const char *>(buf);
  while (size > 0) {
    errno = 0;
    ssize_t n = write(fd, p, size);
    if (n == -1) {
      if (errno == EINTR) continue;
      return IO_ERROR;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return IO_OK;
}

IoStatus writev_all(int fd, struct iovec *vec, int count) {
  ZT_RETURN_VAL_IF_FAIL(fd >= 0, IO_ERROR);
  ZT_RETURN_VAL_IF_FAIL(vec != NULL, IO_ERROR);
  ZT_RETURN_VAL_IF_FAIL(count >= 0, IO_ERROR);

  for (;;) {
    ssize_t n;
    do n = writev(fd, vec, count);
    while (n == -1 && errno == EINTR);
    if (n == -1) return IO_ERROR;
    // Tested only after the write, so a failed empty write still gives IO_ERROR.
    if (count == 0) return IO_OK;

    // Pass the elements this write finished; empty ones pass as well.
    size_t sent = static_cast<size_t>(n);
    // Afterwards `sent` is smaller than the current element's length, so the subtraction below
    // cannot wrap. With elements of 4 and 10 bytes and 7 sent, the first passes, `sent` drops to
    // 3, and the second keeps its last 7 bytes.
    while (count > 0 && vec->iov_len <= sent) {
      sent -= vec->iov_len;
      vec++;
      count--;
    }
    if (count == 0) return IO_OK;

    // The write stopped inside this element (possibly at its start).
    vec->iov_base = static_cast<char *>(vec->iov_base) + sent;
    vec->iov_len -= sent;
    // A single element needs no gathering, and write_all handles further short writes.
    if (count == 1) return write_all(fd, vec->iov_base, vec->iov_len);
  }
}

int hardened_select(int n, fd_set *readfds, int64_t timeout_ms) {
  ZT_RETURN_VAL_IF_FAIL(n > 0, -1);
  ZT_RETURN_VAL_IF_FAIL(readfds != NULL, -1);

  struct timeval timeout;
  // Stays null for a negative timeout, which makes select wait without limit.
  struct timeval *limit = nullptr;
  if (timeout_ms >= 0) {
    // A longer record overflows a 32-bit time_t, or select() refuses it.
    if (timeout_ms > ZT_SELECT_MAX_TIMEOUT_MS)
      timeout_ms = ZT_SELECT_MAX_TIMEOUT_MS;
    timeout.tv_sec = static_cast<time_t>(timeout_ms / 1000);
    // The remainder keeps tv_usec below one million: 2500 ms becomes 2 s and 500000 us.
    timeout.tv_usec = static_cast<suseconds_t>((timeout_ms % 1000) * 1000);
    limit = &timeout;
  }

  int ready;
  // An interrupted select leaves `readfds` unmodified, so the set can be passed again. Linux
  // stores the time left in the record, so a retry there waits only for the remainder.
  do ready = select(n, readfds, nullptr, nullptr, limit);
  while (ready == -1 && errno == EINTR);
  return ready;
}
