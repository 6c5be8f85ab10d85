// tcp_connect and unix_connect against listeners on 127.0.0.1 and under a
// temporary HOME: results, messages by their text, and that no failure
// leaves a descriptor open.
#include "common/connect.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "log_capture.h"

#if ZT_TEST_LINK_WRAP
// Linked with -Wl,--wrap for socket, getaddrinfo, freeaddrinfo and the
// library's zt_peer_uid: every socket() of the program is counted, the
// resolver can be handed a made-up answer, and the server's user can be
// made up too.
extern "C" {
int __real_socket(int domain, int type, int protocol);
int __real_getaddrinfo(const char *host, const char *service,
                       const struct addrinfo *hints, struct addrinfo **result);
void __real_freeaddrinfo(struct addrinfo *list);
int __real_zt_peer_uid(int fd, uid_t *uid);
}

static int sockets_made = 0;
extern "C" int __wrap_socket(int domain, int type, int protocol) {
  sockets_made++;
  return __real_socket(domain, type, protocol);
}

/// While `active`, the resolver answers every question with `addresses`,
/// in order, and records the question's hints; freeaddrinfo of that answer
/// is recorded instead of reaching the C library.
struct FakeResolver {
  bool active = false;
  std::vector<struct sockaddr_in> addresses;
  std::vector<struct addrinfo> answer;
  struct addrinfo hints = {};
  bool freed = false;
};
static FakeResolver fake_resolver;

extern "C" int __wrap_getaddrinfo(const char *host, const char *service,
                                  const struct addrinfo *hints,
                                  struct addrinfo **result) {
  FakeResolver &fake = fake_resolver;
  if (!fake.active) return __real_getaddrinfo(host, service, hints, result);
  fake.hints = *hints;
  fake.answer.assign(fake.addresses.size(), addrinfo{});
  for (size_t i = 0; i < fake.answer.size(); i++) {
    struct addrinfo &ai = fake.answer[i];
    ai.ai_family = AF_INET;
    ai.ai_socktype = SOCK_STREAM;
    ai.ai_protocol = IPPROTO_TCP;
    ai.ai_addrlen = sizeof(struct sockaddr_in);
    ai.ai_addr = reinterpret_cast<struct sockaddr *>(&fake.addresses[i]);
    ai.ai_next = i + 1 < fake.answer.size() ? &fake.answer[i + 1] : nullptr;
  }
  *result = fake.answer.data();
  return 0;
}

extern "C" void __wrap_freeaddrinfo(struct addrinfo *list) {
  if (fake_resolver.active && list == fake_resolver.answer.data()) {
    fake_resolver.freed = true;
    return;
  }
  __real_freeaddrinfo(list);
}

/// While `active`, the library learns `uid` (error 0) or `error` as the
/// server's credentials.
struct FakePeer {
  bool active = false;
  uid_t uid = 0;
  int error = 0;
};
static FakePeer fake_peer;

extern "C" int __wrap_zt_peer_uid(int fd, uid_t *uid) {
  if (!fake_peer.active) return __real_zt_peer_uid(fd, uid);
  if (fake_peer.error == 0) *uid = fake_peer.uid;
  return fake_peer.error;
}

#define EXPECT_SOCKETS_MADE(n) EXPECT_EQ(sockets_made, (n))
#define RESET_SOCKETS_MADE() (sockets_made = 0)
#else
// Without the linker's --wrap the sockets cannot be counted here; the test
// SocketCountsNeedLinkWrap below says so.
#define EXPECT_SOCKETS_MADE(n) ((void)0)
#define RESET_SOCKETS_MADE() ((void)0)
#endif

namespace {

/// The descriptors this process has open, found by asking each one.
std::vector<int> open_fds() {
  long limit = sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > 4096) limit = 4096;
  std::vector<int> fds;
  for (int fd = 0; fd < limit; fd++)
    if (fcntl(fd, F_GETFD) != -1) fds.push_back(fd);
  return fds;
}

