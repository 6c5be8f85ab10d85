#include "support.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "cwd-lookup.h"

TempDir::TempDir() {
  char templ[] = "/tmp/ztexpand-test-XXXXXX";
  char *made = mkdtemp(templ);
  if (!made) {
    ADD_FAILURE() << "mkdtemp: " << strerror(errno);
    return;
  }
  chmod(made, 0755);
  char resolved[PATH_MAX];
  path_ = realpath(made, resolved) ? resolved : made;
}

static int open_up(const char *path, const struct stat *, int type, struct FTW *) {
  if (type == FTW_D || type == FTW_DNR) chmod(path, 0700);
  return 0;
}

static int remove_one(const char *path, const struct stat *, int, struct FTW *) {
  return remove(path);
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  // Directories that a test closed are opened first, so that an ordinary
  // user can remove what they hold.
  nftw(path_.c_str(), open_up, 16, FTW_PHYS);
  nftw(path_.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS);
}

void TempDir::file(const std::string &rel, mode_t mode) const {
  int fd = open(at(rel).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << rel << ": " << strerror(errno);
  close(fd);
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
  ASSERT_LT(p.size(), sizeof addr.sun_path);
  memcpy(addr.sun_path, p.c_str(), p.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0)
      << strerror(errno);
  close(fd);
}

std::string deep_directory(const TempDir &tmp, size_t limit) {
  std::string path = tmp.path();
  const std::string component(200, 'c');
  while (path.size() + component.size() + 1 < limit) {
    path += "/" + component;
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << strerror(errno);
  }
  return path;
}

static void capture_message(const gchar *, GLogLevelFlags level,
                            const gchar *message, gpointer data) {
  auto *log = static_cast<LogCapture *>(data);
  log->all.emplace_back(static_cast<GLogLevelFlags>(level & G_LOG_LEVEL_MASK),
                        message);
}

static GLogFunc previous_handler;

LogCapture::LogCapture() {
  previous_handler = g_log_set_default_handler(capture_message, this);
}

LogCapture::~LogCapture() { g_log_set_default_handler(previous_handler, nullptr); }

std::vector<std::string> LogCapture::at(GLogLevelFlags level) const {
  std::vector<std::string> out;
  for (const auto &[l, m] : all)
    if (l == level) out.push_back(m);
  return out;
}

// Records of finished tests; kept reachable until exit, as the program
// keeps its own (never destroyed, so that the leak check still sees them).
static GPtrArray *retired = nullptr;

void reset_run_state() {
  if (!retired) retired = g_ptr_array_new();
  for (Directory *d = directories; d;) {
    Directory *next = d->next;
    d->next = nullptr;
    g_ptr_array_add(retired, d);
    d = next;
  }
  if (masks) g_ptr_array_add(retired, masks);
  directories = nullptr;
  list_order = ORDER_AS_FOUND;
  entry_order = compare_by_name;
  masks = nullptr;
  cwd = nullptr;
  cwd_len = 0;
  if (cwd_fd >= 0) close(cwd_fd);
  cwd_fd = -1;
}

Directory *keep(Directory *d) {
  if (!retired) retired = g_ptr_array_new();
  g_ptr_array_add(retired, d);
  return d;
}

Directory *load_as_cwd(const std::string &path) {
  cwd = g_strdup(path.c_str());
  cwd_len = strlen(cwd);
  struct stat st;
  if (stat(cwd, &st) != 0) ADD_FAILURE() << "stat " << path;
  if (cwd_fd >= 0) close(cwd_fd);
  cwd_fd = open_lookup_fd(cwd);
  directories = load_directory(cwd, st.st_dev, st.st_ino);
  directories->is_cwd = 1;
  return directories;
}

static gboolean collect(gpointer key, gpointer, gpointer data) {
  static_cast<std::vector<FileEntry *> *>(data)->push_back(
      static_cast<FileEntry *>(key));
  return FALSE;
}

std::vector<FileEntry *> entries_of(const Directory *d) {
  std::vector<FileEntry *> out;
  if (d->entries) g_tree_foreach(d->entries, collect, &out);
  return out;
}

FileEntry *entry_named(const Directory *d, const std::string &name) {
  for (FileEntry *e : entries_of(d))
    if (name == e->name) return e;
  return nullptr;
}

std::vector<Directory *> directory_list() {
  std::vector<Directory *> out;
  for (Directory *d = directories; d; d = d->next) out.push_back(d);
  return out;
}

static std::string read_whole(FILE *f) {
  std::string s;
  rewind(f);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  return s;
}

std::string capture_stdout_impl(void (*fn)(void *), void *arg) {
  fflush(stdout);
  FILE *sink = tmpfile();
  int saved = dup(STDOUT_FILENO);
  dup2(fileno(sink), STDOUT_FILENO);
  fn(arg);
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string s = read_whole(sink);
  fclose(sink);
  return s;
}

const char *ztexpand_path() { return ZTEXPAND_PATH; }

bool running_as_root() { return geteuid() == 0; }

// Root is denied nothing, so a run that must be denied drops to the
// unprivileged user 65534; an ordinary user is denied as they are.
bool drop_privileges() {
  if (!running_as_root()) return true;
  return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

const char *denials_untestable() {
  static const char *reason = nullptr;
  static bool probed = false;
  if (probed) return reason;
  probed = true;
  char templ[] = "/tmp/ztexpand-probe-XXXXXX";
  if (!mkdtemp(templ) || chmod(templ, 0) != 0) {
    reason = "cannot make a directory of mode 000 under /tmp";
    return reason;
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (!drop_privileges()) _exit(2);
    DIR *d = opendir(templ);
    _exit(d ? 3 : 0);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    reason = "the probe for denied directories did not run";
  else if (WEXITSTATUS(status) == 2)
    reason = "cannot drop from root to uid/gid 65534 here";
  else if (WEXITSTATUS(status) == 3)
    reason = "this user reads a directory of mode 000 (it holds a capability "
             "such as CAP_DAC_READ_SEARCH), so nothing is denied to it";
  rmdir(templ);
  return reason;
}

RunResult run_ztexpand(const std::vector<std::string> &args,
                       const RunOptions &options) {
  RunResult result;
  std::string program = options.program.empty() ? ztexpand_path() : options.program;
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  FILE *out = tmpfile();
  FILE *err = tmpfile();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    if (options.home) setenv("HOME", options.home, 1);
    else unsetenv("HOME");
    // Entered first, as a shell enters it before it runs the program as
    // someone who may not be allowed to enter it.
    if (chdir(options.cwd.c_str()) != 0) {
      perror("chdir");
      _exit(126);
    }
    if (options.unprivileged && !drop_privileges()) {
      perror("dropping privileges");
      _exit(126);
    }
    if (options.before_exec) options.before_exec(options.before_exec_arg);
    execv(argv[0], argv.data());
    perror("execv");
    _exit(127);
  }
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  result.out = read_whole(out);
  result.err = read_whole(err);
  fclose(out);
  fclose(err);
  return result;
}
