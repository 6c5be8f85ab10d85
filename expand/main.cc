// ztexpand: lists the working directory and the directories that the words
// of a shell command line name, marking the entries they name, for the
// suite component that runs it. Usage: ztexpand [options --] [command words]
#include "ztexpand.h"

int main(int argc, char *argv[]) {
  char *name = g_path_get_basename(argc > 0 ? argv[0] : "ztexpand");
  g_set_prgname(name);
  g_free(name);

  const char *mask = "*";
  char **words = argv + 1;
  int count = argc > 1 ? argc - 1 : 0;
  int separator = find_separator(argc, argv);
  if (separator > 0) {
    if (read_options(argv + 1, separator - 1, &mask)) {
      print_version();
      return finish_output("version") ? 0 : 1;
    }
    words = argv + separator + 1;
    count = argc - separator - 1;
  }

  masks = split(mask);
  if (!load_working_directory()) return 1;
  mark_words(words, count);
  mask_directories();
  abbreviate_home();
  print_listing();
  return finish_output("listing") ? 0 : 1;
}
