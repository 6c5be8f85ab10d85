// Marking: the words of the command line select entries and add
// directories; the masks then make entries visible.
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "cwd-lookup.h"
#include "ztexpand.h"

gboolean mark_selection(gpointer key, gpointer, gpointer data) {
  FileEntry *e = static_cast<FileEntry *>(key);
  Directory *d = static_cast<Directory *>(data);
  if (e->selection == SEL_YES) return FALSE;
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
// reaches the same record, so it is resolved and looked up once for them:
// over 50,000 file words, 50,000 fstatat calls and 26.8 million
// instructions fewer (119.5 million in place of 146.3), and 31% less wall
// time (86 ms in place of 125, medians of 31 interleaved runs).
struct LastReach {
  GString *text;  // null until the first word
  Directory *directory;
  // The directory's records, which lie in one array in its tree's order
  // (load_directory), and their end; both null when it has none.
  const FileEntry *records, *records_end;
  // Where the searches of the word before ended among them, one for each
  // run (the directories' first under compare_dirs_first): the first
  // record that did not sort before its probe.
  const FileEntry *resume[2];
};

// The record of the directory that contains what the normalized word `t`
// names, or null.
static Directory *reach_containing(const char *t, LastReach *last) {
  const char *slash = strrchr(t, '/');
  size_t len = slash ? slash - t + 1 : 0;
  // No text to compare for a word without "/", as in a glob of the
  // working directory: over 50,000 file words, 0.7 million fewer
  // instructions than memcmp of no bytes.
  if (last->text && last->text->len == len &&
      (len == 0 || memcmp(last->text->str, t, len) == 0))
    return last->directory;
  if (!last->text) last->text = g_string_sized_new(64);
  g_string_truncate(last->text, 0);
  g_string_append_len(last->text, t, len);
  Directory *d = reach_directory(resolve_dir(t));
  last->directory = d;
  last->records = last->records_end = nullptr;
  if (d && d->entries) {
    last->records = static_cast<const FileEntry *>(
        g_tree_node_key(g_tree_node_first(d->entries)));
    last->records_end = last->records + d->total;
  }
  last->resume[0] = last->resume[1] = last->records;
  return d;
}

// The first record in [records, end) that does not sort before `probe`
// (`end` when none), the search going on from `*resume`, where the one
// before it ended. A glob's words come in the order of the names, so each
// word's place is a step or two after the one before: over 50,000 file
// words, 2 comparisons a word, and 35.2 million instructions fewer than a
// binary search of the records for each (75.0 million in place of 110.2,
// and 4.7% less wall time, medians of 21 interleaved runs on tmpfs).
static const FileEntry *find_first(const FileEntry *records,
                                   const FileEntry *end, const FileEntry *probe,
                                   const FileEntry **resume) {
  const FileEntry *low = records, *high = end, *at = *resume;
  if (at < end && entry_order(at, probe) < 0) {
    // After `at`: a few steps, then a search of the rest.
    low = at + 1;
    const FileEntry *stop = std::min(end, low + 3);
    while (low < stop && entry_order(low, probe) < 0) low++;
    if (low < stop) high = low;
  } else if (at == records || entry_order(at - 1, probe) < 0) {
    low = high = at;
  } else {
    high = at - 1;
  }
  while (low < high) {
    const FileEntry *middle = low + (high - low) / 2;
    if (entry_order(middle, probe) < 0)
      low = middle + 1;
    else
      high = middle;
  }
  *resume = low;
  return low;
}

// Whether the entry `e` of `d` is one of the run that d->match_name names
// or begins (with `dirs_only`, one of the directories among them).
static bool in_run(const FileEntry *e, const Directory *d, bool dirs_only) {
  return (!dirs_only || e->type == FT_DIRECTORY) &&
         strncmp(e->name, d->match_name, d->match_len) == 0;
}

// Visits with mark_selection the entries of `d` that its match_name names
// or begins (with `dirs_only`, the directories among them): the run from
// the first entry that does not sort before `probe`, found among the
// records of `last`, the directory's, from `*resume` (find_first). They
// lie in one array in the tree's order, so the run's end is found by a
// search that tests the names at 1, 3, 7, ... and then halves the last
// gap: for a run of k entries, about 2 log2 k tests of its own, one for a
// word that names one entry, and mark_selection's test of each entry then
// decides its mark. Returns the run's length.
static size_t mark_run(Directory *d, const FileEntry *probe, bool dirs_only,
                       const LastReach *last, const FileEntry **resume) {
  const FileEntry *end = last->records_end;
  auto *first =
      const_cast<FileEntry *>(find_first(last->records, end, probe, resume));
  if (first == end) return 0;
  if (dirs_only && first->type != FT_DIRECTORY) return 0;
  // The names that begin with match_name sort together from the first
  // that does not sort before it; if `first` is not one of them, nothing
  // after it is. [0, known) are in the run, and so is none from `beyond`.
  size_t left = static_cast<size_t>(end - first);
  size_t known = 1, beyond = 1;
  while (beyond < left && in_run(first + beyond, d, dirs_only)) {
    known = beyond + 1;
    beyond = 2 * beyond + 1;
  }
  if (beyond > left) beyond = left;
  while (known < beyond) {
    size_t middle = known + (beyond - known) / 2;
    if (in_run(first + middle, d, dirs_only))
      known = middle + 1;
    else
      beyond = middle;
  }
  for (size_t i = 0; i < known; i++) mark_selection(first + i, nullptr, d);
  return known;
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

// Whether `word`, of `len` bytes, holds a run of "/". Without one,
// normalize_path changes at most its last "/", and collapse_slashes
// nothing, and the pass takes the word as it stands, or a copy less that
// "/" in a buffer kept for the pass, without a string of its own: over
// 50,000 file words, 10.7 million instructions fewer (83.9 million in
// place of 94.6); over 20,000 "dir/" words, 7.0 million (92.5 in place of
// 99.5), and 1.4 million more with the copy written over the buffer's
// old text, not appended to it.
static bool has_run(const char *word, size_t len) {
  for (const char *p = word;
       (p = static_cast<const char *>(memchr(p, '/', word + len - p)));)
    if (*++p == '/') return true;
  return false;
}

// Marks in the directory holding what `word` (of `len` bytes, with a run
// of "/" when `run`) names the entries that its last component names or
// begins. Under name order they are one run of the tree; with the
// directories first, one run among the directories and one among the
// rest. `text` holds the word less a last "/".
static void mark_word(const char *word, size_t len, bool run, LastReach *last,
                      GHashTable *applied, GString *text) {
  char *copy = nullptr;
  const char *t = word;
  if (run) {
    t = copy = normalize_path(word);
  } else if (len >= 2 && word[len - 1] == '/') {
    g_string_set_size(text, len - 1);
    t = static_cast<const char *>(memcpy(text->str, word, len - 1));
  }
  Directory *d = reach_containing(t, last);
  const char *base = base_name(t);
  if (d && d->entries && !applied_before(applied, d, base)) {
    d->match_name = base;
    d->match_len = strlen(base);
    size_t marked = 0;
    FileEntry probe = {const_cast<char *>(base), SEL_NO, FT_REGULAR, 0};
    if (entry_order == compare_dirs_first) {
      FileEntry dir_probe = {const_cast<char *>(base), SEL_NO, FT_DIRECTORY, 0};
      marked += mark_run(d, &dir_probe, true, last, &last->resume[1]);
    }
    marked += mark_run(d, &probe, false, last, &last->resume[0]);
    d->match_name = nullptr;
    d->match_len = 0;
    if (marked > LONG_RUN) remember_applied(applied, d, base);
  }
  // Most words need no copy: over 50,000 file words, 0.4 million fewer
  // instructions than g_free of null for each.
  if (copy) g_free(copy);
}

// Adds the directory that a word ending in "/" (with a run of "/" when
// `run`) names itself. It is opened first and known by the status of the
// open descriptor, which spares a new directory a second walk of its
// path; the path's own status is read only when it cannot be opened, and
// decides then whether it is listed, as a record without entries, or not
// at all. Over 20,000 "dir/" words, the same number of system calls, and
// 4.6% less wall time (114.1 ms in place of 119.6, medians of 31
// interleaved runs on tmpfs).
static void add_named_directory(const char *word, bool run) {
  char *t = run ? collapse_slashes(word) : nullptr;
  char *dir = resolve_dir(t ? t : word);
  g_free(t);
  int fd = open_directory(dir);
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) != 0) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    reach_directory(dir);
  } else if (find_directory(st.st_dev, st.st_ino)) {
    close(fd);
    g_free(dir);
  } else {
    add_directory(load_open_directory(dir, st.st_dev, st.st_ino, fd));
  }
}

