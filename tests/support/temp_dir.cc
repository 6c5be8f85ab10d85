/*
 * Builds fixture trees under /tmp and removes them again, and swaps HOME for the span of a scope.
 * Constructors report failures with ADD_FAILURE and leave ok_ false, since the ASSERT macros
 * cannot be used in a constructor. The fixture helpers do use ASSERT, which on failure returns
 * from the helper only, so the calling test runs on.
 */
#include "temp_dir.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

TempDir::TempDir(mode_t mode) {
  char templ[] = "/tmp/zt-test-XXXXXX";
  char *made = mkdtemp(templ);
  if (!made) {
    ADD_FAILURE() << "mkdtemp: " << strerror(errno);
    return;
  }
  char resolved[PATH_MAX];
  // Set before the chmod, so that the destructor removes the directory even if that fails.
  path_ = realpath(made, resolved) ? resolved : made;
  if (chmod(made, mode) != 0) {
    ADD_FAILURE() << "chmod " << path_ << ": " << strerror(errno);
    return;
  }
  ok_ = true;
}

static int open_up(const char *path, const struct stat *, int type,
                   struct FTW *) {
  if (type == FTW_D || type == FTW_DNR) chmod(path, 0700);
  return 0;
}

static int remove_one(const char *path, const struct stat *, int,
                      struct FTW *) {
  return remove(path);
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  // Directories that a test closed are opened first, so that an ordinary
  // user can remove what they hold.
  nftw(path_.c_str(), open_up, 16, FTW_PHYS);
  // FTW_DEPTH visits contents before their directory, which remove() needs empty; FTW_PHYS removes
  // symbolic links themselves instead of following them out of the tree.
  nftw(path_.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
}

void TempDir::file(const std::string &rel, mode_t mode) const {
  int fd = open(at(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << rel << ": " << strerror(errno);
  close(fd);
  // chmod() ignores the umask, which could have cut a mode given to open().
  ASSERT_EQ(chmod(at(rel).c_str(), mode), 0);
}

void TempDir::dir(const std::string &rel, mode_t mode) const {
  ASSERT_EQ(mkdir(at(rel).c_str(), 0700), 0) << rel << ": " << strerror(errno);
  ASSERT_EQ(chmod(at(rel).c_str(), mode), 0);
}

void TempDir::symlink(const std::string &rel, const std::string &target) const {
  ASSERT_EQ(::symlink(target.c_str(), at(rel).c_str()), 0) << strerror(errno);
}

void TempDir::fifo(const std::string &rel) const {
  ASSERT_EQ(mkfifo(at(rel).c_str(), 0644), 0) << strerror(errno);
}

void TempDir::socket(const std::string &rel) const {
  struct sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  std::string p = at(rel);
  // Strictly less leaves room for the NUL: with a 108-byte sun_path, 107 characters still fit.
  ASSERT_LT(p.size(), sizeof addr.sun_path);
  memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0)
      << strerror(errno);
  close(fd);
}

TempHome::TempHome() : TempDir(0700) {
  if (!ok_) return;
  if (mkdir(at(".zentrile").c_str(), 0700) != 0) {
    ADD_FAILURE() << "mkdir " << at(".zentrile") << ": " << strerror(errno);
    ok_ = false;
  }
}

ScopedHome::ScopedHome(const char *home) {
  const char *was = getenv("HOME");
  had_home_ = was != nullptr;
  // Copied, because the setenv() or unsetenv() below may invalidate the string that getenv()
  // returned.
  if (had_home_) saved_ = was;
  if (home != nullptr)
    setenv("HOME", home, 1);
  else
    unsetenv("HOME");
}

ScopedHome::~ScopedHome() {
  if (had_home_)
    setenv("HOME", saved_.c_str(), 1);
  else
    unsetenv("HOME");
}
