// The build's directory reader, under load_directory, yields what readdir
// yields, with the same kinds, warnings and warning order, also in the
// corners where getdents64 differs from readdir; the reads scripted with
// the linker's --wrap (dir_syscalls.h).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <gtest/gtest.h>

#include "dir_syscalls.h"
#include "reading.h"
#include "support.h"
#include "zt-platform.h"

namespace {

// The reader that the build chose, by the call beneath it.
#if ZT_HAVE_GETDENTS64
constexpr const char *BUILD_READ_CALL = "getdents64";
#else
constexpr const char *BUILD_READ_CALL = "readdir";
#endif

class Reader : public ::testing::Test {
 protected:
  void SetUp() override { reset_run_state(); }
  void TearDown() override {
    dir_syscalls_clear();
    reset_run_state();
  }
  Directory *load(const std::string &path) {
    struct stat st;
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return keep(load_directory(g_strdup(path.c_str()), st.st_dev, st.st_ino));
  }
};

// "name:kind letter" for each entry, in tree order.
std::vector<std::string> listed(const Directory *d) {
  std::vector<std::string> out;
  for (FileEntry *e : entries_of(d))
    out.push_back(std::string(e->name) + ":" + "redbcfsy"[e->type]);
  return out;
}

TEST_F(Reader, SameEntriesAndKindsAsReaddir) {
  TempDir tmp;
  tmp.file("b");
  tmp.file("x", 0755);
  tmp.dir("d");
  tmp.symlink("link", "d");
  tmp.fifo("pipe");
  tmp.socket("sock");
  // More records than one read of the stream takes.
  for (int i = 0; i < 1500; i++) tmp.file("many" + std::to_string(i));
  std::vector<std::string> many;
  for (int i = 0; i < 1500; i++) many.push_back("many" + std::to_string(i));
  std::sort(many.begin(), many.end());
  std::vector<std::string> expected = {".:d", "..:d", "b:r", "d:d", "link:y"};
  for (const std::string &name : many) expected.push_back(name + ":r");
  expected.insert(expected.end(), {"pipe:f", "sock:s", "x:e"});
  LogCapture log;
  Directory *d = load(tmp.path());
  EXPECT_EQ(listed(d), expected);
  EXPECT_EQ(d->total, static_cast<int32_t>(expected.size()));
  EXPECT_TRUE(log.all.empty());
  // The reader the build chose at configure time, by the call it made.
  ASSERT_NE(read_call(), nullptr);
  EXPECT_STREQ(read_call(), BUILD_READ_CALL);
}

struct Corner {
  const char *what;
  std::vector<DirRecord> records;  // scripted; none: the real calls
  int end_errno;                   // how the scripted stream ends
  bool remove;  // the directory is removed before the first read
  std::vector<std::string> entries;
  std::vector<std::string> warnings;
  mode_t mode =
      0755;  // the directory's; below 0700 it is read as an ordinary user
};

// What loading the scripted directory gave.
struct Outcome {
  std::vector<std::string> entries;  // listed()
  int32_t total = -1;
  bool has_tree = false;
  std::vector<std::string> warnings;
  size_t logged = 0;     // messages of every level
  bool reached = false;  // the raw calls were reached
};

// Fields separated by NUL bytes, lists preceded by their length.
std::string encode(const Outcome &o) {
  std::string out;
  auto field = [&](const std::string &f) { out.append(f).push_back('\0'); };
  field(std::to_string(o.total));
  field(o.has_tree ? "1" : "0");
  field(std::to_string(o.logged));
  field(o.reached ? "1" : "0");
  for (const auto *list : {&o.entries, &o.warnings}) {
    field(std::to_string(list->size()));
    for (const std::string &s : *list) field(s);
  }
  return out;
}

Outcome decode(const std::string &in) {
  Outcome o;
  size_t at = 0;
  auto field = [&]() {
    size_t end = in.find('\0', at);
    if (end == std::string::npos) end = in.size();
    std::string f = in.substr(at, end - at);
    at = std::min(end + 1, in.size());
    return f;
  };
  o.total = std::atoi(field().c_str());
  o.has_tree = field() == "1";
  o.logged = std::strtoul(field().c_str(), nullptr, 10);
  o.reached = field() == "1";
  for (auto *list : {&o.entries, &o.warnings})
    for (size_t n = std::strtoul(field().c_str(), nullptr, 10); n > 0; n--)
      list->push_back(field());
  return o;
}

// Each corner run against the build's reader; the directory holds `a`
// (unless it is to be removed) and the scripted records name what it holds.
TEST_F(Reader, Corners) {
  const Corner corners[] = {
      {"removed before the first read", {}, 0, true, {}, {}},
      {"a record of inode 0 is skipped",
       {{".", 5}, {"..", 6}, {"ghost", 0}, {"a", 7}},
       0,
       false,
       {".:d", "..:d", "a:r"},
       {}},
      {"a read error keeps what was read",
       {{".", 5}, {"..", 6}, {"a", 7}},
       EIO,
       false,
       {".:d", "..:d", "a:r"},
       {"Could not read directory: Input/output error"}},
      {"\".\" last is a directory",
       {{"a", 7}, {".", 5}},
       0,
       false,
       {".:d", "a:r"},
       {}},
      {"\".\" alone is a directory", {{".", 5}}, 0, false, {".:d"}, {}},
      {"\".\" before an entry that is gone",
       {{".", 5}, {"gone", 8}, {"a", 7}},
       0,
       false,
       {".:d", "a:r", "gone:r"},
       {"Could not stat file \"gone\": No such file or directory"}},
      {"\".\" last in a directory that can be read but not searched",
       {{"a", 7}, {".", 5}},
       0,
       false,
       {".:r", "a:r"},
       {"Could not stat file \"a\": Permission denied",
        "Could not stat file \".\": Permission denied"},
       0444},
  };
  const char *denials_skipped = nullptr;
  for (const Corner &c : corners) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    std::string path = tmp.at("d");
    tmp.dir("d");
    if (!c.remove) tmp.file("d/a");
    ReadScript script;
    script.records = c.records;
    script.end_errno = c.end_errno;
    if (c.remove) script.remove = path;
    const bool denied = (c.mode & 0700) != 0700;
    if (denied && (denials_skipped = denials_untestable())) continue;
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    auto load_scripted = [&]() {
      read_script_set(script);
      LogCapture log;
      Directory *d = load(path);
      dir_syscalls_clear();
      Outcome o;
      o.entries = listed(d);
      o.total = d->total;
      o.has_tree = d->entries != nullptr;
      o.warnings = log.at(G_LOG_LEVEL_WARNING);
      o.logged = log.all.size();
      o.reached = read_script_reached();
      return o;
    };
    Outcome o;
    if (!denied) {
      o = load_scripted();
    } else {
      // Read in a child, as an ordinary user (uid 65534 when root), who
      // is denied the search that root is not.
      int pipe_fds[2];
      ASSERT_EQ(pipe(pipe_fds), 0);
      pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(pipe_fds[0]);
        if (!drop_privileges()) _exit(126);
        std::string out = encode(load_scripted());
        _exit(write(pipe_fds[1], out.data(), out.size()) ==
                      static_cast<ssize_t>(out.size())
                  ? 0
                  : 125);
      }
      close(pipe_fds[1]);
      std::string in = read_to_end(pipe_fds[0]);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "child status " << status;
      o = decode(in);
    }
    chmod(path.c_str(), 0755);
    EXPECT_EQ(o.entries, c.entries);
    EXPECT_EQ(o.total, static_cast<int32_t>(c.entries.size()));
    EXPECT_EQ(!o.has_tree, c.entries.empty());
    EXPECT_EQ(o.warnings, c.warnings);
    EXPECT_EQ(o.logged, c.warnings.size());
    EXPECT_TRUE(o.reached) << "the raw call was not reached";
  }
  if (denials_skipped)
    GTEST_SKIP() << "the rows of an unsearchable directory did not run: "
                 << denials_skipped;
}

TEST_F(Reader, AFailedCloseIsWarnedAfterTheStreamsOwnWarnings) {
  TempDir tmp;
  tmp.dir("d");
  tmp.file("d/a");
  ReadScript script;
  script.records = {{".", 5}, {"gone", 8}, {"a", 7}};
  script.end_errno = EIO;
  read_script_set(script);
  openat_script_set({});
  close_failure_set();
  LogCapture log;
  Directory *d = load(tmp.at("d"));
  dir_syscalls_clear();
  EXPECT_EQ(log.at(G_LOG_LEVEL_WARNING),
            (std::vector<std::string>{
                "Could not stat file \"gone\": No such file or directory",
                "Could not read directory: Input/output error",
                "Could not close directory: Bad file descriptor"}));
  EXPECT_EQ(log.all.size(), 3u);
  EXPECT_EQ(listed(d), (std::vector<std::string>{".:d", "a:r", "gone:r"}));
  EXPECT_EQ(d->total, 3);
}

}  // namespace
