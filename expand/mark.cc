// Marking: the words of the command line select entries and add
// directories; the masks then make entries visible.
#include <fnmatch.h>
#include <sys/stat.h>

#include <cstring>

#include "ztexpand.h"

gboolean mark_selection(gpointer key, gpointer, gpointer data) {
  FileEntry *e = static_cast<FileEntry *>(key);
  Directory *d = static_cast<Directory *>(data);
  if (e->selection == SEL_YES) return FALSE;
  // Most names differ from the word at once; strncmp only for the rest.
  if (d->match_len > 0 && e->name[0] != d->match_name[0]) return FALSE;
  if (strncmp(e->name, d->match_name, d->match_len) != 0) return FALSE;
  if (e->name[d->match_len] == '\0') {
    e->selection = SEL_YES;
    e->shown = 1;
    d->selected++;
    d->hidden--;
  } else {
    e->selection = SEL_PARTIAL;
  }
  return FALSE;
}

// The listed record of the directory at `dir` (taken over), added when it
// is new; null, with nothing reported, when stat of `dir` fails.
static Directory *reach_directory(char *dir) {
  struct stat st;
  if (stat(dir, &st) != 0) {
    g_free(dir);
    return nullptr;
  }
  return find_or_add_directory(dir, st.st_dev, st.st_ino);
}

// Marks in the directory holding what `word` names the entries that its
// last component names or begins.
static void mark_word(const char *word) {
  char *t = normalize_path(word);
  Directory *d = reach_directory(resolve_dir(t));
  if (d && d->entries) {
    char *base = base_name(t);
    d->match_name = base;
    d->match_len = strlen(base);
    g_tree_foreach(d->entries, mark_selection, d);
    d->match_name = nullptr;
    d->match_len = 0;
    g_free(base);
  }
  g_free(t);
}

// Adds the directory that a word ending in "/" names itself.
static void add_named_directory(const char *word) {
  char *t = collapse_slashes(word);
  reach_directory(resolve_dir(t));
  g_free(t);
}

void mark_words(char *const words[], int count) {
  for (int i = 1; i < count && words[i]; i++) {
    const char *word = words[i];
    mark_word(word);
    size_t len = strlen(word);
    if (len > 0 && word[len - 1] == '/') add_named_directory(word);
  }
}

gboolean apply_masks(gpointer key, gpointer, gpointer data) {
  FileEntry *e = static_cast<FileEntry *>(key);
  Directory *d = static_cast<Directory *>(data);
  if (e->selection == SEL_YES || !masks) return FALSE;
  for (Mask **m = masks; *m; m++) {
    if ((*m)->dir_only && e->type != FT_DIRECTORY) continue;
    if (fnmatch((*m)->pattern, e->name, FNM_PERIOD) == 0) {
      e->shown = 1;
      d->hidden--;
      break;
    }
  }
  return FALSE;
}

void mask_directories() {
  for (Directory *d = directories; d; d = d->next)
    if (d->entries) g_tree_foreach(d->entries, apply_masks, d);
}
