// The suite's parameter channel: a closed vocabulary of named parameters and
// the frame that carries one of them over a stream descriptor.
//
// Frame: 4-byte big-endian body length L, then a body of L bytes: the wire
// name, ":", the value, and PARAM_TERMINATOR. At most PARAM_MAX_LEN bytes.
//
// Usable from C11 and C++11; the library itself is C++20.
#pragma once

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "ztparam-export.h"

ZTPARAM_BEGIN_DECLS

// clang-format off
/// Parameter numbers; stored as 32-bit unsigned, in C as in C++. Valid
/// below P_COUNT.
enum Param ZTPARAM_ENUM_TYPE(uint32_t) {
  P_NONE = 0,
  P_PURPOSE = 1,
  P_VERSION = 2,
  P_TERM_TITLE = 3,
  P_EXPAND_OPTS = 4,
  P_STATUS = 5,
  P_PWD = 6,
  P_CMD = 7,
  P_MASK = 8,
  P_DEVELOPING_MASK = 9,
  P_EXPAND_DATA = 10,
  P_ORDER = 11,
  P_KEY = 12,
  P_FILE = 13,
  P_WIN_ID = 14,
  P_REASON = 15,
  P_EOF = 16,
  P_COUNT = 17,
};
// clang-format on
#ifdef __cplusplus
static_assert(sizeof(Param) == 4, "Param is stored as 32 bits");
#else
typedef enum Param Param;
_Static_assert(sizeof(Param) == 4, "Param is stored as 32 bits");
#endif

/// Largest frame body, in bytes (a size_t).
#define PARAM_MAX_LEN ((size_t)102400)
/// The two bytes that end a frame's value (a string literal).
#define PARAM_TERMINATOR "\x17\x17"
/// Size of the length prefix on the wire (a size_t).
#define PARAM_LENGTH_BYTES ((size_t)4)

/// Wire names, indexed by parameter number. Constant texts that live for the
/// whole run.
ZTPARAM_API extern const char *const param_names[P_COUNT];

/// The number whose wire name equals `string` exactly, or P_NONE for any
/// other text (silently). Precondition: "string != NULL" (P_NONE).
ZTPARAM_API Param string_to_param(const char *string);

/// The wire name of `param`. For a number of P_COUNT or more: the critical
/// report "param < P_COUNT" and "none".
ZTPARAM_API const char *param_to_string(Param param);

/// Sends one frame in one gathered write. False (with a critical message)
/// when the body would exceed PARAM_MAX_LEN or the write fails; nothing is
/// written in the first case.
/// Preconditions: "fd >= 0", "param < P_COUNT", "value != NULL" (false).
ZTPARAM_API bool put_param(int fd, Param param, const char *value);

/// Reads exactly one frame with two reads, allocating nothing. True with
/// `*param` and `*value` set: the value lies in the library's one receive
/// buffer and stays valid until the next call, on any descriptor. End of
/// stream anywhere in a frame gives true with P_EOF and "EOF received".
/// False (critical message, out-parameters untouched) on a read error or a
/// malformed body; a malformed frame is consumed whole so the next call
/// starts at the next frame. A length above PARAM_MAX_LEN is refused with
/// "Data length %u is greater than %u" and its body read and dropped in
/// buffer-sized pieces; if the stream ends inside it, the next call reports
/// the end of stream.
/// Preconditions: "fd >= 0", "param != NULL", "value != NULL" (false).
ZTPARAM_API bool get_param(int fd, Param *param, const char **value);

ZTPARAM_END_DECLS
