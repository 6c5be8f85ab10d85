#include "support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "cwd-lookup.h"

std::string deep_directory(const TempDir &tmp, size_t limit) {
  std::string path = tmp.path();
  const std::string component(200, 'c');
  while (path.size() + component.size() + 1 < limit) {
    path += "/" + component;
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0) << strerror(errno);
  }
  return path;
}

// Records of finished tests; kept reachable until exit, as the program
// keeps its own (never destroyed, so that the leak check still sees them).
static GPtrArray *retired = nullptr;

void reset_run_state() {
  if (!retired) retired = g_ptr_array_new();
  for (Directory *d = directories; d; d = d->next) g_ptr_array_add(retired, d);
  if (masks) g_ptr_array_add(retired, masks);
  forget_directories();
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
  Directory *head = load_directory(cwd, st.st_dev, st.st_ino);
  head->is_cwd = 1;
  add_directory(head);
  return head;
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

RunResult run_ztexpand(const std::vector<std::string> &args,
                       const RunOptions &options) {
  RunResult result;
  std::string program =
      options.program.empty() ? ztexpand_path() : options.program;
  std::vector<char *> argv;
  argv.push_back(const_cast<char *>(program.c_str()));
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  FILE *out = tmpfile();
  FILE *err = tmpfile();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fileno(out), STDOUT_FILENO);
    dup2(fileno(err), STDERR_FILENO);
    if (options.home)
      setenv("HOME", options.home, 1);
    else
      unsetenv("HOME");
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
