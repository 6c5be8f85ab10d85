// The word pass marks only the run of entries that a word's last
// component names or begins. Here it is held against the whole-directory
// visit, written out below as a plain loop over every entry, on names of
// which many are prefixes of one another, under both entry orders.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include "support.h"

namespace {

// The word pass as a visit of every entry of the word's directory.
void whole_directory_words(const std::vector<std::string> &words) {
  for (const std::string &word : words) {
    char *t = normalize_path(word.c_str());
    char *dir = resolve_dir(t);
    struct stat st;
    if (stat(dir, &st) == 0) {
      Directory *d = find_or_add_directory(dir, st.st_dev, st.st_ino);
      if (d->entries) {
        const char *base = base_name(t);
        d->match_name = base;
        d->match_len = strlen(base);
        g_tree_foreach(d->entries, mark_selection, d);
        d->match_name = nullptr;
        d->match_len = 0;
      }
    } else {
      g_free(dir);
    }
    g_free(t);
    if (!word.empty() && word.back() == '/') {
      char *t2 = collapse_slashes(word.c_str());
      char *dir2 = resolve_dir(t2);
      if (stat(dir2, &st) == 0)
        find_or_add_directory(dir2, st.st_dev, st.st_ino);
      else
        g_free(dir2);
      g_free(t2);
    }
  }
}

// Every string over {a, b} of length 1 to `max`.
std::vector<std::string> two_letter_strings(int max) {
  std::vector<std::string> out = {""};
  for (size_t i = 0; i < out.size(); i++)
    if (static_cast<int>(out[i].size()) < max)
      for (char c : {'a', 'b'}) out.push_back(out[i] + c);
  out.erase(out.begin());
  return out;
}

// <tmp> is the working directory. It and its directories ab, ba and
// abab hold names over {a, b} of up to six letters, about two in three of
// them, a third of those directories. Names of the same length in ab and
// ba let consecutive words differ in their directory alone.
class WordPassReference : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_run_state();
    GRand *rand = g_rand_new_with_seed(7);
    for (const char *sub : {"", "ab/", "ba/", "abab/"}) {
      if (*sub) tmp.dir(std::string(sub, strlen(sub) - 1));
      for (const std::string &name : two_letter_strings(6)) {
        std::string rel = sub + name;
        if (rel == "ab" || rel == "ba" || rel == "abab") continue;
        if (g_rand_int_range(rand, 0, 3) == 0) continue;
        if (g_rand_int_range(rand, 0, 3) == 0)
          tmp.dir(rel);
        else
          tmp.file(rel);
      }
    }
    g_rand_free(rand);
    const std::string parent_way =
        "../" + tmp.path().substr(tmp.path().rfind('/') + 1);
    for (const std::string &s : two_letter_strings(7)) {
      pool.push_back(s);          // exact names, prefixes, names of nothing
      pool.push_back("ab/" + s);  // another directory, the same text length
      pool.push_back("ba/" + s);
      if (s.size() <= 4) pool.push_back(s + "/");  // also adds what it names
    }
    for (const char *w :
         {"",       ".",     "..",       "a",          "b",      "ab/",
          "ba/",    "abab/", "abab/a",   "ab//ab",     "./ab/b", "abc",
          "c",      "ab/c",  "nosuch/a", "ab/nosuch/", "/",      "bbbbbbbbbbbb",
          "ab/ab/", "abab//"})
      pool.push_back(w);
    pool.push_back(parent_way + "/a");  // the working directory by another text
    pool.push_back(tmp.path() + "/ab/");
  }
  void TearDown() override { reset_run_state(); }

  // The listing after `words` with every entry shown, so that each line
  // carries its entry's selection. `by_runs`: the word pass under test.
  std::string listing(const std::vector<std::string> &words, GCompareFunc order,
                      bool by_runs) {
    reset_run_state();
    entry_order = order;
    masks = split("* .*");
    load_as_cwd(tmp.path());
    if (by_runs) {
      std::vector<std::string> argv_words = {"ls"};
      argv_words.insert(argv_words.end(), words.begin(), words.end());
      std::vector<char *> argv;
      for (std::string &w : argv_words) argv.push_back(w.data());
      argv.push_back(nullptr);
      mark_words(argv.data(), static_cast<int>(argv_words.size()));
    } else {
      whole_directory_words(words);
    }
    mask_directories();
    return capture_stdout([] { print_listing(); });
  }

  TempDir tmp;
  std::vector<std::string> pool;
  LogCapture log;  // a word ending in "/" after a file warns
};

TEST_F(WordPassReference, ManyWordsAgreeWithTheWholeDirectoryVisit) {
  GRand *rand = g_rand_new_with_seed(2006);
  for (GCompareFunc order : {compare_by_name, compare_dirs_first}) {
    const char *name =
        order == compare_by_name ? "name order" : "directories first";
    // Each word alone, then runs of words in the order a glob gives them
    // and in a shuffled order, each run from freshly loaded directories.
    std::vector<std::vector<std::string>> runs;
    for (const std::string &w : pool) runs.push_back({w});
    for (int r = 0; r < 40; r++) {
      std::vector<std::string> words;
      int n = g_rand_int_range(rand, 5, 60);
      for (int i = 0; i < n; i++)
        words.push_back(pool[g_rand_int_range(rand, 0, pool.size())]);
      if (r % 2 == 0) std::sort(words.begin(), words.end());
      runs.push_back(words);
    }
    runs.push_back(pool);
    for (const std::vector<std::string> &words : runs) {
      std::string expected = listing(words, order, false);
      std::string got = listing(words, order, true);
      ASSERT_EQ(got, expected)
          << name << ", " << words.size() << " words from '" << words[0] << "'";
    }
    // The whole pool reaches several directories and leaves entries in
    // all three selections.
    std::string all = listing(pool, order, true);
    EXPECT_GE(std::count(all.begin(), all.end(), '\n'), 4 * 40) << name;
    for (const char *line : {"\t* d ", "\t* r ", "\t~ d ", "\t~ r ", "\t- "})
      EXPECT_NE(all.find(line), std::string::npos)
          << name << ": no line '" << line << "'";
    EXPECT_NE(all.find(tmp.at("ab") + "\n"), std::string::npos) << name;
    EXPECT_NE(all.find(tmp.at("ba") + "\n"), std::string::npos) << name;
  }
  g_rand_free(rand);
}

// A small working directory: x, ax, and a directory a holding x. Words
// whose directory texts differ only in a slash, or in being absolute, must
// each reach their own directory.
class ReachCachePairs : public WordPassReference {
 protected:
  void SetUp() override {
    reset_run_state();
    tmp.dir("a");
    tmp.file("a/x");
    tmp.file("x");
    tmp.file("ax");
  }
};

TEST_F(ReachCachePairs, WordPairsAgreeWithTheWholeDirectoryVisit) {
  const std::vector<std::vector<std::string>> pairs = {
      {"/", "x"}, {"/x", "x"}, {"x", "/tmp"}, {"a/x", "a"}, {"a", "a/x"},
  };
  for (GCompareFunc order : {compare_by_name, compare_dirs_first}) {
    for (const std::vector<std::string> &words : pairs) {
      // Each pair also with its second word repeated.
      for (std::vector<std::string> run :
           {words, std::vector<std::string>{words[0], words[1], words[0],
                                            words[1], words[1]}}) {
        EXPECT_EQ(listing(run, order, true), listing(run, order, false))
            << "'" << run[0] << "' then '" << run[1] << "', "
            << (order == compare_by_name ? "name order" : "directories first");
      }
    }
  }
}

}  // namespace
