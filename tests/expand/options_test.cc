// The separator search and the option words.
#include <gtest/gtest.h>

#include "support.h"

namespace {

// argv from a list of words; argv[0] is the program.
std::vector<char *> make_argv(std::vector<std::string> &words) {
  // The result points into the strings of `words`, which must outlive it and stay unmodified. The
  // closing null is not part of the count that callers pass.
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return argv;
}

// The result is the index of the first "--" after the program name. Index 0 can therefore mean
// that there is none, and a second "--" is left to the command's own words.
TEST(Options, FindSeparator) {
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"ztexpand"}, 0},
      {{"ztexpand", "ls", "x"}, 0},
      {{"ztexpand", "--"}, 1},
      {{"ztexpand", "-a", "--", "ls", "--"}, 2},
      {{"ztexpand", "-", "---", "--x", "ls"}, 0},
      {{"--", "ls"}, 0},  // argv[0] is never the separator
  };
  // The words are copied because argv needs writable strings and the table is const.
  for (auto [words, index] : cases) {
    std::vector<char *> argv = make_argv(words);
    EXPECT_EQ(find_separator(static_cast<int>(words.size()), argv.data()),
              index)
        << words.size() << " words, first after argv[0]: "
        << (words.size() > 1 ? words[1] : "(none)");
  }
}

// The words start at the first option, without a program name; `version` is the expected return
// value and the rest is the state left behind.
struct OptionCase {
  std::vector<std::string> words;
  bool version;
  ListOrder order;
  GCompareFunc compare;
  const char *mask;
};

// Later options override earlier ones, but the list order and the entry order are separate: "-l
// -d" keeps directories first. The word after -m is taken as the mask even if it looks like an
// option, so "-m -a -p" gives the mask "-a" and still obeys -p. A final -m with no word leaves the
// mask alone, and unknown or combined options are skipped.
TEST(Options, ReadOptions) {
  const OptionCase cases[] = {
      {{}, false, ORDER_AS_FOUND, compare_by_name, "*"},
      {{"-a"}, false, ORDER_REVERSED, compare_by_name, "*"},
      {{"-p"}, false, ORDER_CWD_FIRST, compare_by_name, "*"},
      {{"-d", "-a"}, false, ORDER_REVERSED, compare_by_name, "*"},
      {{"-a", "-d"}, false, ORDER_AS_FOUND, compare_by_name, "*"},
      {{"-w"}, false, ORDER_AS_FOUND, compare_dirs_first, "*"},
      {{"-l", "-d"}, false, ORDER_AS_FOUND, compare_dirs_first, "*"},
      {{"-m", "*.c src/"}, false, ORDER_AS_FOUND, compare_by_name, "*.c src/"},
      {{"-m", "a", "-m", "b"}, false, ORDER_AS_FOUND, compare_by_name, "b"},
      {{"-m", "-v"}, false, ORDER_AS_FOUND, compare_by_name, "-v"},
      {{"-m", "-m", "x"}, false, ORDER_AS_FOUND, compare_by_name, "-m"},
      {{"-m", "-a", "-p"}, false, ORDER_CWD_FIRST, compare_by_name, "-a"},
      {{"-m", "a", "-m"}, false, ORDER_AS_FOUND, compare_by_name, "a"},
      {{"-m"}, false, ORDER_AS_FOUND, compare_by_name, "*"},
      {{"-m", ""}, false, ORDER_AS_FOUND, compare_by_name, ""},
      {{"-vx", "-ab", "--v", "-", "x", "-A", "-W"},
       false,
       ORDER_AS_FOUND,
       compare_by_name,
       "*"},
      {{"-v"}, true, ORDER_AS_FOUND, compare_by_name, "*"},
      {{"-V"}, true, ORDER_AS_FOUND, compare_by_name, "*"},
      // Reading stops at the version option.
      {{"-a", "-v", "-p", "-m", "x"},
       true,
       ORDER_REVERSED,
       compare_by_name,
       "*"},
  };
  for (auto c : cases) {
    // Options are stored in globals, so each case must start from the defaults.
    reset_run_state();
    std::vector<char *> argv = make_argv(c.words);
    // The caller supplies the default, which stays in place when no -m has a value.
    const char *mask = "*";
    std::string label = "words:";
    for (const std::string &w : c.words) label += " '" + w + "'";
    EXPECT_EQ(
        read_options(argv.data(), static_cast<int>(c.words.size()), &mask),
        c.version)
        << label;
    EXPECT_EQ(list_order, c.order) << label;
    EXPECT_EQ(entry_order, c.compare) << label;
    EXPECT_STREQ(mask, c.mask) << label;
  }
  reset_run_state();
}

}  // namespace
