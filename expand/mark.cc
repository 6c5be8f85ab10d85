// Marking: the words of the command line select entries and add
// directories; the masks then make entries visible.
#include <fnmatch.h>
#include <sys/stat.h>

#include <cstring>

#include "cwd-lookup.h"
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
  if (fstatat(cwd_dirfd(), path_from_cwd(dir), &st, 0) != 0) {
    g_free(dir);
    return nullptr;
  }
  return find_or_add_directory(dir, st.st_dev, st.st_ino);
}

// The text that decided the containing directory of the word before, and
// the record it reached (null when stat failed). Which directory contains
// what a normalized word names depends only on the word up to its last
// "/" (no "/": the working directory). Consecutive words in one directory,
// as a glob expands, share that text, and within one pass the same text
// reaches the same record, so it is resolved and looked up once for them.
struct LastReach {
  GString *text;  // null until the first word
  Directory *directory;
};

// The record of the directory that contains what the normalized word `t`
// names, or null.
static Directory *reach_containing(const char *t, LastReach *last) {
  const char *slash = strrchr(t, '/');
  size_t len = slash ? slash - t + 1 : 0;
  if (last->text && last->text->len == len &&
      memcmp(last->text->str, t, len) == 0)
    return last->directory;
  if (!last->text) last->text = g_string_sized_new(64);
  g_string_truncate(last->text, 0);
  g_string_append_len(last->text, t, len);
  last->directory = reach_directory(resolve_dir(t));
  return last->directory;
}

// Visits with mark_selection the entries of `d` from the first one that
// does not sort before `probe`, for as long as their names begin with
// d->match_name (and, with `dirs_only`, they are directories): the run of
// the entries that the word's last component names or begins. Returns the
// number of entries it marked.
static size_t mark_run(Directory *d, const FileEntry *probe, bool dirs_only) {
  size_t marked = 0;
  for (GTreeNode *n = g_tree_lower_bound(d->entries, probe); n;
       n = g_tree_node_next(n), marked++) {
    auto *e = static_cast<FileEntry *>(g_tree_node_key(n));
    if (dirs_only && e->type != FT_DIRECTORY) break;
    if (strncmp(e->name, d->match_name, d->match_len) != 0) break;
    mark_selection(e, nullptr, d);
  }
  return marked;
}

// The marks of the long runs already applied in this pass, by directory
// and last component. Marks only rise (SEL_NO, SEL_PARTIAL, SEL_YES) and a
// word's marks are the same each time, so a mark applied again changes
// nothing: a word repeated costs a lookup instead of its run (50,000
// copies of a word that begins 5,000 of 20,000 names took 10.8 G
// instructions, 270 times the word once). A short run costs little more
// than the lookup, and is not remembered: remembering every word cost 40%
// more instructions for `ls *` over 50,000 files.
struct AppliedMark {
  const Directory *directory;
  char *name;
};
constexpr size_t LONG_RUN = 16;

static guint applied_hash(gconstpointer p) {
  const AppliedMark *m = static_cast<const AppliedMark *>(p);
  return g_str_hash(m->name) ^ g_direct_hash(m->directory);
}

static gboolean same_applied(gconstpointer a, gconstpointer b) {
  const AppliedMark *x = static_cast<const AppliedMark *>(a);
  const AppliedMark *y = static_cast<const AppliedMark *>(b);
  return x->directory == y->directory && strcmp(x->name, y->name) == 0;
}

static void free_applied(gpointer p) {
  AppliedMark *m = static_cast<AppliedMark *>(p);
  g_free(m->name);
  g_free(m);
}

static bool applied_before(GHashTable *applied, const Directory *d,
                           const char *name) {
  if (g_hash_table_size(applied) == 0) return false;
  AppliedMark probe = {d, const_cast<char *>(name)};
  return g_hash_table_contains(applied, &probe);
}

static void remember_applied(GHashTable *applied, const Directory *d,
                             const char *name) {
  AppliedMark *m = g_new(AppliedMark, 1);
  m->directory = d;
  m->name = g_strdup(name);
  g_hash_table_add(applied, m);
}

// Marks in the directory holding what `word` names the entries that its
// last component names or begins. Under name order they are one run of
// the tree; with the directories first, one run among the directories and
// one among the rest.
static void mark_word(const char *word, LastReach *last, GHashTable *applied) {
  char *t = normalize_path(word);
  Directory *d = reach_containing(t, last);
  const char *base = last_component(t);
  if (d && d->entries && !applied_before(applied, d, base)) {
    d->match_name = base;
    d->match_len = strlen(base);
    size_t marked = 0;
    FileEntry probe = {const_cast<char *>(base), SEL_NO, FT_REGULAR, 0};
    if (entry_order == compare_dirs_first) {
      FileEntry dir_probe = {const_cast<char *>(base), SEL_NO, FT_DIRECTORY, 0};
      marked += mark_run(d, &dir_probe, true);
    }
    marked += mark_run(d, &probe, false);
    d->match_name = nullptr;
    d->match_len = 0;
    if (marked > LONG_RUN) remember_applied(applied, d, base);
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
  LastReach last = {nullptr, nullptr};
  GHashTable *applied =
      g_hash_table_new_full(applied_hash, same_applied, free_applied, nullptr);
  for (int i = 1; i < count && words[i]; i++) {
    const char *word = words[i];
    mark_word(word, &last, applied);
    size_t len = strlen(word);
    if (len > 0 && word[len - 1] == '/') add_named_directory(word);
  }
  if (last.text) g_string_free(last.text, TRUE);
  g_hash_table_destroy(applied);
}

// Whether fnmatch(pattern, name, FNM_PERIOD) is 0. Where the pattern is
// a run of ordinary characters, alone or followed by one "*" that ends it
// (the default mask "*" among them), the answer is known without the
// call, which the mask pass would otherwise make for every entry: the run
// alone matches itself; with the "*", every name that begins with the run,
// but, for an empty run, none that begins with a period, which only a
// period in the pattern matches.
static bool mask_matches(const char *pattern, const char *name) {
  // "*" alone, the default, before the general scan of the pattern: the
  // scan for it took 44 instructions an entry (0.9 million over 20,000).
  if (pattern[0] == '*' && pattern[1] == '\0') return name[0] != '.';
  size_t run = strcspn(pattern, "*?[\\");
  if (pattern[run] == '\0') return strcmp(pattern, name) == 0;
  if (pattern[run] == '*' && pattern[run + 1] == '\0')
    return run == 0 ? name[0] != '.' : strncmp(pattern, name, run) == 0;
  return fnmatch(pattern, name, FNM_PERIOD) == 0;
}

gboolean apply_masks(gpointer key, gpointer, gpointer data) {
  FileEntry *e = static_cast<FileEntry *>(key);
  Directory *d = static_cast<Directory *>(data);
  if (e->selection == SEL_YES || !masks) return FALSE;
  for (Mask **m = masks; *m; m++) {
    if ((*m)->dir_only && e->type != FT_DIRECTORY) continue;
    if (mask_matches((*m)->pattern, e->name)) {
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
