// Cutting the mask string into Mask records.
#include <gtest/gtest.h>

#include "support.h"

namespace {

struct SplitCase {
  const char *mask;
  std::vector<std::pair<std::string, int>> expected;  // pattern, dir_only
};

TEST(Split, Tokens) {
  const SplitCase cases[] = {
      {"*", {{"*", 0}}},
      {"", {}},
      {" \t \n ", {}},
      {"  *.c   src/ ", {{"*.c", 0}, {"src", 1}}},
      {"a//", {{"a/", 1}}},
      {"/", {{"", 1}}},
      {"\"x y\" z", {{"\"x y\"", 0}, {"z", 0}}},
      {"'x \"y' z", {{"'x \"y'", 0}, {"z", 0}}},
      {"a\\ b", {{"a\\ b", 0}}},
      {"a\\\"b c\"", {{"a\\\"b", 0}, {"c\"", 0}}},
      {"a\tb", {{"a\tb", 0}}},
      {"\"unmatched x y", {{"\"unmatched x y", 0}}},
      {"a 'open/", {{"a", 0}, {"'open", 1}}},
      {"a b\\", {{"a", 0}, {"b\\", 0}}},
      {"\\", {{"\\", 0}}},
      {"\t*.h  .*", {{"*.h", 0}, {".*", 0}}},
      {"a\"\"b 'c'd/", {{"a\"\"b", 0}, {"'c'd", 1}}},
  };
  for (const SplitCase &c : cases) {
    std::string copy = c.mask;
    Mask **list = split(copy.c_str());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(copy, c.mask) << "the argument must not change";
    size_t n = 0;
    while (list[n]) n++;
    ASSERT_EQ(n, c.expected.size()) << "mask '" << c.mask << "'";
    for (size_t i = 0; i < n; i++) {
      EXPECT_EQ(list[i]->pattern, c.expected[i].first)
          << "mask '" << c.mask << "' token " << i;
      EXPECT_EQ(list[i]->dir_only, c.expected[i].second)
          << "mask '" << c.mask << "' token " << i;
    }
    // The records and their one copy live until exit in the program; here
    // they are given back (the first pattern is the start of the copy).
    if (n > 0) g_free(list[0]->pattern);
    for (size_t i = 0; i < n; i++) g_free(list[i]);
    g_free(list);
  }
}

TEST(Split, MissingMaskIsAPreconditionFailure) {
  LogCapture log;
  EXPECT_EQ(split(nullptr), nullptr);
  ASSERT_EQ(log.all.size(), 1u);
  EXPECT_EQ(log.all[0].first, G_LOG_LEVEL_CRITICAL);
  EXPECT_EQ(log.all[0].second, "split: assertion 'mask != NULL' failed");
}

}  // namespace
