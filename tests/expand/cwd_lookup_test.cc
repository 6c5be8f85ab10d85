// Paths reached from the working directory's lookup descriptor.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cwd-lookup.h"
#include "dir_syscalls.h"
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

TEST(OpenFromCwd, OutOfDescriptorsTheLookupDescriptorGivesWay) {
  // The process's working directory is the one that cwd names, as in the
  // program; sub is loaded, twice.
  TempDir tmp;
  tmp.dir("sub");
  tmp.file("sub/x");
  const std::string sub = tmp.at("sub");
  struct stat st;
  ASSERT_EQ(stat(sub.c_str(), &st), 0);
  char saved_dir[PATH_MAX];
  ASSERT_NE(getcwd(saved_dir, sizeof saved_dir), nullptr);
  ASSERT_EQ(chdir(tmp.path().c_str()), 0);

  constexpr int LOOKUP = -2;  // stands for the lookup descriptor
  using Calls = std::vector<std::pair<int, std::string>>;
  struct Row {
    const char *what;
    bool lookup_open;         // cwd_fd open before the loads
    std::vector<int> errors;  // the scripted openat results, in order
    Calls calls;              // what openat was given over both loads
    std::vector<std::string> warnings;
    bool gave_way;  // cwd_fd is AT_FDCWD afterwards
  };
  const Row rows[] = {
      {"EMFILE, retried",
       true,
       {EMFILE},
       {{LOOKUP, "sub"}, {AT_FDCWD, "sub"}, {AT_FDCWD, "sub"}},
       {},
       true},
      {"ENFILE, retried",
       true,
       {ENFILE},
       {{LOOKUP, "sub"}, {AT_FDCWD, "sub"}, {AT_FDCWD, "sub"}},
       {},
       true},
      // A failed retry, which had a descriptor, reports its own cause.
      {"EMFILE, and the retry fails",
       true,
       {EMFILE, EACCES},
       {{LOOKUP, "sub"}, {AT_FDCWD, "sub"}, {AT_FDCWD, "sub"}},
       {"Directory is inaccessible: Permission denied"},
       true},
      {"ENFILE, and the retry fails",
       true,
       {ENFILE, EMFILE},
       {{LOOKUP, "sub"}, {AT_FDCWD, "sub"}, {AT_FDCWD, "sub"}},
       {"Directory is inaccessible: Too many open files"},
       true},
      {"EACCES, not retried",
       true,
       {EACCES},
       {{LOOKUP, "sub"}, {LOOKUP, "sub"}},
       {"Directory is inaccessible: Permission denied"},
       false},
      {"EMFILE without a lookup descriptor, not retried",
       false,
       {EMFILE},
       {{AT_FDCWD, sub}, {AT_FDCWD, sub}},
       {"Directory is inaccessible: Too many open files"},
       false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    reset_run_state();
    std::string cwd_text = tmp.path();
    cwd = cwd_text.data();
    cwd_len = cwd_text.size();
    int lookup = row.lookup_open ? open_lookup_fd(cwd) : -1;
    cwd_fd = lookup;
    openat_script_set(row.errors);
    LogCapture log;
    Directory *first =
        keep(load_directory(g_strdup(sub.c_str()), st.st_dev, st.st_ino));
    Directory *second =
        keep(load_directory(g_strdup(sub.c_str()), st.st_dev, st.st_ino));
    Calls got = openat_calls();
    dir_syscalls_clear();
    Calls expected = row.calls;
    for (auto &call : expected)
      if (call.first == LOOKUP) call.first = lookup;
    EXPECT_EQ(got, expected);
    EXPECT_EQ(log.at(G_LOG_LEVEL_WARNING), row.warnings);
    // The second load found its descriptor.
    EXPECT_EQ(second->total, 3);
    EXPECT_EQ(first->total, row.warnings.empty() ? 3 : 0);
    EXPECT_EQ(cwd_fd, row.gave_way ? AT_FDCWD : lookup);
    if (row.gave_way) {
      errno = 0;
      EXPECT_EQ(fcntl(lookup, F_GETFD), -1) << "the lookup descriptor is open";
      EXPECT_EQ(errno, EBADF);
    }
  }
  reset_run_state();
  EXPECT_EQ(chdir(saved_dir), 0);
}

}  // namespace