std::vector<std::string> one(const std::string &text) { return {text}; }

/// A TCP socket bound to 127.0.0.1 on a free port; listening if asked.
/// Bound but not listening, it refuses connections while keeping its port.
struct TcpEndpoint {
  int fd = -1;
  unsigned port = 0;

  bool open(bool listening, unsigned wanted_port = 0) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(wanted_port);
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        (listening && listen(fd, 4) != 0) ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
      close(fd);
      fd = -1;
      return false;
    }
    port = ntohs(addr.sin_port);
    return true;
  }
  ~TcpEndpoint() {
    if (fd >= 0)
      close(fd);
  }
};

/// Checks that `client` and a connection accepted on `listener` are the two
/// ends of one stream: bytes sent on one arrive at the other.
/// Checks that `client` talks to `listener`, and that it is close-on-exec,
/// so that a child the caller starts does not inherit the connection.
void expect_connected(int client, int listener) {
  int flags = fcntl(client, F_GETFD);
  EXPECT_TRUE(flags != -1 && (flags & FD_CLOEXEC) != 0)
      << "the connection is not close-on-exec";
  int server = accept(listener, nullptr, nullptr);
  ASSERT_GE(server, 0) << strerror(errno);
  ASSERT_EQ(write(client, "hi", 2), 2);
  char buf[2];
  EXPECT_EQ(read(server, buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "hi");
  close(server);
}

class ConnectTest : public ::testing::Test {
 protected:
  void SetUp() override { fds_before_ = open_fds(); }
  void TearDown() override {
    EXPECT_EQ(open_fds(), fds_before_) << "a descriptor was left open";
  }

  LogCapture log_;
  std::vector<int> fds_before_;
};

TEST_F(ConnectTest, TcpConnectsToListener) {
  TcpEndpoint listener;
  ASSERT_TRUE(listener.open(true));
  for (const char *host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    int fd = tcp_connect(host, std::to_string(listener.port).c_str());
    ASSERT_GE(fd, 0);
    expect_connected(fd, listener.fd);
    close(fd);
  }
  EXPECT_TRUE(log_.texts().empty());
}

TEST_F(ConnectTest, TcpRefusedClosesItsSocket) {
  TcpEndpoint refusing;
  ASSERT_TRUE(refusing.open(false));
  std::string port = std::to_string(refusing.port);
  RESET_SOCKETS_MADE();
  EXPECT_EQ(tcp_connect("127.0.0.1", port.c_str()), -1);
  EXPECT_SOCKETS_MADE(1);
  EXPECT_EQ(log_.texts(), one("tcp_connect error for 127.0.0.1, " + port + ": " +
                              g_strerror(ECONNREFUSED)));
  EXPECT_EQ(log_.messages().at(0).level, G_LOG_LEVEL_CRITICAL);
}

TEST_F(ConnectTest, TcpResolverFailureCarriesResolverText) {
  struct Case {
    const char *host;
    const char *service;
  };
  const Case cases[] = {
      {"no-such-host.invalid", "16108"},         // unknown host
      {"127.0.0.1", "no-such-service-zentrile"},  // unknown service name
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + c.service);
    // The resolver's own answer to the same question gives the text.
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *list = nullptr;
    int rc = getaddrinfo(c.host, c.service, &hints, &list);
    ASSERT_NE(rc, 0) << "resolved after all";

    log_.clear();
    RESET_SOCKETS_MADE();
    EXPECT_EQ(tcp_connect(c.host, c.service), -1);
    EXPECT_SOCKETS_MADE(0);
    EXPECT_EQ(log_.texts(), one(std::string("tcp_connect error for ") + c.host +
                                ", " + c.service + ": " + gai_strerror(rc)));
  }
}

