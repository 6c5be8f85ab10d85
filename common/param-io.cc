// Parameter frames: 4 length bytes, most significant first, then the body
// "name:value\x17\x17". One gathered write sends a frame; two exact reads
// receive it into the one receive buffer, where it is parsed in place.
#include "common/param-io.h"

#include <sys/uio.h>
#include <cerrno>
#include <cstring>

#include <glib.h>

#include "common/io.h"
#include "common/precondition.h"

// The terminator's bytes, without the string literal's NUL.
static constexpr size_t terminator_len = sizeof(PARAM_TERMINATOR) - 1;
static_assert(terminator_len == 2, "the terminator is two bytes");
static_assert(PARAM_MAX_LEN <= G_MAXUINT32, "a body length fits the prefix");

// The body of the last frame read, NUL written over its ":" and over the
// first terminator byte. Shared by every call on every descriptor.
static char receive_buffer[PARAM_MAX_LEN];

static const char eof_text[] = "EOF received";

bool put_param(int fd, Param param, const char *value) {
  ZT_RETURN_VAL_IF_FAIL(fd >= 0, false);
  ZT_RETURN_VAL_IF_FAIL(param < P_COUNT, false);
  ZT_RETURN_VAL_IF_FAIL(value != NULL, false);

  const char *name = param_names[param];
  size_t name_len = strlen(name);
  size_t value_len = strlen(value);
  size_t len = name_len + 1 + value_len + terminator_len;
  if (len > PARAM_MAX_LEN) {
    g_log(nullptr, G_LOG_LEVEL_CRITICAL, "String length is greater than %u",
          static_cast<unsigned>(PARAM_MAX_LEN));
    return false;
  }

  char *body = static_cast<char *>(g_malloc(len));
  memcpy(body, name, name_len);
  body[name_len] = ':';
  memcpy(body + name_len + 1, value, value_len);
  memcpy(body + name_len + 1 + value_len, PARAM_TERMINATOR, terminator_len);

  unsigned char length[PARAM_LENGTH_BYTES] = {
      static_cast<unsigned char>(len >> 24),
      static_cast<unsigned char>(len >> 16),
      static_cast<unsigned char>(len >> 8), static_cast<unsigned char>(len)};
  struct iovec vec[2] = {{length, sizeof length}, {body, len}};

  IoStatus status = writev_all(fd, vec, 2);
  int saved = errno;
  g_free(body);
  if (status != IO_OK) {
    g_log(nullptr, G_LOG_LEVEL_CRITICAL, "Could not write parameter: %s",
          g_strerror(saved));
    return false;
  }
  return true;
}

// Reads exactly `n` bytes of a frame, the `part` named in the message
// ("data length" or "data"), into `buf`. A read error is logged here with
// errno's text; the end of the stream is left to the caller.
static IoStatus read_part(int fd, void *buf, size_t n, const char *part) {
  IoStatus status = read_all(fd, buf, n);
  if (status == IO_ERROR)
    g_log(nullptr, G_LOG_LEVEL_CRITICAL, "Error while reading %s: %s", part,
          g_strerror(errno));
  return status;
}

// What get_param answers when a part of the frame could not be read: the
// end of the stream is the P_EOF pseudo-frame, a read error a failure.
static bool part_missing(IoStatus status, Param *param, const char **value) {
  if (status == IO_ERROR) return false;
  *param = P_EOF;
  *value = eof_text;
  return true;
}

// Takes the `len` body bytes of an oversized frame off `fd`, a buffer's
// worth at a time, so that the next call starts at the next frame. Always
// false: the frame is refused. End of stream inside the body leaves it to
// the next call to report.
static bool drop_oversized_body(int fd, uint32_t len) {
  g_log(nullptr, G_LOG_LEVEL_CRITICAL, "Data length %u is greater than %u",
        static_cast<unsigned>(len), static_cast<unsigned>(PARAM_MAX_LEN));
  while (len > 0) {
    size_t piece = len < PARAM_MAX_LEN ? len : PARAM_MAX_LEN;
    if (read_part(fd, receive_buffer, piece, "data") != IO_OK) return false;
    len -= static_cast<uint32_t>(piece);
  }
  return false;
}

bool get_param(int fd, Param *param, const char **value) {
  ZT_RETURN_VAL_IF_FAIL(fd >= 0, false);
  ZT_RETURN_VAL_IF_FAIL(param != NULL, false);
  ZT_RETURN_VAL_IF_FAIL(value != NULL, false);

  unsigned char length[PARAM_LENGTH_BYTES];
  IoStatus status = read_part(fd, length, sizeof length, "data length");
  if (status != IO_OK) return part_missing(status, param, value);

  uint32_t len = static_cast<uint32_t>(length[0]) << 24 |
                 static_cast<uint32_t>(length[1]) << 16 |
                 static_cast<uint32_t>(length[2]) << 8 |
                 static_cast<uint32_t>(length[3]);
  if (len > PARAM_MAX_LEN) return drop_oversized_body(fd, len);

  status = read_part(fd, receive_buffer, len, "data");
  if (status != IO_OK) return part_missing(status, param, value);

  // Both searches stop at the end of the body or at a NUL byte.
  char *end = receive_buffer + len;
  char *colon = g_strstr_len(receive_buffer, len, ":");
  if (colon == nullptr) {
    g_log(nullptr, G_LOG_LEVEL_CRITICAL, "Data in incorrect format");
    return false;
  }
  char *val = colon + 1;
  char *terminator = g_strstr_len(val, end - val, PARAM_TERMINATOR);
  if (terminator == nullptr) {
    g_log(nullptr, G_LOG_LEVEL_CRITICAL, "Data in incorrect format");
    return false;
  }
  *colon = '\0';
  *terminator = '\0';

  *param = string_to_param(receive_buffer);
  *value = val;
  return true;
}
