/*
 * Forks children that either execute a program or call a function, under a time limit and with a
 * prepared environment. run() serves the foreground calls: it collects both output streams until
 * they end, then reaps the child and reports how it ended. BackgroundChild instead waits for one
 * line on the child's standard output as the sign that it is ready, and leaves it running until
 * stop(). Both go through spawn() and become_child(), so the setup steps and their order are the
 * same for each.
 */
#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "privileges.h"

namespace {

int64_t now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

/// pipe() with both ends close-on-exec; 0, or -1 with nothing left open.
int cloexec_pipe(int fds[2]) {
  if (pipe(fds) != 0) return -1;
  // Close-on-exec keeps an executed program from holding spare pipe ends, which would delay the
  // end of the stream for the reader.
  for (int i = 0; i < 2; i++) {
    int flags = fcntl(fds[i], F_GETFD);
    if (flags == -1 || fcntl(fds[i], F_SETFD, flags | FD_CLOEXEC) == -1) {
      close(fds[0]);
      close(fds[1]);
      return -1;
    }
  }
  return 0;
}

/// In the child: sets it up, then runs `body` or executes `argv`; never
/// returns. `out_fd` becomes its standard output, `err_fd` (unless -1) its
/// standard error.
[[noreturn]] void become_child(const std::vector<char *> &argv,
                               const std::function<int()> *body,
                               const ChildSetup &setup, int out_fd,
                               int err_fd) {
  // The copy made by dup2 does not inherit close-on-exec, so the standard streams survive execv
  // while the original pipe ends close.
  dup2(out_fd, STDOUT_FILENO);
  if (err_fd >= 0) dup2(err_fd, STDERR_FILENO);
  if (setup.mask != nullptr) sigprocmask(SIG_SETMASK, setup.mask, nullptr);
  if (setup.set_home) {
    if (setup.home != nullptr)
      setenv("HOME", setup.home, 1);
    else
      unsetenv("HOME");
  }
  // Entered first, as a shell enters it before it runs the program as
  // someone who may not be allowed to enter it.
  if (!setup.cwd.empty() && chdir(setup.cwd.c_str()) != 0) {
    perror("chdir");
    // Setup failures end with 126 and a failed execv with 127, as in a shell; the reason goes to
    // the child's standard error.
    _exit(126);
  }
  if (setup.unprivileged && !drop_privileges()) {
    perror("dropping privileges");
    _exit(126);
  }
  if (setup.before) setup.before();
  if (body != nullptr) {
    int status = (*body)();
    // _exit skips the exit handlers copied from the parent, and with them the stdio flush, so that
    // is done by hand.
    fflush(nullptr);
    _exit(status);
  }
  execv(argv[0], argv.data());
  perror("execv");
  _exit(127);
}

/// Forks a child that becomes_child(); its pid, or -1.
pid_t spawn(const std::vector<std::string> *argv,
            const std::function<int()> *body, const ChildSetup &setup,
            int out_fd, int err_fd) {
  // The pointers borrow the strings of `argv`, which must stay alive until the fork. For a
  // function body the list holds just the closing null.
  std::vector<char *> args;
  if (argv != nullptr) {
    for (const std::string &arg : *argv)
      args.push_back(const_cast<char *>(arg.c_str()));
  }
  args.push_back(nullptr);
  fflush(nullptr);  // nothing buffered is written twice
  pid_t pid = fork();
  if (pid == 0) become_child(args, body, setup, out_fd, err_fd);
  return pid;
}

/// Reads both descriptors to their end (or the deadline) into `out` and
/// `err`.
void drain(int out_fd, int err_fd, std::string *out, std::string *err,
           int64_t deadline) {
  // Both pipes are watched together: reading one to its end first could leave the child blocked on
  // the other once that pipe is full.
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string *sinks[2] = {out, err};
  int open_count = 2;
  while (open_count > 0) {
    int64_t left = deadline - now_ms();
    if (left <= 0) break;
    int ready = poll(fds, 2, static_cast<int>(left));
    // After an interruption the remaining time is worked out afresh, so signals do not stretch the
    // deadline.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    for (int i = 0; i < 2; i++) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll ignores negative descriptors, so a finished stream drops out while the other goes
        // on. A read error other than EINTR counts as the end too.
        fds[i].fd = -1;
        open_count--;
      }
    }
  }
}

