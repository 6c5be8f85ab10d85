// The word pass and the mask pass over loaded directories.
#include <fnmatch.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support.h"

namespace {

// Fixture: <tmp>/d is the working directory; <tmp> holds x and e/x.
class Marking : public ::testing::Test {
 protected:
  // The directory d is still empty when it is loaded, so head starts with only "." and "..". A
  // test that adds files to d has to call reload before it marks anything.
  void SetUp() override {
    reset_run_state();
    tmp.dir("d");
    tmp.file("x");
    tmp.dir("e");
    tmp.file("e/x");
    head = load_as_cwd(tmp.at("d"));
  }
  // The counts are checked before the reset, while the test's directories are still listed, so
  // every test here also verifies the invariants on its final state.
  void TearDown() override {
    check_counts();
    reset_run_state();
  }

  // Runs the word pass with "ls" as the command word.
  void words(std::vector<std::string> list) {
    // The command word takes index 0, which the word pass does not mark, so the words under test
    // start at index 1.
    list.insert(list.begin(), "ls");
    std::vector<char *> argv;
    // The pointers refer to the strings' own buffers, so the list must not change from here until
    // mark_words returns.
    for (std::string &w : list) argv.push_back(w.data());
    argv.push_back(nullptr);
    mark_words(argv.data(), static_cast<int>(list.size()));
  }
  void set_masks(const char *mask) { masks = split(mask); }
  // The state is rebuilt from nothing, so marks, counts and added directories start over, and head
  // has to be fetched again. Masks are set after this call, not before.
  void reload() {  // after populating <tmp>/d
    reset_run_state();
    head = load_as_cwd(tmp.at("d"));
  }

  // The result keeps list order, so comparisons also check that directories are added in the order
  // the words reach them, after the working directory.
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (Directory *d : directory_list()) out.push_back(d->path);
    return out;
  }
  // "name:selection-char shown" for every entry of `d`.
  std::string marks(const Directory *d) {
    std::string out;
    for (FileEntry *e : entries_of(d)) {
      if (!out.empty()) out += " ";
      // The selection value indexes the literal, so its characters must stay in the order of the
      // enum: exact match, no match, prefix match. An exactly named, shown entry fo gives "fo:*+".
      out += std::string(e->name) + ":" + "*-~"[e->selection] +
             (e->shown ? "+" : "");
    }
    return out;
  }
  // The count invariants, for every listed directory.
  void check_counts() {
    for (Directory *d : directory_list()) {
      int yes = 0, shown = 0, n = 0;
      for (FileEntry *e : entries_of(d)) {
        n++;
        if (e->selection == SEL_YES) {
          yes++;
          // An exactly named entry must be shown even when no mask has run or matched.
          EXPECT_EQ(e->shown, 1u) << d->path << ": " << e->name;
        }
        if (e->shown) shown++;
      }
      EXPECT_EQ(d->total, n) << d->path;
      EXPECT_EQ(d->selected, yes) << d->path;
      // The hidden count is kept incrementally by the passes, so it is compared with a fresh
      // count: 5 entries of which 3 are shown must give 2.
      EXPECT_EQ(d->hidden, d->total - shown) << d->path;
    }
  }

  TempDir tmp;
  Directory *head = nullptr;
  LogCapture log;
};

// An empty last component has length 0, so it is a prefix of each name but equal to none. Prefix
// marks alone neither show an entry nor count as selected.
TEST_F(Marking, EmptyWordBeginsEveryName) {
  tmp.file("d/a");
  reload();
  words({""});
  EXPECT_EQ(marks(head), ".:~ ..:~ a:~");
  EXPECT_EQ(paths(), std::vector<std::string>{tmp.at("d")});
}

TEST_F(Marking, FewerThanTwoWordsOrAMissingWord) {
  tmp.file("d/a");
  reload();
  char ls[] = "ls", a[] = "a";
  char *only_command[] = {ls, nullptr};
  mark_words(only_command, 1);
  mark_words(only_command, 0);
  // The null at index 1 ends the pass although the count says 3, so the word "a" behind it marks
  // nothing.
  char *missing[] = {ls, nullptr, a};
  mark_words(missing, 3);
  EXPECT_EQ(marks(head), ".:- ..:- a:-");
}