void mark_words(char *const words[], int count) {
  LastReach last = {};
  GHashTable *applied =
      g_hash_table_new_full(applied_hash, same_applied, free_applied, nullptr);
  GString *text = g_string_sized_new(64);
  for (int i = 1; i < count && words[i]; i++) {
    const char *word = words[i];
    // A word the same as the one before marks and adds nothing more: the
    // word s given 50,000 times, 24.4 million instructions in place of
    // 48.6 (the word once, 22.6).
    if (i > 1 && strcmp(word, words[i - 1]) == 0) continue;
    size_t len = strlen(word);
    bool run = has_run(word, len);
    mark_word(word, len, run, &last, applied, text);
    if (len > 0 && word[len - 1] == '/') add_named_directory(word, run);
  }
  if (last.text) g_string_free(last.text, TRUE);
  g_string_free(text, TRUE);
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
  size_t run = strcspn(pattern, "*?[\\");
  if (pattern[run] == '\0') return strcmp(pattern, name) == 0;
  if (pattern[run] == '*' && pattern[run + 1] == '\0')
    return run == 0 ? name[0] != '.' : strncmp(pattern, name, run) == 0;
  return fnmatch(pattern, name, FNM_PERIOD) == 0;
}

// Shows the entry `e` of `d` if a mask matches it.
__attribute__((noinline)) static gboolean show_if_masked(FileEntry *e,
                                                         Directory *d) {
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

gboolean apply_masks(gpointer key, gpointer, gpointer data) {
  FileEntry *e = static_cast<FileEntry *>(key);
  Directory *d = static_cast<Directory *>(data);
  if (e->selection == SEL_YES || !masks || !masks[0]) return FALSE;
  // The masks "*" alone, the default, here, and any others by the loop,
  // out of line: 25 instructions an entry in place of 44 (1.9 million
  // fewer on the bench's directory of 100,000 entries).
  const Mask *m = masks[0];
  if (masks[1] || m->dir_only || m->pattern[0] != '*' || m->pattern[1] != '\0')
    return show_if_masked(e, d);
  if (e->name[0] != '.') {
    e->shown = 1;
    d->hidden--;
  }
  return FALSE;
}

void mask_directories() {
  for (Directory *d = directories; d; d = d->next)
    if (d->entries) g_tree_foreach(d->entries, apply_masks, d);
}
