// ztping end to end: the built program against the scripted test peer, over
// TCP on 127.0.0.1 and over the per-user socket under a temporary HOME.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "child.h"
#include "peer.h"
#include "reading.h"
#include "temp_dir.h"

namespace {

/// Far above the probe's own bound: only a guard against a hanging probe.
constexpr int HANG_GUARD_MS = 10000;

/// The announcement ztping sends: length 16, "purpose:ztping", 0x17 0x17.
const std::string ANNOUNCEMENT("\0\0\0\x10purpose:ztping\x17\x17", 20);

/// Makes `fd` close-on-exec; returns `fd`, or -1 (closing it) on failure.
int cloexec(int fd) {
  if (fd < 0) return -1;
  int flags = fcntl(fd, F_GETFD);
  if (flags == -1 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == -1) {
    close(fd);
    return -1;
  }
  return fd;
}

/// Pins the calling process to processor `cpu` where the platform can;
/// elsewhere the tests that ask for it run unpinned, only less often in the
/// order they look for.
void pin_to_cpu(int cpu) {
#ifdef CPU_SET
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  sched_setaffinity(0, sizeof set, &set);
#else
  (void)cpu;
#endif
}

/// A child's setup that pins it to processor `cpu` (none when `cpu` < 0).
ChildSetup pinned_to(int cpu) {
  ChildSetup setup;
  setup.limit_ms = HANG_GUARD_MS;
  if (cpu >= 0) setup.before = [cpu] { pin_to_cpu(cpu); };
  return setup;
}

int64_t now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

/// How a run of ztping ended and what it wrote on its own streams.
struct Run : ChildResult {};

/// Runs ztping with `args` and HOME set to `home` (unset when null), its
/// standard output and error on pipes, and waits for it up to the guard.
/// `cpu` >= 0 pins it to that processor; `blocked`, when given, is the
/// signal mask it starts with; `during`, when given, is called with its
/// process id once it runs.
Run run_ztping(const std::vector<std::string> &args, const char *home,
               int cpu = -1, const sigset_t *blocked = nullptr,
               const std::function<void(pid_t)> &during = {}) {
  std::vector<std::string> argv = {ZTPING_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildSetup setup = pinned_to(cpu);
  setup.set_home = true;
  setup.home = home;
  setup.mask = blocked;
  setup.during = during;
  return Run{run_program(argv, setup)};
}

/// Checks a run: it ended by exit with `status` and wrote nothing.
void expect_run(const Run &run, int status) {
  EXPECT_TRUE(run.ended && run.exited && run.status == status)
      << "wanted exit status " << status << ", got " << describe(run);
  EXPECT_EQ(run.out, "") << "ztping wrote on its standard output";
  EXPECT_EQ(run.err, "") << "ztping wrote on its standard error";
}

/// The file's bytes, or a note that it is missing, for comparisons.
std::string read_file(const std::string &path) {
  std::string bytes;
  return read_whole_file(path, &bytes) ? bytes : "(no file " + path + ")";
}

/// A TCP socket bound to an ephemeral port of 127.0.0.1, not yet listening,
/// with the port's number in `*port`; -1 when that fails.
int bind_loopback(std::string *port) {
  int fd = cloexec(socket(AF_INET, SOCK_STREAM, 0));
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 ||
      bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *port = std::to_string(ntohs(addr.sin_port));
  return fd;
}

/// A temporary HOME holding .zentrile/, removed with all it holds.
class ZtpingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(home_.ok()); }
  const char *home() const { return home_.path().c_str(); }

  TempHome home_;
  /// Where the peer writes the announcement it got.
  const std::string record_ = home_.at("announcement");
};

/// How ztping is told to reach the peer. With a "." in `port_text` it uses
/// the per-user socket named by `port_text` less its first character.
struct Transport {
  const char *name;
  const char *port_text;  // null: TCP on 127.0.0.1, the peer's port
};

void PrintTo(const Transport &transport, std::ostream *os) {
  *os << transport.name;
}

