/*
 * Test helpers that work on the run-wide globals directories, masks, cwd and cwd_fd, on real
 * directories, and on child processes. A test resets the globals, loads a tree as the head of the
 * list, then inspects its records through the vector and lookup helpers. Records dropped from the
 * globals go into one pointer array that is never freed, so a leak check still finds them
 * reachable. Output is observed either in-process, by redirecting descriptor 1, or from a child
 * run.
 */
#include "support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "child.h"
#include "cwd-lookup.h"
#include "reading.h"

std::string deep_directory(const TempDir &tmp, size_t limit) {
  std::string path = tmp.path();
  const std::string component(200, 'c');
  // The 1 is the slash, so each level adds 201 bytes. With a 10-byte start and a limit of 500 the
  // path grows to 211, then 412, and stops because 613 would pass the limit.
  while (path.size() + component.size() + 1 < limit) {
    path += "/" + component;
    // (0755 whatever the umask: a child dropped to another user passes.)
    EXPECT_EQ(mkdir(path.c_str(), 0755) || chmod(path.c_str(), 0755), 0)
        << strerror(errno);
  }
  return path;
}

LongNamedDirectory::LongNamedDirectory(const std::string &parent) {
  parent_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY);
  if (parent_fd < 0 || mkdirat(parent_fd, name.c_str(), 0755) != 0 ||
      fchmodat(parent_fd, name.c_str(), 0755, 0) != 0)
    return;
  fd = openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY);
  int x = fd < 0 ? -1 : openat(fd, "x", O_WRONLY | O_CREAT, 0644);
  // Without "x" the fixture counts as not made: fd goes back to -1, which also tells the
  // destructor to skip its removals.
  if (x < 0) {
    if (fd >= 0) close(fd);
    fd = -1;
    return;
  }
  close(x);
}

LongNamedDirectory::~LongNamedDirectory() {
  if (fd >= 0) {
    // "x" has to go first, since AT_REMOVEDIR only removes an empty directory.
    EXPECT_EQ(unlinkat(fd, "x", 0), 0);
    EXPECT_EQ(unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR), 0);
    close(fd);
  }
  if (parent_fd >= 0) close(parent_fd);
}

// Records of finished tests; kept reachable until exit, as the program
// keeps its own (never destroyed, so that the leak check still sees them).
static GPtrArray *retired = nullptr;

void reset_run_state() {
  if (!retired) retired = g_ptr_array_new();
  // The list is walked while directories still leads to it; the array then holds each record on
  // its own.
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
  // FALSE lets g_tree_foreach go on; TRUE would end the walk after the first entry.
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

std::string capture_stdout_impl(void (*fn)(void *), void *arg) {
  // Text buffered earlier must reach the real stdout now, or it would land in the sink.
  fflush(stdout);
  FILE *sink = tmpfile();
  int saved = dup(STDOUT_FILENO);
  dup2(fileno(sink), STDOUT_FILENO);
  fn(arg);
  // Flushed before descriptor 1 is restored, otherwise what fn left in the buffer would miss the
  // sink.
  fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  // Duplicated descriptors share one offset, which the writes left at the end; this rewind
  // therefore holds for the duplicate read next.
  lseek(fileno(sink), 0, SEEK_SET);
  std::string s = read_to_end(dup(fileno(sink)));
  fclose(sink);
  return s;
}

const char *ztexpand_path() { return ZTEXPAND_PATH; }

RunResult run_ztexpand(const std::vector<std::string> &args,
                       const RunOptions &options) {
  std::vector<std::string> argv = {options.program.empty() ? ztexpand_path()
                                                           : options.program};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildSetup setup;
  setup.cwd = options.cwd;
  setup.set_home = true;
  setup.home = options.home;
  setup.unprivileged = options.unprivileged;
  if (options.before_exec)
    setup.before = [&options] { options.before_exec(options.before_exec_arg); };
  ChildResult run = run_program(argv, setup);
  EXPECT_TRUE(run.ended) << describe(run);
  RunResult result;
  // An exit with 3 gives 3; a child ended by a signal gives -1.
  result.status = run.ended && run.exited ? run.status : -1;
  result.out = std::move(run.out);
  result.err = std::move(run.err);
  return result;
}
