// Path texts: slash collapsing, normalization, containing directory and
// last component.
#include <gtest/gtest.h>

#include "support.h"

namespace {

// One input, two expectations: for "a//b///" normalize_path gives "a/b", while collapse_slashes
// keeps one trailing slash, "a/b/". A lone "/" survives both, and a newline between slashes keeps
// them from merging.
struct SlashCase {
  const char *text, *normalized, *collapsed;
};

TEST(Paths, NormalizeAndCollapse) {
  const SlashCase cases[] = {
      {"", "", ""},
      {"/", "/", "/"},
      {"//", "/", "/"},
      {"///", "/", "/"},
      {"a/", "a", "a/"},
      {"a//b///", "a/b", "a/b/"},
      {"//a//", "/a", "/a/"},
      {"./", ".", "./"},
      {"a", "a", "a"},
      {"/usr//lib", "/usr/lib", "/usr/lib"},
      {"x/\n//y", "x/\n/y", "x/\n/y"},
  };
  for (const SlashCase &c : cases) {
    // Both functions return strings the caller must release with g_free.
    char *n = normalize_path(c.text);
    char *s = collapse_slashes(c.text);
    EXPECT_STREQ(n, c.normalized) << "normalize_path('" << c.text << "')";
    EXPECT_STREQ(s, c.collapsed) << "collapse_slashes('" << c.text << "')";
    g_free(n);
    g_free(s);
  }
}

// The split is purely textual: under /tmp/d, "../x" gives "/tmp/d/..", not "/tmp". A trailing
// slash counts, so "a/" gives "/tmp/d/a".
struct ResolveCase {
  const char *cwd, *text, *dir;
};

TEST(Paths, ResolveDir) {
  const ResolveCase cases[] = {
      {"/tmp/d", "x", "/tmp/d"},
      {"/tmp/d", "", "/tmp/d"},
      {"/tmp/d", "a/b", "/tmp/d/a"},
      {"/tmp/d", "a/", "/tmp/d/a"},
      {"/tmp/d", "a/b/c", "/tmp/d/a/b"},
      {"/tmp/d", "../x", "/tmp/d/.."},
      {"/tmp/d", "./x", "/tmp/d/."},
      {"/tmp/d", "/x", "/"},
      {"/tmp/d", "/", "/"},
      {"/tmp/d", "/usr/lib", "/usr"},
      {"/tmp/d", "/usr/lib/", "/usr/lib"},
      {"/", "a/b", "/a"},
      {"/", "x", "/"},
      {"/", "a/", "/a"},
  };
  for (const ResolveCase &c : cases) {
    char *saved = cwd;
    // Relative texts resolve against this global. The cast only fits its type; the literal must
    // not be written to or freed.
    cwd = const_cast<char *>(c.cwd);
    cwd_len = strlen(c.cwd);
    char *dir = resolve_dir(c.text);
    EXPECT_STREQ(dir, c.dir)
        << "cwd '" << c.cwd << "', text '" << c.text << "'";
    g_free(dir);
    cwd = saved;
  }
}

TEST(Paths, BaseName) {
  const std::pair<const char *, const char *> cases[] = {
      {"/", "/"},   {"", ""},        {"x", "x"},
      {"a/b", "b"}, {"/usr", "usr"}, {"/usr/lib", "lib"},
      {"..", ".."}, {"../x", "x"},   {"-rf", "-rf"},
  };
  for (const auto &[text, base] : cases) {
    const char *b = base_name(text);
    EXPECT_STREQ(b, base) << "base_name('" << text << "')";
    // The result points into the argument, so it is not freed and lasts only as long as the text.
    // For "" it equals the terminator's address, hence the inclusive upper bound.
    EXPECT_TRUE(b >= text && b <= text + strlen(text)) << text;
  }
}

}  // namespace