TEST_F(ConnectTest, TcpServiceByName) {
  // Take the first TCP service of the services database whose port is free
  // on 127.0.0.1 and listen there; the call must find it by its name.
  TcpEndpoint listener;
  std::string name;
  setservent(0);
  while (struct servent *s = getservent()) {
    if (strcmp(s->s_proto, "tcp") == 0 && listener.open(true, ntohs(s->s_port))) {
      name = s->s_name;
      break;
    }
  }
  endservent();
  ASSERT_FALSE(name.empty()) << "no TCP service in the services database "
                                "could be bound on 127.0.0.1";
  SCOPED_TRACE(name + " = port " + std::to_string(listener.port));

  int fd = tcp_connect("127.0.0.1", name.c_str());
  ASSERT_GE(fd, 0);
  expect_connected(fd, listener.fd);
  close(fd);
  EXPECT_TRUE(log_.texts().empty());
}

int remove_entry(const char *path, const struct stat *, int, struct FTW *) {
  return remove(path);
}

/// A temporary HOME holding .zentrile/, set for each test; HOME is put
/// back and the directory removed afterwards.
class UnixConnectTest : public ConnectTest {
 protected:
  void SetUp() override {
    const char *home = getenv("HOME");
    had_home_ = home != nullptr;
    if (had_home_)
      saved_home_ = home;
    char tmpl[] = "/tmp/zt-connect-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr) << strerror(errno);
    home_ = tmpl;
    ASSERT_EQ(mkdir((home_ + "/.zentrile").c_str(), 0700), 0);
    setenv("HOME", home_.c_str(), 1);
    ConnectTest::SetUp();
  }
  void TearDown() override {
    ConnectTest::TearDown();
    if (had_home_)
      setenv("HOME", saved_home_.c_str(), 1);
    else
      unsetenv("HOME");
    nftw(home_.c_str(), remove_entry, 8, FTW_DEPTH | FTW_PHYS);
  }

  /// The socket path for `name` under the temporary HOME.
  std::string path_of(const std::string &name) const {
    return home_ + "/.zentrile/." + name;
  }

