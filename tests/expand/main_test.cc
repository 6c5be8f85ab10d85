// End to end: the built program, run in fixture directories with a chosen
// HOME, its standard output compared byte for byte.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

#include "reading.h"
#include "support.h"
#include "zt-platform.h"

namespace {

constexpr char START = '\x02';
const std::string END = "\n\x03";

// <tmp>/home/u is HOME; <tmp>/home/u/w is the working directory of the
// worked example: a.c, an executable run and a directory sub.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    tmp.dir("home");
    tmp.dir("home/u");
    tmp.dir("home/u/w");
    tmp.file("home/u/w/a.c", 0644);
    tmp.file("home/u/w/run", 0755);
    tmp.dir("home/u/w/sub");
    home = tmp.at("home/u");
    options.cwd = tmp.at("home/u/w");
    options.home = home.c_str();
  }
  RunResult run(const std::vector<std::string> &args) {
    return run_ztexpand(args, options);
  }

  TempDir tmp;
  std::string home;
  RunOptions options;
};

TEST_F(Program, WorkedExample) {
  RunResult r = run({"ls", "a.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("\x02") +
                       "1 5 2 \x06~/w\n"
                       "\t* r a.c\n"
                       "\t- e run\n"
                       "\t- d sub\n"
                       "\n\x03");
  EXPECT_EQ(r.err, "");
}

TEST_F(Program, NoArgumentsAtAll) {
  RunResult r = run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("\x02") +
                       "0 5 2 \x06~/w\n"
                       "\t- r a.c\n\t- e run\n\t- d sub\n" +
                       END);
}

TEST_F(Program, NothingShown) {
  RunResult r = run({"-m", "", "--"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("\x02") + "0 5 5 \x06~/w\n" + END);
}

TEST_F(Program, HomeNotSetOrEmpty) {
  const std::string plain =
      std::string("\x02") + "0 5 5 \x06" + tmp.at("home/u/w") + "\n" + END;
  options.home = nullptr;
  EXPECT_EQ(run({"-m", "", "--"}).out, plain);
  options.home = "";
  EXPECT_EQ(run({"-m", "", "--"}).out, plain);
  std::string slashed = "/" + home + "//";
  options.home = slashed.c_str();
  EXPECT_EQ(run({"-m", "", "--"}).out,
            std::string("\x02") + "0 5 5 \x06~/w\n" + END);
}

TEST_F(Program, Version) {
  const std::string version =
      "ztexpand " ZTEXPAND_VERSION "\nReleased " ZTEXPAND_RELEASED "\n";
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"-v", "--"},
                                             {"-V", "--", "ls"},
                                             {"-a", "-v", "-m", "--"},
                                             {"-x", "-v", "-V", "--"}}) {
    RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.out, version) << args[0];
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Program, VersionWordsThatAreNotOptions) {
  // No separator: "-v" is the command word and x an argument.
  RunResult r = run({"-v", "a.c"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("\x02") +
                       "1 5 2 \x06~/w\n\t* r a.c\n\t- e run\n\t- d sub\n" +
                       END);
  // "--" first: no options; "-v" is the command word.
  EXPECT_EQ(run({"--", "-v", "a.c"}).out, r.out);
  // A mask of "-v" is no version request.
  RunResult m = run({"-m", "-v", "--", "ls", "a.c"});
  EXPECT_EQ(m.out, std::string("\x02") + "1 5 4 \x06~/w\n\t* r a.c\n" + END);
  // A later "--" is an ordinary word.
  RunResult s = run({"--", "ls", "--", "a.c"});
  EXPECT_EQ(s.out, r.out);
}

TEST_F(Program, MaskBeforeTheSeparatorKeepsTheDefault) {
  RunResult r = run({"-m", "--", "ls", "sub"});
  EXPECT_EQ(r.out, std::string("\x02") +
                       "1 5 2 \x06~/w\n\t- r a.c\n\t- e run\n\t* d sub\n" +
                       END);
}

TEST_F(Program, CommandWordIsNotLookedAt) {
  // The command word names an entry of the working directory: it is not
  // a word that selects.
  const std::string plain = std::string("\x02") +
                            "0 5 2 \x06~/w\n"
                            "\t- r a.c\n\t- e run\n\t- d sub\n" +
                            END;
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"run"}, {"--", "run"}, {"-m", "*", "--", "sub/"}}) {
    RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << args.back();
    EXPECT_EQ(r.out, plain) << args.back();
  }
}

