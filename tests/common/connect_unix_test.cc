// unix_connect against listeners under a temporary HOME, run by the tests'
// user or (as root) by others in child processes: results, messages by
// their text, and that no failure leaves a descriptor open.
#include "common/connect.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child.h"
#include "connect_support.h"
#include "privileges.h"
#include "temp_dir.h"
#include "zt-platform.h"

#if ZT_TEST_LINK_WRAP
extern "C" int __real_zt_peer_uid(int fd, uid_t *uid);
extern "C" int __real_getsockopt(int fd, int level, int name, void *value,
                                 socklen_t *len);

/// While not 0, getsockopt for SO_PEERCRED fails with this error, so
/// that the library's own zt_peer_uid meets a failure.
static int peercred_error = 0;

// True, with errno set, when the getsockopt of `level` and `name` is to
// fail.
static bool peercred_fails(int level, int name) {
#ifdef SO_PEERCRED
  if (peercred_error != 0 && level == SOL_SOCKET && name == SO_PEERCRED) {
    errno = peercred_error;
    return true;
  }
#endif
  return false;
}

extern "C" int __wrap_getsockopt(int fd, int level, int name, void *value,
                                 socklen_t *len) {
  if (peercred_fails(level, name)) return -1;
  return __real_getsockopt(fd, level, name, value, len);
}

// With 64-bit time on a 32-bit system (i386) the headers name getsockopt
// __getsockopt64, so that is the symbol the library's code refers to.
#if defined(__USE_TIME_BITS64) && __TIMESIZE == 32
extern "C" int __real___getsockopt64(int fd, int level, int name, void *value,
                                     socklen_t *len);

extern "C" int __wrap___getsockopt64(int fd, int level, int name, void *value,
                                     socklen_t *len) {
  if (peercred_fails(level, name)) return -1;
  return __real___getsockopt64(fd, level, name, value, len);
}
#endif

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
#endif

namespace {

/// A temporary HOME holding .zentrile/, set for each test; HOME is put
/// back and the directory removed afterwards.
class UnixConnectTest : public ConnectTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.ok());
    ConnectTest::SetUp();
  }

  /// The socket path for `name` under the temporary HOME.
  std::string path_of(const std::string &name) const {
    return home_.socket_path(name);
  }

  /// Listens on the Unix socket at `path`; -1 on failure.
  static int listen_at(const std::string &path) {
    struct sockaddr_un addr;
    memset(&addr, 0, sizeof addr);
    if (path.size() + 1 > sizeof addr.sun_path) return -1;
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

  TempHome home_;
  ScopedHome home_set_{home_.path().c_str()};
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
    int fd = unix_connect(c.name);
    int left = errno;
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(left, error) << g_strerror(left);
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

TEST_F(UnixConnectTest, SocketFailureCarriesItsError) {
#if ZT_TEST_LINK_WRAP
  int listener = listen_at(path_of("server"));
  ASSERT_GE(listener, 0) << strerror(errno);
  for (int error : {EMFILE, ENFILE}) {
    SCOPED_TRACE(g_strerror(error));
    log_.clear();
    RESET_SOCKETS_MADE();
    socket_errors = {error};
    int fd = unix_connect("server");
    int left = errno;
    socket_errors.clear();
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(left, error) << g_strerror(left);
    EXPECT_SOCKETS_MADE(1);
    EXPECT_EQ(log_.texts(), one(std::string("Could not create socket: ") +
                                g_strerror(error)));
    ASSERT_EQ(log_.messages().size(), 1u);
    EXPECT_EQ(log_.messages()[0].level, G_LOG_LEVEL_CRITICAL);
    if (fd >= 0) close(fd);
  }
  close(listener);
#else
  GTEST_SKIP() << "socket() can be made to fail only with the linker's "
                  "--wrap, which this linker lacks";
#endif
}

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
  // Each call queues its connection at once; one that did not reach this
  // listener (a wrong HOME, say) then fails the accept below, not hangs it.
  ASSERT_EQ(fcntl(listener, F_SETFL, O_NONBLOCK), 0) << strerror(errno);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    log_.clear();
    fake_peer = {true, c.uid, c.error};
    RESET_SOCKETS_MADE();
    int fd = unix_connect("server");
    int error = errno;
    fake_peer.active = false;
    EXPECT_SOCKETS_MADE(1);
    if (c.failure.empty()) {
      EXPECT_GE(fd, 0);
      EXPECT_TRUE(log_.texts().empty());
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(error, EACCES) << g_strerror(error);
      EXPECT_EQ(log_.texts(), one("Connection error to " + path_of("server") +
                                  ": " + c.failure));
      ASSERT_EQ(log_.messages().size(), 1u);
      EXPECT_EQ(log_.messages()[0].level, G_LOG_LEVEL_CRITICAL);
    }
    if (fd >= 0) close(fd);
    // Drop the connection the listener queued.
    int server = accept(listener, nullptr, nullptr);
    EXPECT_GE(server, 0) << "no connection reached " << path_of("server")
                         << ": " << strerror(errno);
    if (server >= 0) close(server);
  }
  close(listener);
#else
  GTEST_SKIP() << "the server's credentials can be made up only with the "
                  "linker's --wrap, which this linker lacks";
#endif
}