  /// Listens on the Unix socket at `path`; -1 on failure.
  static int listen_at(const std::string &path) {
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    if (path.size() + 1 > sizeof addr.sun_path)
      return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(fd, 4) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  /// The error of a connection to `path` made here, 0 if it connects.
  static int connect_error(const std::string &path) {
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    int error =
        connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0
            ? 0
            : errno;
    close(fd);
    return error;
  }

  /// The name that makes the path exactly `length` bytes long.
  std::string name_for_path_length(size_t length) const {
    return std::string(length - path_of("").size(), 'n');
  }

  std::string home_;
  bool had_home_ = false;
  std::string saved_home_;
};

TEST_F(UnixConnectTest, ConnectsUnderHome) {
  int listener = listen_at(path_of("server"));
  ASSERT_GE(listener, 0) << strerror(errno);
  int fd = unix_connect("server");
  ASSERT_GE(fd, 0);
  expect_connected(fd, listener);
  close(fd);
  close(listener);
  EXPECT_TRUE(log_.texts().empty());
}

TEST_F(UnixConnectTest, HomeUnsetOrEmpty) {
  unsetenv("HOME");
  RESET_SOCKETS_MADE();
  EXPECT_EQ(unix_connect("server"), -1);
  EXPECT_SOCKETS_MADE(0);
  EXPECT_EQ(log_.texts(), one("User does not have a home!"));
  EXPECT_EQ(log_.messages().at(0).level, G_LOG_LEVEL_CRITICAL);

  // An empty HOME puts the directory at the root.
  log_.clear();
  setenv("HOME", "", 1);
  std::string name = "zt-connect-test-" + std::to_string(getpid());
  EXPECT_EQ(unix_connect(name.c_str()), -1);
  EXPECT_EQ(log_.texts(), one("Connection error to /.zentrile/." + name + ": " +
                              g_strerror(ENOENT)));
}

TEST_F(UnixConnectTest, FailedConnectionNamesFullPathAndClosesSocket) {
  struct Case {
    const char *name;
    int error;
  };
  const Case cases[] = {
      {"absent", ENOENT},  // nothing there
      // "." names the directory itself: Linux refuses the connection
      // (ECONNREFUSED), the BSDs say it is no socket (ENOTSOCK); the error
      // is the one the platform gives a connection of this test's own.
      {"", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("name '") + c.name + "'");
    int error = c.error != 0 ? c.error : connect_error(path_of(c.name));
    ASSERT_NE(error, 0) << "a connection to " << path_of(c.name) << " was made";
    log_.clear();
    RESET_SOCKETS_MADE();
    EXPECT_EQ(unix_connect(c.name), -1);
    EXPECT_SOCKETS_MADE(1);
    EXPECT_EQ(log_.texts(), one("Connection error to " + path_of(c.name) +
                                ": " + g_strerror(error)));
    EXPECT_EQ(log_.messages().at(0).level, G_LOG_LEVEL_CRITICAL);
  }
}

TEST_F(UnixConnectTest, PathLengthBoundary) {
  // The path and its NUL must fit the address's path field.
  const size_t longest = sizeof(sockaddr_un::sun_path) - 1;

  // The longest path that fits is tried: a listener there is reached.
  std::string fits = name_for_path_length(longest);
  ASSERT_EQ(path_of(fits).size(), longest);
  int listener = listen_at(path_of(fits));
  ASSERT_GE(listener, 0) << strerror(errno);
  int fd = unix_connect(fits.c_str());
  ASSERT_GE(fd, 0);
  expect_connected(fd, listener);
  close(fd);
  close(listener);
  EXPECT_TRUE(log_.texts().empty());

  // Without a listener it fails on connecting, naming the whole path.
  unlink(path_of(fits).c_str());
  EXPECT_EQ(unix_connect(fits.c_str()), -1);
  EXPECT_EQ(log_.texts(), one("Connection error to " + path_of(fits) + ": " +
                              g_strerror(ENOENT)));

  // One byte more is refused before any socket is made.
  log_.clear();
  std::string too_long = name_for_path_length(longest + 1);
  RESET_SOCKETS_MADE();
  EXPECT_EQ(unix_connect(too_long.c_str()), -1);
  EXPECT_SOCKETS_MADE(0);
  EXPECT_EQ(log_.texts(), one("Socket name too long"));
  EXPECT_EQ(log_.messages().at(0).level, G_LOG_LEVEL_CRITICAL);
}

// ---- tcp_connect over several addresses ----------------------------------

TEST_F(ConnectTest, TcpTriesEveryResolvedAddress) {
#if ZT_TEST_LINK_WRAP
  // The resolver answers with two addresses: the first refuses, the second
  // listens. The second is connected and its socket returned; the socket
  // made for the first is closed (TearDown finds no descriptor left).
  TcpEndpoint refusing, listening;
  ASSERT_TRUE(refusing.open(false));
  ASSERT_TRUE(listening.open(true));
  fake_resolver = FakeResolver{};
  for (unsigned port : {refusing.port, listening.port}) {
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    fake_resolver.addresses.push_back(addr);
  }
  fake_resolver.active = true;
  RESET_SOCKETS_MADE();
  int fd = tcp_connect("two-addresses.invalid", "16108");
  fake_resolver.active = false;
  ASSERT_GE(fd, 0);
  EXPECT_SOCKETS_MADE(2);
  expect_connected(fd, listening.fd);
  close(fd);
  EXPECT_TRUE(fake_resolver.freed) << "the resolver's answer was not freed";
  // Stream sockets of any family, no flags, any protocol.
  EXPECT_EQ(fake_resolver.hints.ai_family, AF_UNSPEC);
  EXPECT_EQ(fake_resolver.hints.ai_socktype, SOCK_STREAM);
  EXPECT_EQ(fake_resolver.hints.ai_flags, 0);
  EXPECT_EQ(fake_resolver.hints.ai_protocol, 0);
  EXPECT_TRUE(log_.texts().empty());
#else
  GTEST_SKIP() << "the resolver can be replaced only with the linker's --wrap, "
                  "which this linker lacks";
#endif
}

#if !ZT_TEST_LINK_WRAP
TEST_F(ConnectTest, SocketCountsNeedLinkWrap) {
  GTEST_SKIP() << "the sockets the calls make are counted only with the "
                  "linker's --wrap, which this linker lacks: these tests check "
                  "results, messages and open descriptors alone";
}
#endif

// ---- whose server the per-user socket reaches ----------------------------

TEST_F(UnixConnectTest, ServerUserDecides) {
#if ZT_TEST_LINK_WRAP
  // The credentials that the platform reports for a real server of this
  // user are replaced: who the server is, or that nobody can tell.
  const uid_t self = geteuid();
  const uid_t stranger = self == 12345 ? 12346 : 12345;
  struct Case {
    const char *label;
    uid_t uid;
    int error;  // what reading the credentials fails with, 0 when it works
    std::string failure;  // after "Connection error to PATH: "; empty: accepted
  };
  const Case cases[] = {
      {"the caller's user", self, 0, ""},
      {"root", 0, 0, ""},
      {"another user", stranger, 0, g_strerror(EACCES)},
      {"unreadable", 0, ENOSYS,
       std::string("cannot read the server's credentials: ") +
           g_strerror(ENOSYS)},
  };
  int listener = listen_at(path_of("server"));
  ASSERT_GE(listener, 0) << strerror(errno);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    log_.clear();
    fake_peer = {true, c.uid, c.error};
    RESET_SOCKETS_MADE();
    int fd = unix_connect("server");
    fake_peer.active = false;
    EXPECT_SOCKETS_MADE(1);
    if (c.failure.empty()) {
      EXPECT_GE(fd, 0);
      EXPECT_TRUE(log_.texts().empty());
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, EACCES);
      EXPECT_EQ(log_.texts(), one("Connection error to " + path_of("server") +
                                  ": " + c.failure));
      ASSERT_EQ(log_.messages().size(), 1u);
      EXPECT_EQ(log_.messages()[0].level, G_LOG_LEVEL_CRITICAL);
    }
    if (fd >= 0) close(fd);
    // Drop the connection the listener queued.
    int server = accept(listener, nullptr, nullptr);
    EXPECT_GE(server, 0);
    if (server >= 0) close(server);
  }
  close(listener);
