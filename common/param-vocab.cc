// The parameter vocabulary: wire names by number, and the two conversions.
#include "common/param-io.h"

#include <cstring>

#include "common/precondition.h"

constexpr const char *const param_names[P_COUNT] = {
    "none",             // P_NONE
    "purpose",          // P_PURPOSE
    "version",          // P_VERSION
    "term-title",       // P_TERM_TITLE
    "ztexpand-opts",    // P_EXPAND_OPTS
    "status",           // P_STATUS
    "pwd",              // P_PWD
    "cmd",              // P_CMD
    "mask",             // P_MASK
    "developing-mask",  // P_DEVELOPING_MASK
    "ztexpand-data",    // P_EXPAND_DATA
    "order",            // P_ORDER
    "key",              // P_KEY
    "file",             // P_FILE
    "win-id",           // P_WIN_ID
    "reason",           // P_REASON
    "eof",              // P_EOF
};

// A frame's name ends at its first ":", and its value at 0x17 0x17, so no
// wire name may hold either byte; nor may one be empty.
static constexpr bool names_fit_the_frame() {
  for (const char *name : param_names) {
    if (name == nullptr || name[0] == '\0') return false;
    for (const char *c = name; *c != '\0'; c++)
      if (*c == ':' || *c == '\x17') return false;
  }
  return true;
}
static_assert(names_fit_the_frame(), "a wire name would break the frame");

Param string_to_param(const char *string) {
  ZT_RETURN_VAL_IF_FAIL(string != NULL, P_NONE);

  for (uint32_t i = 0; i < P_COUNT; i++)
    if (strcmp(string, param_names[i]) == 0) return static_cast<Param>(i);
  return P_NONE;
}

const char *param_to_string(Param param) {
  ZT_RETURN_VAL_IF_FAIL(param < P_COUNT, param_names[P_NONE]);
  return param_names[param];
}