class ZtpingTransportTest : public ZtpingTest,
                            public ::testing::WithParamInterface<Transport> {
 protected:
  bool is_tcp() const { return GetParam().port_text == nullptr; }

  /// Where the peer listens: "tcp" or the socket path ztping derives.
  std::string peer_address() const {
    if (is_tcp()) return "tcp";
    return home_.socket_path(GetParam().port_text + 1);
  }

  /// ztping's arguments for a peer that printed `address`. Over the
  /// per-user socket the host is unresolvable, since it must not be used.
  std::vector<std::string> ztping_args(const std::string &address) const {
    if (is_tcp()) return {"127.0.0.1", address};
    return {"unused.invalid", GetParam().port_text};
  }
};

TEST_P(ZtpingTransportTest, ExitStatusFollowsFirstAnswer) {
  struct Case {
    const char *script;
    int status;
    bool bounded = false;  // ended by the probe's 3 s bound
  };
  const Case cases[] = {
      {"alive", 0},         // status "ok"
      {"okay", 1},          // "ok" followed by more bytes
      {"version-ok", 1},    // "ok", but as the value of "version"
      {"unknown-ok", 1},    // "ok", under a name outside the vocabulary
      {"other-first", 1},   // another parameter, then status "ok"
      {"trickle", 0},       // status "ok", one byte per write
      {"huge", 1},          // 2^32-1 body bytes announced, 16 MiB sent
      {"close", 1},         // closed without a frame
      {"silent", 1, true},  // never answers: ended by the probe's bound
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    remove(record_.c_str());
    Peer peer;
    ASSERT_TRUE(peer.start({"-r", record_, c.script, peer_address()}));
    struct Run run = run_ztping(ztping_args(peer.address()), home());
    expect_run(run, c.status);
    if (c.bounded) {
      // The bound is 3 s: well past it is a hang, well before it a probe
      // that gives up on a server still thinking.
      EXPECT_GE(run.elapsed_ms, 2500);
      EXPECT_LE(run.elapsed_ms, 5000);
    }
    peer.stop();
    EXPECT_EQ(read_file(record_), ANNOUNCEMENT);
  }
}

TEST_P(ZtpingTransportTest, NoServerGivesOne) {
  std::vector<std::string> args;
  int bound = -1;
  if (is_tcp()) {
    // A port that is bound but not listening refuses connections, and
    // nobody else can take it meanwhile.
    std::string port;
    bound = bind_loopback(&port);
    ASSERT_GE(bound, 0) << strerror(errno);
    args = ztping_args(port);
  } else {
    args = ztping_args("");
  }
  // tcp_connect or unix_connect logs a critical; none of it may show.
  expect_run(run_ztping(args, home()), 1);
  if (bound >= 0) close(bound);
}

TEST_P(ZtpingTransportTest, BrokenPipeGivesOneNotSignal) {
  // The peer closes each connection at once. With both on one processor
  // the peer often closes before ztping sends, and over a Unix socket that
  // send then fails with EPIPE; otherwise the read finds the end. Either way
  // the probe must exit with 1, never die of SIGPIPE. Repeated because
  // which comes first is up to the scheduler.
  for (int i = 0; i < 30; i++) {
    SCOPED_TRACE(i);
    Peer peer;
    ASSERT_TRUE(peer.start({"hangup", peer_address()}, pinned_to(0)));
    expect_run(run_ztping(ztping_args(peer.address()), home(), 0), 1);
  }
}

TEST_P(ZtpingTransportTest, BoundHoldsWithAlarmBlocked) {
  // A blocked mask survives exec; the probe must still be ended by its
  // bound when the server never answers, whatever it inherited. The server
  // is a listener that nobody accepts on: the kernel takes the connection
  // and the announcement, and no answer ever comes, however long it waits.
  std::string port;
  int listener = -1;
  if (is_tcp()) {
    listener = bind_loopback(&port);
    ASSERT_GE(listener, 0) << strerror(errno);
  } else {
    listener = cloexec(socket(AF_UNIX, SOCK_STREAM, 0));
    ASSERT_GE(listener, 0) << strerror(errno);
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::string path = peer_address();
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr),
              0)
        << strerror(errno);
  }
  ASSERT_EQ(listen(listener, 4), 0);

  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGALRM);
  expect_run(run_ztping(ztping_args(port), home(), -1, &blocked), 1);
  close(listener);
}

