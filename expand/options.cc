// Command line: the "--" separator, the option words, the version output.
#include <cstring>

#include "ztexpand.h"

// Turns the words before the first "--" into run-wide settings, which must be fixed before any
// directory loads because entry_order decides how its tree is ordered.
ListOrder list_order = ORDER_AS_FOUND;
GCompareFunc entry_order = compare_by_name;

int find_separator(int argc, char *const argv[]) {
  for (int i = 1; i < argc; i++)
    if (strcmp(argv[i], "--") == 0) return i;
  // 0 can mean none because the scan starts at argv[1].
  return 0;
}

// Unknown words are skipped. In "-m -v" the "-v" becomes the mask, and a final "-m" changes
// nothing.
bool read_options(char *const words[], int count, const char **mask) {
  for (int i = 0; i < count; i++) {
    const char *word = words[i];
    if (strcmp(word, "-v") == 0 || strcmp(word, "-V") == 0) return true;
    if (strcmp(word, "-a") == 0) {
      list_order = ORDER_REVERSED;
    } else if (strcmp(word, "-d") == 0) {
      list_order = ORDER_AS_FOUND;
    } else if (strcmp(word, "-p") == 0) {
      list_order = ORDER_CWD_FIRST;
    } else if (strcmp(word, "-w") == 0 || strcmp(word, "-l") == 0) {
      entry_order = compare_dirs_first;
    } else if (strcmp(word, "-m") == 0 && i + 1 < count) {
      *mask = words[++i];
    }
  }
  return false;
}

void print_version() {
  static constexpr char version[] =
      "ztexpand " ZTEXPAND_VERSION "\nReleased " ZTEXPAND_RELEASED "\n";
  // The count leaves out the terminating NUL.
  write_output(version, sizeof version - 1);
}
