/* The library's interface as a C11 program sees it: every call with the
 * type it has, the enumerations with their values and widths, and the name
 * table. Compiling it is the check; running it checks the table's texts.
 */
#include <string.h>

#include <zentrile/connect.h>
#include <zentrile/io.h>
#include <zentrile/param-io.h>

_Static_assert(IO_OK == 0 && IO_ERROR == 1 && IO_EOF == 2, "IoStatus values");
_Static_assert(sizeof(IoStatus) == 4 && sizeof(Param) == 4,
               "enumeration widths");
_Static_assert(P_NONE == 0 && P_PURPOSE == 1 && P_VERSION == 2 &&
                   P_TERM_TITLE == 3 && P_EXPAND_OPTS == 4 && P_STATUS == 5 &&
                   P_PWD == 6 && P_CMD == 7 && P_MASK == 8 &&
                   P_DEVELOPING_MASK == 9 && P_EXPAND_DATA == 10 &&
                   P_ORDER == 11 && P_KEY == 12 && P_FILE == 13 &&
                   P_WIN_ID == 14 && P_REASON == 15 && P_EOF == 16 &&
                   P_COUNT == 17,
               "Param values");
_Static_assert(PARAM_MAX_LEN == 102400 && PARAM_LENGTH_BYTES == 4,
               "frame limits");
_Static_assert(sizeof PARAM_TERMINATOR == 3, "two terminator bytes");

/* Each call as a member of the type it must have: the initialiser fails
 * to compile when a parameter or result type differs. */
static const struct {
  int (*open_warning)(const char *, int, mode_t);
  void (*close_warning)(int, const char *);
  IoStatus (*hardened_read)(int, void *, size_t, ssize_t *);
  IoStatus (*read_all)(int, void *, size_t);
  IoStatus (*write_all)(int, const void *, size_t);
  IoStatus (*writev_all)(int, struct iovec *, int);
  int (*hardened_select)(int, fd_set *, int64_t);
  Param (*string_to_param)(const char *);
  const char *(*param_to_string)(Param);
  bool (*put_param)(int, Param, const char *);
  bool (*get_param)(int, Param *, const char **);
  int (*tcp_connect)(const char *, const char *);
  int (*unix_connect)(const char *);
  const char *const (*param_names)[P_COUNT];
} api = {
    open_warning, close_warning,   hardened_read,   read_all,        write_all,
    writev_all,   hardened_select, string_to_param, param_to_string, put_param,
    get_param,    tcp_connect,     unix_connect,    &param_names,
};

int main(void) {
  /* The table read from C directly and through the calls. */
  if (strcmp((*api.param_names)[P_PURPOSE], "purpose") != 0 ||
      strcmp(param_names[P_EOF], "eof") != 0 ||
      api.string_to_param("ztexpand-data") != P_EXPAND_DATA ||
      strcmp(api.param_to_string(P_WIN_ID), "win-id") != 0)
    return 1;
  return 0;
}