INSTANTIATE_TEST_SUITE_P(
    Ztping, ZtpingTransportTest,
    ::testing::Values(Transport{"Tcp", nullptr},
                      // ".peer": the socket $HOME/.zentrile/.peer
                      Transport{"UnixDotFirst", ".peer"},
                      // "x.peer": the "." need not come first, the first
                      // character still goes: $HOME/.zentrile/..peer
                      Transport{"UnixDotInside", "x.peer"}),
    [](const ::testing::TestParamInfo<Transport> &info) {
      return std::string(info.param.name);
    });

TEST_F(ZtpingTest, HomeUnsetWithDotPortGivesOne) {
  Peer peer;
  ASSERT_TRUE(peer.start({"alive", home_.socket_path("peer")}));
  expect_run(run_ztping({"localhost", ".peer"}, nullptr), 1);
}

TEST_F(ZtpingTest, ArgumentsPastTheSecondAreIgnored) {
  Peer peer;
  ASSERT_TRUE(peer.start({"-r", record_, "alive", "tcp"}));
  expect_run(
      run_ztping({"127.0.0.1", peer.address(), "x.nosuch", "more"}, home()), 0);
  peer.stop();
  EXPECT_EQ(read_file(record_), ANNOUNCEMENT);
}

/// Moves the calling process into a network namespace of its own: "" when
/// done, else why it cannot be done here.
std::string enter_own_network() {
#ifdef CLONE_NEWNET
  // Root may make one directly; anyone else within a user namespace.
  if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
    return std::string("unshare: ") + strerror(errno);
  return "";
#else
  return "this system has no network namespaces";
#endif
}

/// Brings up the loopback interface, down in a new network namespace.
/// 0, or the errno of the failure.
int bring_up_loopback() {
  int fd = cloexec(socket(AF_INET, SOCK_DGRAM, 0));
  if (fd < 0) return errno;
  struct ifreq ifr;
  memset(&ifr, 0, sizeof ifr);
  strcpy(ifr.ifr_name, "lo");
  int error = 0;
  if (ioctl(fd, SIOCGIFFLAGS, &ifr) != 0) {
    error = errno;
  } else {
    ifr.ifr_flags |= IFF_UP;
    if (ioctl(fd, SIOCSIFFLAGS, &ifr) != 0) error = errno;
  }
  close(fd);
  return error;
}

TEST_F(ZtpingTest, DefaultsToLocalhostPort16108) {
  // The only test on the fixed port. The peer and the probe run in a
  // network namespace of their own, so that nothing else on the machine
  // (another run of the tests included) holds the port or answers on it.
  // With one argument the defaults hold too: taken as host or as port,
  // "x.nosuch.invalid" would fail.
  constexpr int NO_NAMESPACE = 77;  // the child's status: none to be had
  ChildResult run = run_function(
      [this] {
        std::string why = enter_own_network();
        if (!why.empty()) {
          fputs(why.c_str(), stderr);
          return NO_NAMESPACE;
        }
        // The checks run here; their failures are printed as they occur,
        // and the status says whether there were any.
        [this] {
          int error = bring_up_loopback();
          ASSERT_EQ(error, 0) << "bringing up lo: " << strerror(error);
          Peer peer;
          ASSERT_TRUE(
              peer.start({"-n", "2", "-r", record_, "loop", "tcp:16108"}))
              << "could not listen on 127.0.0.1:16108";
          expect_run(run_ztping({}, home()), 0);
          EXPECT_EQ(read_file(record_), ANNOUNCEMENT);
          remove(record_.c_str());
          expect_run(run_ztping({"x.nosuch.invalid"}, home()), 0);
          EXPECT_EQ(read_file(record_), ANNOUNCEMENT);
        }();
        return HasFailure() ? 1 : 0;
      },
      {});
  if (run.ended && run.exited && run.status == NO_NAMESPACE)
    GTEST_SKIP() << "no network namespace of its own (" << run.err
                 << "), and port 16108 of this machine may be anyone's";
  EXPECT_TRUE(run.ended && run.exited && run.status == 0)
      << "the checks in the namespace failed (" << describe(run) << "):\n"
      << run.out << run.err;
}

