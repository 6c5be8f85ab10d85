// Running a child process for a test: a program, or a function of the test
// itself, in a working directory, with HOME, user, signal mask and a time
// limit set; its standard output and error collected, and how it ended. A
// child that keeps running (a server) is started the same way and tells
// that it is ready by its first line of output.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// How a child is set up before the program or function runs: its outputs,
/// the signal mask and HOME, then the working directory, the privilege
/// drop and `before`, in that order.
struct ChildSetup {
  std::string cwd;                 // entered first; empty: the test's own
  bool set_home = false;           // false: HOME as the test has it
  const char *home = nullptr;      // with set_home: HOME, or unset when null
  bool unprivileged = false;       // as root: UNPRIVILEGED_ID, after the chdir
  const sigset_t *mask = nullptr;  // the signal mask; null: the test's
  std::function<void()> before;    // last, in the child
  int limit_ms = 60000;            // still running then: killed with SIGKILL
  // In the test, once the child runs and before its outputs are read.
  std::function<void(pid_t)> during;
};

/// How a child ended and what it wrote.
struct ChildResult {
  bool ended = false;      // ended within the time limit
  bool exited = false;     // by exit(), not by a signal
  int status = -1;         // exit status, or the signal number
  int64_t elapsed_ms = 0;  // from its start until it was reaped
  std::string out, err;    // its standard output and error
};

/// "exit status N", "killed by signal NAME" or "still running after the
/// time limit", for failure messages.
std::string describe(const ChildResult &result);

/// Runs `argv[0]` with `argv` as set up by `setup`, both outputs on pipes
/// read until they close, and reaps it. A failed chdir or privilege drop
/// ends the child with 126, a failed exec with 127 (saying why on its
/// standard error). A failure to start it fails the test.
ChildResult run_program(const std::vector<std::string> &argv,
                        const ChildSetup &setup);

/// As run_program, but the child calls `body` instead, and exits with what
/// it returns (standard output and error flushed first).
ChildResult run_function(const std::function<int()> &body,
                         const ChildSetup &setup);

/// A child that keeps running: started as set up (its time limit bounds
/// the wait for its first line), ready once it has written a line on its
/// standard output; its standard error is the test's. Stopped with SIGTERM
/// and reaped by stop() or when the object goes.
class BackgroundChild {
 public:
  BackgroundChild() = default;
  BackgroundChild(const BackgroundChild &) = delete;
  BackgroundChild &operator=(const BackgroundChild &) = delete;
  ~BackgroundChild() { stop(); }

  /// Starts `argv[0]` with `argv` and waits for its first line. False if
  /// it never got that far (it is stopped then).
  bool start_program(const std::vector<std::string> &argv,
                     const ChildSetup &setup = {});
  /// The same with `body` in the child; the child ends with it.
  bool start_function(const std::function<int()> &body,
                      const ChildSetup &setup = {});
  void stop();

  /// The first line it wrote, without its newline.
  const std::string &first_line() const { return first_line_; }

 private:
  bool start(const std::vector<std::string> *argv,
             const std::function<int()> *body, const ChildSetup &setup);
  pid_t pid_ = -1;
  std::string first_line_;
};