// Both spellings must list the root once, as "/". Unlike the empty word, they leave its entries
// without even a prefix mark.
TEST_F(Marking, RootWords) {
  for (const char *w : {"/", "//"}) {
    reset_run_state();
    head = load_as_cwd(tmp.at("d"));
    words({w});
    ASSERT_EQ(paths(), (std::vector<std::string>{tmp.at("d"), "/"})) << w;
    Directory *root = head->next;
    // More than "." and ".." must be present, or the loop below would prove little.
    EXPECT_GT(root->total, 2);
    EXPECT_EQ(root->selected, 0);
    for (FileEntry *e : entries_of(root))
      EXPECT_EQ(e->selection, SEL_NO) << e->name;
  }
}

TEST_F(Marking, WordEndingInSlashAddsItsDirectory) {
  tmp.dir("d/a");
  tmp.dir("d/a/b");
  tmp.file("d/a/b/c");
  reload();
  // The word first marks a in the working directory, then its trailing slash adds d/a itself,
  // whose entries stay unmarked.
  words({"a/"});
  EXPECT_EQ(paths(), (std::vector<std::string>{tmp.at("d"), tmp.at("d/a")}));
  EXPECT_EQ(marks(head), ".:- ..:- a:*+");
  EXPECT_EQ(marks(head->next), ".:- ..:- b:-");

  reload();
  // Repeated slashes collapse. Only the last component marks, so b is selected in d/a while a in
  // the working directory is not.
  words({"a//b//"});
  EXPECT_EQ(paths(), (std::vector<std::string>{tmp.at("d"), tmp.at("d/a"),
                                               tmp.at("d/a/b")}));
  EXPECT_EQ(marks(head), ".:- ..:- a:-");
  EXPECT_EQ(marks(head->next), ".:- ..:- b:*+");
  EXPECT_EQ(marks(head->next->next), ".:- ..:- c:-");
}

TEST_F(Marking, DotDotStaysInThePathText) {
  words({"../x", "../e/x", "../d/y", "../x/"});
  // ../d/y finds the working directory; ../x/ names a file, which is
  // added all the same and cannot be opened.
  EXPECT_EQ(paths(),
            (std::vector<std::string>{tmp.at("d"), tmp.at("d/.."),
                                      tmp.at("d/../e"), tmp.at("d/../x")}));
  // Both ../x and ../x/ reach this directory, yet it is listed once and x is counted once.
  Directory *parent = head->next;
  EXPECT_EQ(marks(parent), ".:- ..:- d:- e:- x:*+");
  EXPECT_EQ(marks(parent->next), ".:- ..:- x:*+");
  EXPECT_EQ(marks(head), ".:- ..:-");
  EXPECT_EQ(
      log.at(G_LOG_LEVEL_WARNING),
      std::vector<std::string>{"Directory is inaccessible: Not a directory"});
}

// Directories are identified by device and inode, not by text, so a relative path, an absolute
// path and a link all find the one already listed. The word "../alias/." has "." as its last
// component, which names "." and begins "..".
TEST_F(Marking, WordsReachingTheWorkingDirectoryAddNothing) {
  tmp.file("d/x");
  tmp.symlink("alias", "d");
  reload();
  words({"../d/x", tmp.at("d/x"), "../alias/.", "./x"});
  EXPECT_EQ(paths(), std::vector<std::string>{tmp.at("d")});
  EXPECT_EQ(marks(head), ".:*+ ..:~ x:*+");
}

// The word ../elink/x finds e already listed and adds nothing. The last word has ".." as its
// directory, which is new, and then reaches e again through the link, so d/.. comes third.
TEST_F(Marking, LinkToAListedDirectoryKeepsTheFirstPath) {
  tmp.symlink("elink", "e");
  words({"../e/x", "../elink/x", "../elink/"});
  EXPECT_EQ(paths(), (std::vector<std::string>{tmp.at("d"), tmp.at("d/../e"),
                                               tmp.at("d/..")}));
}

TEST_F(Marking, DotWords) {
  tmp.file("d/.hidden");
  tmp.file("d/plain");
  reload();
  words({"."});
  EXPECT_EQ(marks(head), ".:*+ ..:~ .hidden:~ plain:-");
  // As a word, ".." is looked up as a name in the working directory, so the parent is not added;
  // that takes the trailing slash used below. The earlier exact mark on "." stays.
  words({".."});
  EXPECT_EQ(marks(head), ".:*+ ..:*+ .hidden:~ plain:-");
  EXPECT_EQ(paths(), std::vector<std::string>{tmp.at("d")});
  words({"../"});
  EXPECT_EQ(paths(), (std::vector<std::string>{tmp.at("d"), tmp.at("d/..")}));
  // The word "../" names ".." a second time, which must not raise the count.
  EXPECT_EQ(head->selected, 2);
}