TEST_F(ZtpingTest, HangingConnectEndsInStatusOne) {
  // A listener whose accept queue is full: Linux drops further SYNs, so a
  // connect to it blocks until the probe's own bound ends it.
  int listener = cloexec(socket(AF_INET, SOCK_STREAM, 0));
  struct sockaddr_in addr;
  memset(&addr, 0, sizeof addr);
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr),
            0);
  ASSERT_EQ(listen(listener, 0), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len),
            0);

  // Fill the queue until a connection attempt no longer completes.
  std::vector<int> fillers;
  bool hangs = false;
  while (!hangs && fillers.size() < 8) {
    int fd = cloexec(socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_GE(fd, 0) << strerror(errno);
    fillers.push_back(fd);
    ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0)
        << strerror(errno);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0)
      continue;
    ASSERT_EQ(errno, EINPROGRESS) << strerror(errno);
    struct pollfd pfd = {fd, POLLOUT, 0};
    hangs = poll(&pfd, 1, 500) == 0;
  }
  ASSERT_TRUE(hangs) << "could not make a connection attempt hang";

  expect_run(
      run_ztping({"127.0.0.1", std::to_string(ntohs(addr.sin_port))}, home()),
      1);
  for (int fd : fillers) close(fd);
  close(listener);
}

/// The access mode of descriptor `fd` of process `pid`, from
/// /proc/PID/fdinfo (-1 if it cannot be read).
int access_mode(pid_t pid, int fd) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/fdinfo/" +
                   std::to_string(fd));
  std::string key;
  while (in >> key) {
    if (key == "flags:") {
      std::string octal;
      in >> octal;
      return static_cast<int>(strtol(octal.c_str(), nullptr, 8)) & O_ACCMODE;
    }
  }
  return -1;
}

TEST_F(ZtpingTest, StandardStreamsAreTheNullDevice) {
  // While the probe waits on a silent server, its descriptors 0, 1 and 2
  // are the null device: 0 read-only, 1 and 2 read-write. Were one left
  // closed, the connection would take its number (and with 2, every log
  // line would go to the server), which an empty standard error cannot show.
  struct stat null_device, probe;
  ASSERT_EQ(stat("/dev/null", &null_device), 0) << strerror(errno);
  std::string self_fdinfo = "/proc/" + std::to_string(getpid()) + "/fdinfo/0";
  if (stat(self_fdinfo.c_str(), &probe) != 0)
    GTEST_SKIP() << "no " << self_fdinfo
                 << ": this platform shows no other process's descriptors";

  Peer peer;
  ASSERT_TRUE(peer.start({"-r", record_, "silent", "tcp"}));
  std::vector<std::string> seen;  // what each descriptor was, in words
  struct Run run = run_ztping(
      {"127.0.0.1", peer.address()}, home(), -1, nullptr, [&](pid_t pid) {
        // It has sent its announcement: it is waiting.
        int64_t deadline = now_ms() + 2000;
        while (read_file(record_) != ANNOUNCEMENT && now_ms() < deadline)
          usleep(10000);
        for (int fd = 0; fd < 3; fd++) {
          std::string path =
              "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
          struct stat st;
          bool is_null = stat(path.c_str(), &st) == 0 &&
                         st.st_dev == null_device.st_dev &&
                         st.st_ino == null_device.st_ino;
          int mode = access_mode(pid, fd);
          seen.push_back(std::string(is_null ? "null" : "not null") +
                         (mode == O_RDONLY   ? " read-only"
                          : mode == O_RDWR   ? " read-write"
                          : mode == O_WRONLY ? " write-only"
                                             : " unknown"));
        }
      });
  expect_run(run, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"null read-only", "null read-write",
                                            "null read-write"}));
}

}  // namespace