ChildResult run(const std::vector<std::string> *argv,
                const std::function<int()> *body, const ChildSetup &setup) {
  ChildResult result;
  int out[2], err[2];
  if (cloexec_pipe(out) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    return result;
  }
  if (cloexec_pipe(err) != 0) {
    ADD_FAILURE() << "pipe: " << strerror(errno);
    close(out[0]);
    close(out[1]);
    return result;
  }
  int64_t start = now_ms();
  pid_t pid = spawn(argv, body, setup, out[1], err[1]);
  // The parent's write ends must be closed, or drain() would not see the end of the streams before
  // the deadline.
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << strerror(errno);
    close(out[0]);
    close(err[0]);
    return result;
  }
  // Nothing reads the pipes until this returns, so a child that fills one blocks meanwhile. The
  // time spent here counts towards the limit, which runs from before the fork.
  if (setup.during) setup.during(pid);
  int64_t deadline = start + setup.limit_ms;
  drain(out[0], err[0], &result.out, &result.err, deadline);
  close(out[0]);
  close(err[0]);
  int wstatus = 0;
  // A child may close its streams and still run, so its exit is awaited separately. At the
  // deadline it is killed and reaped, and the result keeps the output read so far with `ended`
  // still unset.
  while (waitpid(pid, &wstatus, WNOHANG) == 0) {
    if (now_ms() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      return result;
    }
    usleep(10000);
  }
  result.elapsed_ms = now_ms() - start;
  result.ended = true;
  result.exited = WIFEXITED(wstatus);
  // `exited` tells how to read this number: exit status 9 and death by signal 9 both store 9.
  result.status = result.exited ? WEXITSTATUS(wstatus) : WTERMSIG(wstatus);
  return result;
}

/// Reads up to and including the first newline, or what came before the
/// end of the stream or the deadline.
std::string read_line(int fd, int64_t deadline) {
  // Taken byte by byte, so that nothing after the newline is consumed.
  std::string line;
  struct pollfd pfd = {fd, POLLIN, 0};
  while (line.empty() || line.back() != '\n') {
    int64_t left = deadline - now_ms();
    char c;
    if (left <= 0 || poll(&pfd, 1, static_cast<int>(left)) <= 0 ||
        read(fd, &c, 1) != 1)
      break;
    line.push_back(c);
  }
  return line;
}

}  // namespace

std::string describe(const ChildResult &result) {
  if (!result.ended) return "still running after the time limit";
  if (!result.exited)
    return std::string("killed by signal ") + strsignal(result.status);
  return "exit status " + std::to_string(result.status);
}

ChildResult run_program(const std::vector<std::string> &argv,
                        const ChildSetup &setup) {
  return run(&argv, nullptr, setup);
}

ChildResult run_function(const std::function<int()> &body,
                         const ChildSetup &setup) {
  return run(nullptr, &body, setup);
}

bool BackgroundChild::start_program(const std::vector<std::string> &argv,
                                    const ChildSetup &setup) {
  return start(&argv, nullptr, setup);
}

bool BackgroundChild::start_function(const std::function<int()> &body,
                                     const ChildSetup &setup) {
  return start(nullptr, &body, setup);
}

bool BackgroundChild::start(const std::vector<std::string> *argv,
                            const std::function<int()> *body,
                            const ChildSetup &setup) {
  // An object holds one child at a time, so an earlier one is ended first.
  stop();
  int out[2];
  if (cloexec_pipe(out) != 0) return false;
  int64_t deadline = now_ms() + setup.limit_ms;
  pid_ = spawn(argv, body, setup, out[1], -1);
  close(out[1]);
  std::string line = pid_ > 0 ? read_line(out[0], deadline) : "";
  // From here on the child has no reader: further writes to its standard output fail with EPIPE or
  // raise SIGPIPE.
  close(out[0]);
  // A line cut short by the end of the stream or the deadline counts as a failed start, as does a
  // failed fork, which leaves the line empty.
  if (line.empty() || line.back() != '\n') {
    stop();
    return false;
  }
  line.pop_back();
  first_line_ = line;
  return true;
}

void BackgroundChild::stop() {
  // The guard makes repeated calls harmless and matters for kill(), where 0 or -1 would address a
  // whole group of processes. The wait below has no limit, so the child must end on SIGTERM.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}
