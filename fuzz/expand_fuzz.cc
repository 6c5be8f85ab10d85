// Fuzz target: ztexpand's own inputs. The input, cut at its NUL bytes, is
// a command line (options, "--", command words) run on a small fixture tree
// that the target makes once and works in. Three checks, each against a
// plain reference written out here:
// - split of the mask string, against a character-by-character scan;
// - the word pass, against a visit of every entry of each word's
//   directory, over the same records, with the same masks after it;
// - sort_items on the words as names, against a comparison sort.
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <glib.h>

#include "cwd-lookup.h"
#include "sort.h"
#include "ztexpand.h"

namespace {

void remove_fixture();

// Reports, removes the fixture (abort skips the exit handlers) and aborts.
[[noreturn]] void fail(const char *what, const std::string &detail) {
  fprintf(stderr, "expand_fuzz: %s\n%s\n", what, detail.c_str());
  remove_fixture();
  abort();
}

// Warnings about the fixture's awkward entries are expected; a
// precondition report or a critical message means the target is broken.
void quiet(const gchar *, GLogLevelFlags level, const gchar *message,
           gpointer) {
  if ((level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)) != 0)
    fail("unexpected message", message);
}

std::string fixture_root;

int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
  remove(path);
  return 0;
}
void remove_fixture() {
  if (chdir("/") == 0 && !fixture_root.empty())
    nftw(fixture_root.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

void make_file(const std::string &path, mode_t mode) {
  FILE *f = fopen(path.c_str(), "w");
  if (!f || fclose(f) != 0 || chmod(path.c_str(), mode) != 0)
    fail("cannot make the fixture", path);
}
void make_dir(const std::string &path) {
  if (mkdir(path.c_str(), 0755) != 0) fail("cannot make the fixture", path);
}

// <tmp>/w, the working directory: names with every awkward byte, prefixes
// of one another, directories (one below another), links to a directory,
// to nothing and to themselves, a fifo, an executable; <tmp>/w2 beside it.
void make_fixture() {
  const char *tmp = getenv("TMPDIR");
  std::string base =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/expand_fuzz.XXXXXX";
  if (!mkdtemp(base.data())) fail("cannot make the fixture", base);
  fixture_root = base;
  atexit(remove_fixture);
  const std::string w = base + "/w";
  make_dir(w);
  make_dir(base + "/w2");
  make_file(base + "/w2/a", 0644);
  for (const char *name :
       {"a",        "ab",       "abc",  "a b",         "tab\there",
        "nl\nname", "quo\"te",  "it's", "back\\slash", "\x01\x02",
        "\x7f",     "\xff\xfe", "-m",   "--",          ".hidden",
        "..dots",   "*",        "?x",   "[ab]",        "~"})
    make_file(w + "/" + name, 0644);
  make_file(w + "/run", 0755);
  make_dir(w + "/d");
  make_file(w + "/d/x", 0644);
  make_file(w + "/d/xy", 0644);
  make_dir(w + "/d/sub");
  make_file(w + "/d/sub/z", 0644);
  make_dir(w + "/ab c");
  make_file(w + "/ab c/a", 0644);
  if (symlink("d", (w + "/link").c_str()) != 0 ||
      symlink("nowhere", (w + "/dangling").c_str()) != 0 ||
      symlink("loop", (w + "/loop").c_str()) != 0 ||
      mkfifo((w + "/fifo").c_str(), 0644) != 0)
    fail("cannot make the fixture", w);
  // The working directory of the process is the one that cwd names, as in
  // the program.
  if (chdir(w.c_str()) != 0) fail("cannot enter the fixture", w);
}

// ---- split --------------------------------------------------------------

bool ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' ||
         c == '\v';
}

// The tokens of `mask` with their dir_only flags.
std::vector<std::pair<std::string, int>> reference_split(const char *mask) {
  std::string m = mask;
  size_t i = 0;
  while (i < m.size() && ascii_space(m[i])) i++;
  std::vector<std::string> tokens;
  std::string token;
  while (i < m.size()) {
    char c = m[i];
    if (c == ' ') {
      tokens.push_back(token);
      token.clear();
      while (i < m.size() && m[i] == ' ') i++;
    } else if (c == '"' || c == '\'') {
      size_t close = m.find(c, i + 1);
      size_t end = close == std::string::npos ? m.size() : close + 1;
      token.append(m, i, end - i);
      i = end;
    } else if (c == '\\') {
      size_t end = std::min(i + 2, m.size());
      token.append(m, i, end - i);
      i = end;
    } else {
      token += c;
      i++;
    }
  }
  if (!token.empty()) tokens.push_back(token);
  std::vector<std::pair<std::string, int>> out;
  for (std::string &t : tokens) {
    int dir_only = t.back() == '/';
    if (dir_only) t.pop_back();
    out.emplace_back(t, dir_only);
  }
  return out;
}

void check_split(const char *mask, Mask **got) {
  std::vector<std::pair<std::string, int>> want = reference_split(mask);
  size_t n = 0;
  while (got[n]) n++;
  std::vector<std::pair<std::string, int>> have;
  for (size_t i = 0; i < n; i++)
    have.emplace_back(got[i]->pattern, got[i]->dir_only);
  if (have != want) fail("split differs from the reference", mask);
}

void free_masks(Mask **m) {
  if (m[0]) g_free(m[0]->pattern);  // the one copy, which the first begins
  for (Mask **p = m; *p; p++) g_free(*p);
  g_free(m);
}

// ---- the word pass ------------------------------------------------------

// The records of the list, with their paths (each freed once: the head's
// is cwd). The entries of a record are one array in tree order, which the
// tree's first key begins (load_directory); their names stay allocated.
void free_directories() {
  for (Directory *d = directories; d;) {
    Directory *next = d->next;
    if (d->entries) g_tree_destroy(d->entries);
    g_free(d->path);
    g_free(d);
    d = next;
  }
  forget_directories();
  forget_loaded_entries();
  cwd = nullptr;
  cwd_len = 0;
  if (cwd_fd >= 0) close(cwd_fd);
  cwd_fd = -1;
}

gboolean serialize_entry(gpointer key, gpointer, gpointer data) {
  const FileEntry *e = static_cast<const FileEntry *>(key);
  std::string *out = static_cast<std::string *>(data);
  out->append("\t").append(e->name).append(" ");
  out->append(std::to_string(e->selection) + std::to_string(e->type) +
              std::to_string(e->shown) + "\n");
  return FALSE;
}

// Every record of the list, its counts and its entries' marks, in order.
std::string state() {
  std::string out;
  for (Directory *d = directories; d; d = d->next) {
    out += std::to_string(d->selected) + " " + std::to_string(d->total) + " " +
           std::to_string(d->hidden) + (d->is_cwd ? " cwd " : " ") + d->path +
           "\n";
    if (d->entries) g_tree_foreach(d->entries, serialize_entry, &out);
  }
  return out;
}

gboolean clear_entry(gpointer key, gpointer, gpointer) {
  FileEntry *e = static_cast<FileEntry *>(key);
  e->selection = SEL_NO;
  e->shown = 0;
  return FALSE;
}

// The records as loaded: no marks.
void clear_marks() {
  for (Directory *d = directories; d; d = d->next) {
    d->selected = 0;
    d->hidden = d->total;
    if (d->entries) g_tree_foreach(d->entries, clear_entry, nullptr);
  }
}

// The record of the directory at `dir` (taken over), listed as the word
// pass lists it; appends it to `reached` the first time; null when stat
// fails.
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

// The word pass as a visit of every entry of each word's directory, over
// the records already listed. Returns the records in the order reached.
std::vector<Directory *> whole_directory_words(char *const words[], int count) {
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

// Paths reached by their whole text must fit; longer words are the
// lookup descriptor's tests' (the reference reaches by whole paths).
bool fits(char *const words[], int count) {
  for (int i = 1; i < count; i++)
    if (cwd_len + 1 + strlen(words[i]) >= 4096) return false;
  return true;
}

// The command line, each word escaped, for a report.
std::string describe(const std::vector<std::string> &texts) {
  std::string out;
  for (const std::string &t : texts) {
    char *escaped = g_strescape(t.c_str(), nullptr);
    out.append("'").append(escaped).append("' ");
    g_free(escaped);
  }
  return out;
}

void check_word_pass(char *const words[], int count,
                     const std::vector<std::string> &texts) {
  if (!load_working_directory()) fail("cannot load the fixture", "");
  if (!fits(words, count)) {
    free_directories();
    return;
  }
  mark_words(words, count);
  mask_directories();
  const std::string by_runs = state();
  std::vector<Directory *> listed;
  for (Directory *d = directories; d; d = d->next) listed.push_back(d);
  clear_marks();
  std::vector<Directory *> reached = whole_directory_words(words, count);
  mask_directories();
  const std::string whole = state();
  if (by_runs != whole)
    fail("the word pass differs from the whole-directory visit",
         describe(texts) + "\n--- word pass:\n" + by_runs +
             "--- whole-directory visit:\n" + whole);
  if (reached != listed)
    fail("the word pass listed other directories, or in another order",
         describe(texts));
  free_directories();
}

// ---- sort_items ---------------------------------------------------------

void check_sort(char *const words[], int count) {
  if (count <= 0) return;
  // The names one after the other, with the padding that sort_items reads.
  std::string names;
  std::vector<SortItem> items;
  for (int i = 0; i < count; i++) {
    const char *name = words[i];
    // The kind from the name's length, so that equal names get one kind.
    FileType type = strlen(name) % 3 == 0   ? FT_DIRECTORY
                    : strlen(name) % 3 == 1 ? FT_REGULAR
                                            : FT_SYMLINK;
    items.push_back(SortItem{0, static_cast<uint32_t>(names.size()), type});
    names.append(name).push_back('\0');
  }
  names.append(8, '\0');
  const char *base = names.data();
  for (GCompareFunc order : {compare_by_name, compare_dirs_first}) {
    std::vector<SortItem> got = items;
    sort_items(got.data(), got.size(), base, order);
    std::vector<SortItem> want = items;
    auto less = [order, base](const SortItem &a, const SortItem &b) {
      FileEntry x = {const_cast<char *>(base + a.name), SEL_NO, a.type, 0};
      FileEntry y = {const_cast<char *>(base + b.name), SEL_NO, b.type, 0};
      return order(&x, &y) < 0;
    };
    std::stable_sort(want.begin(), want.end(), less);
    for (size_t i = 0; i < want.size(); i++)
      if (strcmp(base + got[i].name, base + want[i].name) != 0 ||
          got[i].type != want[i].type)
        fail("sort_items differs from a comparison sort",
             std::string("at ") + std::to_string(i) + ": '" +
                 (base + got[i].name) + "' where '" + (base + want[i].name) +
                 "' belongs");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool ready = false;
  if (!ready) {
    g_log_set_default_handler(quiet, nullptr);
    make_fixture();
    ready = true;
  }
  // argv: the program's name, then the input's NUL-separated words.
  std::vector<std::string> texts = {"ztexpand"};
  std::string word;
  for (size_t i = 0; i < size; i++) {
    if (data[i] == '\0') {
      texts.push_back(word);
      word.clear();
    } else {
      word += static_cast<char>(data[i]);
    }
  }
  if (size > 0) texts.push_back(word);
  std::vector<char *> argv;
  for (std::string &t : texts) argv.push_back(t.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(texts.size());

  // The run sequence's start, as the program's main has it.
  list_order = ORDER_AS_FOUND;
  entry_order = compare_by_name;
  const char *mask = "*";
  char **words = argv.data() + 1;
  int count = argc - 1;
  int separator = find_separator(argc, argv.data());
  if (separator > 0) {
    if (read_options(argv.data() + 1, separator - 1, &mask)) return 0;
    words = argv.data() + separator + 1;
    count = argc - separator - 1;
  }
  masks = split(mask);
  check_split(mask, masks);
  check_word_pass(words, count, texts);
  free_masks(masks);
  masks = nullptr;
  check_sort(argv.data() + 1, argc - 1);
  return 0;
}