#else
  GTEST_SKIP() << "the server's credentials can be made up only with the "
                  "linker's --wrap, which this linker lacks";
#endif
}

/// Makes this process (a child) the user `uid`, with the group of the same
/// number and no other groups; true at once if it already is that user.
bool become(uid_t uid) {
  if (uid == geteuid()) return true;
  return setgroups(0, nullptr) == 0 && setgid(static_cast<gid_t>(uid)) == 0 &&
         setuid(uid) == 0 && geteuid() == uid;
}

/// Everything a child wrote on `fd`, up to its end; `fd` is closed.
std::string read_to_end(int fd) {
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n == -1 && errno == EINTR))
    if (n > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

/// Real servers and callers of given users, each a child process: who runs
/// the server at the per-user socket, who calls unix_connect, and whether
/// the call accepts the server. (uid_t)-1 stands for the user running the
/// tests; other users need root, which the children drop.
struct UserCase {
  const char *name;
  uid_t server;
  uid_t caller;
  bool accepted;
};

void PrintTo(const UserCase &c, std::ostream *os) { *os << c.name; }

constexpr uid_t SELF = static_cast<uid_t>(-1);

class UnixConnectUserTest : public UnixConnectTest,
                            public ::testing::WithParamInterface<UserCase> {
 protected:
  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGKILL);
      waitpid(server_, nullptr, 0);
    }
    UnixConnectTest::TearDown();
  }

  /// Starts a server as `uid` listening at `path`; it never accepts (the
  /// connection is queued) and is killed in TearDown. The credentials a
  /// caller sees are those it had when it listened.
  bool start_server(uid_t uid, const std::string &path) {
    int ready[2];
    if (pipe(ready) != 0) return false;
    server_ = fork();
    if (server_ == 0) {
      close(ready[0]);
      umask(0);  // the socket is open to the caller, whoever it is
      char ok = become(uid) && listen_at(path) >= 0 ? '1' : '0';
      (void)!write(ready[1], &ok, 1);
      close(ready[1]);
      for (;;) pause();
    }
    close(ready[1]);
    std::string answer = server_ > 0 ? read_to_end(ready[0]) : "";
    if (server_ <= 0) close(ready[0]);
    return answer == "1";
  }

  /// Calls unix_connect("server") in a child running as `uid` and returns
  /// what it saw: "accepted" or "refused", then "closed" or "leaked" (a
  /// descriptor left open by a refusal), then each message logged, one per
  /// line.
  std::string call_as(uid_t uid) {
    int report[2];
    if (pipe(report) != 0) return "pipe: " + std::string(strerror(errno));
    pid_t pid = fork();
    if (pid == 0) {
      close(report[0]);
      std::string out;
      if (!become(uid)) {
        out = std::string("cannot become the caller: ") + strerror(errno);
      } else {
        log_.clear();
        std::vector<int> before = open_fds();
        int fd = unix_connect("server");
        out = fd >= 0 ? "accepted\n" : "refused\n";
        if (fd >= 0) close(fd);
        out += open_fds() == before ? "closed\n" : "leaked\n";
        for (const std::string &text : log_.texts()) out += text + "\n";
      }
      (void)!write(report[1], out.data(), out.size());
      _exit(0);
    }
    close(report[1]);
    std::string out = pid > 0 ? read_to_end(report[0]) : "fork failed";
    if (pid > 0)
      waitpid(pid, nullptr, 0);
    else
      close(report[0]);
    return out;
  }

  pid_t server_ = -1;
};