TEST_F(Marking, PrefixThenExact) {
  tmp.file("d/fo");
  tmp.file("d/foo");
  tmp.file("d/fob");
  tmp.file("d/Foo");
  reload();
  words({"fo"});
  EXPECT_EQ(marks(head), ".:- ..:- Foo:- fo:*+ fob:~ foo:~");
  // The word foo raises its entry from prefix to exact, and the following fo must not lower it
  // again. Matching is case-sensitive, and fooo is longer than any name it resembles, so it marks
  // nothing.
  words({"foo", "fo", "nomatch", "fooo"});
  EXPECT_EQ(marks(head), ".:- ..:- Foo:- fo:*+ fob:~ foo:*+");
  EXPECT_EQ(head->selected, 2);
  // Six entries less the two selected ones, which are shown.
  EXPECT_EQ(head->hidden, 4);
}

TEST_F(Marking, UnmatchedWordStillAddsItsDirectory) {
  // The first word adds e although nothing there matches. The next two have directories that do
  // not exist, so they add nothing. The last adds only its parent directory, and none of these
  // failures is logged.
  words({"../e/zzz", "nosuch/x", "x/y", "../nosuch/"});
  EXPECT_EQ(paths(), (std::vector<std::string>{tmp.at("d"), tmp.at("d/../e"),
                                               tmp.at("d/..")}));
  EXPECT_EQ(marks(head), ".:- ..:-");
  EXPECT_EQ(marks(head->next), ".:- ..:- x:-");
  EXPECT_EQ(marks(head->next->next), ".:- ..:- d:- e:- x:-");
  EXPECT_TRUE(log.all.empty());
}

TEST_F(Marking, FileWordEndingInSlash) {
  tmp.file("d/f");
  reload();
  words({"f/"});
  EXPECT_EQ(paths(), (std::vector<std::string>{tmp.at("d"), tmp.at("d/f")}));
  EXPECT_EQ(marks(head), ".:- ..:- f:*+");
  Directory *f = head->next;
  // The path exists, so it is listed, but it cannot be opened as a directory and stays without a
  // tree of entries.
  EXPECT_EQ(f->entries, nullptr);
  EXPECT_EQ(f->total, 0);
  EXPECT_EQ(
      log.at(G_LOG_LEVEL_WARNING),
      std::vector<std::string>{"Directory is inaccessible: Not a directory"});
}

TEST_F(Marking, WordAndStarMask) {
  tmp.file("d/a");
  tmp.file("d/ab");
  tmp.file("d/b");
  reload();
  set_masks("*");
  words({"a"});
  mask_directories();
  EXPECT_EQ(marks(head), ".:- ..:- a:*+ ab:~+ b:-+");
  EXPECT_EQ(head->selected, 1);
  EXPECT_EQ(head->total, 5);
  // Of five entries, a was shown by the word and ab and b by the mask. Showing a again must not
  // lower the count twice, so "." and ".." remain.
  EXPECT_EQ(head->hidden, 2);
}

TEST_F(Marking, MaskRules) {
  tmp.file("d/.hidden");
  tmp.file("d/src.c");
  tmp.dir("d/src");
  tmp.dir("d/lib");
  tmp.symlink("d/srclink", "src");
  tmp.file("d/Src");
  reload();
  struct Case {
    const char *mask;
    const char *expected;
  } cases[] = {
      {"*", ".:- ..:- .hidden:- Src:-+ lib:-+ src:-+ src.c:-+ srclink:-+"},
      {".*", ".:-+ ..:-+ .hidden:-+ Src:- lib:- src:- src.c:- srclink:-"},
      {"?*", ".:- ..:- .hidden:- Src:-+ lib:-+ src:-+ src.c:-+ srclink:-+"},
      {"src*/", ".:- ..:- .hidden:- Src:- lib:- src:-+ src.c:- srclink:-"},
      {"*/", ".:- ..:- .hidden:- Src:- lib:-+ src:-+ src.c:- srclink:-"},
      {"src* *.c s*",
       ".:- ..:- .hidden:- Src:- lib:- src:-+ src.c:-+ srclink:-+"},
      {"", ".:- ..:- .hidden:- Src:- lib:- src:- src.c:- srclink:-"},
      {"[sS]rc", ".:- ..:- .hidden:- Src:-+ lib:- src:-+ src.c:- srclink:-"},
      {"src\\.c", ".:- ..:- .hidden:- Src:- lib:- src:- src.c:-+ srclink:-"},
      {"[", ".:- ..:- .hidden:- Src:- lib:- src:- src.c:- srclink:-"},
  };
  for (const Case &c : cases) {
    // Shown flags persist, so each mask needs freshly loaded entries.
    reload();
    set_masks(c.mask);
    mask_directories();
    EXPECT_EQ(marks(head), c.expected) << "mask '" << c.mask << "'";
    // The check in TearDown would see only the last case. In the case of three masks, src.c
    // matches all of them and must be counted once.
    check_counts();
  }
}

