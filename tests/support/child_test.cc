// The child runner that every folder's tests start programs with: a slip
// here hides the faults of what they run. Its signal mask is the one asked
// for, whatever the test's own; its time limit kills a child that keeps
// running; how a child ended is reported as it was.
#include "child.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

int64_t now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

sigset_t signals(std::initializer_list<int> numbers) {
  sigset_t set;
  sigemptyset(&set);
  for (int n : numbers) sigaddset(&set, n);
  return set;
}

// The test blocks SIGUSR2 while it starts the child: a mask that is set
// replaces it, one that is added to or taken from it does not.
TEST(ChildRunner, SignalMaskIsTheOneAskedFor) {
  const sigset_t usr1 = signals({SIGUSR1});
  const sigset_t none = signals({});
  const sigset_t both = signals({SIGUSR1, SIGUSR2});
  struct Case {
    const char *name;
    const sigset_t *mask;
    const char *blocked;  // SIGUSR1, SIGUSR2, SIGTERM in the child: 1 blocked
  } cases[] = {
      {"SIGUSR1 alone", &usr1, "100"},
      {"nothing", &none, "000"},
      {"SIGUSR1 and SIGUSR2", &both, "110"},
      {"the test's own (no mask given)", nullptr, "010"},
  };
  const sigset_t usr2 = signals({SIGUSR2});
  sigset_t saved;
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &usr2, &saved), 0);
  for (const Case &c : cases) {
    ChildSetup setup;
    setup.mask = c.mask;
    setup.limit_ms = 20000;
    ChildResult r = run_function(
        [] {
          sigset_t now;
          sigprocmask(SIG_BLOCK, nullptr, &now);
          for (int n : {SIGUSR1, SIGUSR2, SIGTERM})
            putchar(sigismember(&now, n) ? '1' : '0');
          return 0;
        },
        setup);
    EXPECT_TRUE(r.ended && r.exited && r.status == 0)
        << c.name << ": " << describe(r);
    EXPECT_EQ(r.out, c.blocked) << c.name;
  }
  sigprocmask(SIG_SETMASK, &saved, nullptr);
}

// A child still running at its limit is killed and reaped then, not when
// it would have ended by itself (5 s on).
TEST(ChildRunner, TimeLimitKillsASleeper) {
  struct Case {
    const char *name;
    bool program;
  } cases[] = {{"a program", true}, {"a function", false}};
  for (const Case &c : cases) {
    pid_t child = -1;
    ChildSetup setup;
    setup.limit_ms = 300;
    setup.during = [&child](pid_t pid) { child = pid; };
    const int64_t start = now_ms();
    ChildResult r =
        c.program ? run_program({"/bin/sleep", "5"}, setup)
                  : run_function([] { return sleep(5) == 0 ? 0 : 1; }, setup);
    const int64_t waited = now_ms() - start;
    EXPECT_FALSE(r.ended) << c.name << ": " << describe(r);
    EXPECT_EQ(describe(r), "still running after the time limit") << c.name;
    EXPECT_GE(waited, 300) << c.name;
    EXPECT_LT(waited, 5000) << c.name << ": the limit was not 300 ms";
    ASSERT_GT(child, 0) << c.name;
    EXPECT_EQ(kill(child, 0), -1) << c.name << ": the child was not reaped";
    EXPECT_EQ(errno, ESRCH) << c.name;
  }
  // A server that never says it is ready is given up at its limit too.
  BackgroundChild server;
  ChildSetup setup;
  setup.limit_ms = 300;
  const int64_t start = now_ms();
  EXPECT_FALSE(server.start_program({"/bin/sleep", "5"}, setup));
  EXPECT_LT(now_ms() - start, 5000) << "the limit was not 300 ms";
}

// How a child ended: its exit status, or the signal that killed it, by
// number and by name.
TEST(ChildRunner, EndIsReportedAsItWas) {
  struct Case {
    const char *name;
    int (*body)();
    bool exited;
    int status;
  } cases[] = {
      {"exit 0", [] { return 0; }, true, 0},
      {"exit 3", [] { return 3; }, true, 3},
      {"SIGTERM", [] { return raise(SIGTERM) + 100; }, false, SIGTERM},
      {"SIGKILL", [] { return raise(SIGKILL) + 100; }, false, SIGKILL},
      {"SIGUSR1", [] { return raise(SIGUSR1) + 100; }, false, SIGUSR1},
  };
  for (const Case &c : cases) {
    ChildSetup setup;
    setup.limit_ms = 20000;
    ChildResult r = run_function(c.body, setup);
    EXPECT_TRUE(r.ended) << c.name;
    EXPECT_EQ(r.exited, c.exited) << c.name;
    EXPECT_EQ(r.status, c.status) << c.name;
    const std::string want =
        c.exited ? "exit status " + std::to_string(c.status)
                 : std::string("killed by signal ") + strsignal(c.status);
    EXPECT_EQ(describe(r), want) << c.name;
  }
  // A program that cannot start, and one that cannot enter its folder.
  ChildSetup setup;
  setup.limit_ms = 20000;
  ChildResult r = run_program({"/nonexistent/program"}, setup);
  EXPECT_EQ(describe(r), "exit status 127");
  EXPECT_NE(r.err.find("execv"), std::string::npos) << r.err;
  setup.cwd = "/nonexistent/folder";
  r = run_program({"/bin/true"}, setup);
  EXPECT_EQ(describe(r), "exit status 126");
  EXPECT_NE(r.err.find("chdir"), std::string::npos) << r.err;
}

}  // namespace