TEST_P(UnixConnectUserTest, AcceptsOnlyOwnUserOrRoot) {
  const UserCase &c = GetParam();
  const uid_t self = geteuid();
  const uid_t server = c.server == SELF ? self : c.server;
  const uid_t caller = c.caller == SELF ? self : c.caller;
  if (self != 0 && (server != self || caller != self))
    GTEST_SKIP() << "needs root to run the server as uid " << server
                 << " and the caller as uid " << caller
                 << "; the tests run as uid " << self;
  // The folder is open to the users of the case, as a loosely set up home
  // directory would be.
  ASSERT_EQ(chmod(home_.c_str(), 0755), 0) << strerror(errno);
  ASSERT_EQ(chmod((home_ + "/.zentrile").c_str(), 0777), 0) << strerror(errno);
  ASSERT_TRUE(start_server(server, path_of("server")))
      << "no server as uid " << server << " at " << path_of("server");
  std::string want = c.accepted ? "accepted\nclosed\n"
                                : "refused\nclosed\nConnection error to " +
                                      path_of("server") + ": " +
                                      g_strerror(EACCES) + "\n";
  EXPECT_EQ(call_as(caller), want)
      << "server uid " << server << ", caller uid " << caller;
}

INSTANTIATE_TEST_SUITE_P(
    Users, UnixConnectUserTest,
    ::testing::Values(
        UserCase{"SameUser", SELF, SELF, true},
        UserCase{"SameUnprivilegedUser", 65534, 65534, true},
        UserCase{"RootServer", 0, 65534, true},
        UserCase{"OtherUser", 12345, 65534, false},
        // Root as the caller trusts no other user's server either.
        UserCase{"OtherUserForRoot", 65534, 0, false}),
    [](const ::testing::TestParamInfo<UserCase> &info) {
      return std::string(info.param.name);
    });

}  // namespace
