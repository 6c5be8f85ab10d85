#include "word_reference.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include <glib.h>

namespace {

// The record of the directory at `dir` (taken over), found or loaded as
// the word pass finds it; appended to `reached` the first time. Null when
// stat fails.
Directory *reach(char *dir, std::vector<Directory *> *reached) {
  struct stat st;
  if (stat(dir, &st) != 0) {
    g_free(dir);
    return nullptr;
  }
  Directory *d = find_or_add_directory(dir, st.st_dev, st.st_ino);
  if (std::find(reached->begin(), reached->end(), d) == reached->end())
    reached->push_back(d);
  return d;
}

}  // namespace

std::vector<Directory *> reference_mark_words(char *const words[], int count) {
  std::vector<Directory *> reached = {directories};
  for (int i = 1; i < count; i++) {
    char *t = normalize_path(words[i]);
    Directory *d = reach(resolve_dir(t), &reached);
    if (d && d->entries) {
      const char *base = base_name(t);
      d->match_name = base;
      d->match_len = strlen(base);
      g_tree_foreach(d->entries, mark_selection, d);
      d->match_name = nullptr;
      d->match_len = 0;
    }
    g_free(t);
    size_t len = strlen(words[i]);
    if (len > 0 && words[i][len - 1] == '/') {
      char *named = collapse_slashes(words[i]);
      reach(resolve_dir(named), &reached);
      g_free(named);
    }
  }
  return reached;
}