TEST_F(Program, SiblingWhoseNameBeginsWithTheWorkingDirectorys) {
  // ~/wide lies beside the working directory ~/w, not below it.
  tmp.dir("home/u/wide");
  tmp.file("home/u/wide/x");
  RunResult r = run({"ls", tmp.at("home/u/wide/x")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("\x02") +
                       "0 5 2 \x06~/w\n\t- r a.c\n\t- e run\n\t- d sub\n"
                       "1 3 2 ~/wide\n\t* r x\n" +
                       END);
  EXPECT_EQ(r.err, "");
}

// In the child, before ztexpand is run: no descriptor open but the
// standard three, and at most *limit open descriptors.
void few_descriptors(void *arg) {
  for (long fd = 3, open_max = sysconf(_SC_OPEN_MAX);
       fd < open_max && fd < 65536; fd++)
    close(static_cast<int>(fd));
  struct rlimit limit;
  getrlimit(RLIMIT_NOFILE, &limit);
  limit.rlim_cur = *static_cast<const rlim_t *>(arg);
  if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(125);
}

TEST_F(Program, EachDirectoryIsClosedAfterReading) {
  // More directories than the open-file limit allows at once; with 4, the
  // standard three leave one descriptor, which the lookup descriptor of
  // the working directory would hold.
  std::vector<std::string> args = {"ls"};
  std::string selected, blocks;
  for (int i = 10; i < 40; i++) {
    // Appended rather than "d" + ..., which GCC 12 in Release mistakes
    // for an overlapping copy (-Wrestrict).
    std::string name = std::to_string(i).insert(0, 1, 'd');
    tmp.dir("home/u/w/" + name);
    args.push_back(name + "/");
    selected += "\t* d " + name + "\n";
    blocks += "0 2 2 ~/w/" + name + "\n";
  }
  // A working directory about 4,030 bytes deep and a word naming a
  // directory below it whose whole path passes PATH_MAX: once the lookup
  // descriptor gives way, the word is still reached from the working
  // directory.
  std::string deep = deep_directory(tmp, 4030);
  if (deep.size() + 2 < 4030) {
    deep += "/" + std::string(4030 - deep.size() - 2, 'p');
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  LongNamedDirectory below(deep);
  ASSERT_GE(below.fd, 0) << strerror(errno);
  const std::string &longname = below.name;
  ASSERT_GT(deep.size() + longname.size() + 1, size_t{PATH_MAX});

  struct Row {
    const char *what;
    std::string cwd;
    const char *home;
    std::vector<std::string> args;
    std::string out;
  };
  const Row rows[] = {
      {"thirty directories", options.cwd, options.home, args,
       std::string("\x02") + "30 35 2 \x06~/w\n\t- r a.c\n" + selected +
           "\t- e run\n\t- d sub\n" + blocks + END},
      {"a word past PATH_MAX",
       deep,
       nullptr,
       {"ls", longname + "/x"},
       "\x02"
       "0 3 2 \x06" +
           deep + "\n\t- d " + longname + "\n" + "1 3 2 " + deep + "/" +
           longname + "\n\t* r x\n" + END},
  };
  for (const Row &row : rows) {
    for (rlim_t limit : {12, 5, 4}) {
      SCOPED_TRACE(testing::Message()
                   << row.what << ", at most " << limit << " descriptors");
      options.cwd = row.cwd;
      options.home = row.home;
      options.before_exec = few_descriptors;
      options.before_exec_arg = &limit;
      RunResult r = run(row.args);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, row.out);
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST_F(Program, LargeFile) {
  // A sparse executable of 3 GiB: its size does not fit 32 bits.
  int fd =
      open(tmp.at("home/u/w/big").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0755);
  ASSERT_GE(fd, 0) << strerror(errno);
  int truncated = ftruncate(fd, off_t{3} << 30);
  int err = errno;
  close(fd);
  if (truncated != 0)
    GTEST_SKIP() << "the file system refuses a sparse 3 GiB file: "
                 << strerror(err);
  ASSERT_EQ(chmod(tmp.at("home/u/w/big").c_str(), 0755), 0);
  RunResult r = run({"ls", "big"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            std::string("\x02") +
                "1 6 2 \x06~/w\n\t- r a.c\n\t* e big\n\t- e run\n\t- d sub\n" +
                END);
  EXPECT_EQ(r.err, "");
}

TEST_F(Program, DirectoriesFirstAndMasks) {
  RunResult r = run({"-w", "-m", ".* */", "--", "ls", "ru"});
  EXPECT_EQ(r.out, std::string("\x02") +
                       "0 5 2 \x06~/w\n"
                       "\t- d .\n\t- d ..\n\t- d sub\n" +
                       END);
  RunResult l = run({"-l", "-m", "*", "--", "ls", "ru"});
  EXPECT_EQ(l.out, std::string("\x02") +
                       "0 5 2 \x06~/w\n"
                       "\t- d sub\n\t- r a.c\n\t~ e run\n" +
                       END);
}

TEST_F(Program, BlockOrders) {
  tmp.dir("home/u/w/sub/A");
  tmp.dir("home/u/w/sub/B");
  tmp.dir("other");
  tmp.dir("other/C");
  const std::string args_cd = "../../../other/C/";
  const std::string W = "0 5 5 \x06~/w\n";
  const std::string A = "0 2 2 ~/w/sub/A\n";
  const std::string B = "0 2 2 ~/w/sub/B\n";
  const std::string S = "2 4 2 ~/w/sub\n\t* d A\n\t* d B\n";
  const std::string O = "1 3 2 ~/w/../../../other\n\t* d C\n";
  const std::string C = "0 2 2 ~/w/../../../other/C\n";
  const std::pair<const char *, std::string> cases[] = {
      {"-d", W + S + A + B + O + C},
      {"-a", C + O + B + A + S + W},
      {"-p", W + C + O + B + A + S},
  };
  for (const auto &[option, blocks] : cases) {
    RunResult r =
        run({option, "-m", "", "--", "ls", "sub/A/", "sub/B/", args_cd});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\x02" + blocks + END) << option;
  }
}

TEST_F(Program, HostileNames) {
  TempDir w;
  const std::string names[] = {
      "-rf", "new\nline", "tab\there", "with space", "\xff\xfe", " lead", "--"};
  for (const std::string &n : names) w.file(n);
  options.cwd = w.path();
  options.home = "/nonexistent";
  RunResult r = run({"--", "rm", "-rf", "new\nline", "\xff", "--", "-"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "\x02"
            "3 9 2 \x06" +
                w.path() +
                "\n"
                "\t- r  lead\n"
                "\t* r --\n"
                "\t* r -rf\n"
                "\t* r new\nline\n"
                "\t- r tab\there\n"
                "\t- r with space\n"
                "\t~ r \xff\xfe\n" +
                END);
  EXPECT_EQ(r.err, "");
}

TEST_F(Program, WarningsGoToStandardError) {
  tmp.file("home/u/w/f");
  RunResult r = run({"ls", "f/", "nosuch/"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("\x02") +
                       "1 6 2 \x06~/w\n"
                       "\t- r a.c\n\t* r f\n\t- e run\n\t- d sub\n"
                       "0 0 0 ~/w/f\n" +
                       END);
  EXPECT_NE(r.err.find("(ztexpand:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("WARNING **"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Directory is inaccessible: Not a directory\n"),
            std::string::npos)
      << r.err;
}

// Writes `bytes` to the program `path` (mode 0755); a failure is the
// test's.
void write_program(const std::string &path, const std::string &bytes) {
  GError *error = nullptr;
  if (!g_file_set_contents(path.c_str(), bytes.data(),
                           static_cast<gssize>(bytes.size()), &error)) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
  } else {
    EXPECT_EQ(chmod(path.c_str(), 0755), 0) << path << ": " << strerror(errno);
  }
}

// The program copied where the unprivileged user can run it (build trees
// may lie where uid 65534 cannot reach). Under an emulator the tests run
// the program through a script: the program is copied beside a copy of
// that script, whose line program='...' then names the copied program.
std::string unprivileged_copy(const TempDir &tmp) {
  const std::string copy = tmp.at("ztexpand");
  const bool emulated = std::string(ztexpand_path()) != ZTEXPAND_FILE;
  const std::string program = emulated ? tmp.at("ztexpand.program") : copy;
  std::string bytes;
  if (!read_whole_file(ZTEXPAND_FILE, &bytes)) {
    ADD_FAILURE() << ZTEXPAND_FILE << ": " << strerror(errno);
    return copy;
  }
  write_program(program, bytes);
  if (!emulated) return copy;

  std::string script;
  if (!read_whole_file(ztexpand_path(), &script)) {
    ADD_FAILURE() << ztexpand_path() << ": " << strerror(errno);
    return copy;
  }
  const std::string line = "\nprogram='";
  const size_t start = script.find(line);
  const size_t end =
      start == std::string::npos ? start : script.find('\n', start + 1);
  if (end == std::string::npos) {
    ADD_FAILURE() << ztexpand_path() << " has no line program='...':\n"
                  << script;
    return copy;
  }
  EXPECT_EQ(program.find('\''), std::string::npos) << program;
  script.replace(start, end - start, line + program + "'");
  write_program(copy, script);
  return copy;
}

// The permission cases: run as root, the program drops to uid 65534; run
// as an ordinary user, it is denied as that user.
TEST_F(Program, UnreadableDirectories) {
  if (const char *why = denials_untestable()) GTEST_SKIP() << why;
  tmp.dir("home/u/w/closed", 0);
  tmp.dir("home/u/w/listonly");
  tmp.file("home/u/w/listonly/x");
  ASSERT_EQ(chmod(tmp.at("home/u/w/listonly").c_str(), 0444), 0);
  options.unprivileged = true;
  options.program = unprivileged_copy(tmp);
  RunResult r = run({"ls", "closed/", "listonly/"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(
      r.out,
      std::string("\x02") +
          "2 7 2 \x06~/w\n"
          "\t- r a.c\n\t* d closed\n\t* d listonly\n\t- e run\n\t- d sub\n"
          "0 0 0 ~/w/closed\n"
          "0 3 2 ~/w/listonly\n\t- r x\n" +
          END);
  EXPECT_NE(r.err.find("Directory is inaccessible: Permission denied\n"),
            std::string::npos)
      << r.err;
  // The entries can be listed but not examined: each is named.
  for (const char *name : {".", "..", "x"})
    EXPECT_NE(r.err.find("Could not stat file \"" + std::string(name) +
                         "\": Permission denied\n"),
              std::string::npos)
        << name << "\n"
        << r.err;

  // With a mask the unexamined entries show as regular files.
  RunResult m = run({"-m", ".* *", "--", "ls", "listonly/"});
  EXPECT_EQ(m.out,
            std::string("\x02") +
                "1 7 0 \x06~/w\n"
                "\t- d .\n\t- d ..\n\t- r a.c\n\t- d closed\n\t* d listonly\n"
                "\t- e run\n\t- d sub\n"
                "0 3 0 ~/w/listonly\n\t- r .\n\t- r ..\n\t- r x\n" +
                END);
}

TEST_F(Program, UnreadableWorkingDirectory) {
  if (const char *why = denials_untestable()) GTEST_SKIP() << why;
  tmp.dir("home/u/w/sub/locked", 0111);
  options.cwd = tmp.at("home/u/w/sub/locked");
  options.unprivileged = true;
  options.program = unprivileged_copy(tmp);
  RunResult r = run({"ls", "x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("\x02") + "0 0 0 \x06~/w/sub/locked\n" + END);
  EXPECT_NE(r.err.find("Directory is inaccessible: Permission denied\n"),
            std::string::npos)
      << r.err;
}

// The messages of the given level ("WARNING", "CRITICAL") that GLib wrote
// to standard error, in order, without their prefixes.
std::vector<std::string> logged(const std::string &err,
                                const std::string &level) {
  std::vector<std::string> out;
  const std::string marker = ": " + level + " **: ";
  for (size_t at = err.find(marker); at != std::string::npos;
       at = err.find(marker, at)) {
    at += marker.size();
    size_t start = err.find(": ", at) + 2;  // after the time stamp
    size_t end = err.find('\n', start);
    out.push_back(err.substr(start, end - start));
    at = end;
  }
  return out;
}

// Standard error without what differs from run to run: the process
// number and the time stamp of each message.
std::string without_pids_and_times(const std::string &err) {
  std::string out;
  for (size_t at = 0; at < err.size();) {
    size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    std::string line = err.substr(at, end - at);
    size_t pid = line.find("(ztexpand:");
    if (pid != std::string::npos)
      line.erase(pid + 9, line.find(')', pid) - pid - 9);
    size_t stamp = line.find(" **: ");
    if (stamp != std::string::npos)
      line.erase(stamp + 5, line.find(": ", stamp + 5) + 2 - stamp - 5);
    out += line;
    at = end;
  }
  return out;
}

TEST_F(Program, AFailedRetryForADescriptorReportsItsOwnCause) {
  if (const char *why = denials_untestable()) GTEST_SKIP() << why;
  // A working directory that can be searched but not read (0311; root's
  // when the tests run as root). With one descriptor free, the lookup
  // descriptor takes it, the open of the directory finds none, the lookup
  // descriptor gives way and the open is tried again, which is denied:
  // the same warning as with descriptors to spare.
  tmp.dir("home/u/w/sub/locked", 0311);
  options.cwd = tmp.at("home/u/w/sub/locked");
  options.unprivileged = true;
  options.program = unprivileged_copy(tmp);
  const std::string out =
      std::string("\x02") + "0 0 0 \x06~/w/sub/locked\n" + END;
  RunResult unlimited = run({"ls"});
  EXPECT_EQ(unlimited.status, 0);
  EXPECT_EQ(unlimited.out, out);
  EXPECT_EQ(
      logged(unlimited.err, "WARNING"),
      std::vector<std::string>{"Directory is inaccessible: Permission denied"})
      << unlimited.err;
  rlim_t limit = 4;
  options.before_exec = few_descriptors;
  options.before_exec_arg = &limit;
  RunResult limited = run({"ls"});
  EXPECT_EQ(limited.status, 0);
  EXPECT_EQ(limited.out, out);
  EXPECT_EQ(without_pids_and_times(limited.err),
            without_pids_and_times(unlimited.err));
}

TEST_F(Program, DirectoryBeyondThePathLimitBelowTheWorkingDirectory) {
  // The working directory's path fits the limit; the path of its
  // directory n...n does not, but the part below the working directory
  // does: a word in it still reaches it, from the working directory's
  // lookup descriptor.
  std::string path = deep_directory(tmp, 4050);
  LongNamedDirectory below(path);
  ASSERT_GE(below.fd, 0) << strerror(errno);
  const std::string &longname = below.name;
  ASSERT_GT(path.size() + longname.size() + 1, size_t{PATH_MAX});
  options.cwd = path;
  options.home = nullptr;
  const std::string cwd_block =
      "0 3 2 \x06" + path + "\n\t- d " + longname + "\n";
  const std::string word_block =
      "1 3 2 " + path + "/" + longname + "\n\t* r x\n";

  // A working directory that the user it runs as may search but not read
  // (0711 of root's for uid 65534, 0111 for its owner): it cannot be
  // listed. Its lookup descriptor needs only search permission where the
  // build opens it with O_PATH or O_SEARCH, and there the word still
  // reaches n...n; the POSIX lookup descriptor is opened for reading, so
  // without those the word's directory is looked for by its whole path,
  // which is too long, and the word reaches nothing.
  const bool search_only_lookup = ZT_HAVE_O_PATH || ZT_HAVE_O_SEARCH;
  struct Row {
    const char *what;
    mode_t mode;
    bool unprivileged;
    std::string out;
    std::vector<std::string> warnings;
  };
  const Row rows[] = {
      {"readable", 0755, false, "\x02" + cwd_block + word_block + END, {}},
      {"searchable only",
       mode_t(running_as_root() ? 0711 : 0111),
       true,
       "\x02"
       "0 0 0 \x06" +
           path + "\n" + (search_only_lookup ? word_block : "") + END,
       {"Directory is inaccessible: Permission denied"}},
  };
  const char *denials_skipped = nullptr;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.what);
    if (row.unprivileged && (denials_skipped = denials_untestable())) continue;
    options.unprivileged = row.unprivileged;
    options.program = row.unprivileged ? unprivileged_copy(tmp) : "";
    ASSERT_EQ(chmod(path.c_str(), row.mode), 0);
    RunResult r = run({"ls", longname + "/x"});
    chmod(path.c_str(), 0755);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, row.out);
    if (row.warnings.empty()) {
      EXPECT_EQ(r.err, "");
    }
    EXPECT_EQ(logged(r.err, "WARNING"), row.warnings) << r.err;
    EXPECT_EQ(logged(r.err, "CRITICAL"), std::vector<std::string>{}) << r.err;
  }
  if (denials_skipped)
    GTEST_SKIP() << "the searchable-only row did not run: " << denials_skipped;
}

struct ModeChange {
  std::string path;
  mode_t mode;
};
// In the child, once in the working directory: the directory's new mode.
void change_mode(void *arg) {
  auto *change = static_cast<const ModeChange *>(arg);
  if (chmod(change->path.c_str(), change->mode) != 0) _exit(125);
}

TEST_F(Program, ReadableWorkingDirectoryThatCannotBeSearched) {
  if (const char *why = denials_untestable()) GTEST_SKIP() << why;
  options.unprivileged = true;
  options.program = unprivileged_copy(tmp);
  for (mode_t mode : {0400, 0444, 0600, 0644, 0666}) {
    SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << mode);
    TempDir w;
    w.file("a");
    w.file("ab");
    // The order the stream yields them, which the warnings follow.
    std::vector<std::string> order;
    DIR *dir = opendir(w.path().c_str());
    ASSERT_NE(dir, nullptr);
    while (struct dirent *de = readdir(dir)) order.push_back(de->d_name);
    closedir(dir);
    // The user the program runs as owns it, so that its owner bits apply,
    // and takes away the search permission after entering it.
    if (running_as_root()) {
      ASSERT_EQ(chown(w.path().c_str(), 65534, 65534), 0);
    }
    ModeChange change = {w.path(), mode};
    options.cwd = w.path();
    options.before_exec = change_mode;
    options.before_exec_arg = &change;
    RunResult r = run({"ls", "a"});
    chmod(w.path().c_str(), 0755);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "\x02"
              "1 4 2 \x06" +
                  w.path() + "\n\t* r a\n\t~ r ab\n" + END);
    std::vector<std::string> expected;
    for (const std::string &name : order)
      expected.push_back("Could not stat file \"" + name +
                         "\": Permission denied");
    EXPECT_EQ(logged(r.err, "WARNING"), expected) << r.err;
    EXPECT_EQ(logged(r.err, "CRITICAL"), std::vector<std::string>{}) << r.err;
  }
}

void lock_parent(void *path) { chmod(static_cast<const char *>(path), 0); }

TEST_F(Program, WorkingDirectoryThatCannotBeExamined) {
  if (const char *why = denials_untestable()) GTEST_SKIP() << why;
  // The user the program runs as owns p and takes away its search
  // permission after entering p/w.
  tmp.dir("p");
  tmp.dir("p/w");
  if (running_as_root()) {
    ASSERT_EQ(chown(tmp.at("p").c_str(), 65534, 65534), 0);
  }
  std::string parent = tmp.at("p");
  options.cwd = tmp.at("p/w");
  options.unprivileged = true;
  options.program = unprivileged_copy(tmp);
  options.before_exec = lock_parent;
  options.before_exec_arg = parent.data();
  RunResult r = run({"ls", "x"});
  chmod(parent.c_str(), 0755);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("(ztexpand:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("CRITICAL **"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Could not read pwd: Permission denied\n"),
            std::string::npos)
      << r.err;
}

void stdout_to_full(void *) {
  int fd = open("/dev/full", O_WRONLY);
  if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(125);
  close(fd);
}
void stdout_closed(void *) { close(STDOUT_FILENO); }

TEST_F(Program, LostOutputIsAFailure) {
  // Names long enough that the listing outgrows the output buffer: the
  // first failed write then happens before the final flush.
  tmp.dir("home/u/w/many");
  for (int i = 0; i < 1200; i++) {
    char name[256];
    snprintf(name, sizeof name, "%04d%0250d", i, 0);
    tmp.file(std::string("home/u/w/many/") + name);
  }
  struct Case {
    std::vector<std::string> args;
    void (*redirect)(void *);
    const char *message;
  };
  const Case cases[] = {
      {{"ls"},
       stdout_to_full,
       "Could not write listing: No space left on device\n"},
      {{"ls"}, stdout_closed, "Could not write listing: Bad file descriptor\n"},
      {{"ls", "many/"},
       stdout_to_full,
       "Could not write listing: No space left on device\n"},
      {{"ls", "many/"},
       stdout_closed,
       "Could not write listing: Bad file descriptor\n"},
      {{"-v", "--"},
       stdout_to_full,
       "Could not write version: No space left on device\n"},
      {{"-v", "--"},
       stdout_closed,
       "Could not write version: Bad file descriptor\n"},
  };
  const bool have_full = access("/dev/full", W_OK) == 0;
  for (const Case &c : cases) {
    if (c.redirect == stdout_to_full && !have_full) continue;
    SCOPED_TRACE(c.args.back() + " " + c.message);
    options.before_exec = c.redirect;
    RunResult r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("CRITICAL **"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // One message, nothing else.
    EXPECT_EQ(r.err.find("** ("), r.err.rfind("** (")) << r.err;
  }
  // The same runs with a working standard output succeed, saying nothing.
  options.before_exec = nullptr;
  for (const std::vector<std::string> &args :
       std::vector<std::vector<std::string>>{
           {"ls"}, {"ls", "many/"}, {"-v", "--"}}) {
    RunResult r = run(args);
    EXPECT_EQ(r.status, 0) << args.back();
    EXPECT_EQ(r.err, "") << args.back();
    EXPECT_GT(r.out.size(), args.back() == "many/" ? size_t{1} << 18 : 0)
        << args.back();
  }
  if (!have_full)
    GTEST_SKIP()
        << "no writable /dev/full here: the full-device rows did not run";
}

// In the child: standard output becomes the write end of the pipe
// pipe_fds[0..1], which the parent made non-blocking.
void stdout_to_pipe(void *arg) {
  const int *pipe_fds = static_cast<const int *>(arg);
  if (dup2(pipe_fds[1], STDOUT_FILENO) < 0) _exit(125);
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

// The processor time of the children reaped so far, in seconds.
double children_cpu_seconds() {
  struct rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) /
             1e6;
}

TEST_F(Program, NonBlockingStandardOutputReadLate) {
  // A parent with an event loop hands its child a non-blocking pipe and
  // reads it some time later: the output must arrive whole, and the child
  // must wait for it asleep, taking hardly more processor time than when
  // the pipe is read at once. The listing is well over a pipe's 64 KiB;
  // the version output meets a pipe that is full already.
  std::string names;
  for (int i = 0; i < 1200; i++) {
    char name[128];
    snprintf(name, sizeof name, "%04d%0120d", i, 0);
    tmp.file(std::string("home/u/w/") + name);
    names += std::string("\t- r ") + name + "\n";
  }
  struct Row {
    std::vector<std::string> args;
    bool fill_first;  // the pipe is full before the program starts
    std::string out;
  };
  const Row rows[] = {
      {{"ls"},
       false,
       std::string("\x02") + "0 1205 2 \x06~/w\n" + names +
           "\t- r a.c\n\t- e run\n\t- d sub\n" + END},
      {{"-v", "--"},
       true,
       "ztexpand " ZTEXPAND_VERSION "\nReleased " ZTEXPAND_RELEASED "\n"},
  };
  // A child that polls instead of sleeping spends much of the delay on the
  // processor, even on a busy machine: a quarter of it is the bound.
  constexpr int delay_ms = 2000;
  for (const Row &row : rows) {
    double cpu[2];  // read at once, then late
    for (int late = 0; late < 2; late++) {
      SCOPED_TRACE(row.args[0] + (late ? ", read late" : ", read at once"));
      int pipe_fds[2];
      ASSERT_EQ(pipe(pipe_fds), 0);
      ASSERT_EQ(fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK), 0);
      std::string filler;
      if (row.fill_first) {
        const std::string block(4096, 'f');
        ssize_t n;
        while ((n = write(pipe_fds[1], block.data(), block.size())) > 0)
          filler.append(block, 0, static_cast<size_t>(n));
        ASSERT_EQ(errno, EAGAIN);
        ASSERT_FALSE(filler.empty());
      }
      std::string got;
      std::thread reader([&got, late, fd = pipe_fds[0]] {
        if (late) usleep(delay_ms * 1000);
        got = read_to_end(fd);
      });
      options.before_exec = stdout_to_pipe;
      options.before_exec_arg = pipe_fds;
      double before = children_cpu_seconds();
      RunResult r = run(row.args);
      cpu[late] = children_cpu_seconds() - before;
      close(pipe_fds[1]);
      reader.join();
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(got.size(), filler.size() + row.out.size());
      EXPECT_TRUE(got == filler + row.out) << "the output differs";
    }
    EXPECT_LT(cpu[1], cpu[0] + delay_ms / 4000.0)
        << row.args[0] << ": " << cpu[1] << " s of processor time read late, "
        << cpu[0] << " s read at once";
  }
}

void remove_dir(void *path) { rmdir(static_cast<const char *>(path)); }

TEST_F(Program, RemovedWorkingDirectory) {
  tmp.dir("gone");
  std::string gone = tmp.at("gone");
  options.cwd = gone;
  options.before_exec = remove_dir;
  options.before_exec_arg = gone.data();
  RunResult r = run({"ls"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("CRITICAL **"), std::string::npos) << r.err;
  EXPECT_NE(
      r.err.find(
          "Could not determine working directory: No such file or directory\n"),
      std::string::npos)
      << r.err;
}

}  // namespace