TEST_F(Marking, SelectedEntriesAreCountedOnce) {
  tmp.file("d/a");
  tmp.file("d/b");
  reload();
  // Entry a is named by two words and matched by both masks, yet it leaves the hidden count once:
  // 4 entries less a and b gives 2.
  set_masks("a *");
  words({"a", "a"});
  mask_directories();
  EXPECT_EQ(marks(head), ".:- ..:- a:*+ b:-+");
  EXPECT_EQ(head->hidden, 2);
  EXPECT_EQ(head->selected, 1);
}

TEST_F(Marking, NoMasksShowOnlySelected) {
  tmp.file("d/a");
  tmp.file("d/b");
  reload();
  set_masks("");
  words({"b", "../x"});
  mask_directories();
  EXPECT_EQ(marks(head), ".:- ..:- a:- b:*+");
  EXPECT_EQ(head->hidden, head->total - head->selected);
  EXPECT_EQ(marks(head->next), ".:- ..:- d:- e:- x:*+");
}

// The mask pass must reach directories that the word pass added, not just the working directory.
TEST_F(Marking, MaskPassCoversAddedDirectories) {
  set_masks("*");
  words({"../"});
  mask_directories();
  EXPECT_EQ(marks(head->next), ".:- ..:- d:-+ e:-+ x:-+");
}

// The mask pass answers some patterns without fnmatch; every answer, for
// each pattern and name here, hidden names among them, is fnmatch's with
// FNM_PERIOD.
TEST(MaskMatch, AgreesWithFnmatch) {
  // Plain prefixes stand beside near misses: in "a\\*" the star is escaped and literal, so
  // treating it as the prefix "a" would be wrong.
  const char *const patterns[] = {
      "*",   ".*",   "a*",   "ab*",  "src*", ".h*",  "..*",  "*a",    "a",
      ".",   "..",   ".x",   "a?",   "?*",   "[a]*", "\\a*", "a\\*",  "**",
      "*.*", "x*y*", "a*b",  "*\\",  "[",    "[*",   "a[*",  "\xff*", "a.",
      "a*?", "[.]*", "\\.*", ".\\*", "*/",   "a/",   "?",    "-*",    " *",
      "ab",  "\\",   "a\\",  "\\*",  "A*",   "*\\*",
  };
  const char *const names[] = {
      ".",  "..",       ".x",    ".hidden", "a",    "ab", "abc", "A",
      "b",  "src",      "src.c", "a*b",     "*",    "?",  "[",   "\\",
      "a.", "\xff\xfe", "-rf",   " lead",   "a b",  ".*", "..a", "ba",
      "a[", "a\\",      "*a",    "x.y",     "a\nb",
  };
  Mask mask = {nullptr, 0};
  Mask *list[] = {&mask, nullptr};
  Mask **saved = masks;
  masks = list;
  for (const char *pattern : patterns) {
    mask.pattern = const_cast<char *>(pattern);
    for (const char *name : names) {
      FileEntry e = {const_cast<char *>(name), SEL_NO, FT_REGULAR, 0};
      Directory d = {};
      // One hidden entry makes up the directory, so a match must bring the count to exactly 0.
      d.total = d.hidden = 1;
      apply_masks(&e, nullptr, &d);
      bool matched = fnmatch(pattern, name, FNM_PERIOD) == 0;
      EXPECT_EQ(e.shown != 0, matched)
          << "pattern '" << pattern << "', name '" << name << "'";
      EXPECT_EQ(d.hidden, matched ? 0 : 1) << pattern << " " << name;
    }
  }
  // The list is local to this test, so the global must not keep pointing at it. The checks above
  // are EXPECTs, which do not return early, so this line is reached after a mismatch too.
  masks = saved;
}

}  // namespace