TEST_F(UnixConnectTest, CredentialsThatCannotBeReadRefuseTheServer) {
#if ZT_TEST_LINK_WRAP && ZT_HAVE_SO_PEERCRED
  // The platform's own credential call fails: whatever its record holds
  // then, the connection is refused with the error that the call gave.
  int listener = listen_at(path_of("server"));
  ASSERT_GE(listener, 0) << strerror(errno);
  for (int error : {ENOBUFS, EBADF}) {
    SCOPED_TRACE(g_strerror(error));
    log_.clear();
    RESET_SOCKETS_MADE();
    peercred_error = error;
    int fd = unix_connect("server");
    int left = errno;
    peercred_error = 0;
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(left, EACCES) << g_strerror(left);
    EXPECT_SOCKETS_MADE(1);
    EXPECT_EQ(log_.texts(), one("Connection error to " + path_of("server") +
                                ": cannot read the server's credentials: " +
                                g_strerror(error)));
    if (fd >= 0) close(fd);
    int server = accept(listener, nullptr, nullptr);
    if (server >= 0) close(server);
  }
  close(listener);
#else
  GTEST_SKIP() << "getsockopt(SO_PEERCRED) can be made to fail only where the "
                  "build reads the credentials with it and the linker has "
                  "--wrap";
#endif
}

constexpr uid_t SELF = static_cast<uid_t>(-1);
constexpr uid_t SAME = static_cast<uid_t>(-1);

/// Real servers and callers of given users, each a child process: who runs
/// the server at the per-user socket (its user, and its group where that
/// differs), who calls unix_connect (its effective user, and its real user
/// where that differs), and whether the call accepts the server. SELF
/// stands for the user running the tests; other users need root, which the
/// children drop.
struct UserCase {
  const char *name;
  uid_t server;
  uid_t caller;
  bool accepted;
  gid_t server_group = SAME;  // SAME: the group of the server's user number
  uid_t caller_real = SAME;   // SAME: the caller's effective user
};

void PrintTo(const UserCase &c, std::ostream *os) { *os << c.name; }

/// In a child: as become_user(`uid`), but with the group `gid` and the real
/// user `real` (SAME: the number `uid`); the saved user is `uid`.
bool become(uid_t uid, gid_t gid, uid_t real) {
  if (gid == SAME && real == SAME) return become_user(uid);
  if (gid == SAME) gid = static_cast<gid_t>(uid);
  if (real == SAME) real = uid;
  return setgroups(0, nullptr) == 0 && setresgid(gid, gid, gid) == 0 &&
         setresuid(real, uid, uid) == 0 && geteuid() == uid &&
         getuid() == real && getegid() == gid;
}

class UnixConnectUserTest : public UnixConnectTest,
                            public ::testing::WithParamInterface<UserCase> {
 protected:
  /// Starts a server as `uid` and `gid` (see become) listening at `path`;
  /// it never accepts (the connection is queued) and is stopped with the
  /// test. The credentials a caller sees are those it had when it listened.
  bool start_server(uid_t uid, gid_t gid, const std::string &path) {
    return server_.start_function([&] {
      umask(0);  // the socket is open to the caller, whoever it is
      if (!become(uid, gid, SAME) || listen_at(path) < 0) return 1;
      puts("listening");
      fflush(stdout);
      for (;;) pause();
    });
  }

  /// Calls unix_connect("server") in a child running as effective user `uid`
  /// and real user `real` (see become) and returns what it saw: "accepted"
  /// or "refused: " and the text of errno, then "closed" or "leaked" (a
  /// descriptor left open by a refusal), then each message logged, one per
  /// line.
  std::string call_as(uid_t uid, uid_t real) {
    ChildResult run = run_function(
        [&] {
          if (!become(uid, SAME, real)) {
            printf("cannot become the caller: %s\n", strerror(errno));
            return 0;
          }
          log_.clear();
          std::vector<int> before = open_fds();
          int fd = unix_connect("server");
          int error = errno;
          std::string out =
              fd >= 0 ? "accepted\n"
                      : std::string("refused: ") + g_strerror(error) + "\n";
          if (fd >= 0) close(fd);
          out += open_fds() == before ? "closed\n" : "leaked\n";
          for (const std::string &text : log_.texts()) out += text + "\n";
          fputs(out.c_str(), stdout);
          return 0;
        },
        {});
    return run.out + run.err;
  }

  BackgroundChild server_;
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
  if (self != 0 && c.server_group != SAME)
    GTEST_SKIP() << "needs root to run the server with gid " << c.server_group
                 << "; the tests run as uid " << self;
  if (self != 0 && c.caller_real != SAME)
    GTEST_SKIP() << "needs root to run the caller with real uid "
                 << c.caller_real << " and effective uid " << caller
                 << "; the tests run as uid " << self;
  // The folder is open to the users of the case, as a loosely set up home
  // directory would be.
  ASSERT_EQ(chmod(home_.path().c_str(), 0755), 0) << strerror(errno);
  ASSERT_EQ(chmod(home_.at(".zentrile").c_str(), 0777), 0) << strerror(errno);
  ASSERT_TRUE(start_server(server, c.server_group, path_of("server")))
      << "no server as uid " << server << " at " << path_of("server");
  std::string want =
      c.accepted ? "accepted\nclosed\n"
                 : std::string("refused: ") + g_strerror(EACCES) +
                       "\nclosed\nConnection error to " + path_of("server") +
                       ": " + g_strerror(EACCES) + "\n";
  EXPECT_EQ(call_as(caller, c.caller_real), want)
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
        UserCase{"OtherUserForRoot", 65534, 0, false},
        // The server's user decides, not its group: one of group 0 is not
        // root, and the caller's own user in another group is.
        UserCase{"OtherUserOfGroupRoot", 12345, 65534, false, 0},
        UserCase{"SameUserOtherGroup", 65534, 65534, true, 12345},
        // The caller's effective user decides, not its real one.
        UserCase{"CallerEffectiveUser", 65534, 65534, true, SAME, 12345},
        UserCase{"CallerRealUser", 12345, 65534, false, SAME, 12345}),
    [](const ::testing::TestParamInfo<UserCase> &info) {
      return std::string(info.param.name);
    });

}  // namespace
