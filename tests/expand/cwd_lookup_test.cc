// Paths reached from the working directory's lookup descriptor.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cwd-lookup.h"
#include "support.h"

namespace {

struct ResolveCase {
  const char *cwd, *text, *dir;
};

TEST(Paths, PathFromCwd) {
  const ResolveCase cases[] = {
      // cwd, absolute path, the text the *at calls are given
      {"/tmp/d", "/tmp/d", "/tmp/d"},  // "." would need search permission
      {"/tmp/d", "/tmp/d/a", "a"},
      {"/tmp/d", "/tmp/d/..", ".."},
      {"/tmp/d", "/tmp/d/a/b", "a/b"},
      {"/tmp/d", "/tmp/dx", "/tmp/dx"},    // a prefix that ends inside a name
      {"/tmp/d", "/tmp/dir", "/tmp/dir"},  // a sibling that begins with "d"
      {"/tmp/d", "/tmp/dir/x", "/tmp/dir/x"},
      {"/tmp/d", "/tmp", "/tmp"},  // above the working directory
      {"/tmp/d", "/usr/lib", "/usr/lib"},
      {"/", "/", "/"},
      {"/", "/a", "a"},
      {"/", "/a/b", "a/b"},
  };
  char *saved = cwd;
  int saved_fd = cwd_fd;
  cwd_fd = open_lookup_fd("/");
  ASSERT_GE(cwd_fd, 0);
  EXPECT_EQ(cwd_dirfd(), cwd_fd);
  for (const ResolveCase &c : cases) {
    cwd = const_cast<char *>(c.cwd);
    cwd_len = strlen(c.cwd);
    EXPECT_STREQ(path_from_cwd(c.text), c.dir)
        << "cwd '" << c.cwd << "', path '" << c.text << "'";
  }
  close(cwd_fd);
  // Without the descriptor every path is given whole, from AT_FDCWD.
  cwd_fd = -1;
  cwd = const_cast<char *>("/tmp/d");
  cwd_len = strlen(cwd);
  EXPECT_STREQ(path_from_cwd("/tmp/d/a"), "/tmp/d/a");
  EXPECT_EQ(cwd_dirfd(), AT_FDCWD);
  cwd = saved;
  cwd_fd = saved_fd;
}

}  // namespace
