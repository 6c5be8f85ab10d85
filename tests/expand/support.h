// Helpers shared by the ztexpand tests: temporary fixture trees, log
// capture, run-wide state reset, and running the built program.
#pragma once

#include <glib.h>

#include <string>
#include <utility>
#include <vector>

#include "ztexpand.h"

/// A directory under /tmp (mode 0755, path resolved) removed with all its
/// contents when the object goes away, whatever modes they were given.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  /// Absolute path of `rel` inside the directory.
  std::string at(const std::string &rel) const { return path_ + "/" + rel; }
  /// Creates a regular file (empty) with the given permission bits.
  void file(const std::string &rel, mode_t mode = 0644) const;
  void dir(const std::string &rel, mode_t mode = 0755) const;
  void symlink(const std::string &rel, const std::string &target) const;
  void fifo(const std::string &rel) const;
  /// Binds a Unix-domain socket at `rel`, leaving the socket file.
  void socket(const std::string &rel) const;

 private:
  std::string path_;
};

/// Captures every GLib message without a log domain while alive.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  /// Messages of the given level, in the order they were logged.
  std::vector<std::string> at(GLogLevelFlags level) const;
  std::vector<std::pair<GLogLevelFlags, std::string>> all;
};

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

/// Calls `fn` with standard output sent to a file; returns what it wrote.
template <typename Fn> std::string capture_stdout(Fn fn);
std::string capture_stdout_impl(void (*fn)(void *), void *arg);
template <typename Fn> std::string capture_stdout(Fn fn) {
  return capture_stdout_impl([](void *p) { (*static_cast<Fn *>(p))(); }, &fn);
}

struct RunResult {
  int status = -1;  // exit status, or -1 when not a normal exit
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;                 // working directory of the program
  const char *home = nullptr;      // HOME; null: unset
  bool unprivileged = false;       // as root: run as uid/gid 65534 (after chdir)
  void (*before_exec)(void *) = nullptr;  // in the child, after chdir and the drop
  void *before_exec_arg = nullptr;
  std::string program;             // empty: the built ztexpand
};

/// Runs ztexpand with argv[1..] = `args`, argv[0] its full path.
RunResult run_ztexpand(const std::vector<std::string> &args,
                       const RunOptions &options);

/// Path of the built program.
const char *ztexpand_path();

/// Whether the tests run as root (and so drop to uid 65534 to be denied).
bool running_as_root();

/// In a child process: as root, drops to uid/gid 65534; true when done or
/// not root.
bool drop_privileges();

/// Null when a child run with `unprivileged` is denied a directory of mode
/// 000; otherwise why the permission cases cannot be tested here.
const char *denials_untestable();
