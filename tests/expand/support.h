// Helpers of the ztexpand tests: run-wide state reset, records of the
// loaded tree, and running the built program. The fixture trees, log
// capture and privilege drop are the test support library's.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

#include "log_capture.h"
#include "privileges.h"
#include "temp_dir.h"
#include "ztexpand.h"

/// Resets the run-wide settings to their start-up values. Records made by
/// earlier tests stay reachable (the program never frees them).
void reset_run_state();

/// Keeps a record that is in no list reachable until exit; returns it.
Directory *keep(Directory *d);

/// Sets cwd (and cwd_fd) to `path`, loads it as the head of directories.
Directory *load_as_cwd(const std::string &path);

/// Entries of `d` in tree order.
std::vector<FileEntry *> entries_of(const Directory *d);
/// The entry called `name` in `d`, or null.
FileEntry *entry_named(const Directory *d, const std::string &name);
/// The list as a vector, head first.
std::vector<Directory *> directory_list();

/// Makes a chain of directories of 200-character names in `tmp`, as deep
/// as keeps its path shorter than `limit` bytes; returns that path.
std::string deep_directory(const TempDir &tmp, size_t limit);

/// A directory of a 255-character name holding the empty file "x", made in
/// the directory `parent` through descriptors, so that its whole path may
/// pass PATH_MAX, and removed the same way when the record goes; `fd` is
/// -1 when it could not be made.
struct LongNamedDirectory {
  explicit LongNamedDirectory(const std::string &parent);
  ~LongNamedDirectory();
  std::string name = std::string(255, 'n');
  int parent_fd = -1;
  int fd = -1;
};

/// Calls `fn` with standard output sent to a file; returns what it wrote.
template <typename Fn>
std::string capture_stdout(Fn fn);
std::string capture_stdout_impl(void (*fn)(void *), void *arg);
template <typename Fn>
std::string capture_stdout(Fn fn) {
  return capture_stdout_impl([](void *p) { (*static_cast<Fn *>(p))(); }, &fn);
}

struct RunResult {
  int status = -1;  // exit status, or -1 when not a normal exit
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;             // working directory of the program
  const char *home = nullptr;  // HOME; null: unset
  bool unprivileged = false;   // as root: as UNPRIVILEGED_ID, after chdir
  void (*before_exec)(void *) =
      nullptr;  // in the child, after chdir and the drop
  void *before_exec_arg = nullptr;
  std::string program;  // empty: the built ztexpand
};

/// Runs ztexpand with argv[1..] = `args`, argv[0] its full path.
RunResult run_ztexpand(const std::vector<std::string> &args,
                       const RunOptions &options);

/// Path of the built program.
const char *ztexpand_path();
