// tcp_connect and unix_connect against listeners on 127.0.0.1 and under a
// temporary HOME: results, messages by their text, and that no failure
// leaves a descriptor open.
#include "common/connect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <netdb.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "log_capture.h"

// Counts the sockets the calls under test create; this binary's socket()
// stands in for the C library's and makes the system call itself.
static int sockets_made = 0;
extern "C" int socket(int domain, int type, int protocol) noexcept {
  sockets_made++;
  return static_cast<int>(syscall(SYS_socket, domain, type, protocol));
}

namespace {

/// The descriptors this process has open.
std::vector<int> open_fds() {
  std::vector<int> fds;
  DIR *dir = opendir("/proc/self/fd");
  if (dir == nullptr)
    return fds;
  while (struct dirent *entry = readdir(dir)) {
    if (entry->d_name[0] == '.')
      continue;
    int fd = atoi(entry->d_name);
    if (fd != dirfd(dir))
      fds.push_back(fd);
  }
  closedir(dir);
  std::sort(fds.begin(), fds.end());
  return fds;
}

std::vector<std::string> one(const std::string &text) { return {text}; }

/// A TCP socket bound to 127.0.0.1 on a free port; listening if asked.
/// Bound but not listening, it refuses connections while keeping its port.
struct TcpEndpoint {
  int fd = -1;
  unsigned port = 0;

  bool open(bool listening, unsigned wanted_port = 0) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
  sockets_made = 0;
  EXPECT_EQ(tcp_connect("127.0.0.1", port.c_str()), -1);
  EXPECT_EQ(sockets_made, 1);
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
    sockets_made = 0;
    EXPECT_EQ(tcp_connect(c.host, c.service), -1);
    EXPECT_EQ(sockets_made, 0);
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
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(fd, 4) != 0) {
      close(fd);
      return -1;
    }
    return fd;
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
  sockets_made = 0;
  EXPECT_EQ(unix_connect("server"), -1);
  EXPECT_EQ(sockets_made, 0);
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
      {"absent", ENOENT},        // nothing there
      {"", ECONNREFUSED},        // "." names the directory itself
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("name '") + c.name + "'");
    log_.clear();
    sockets_made = 0;
    EXPECT_EQ(unix_connect(c.name), -1);
    EXPECT_EQ(sockets_made, 1);
    EXPECT_EQ(log_.texts(), one("Connection error to " + path_of(c.name) + ": " +
                                g_strerror(c.error)));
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
  sockets_made = 0;
  EXPECT_EQ(unix_connect(too_long.c_str()), -1);
  EXPECT_EQ(sockets_made, 0);
  EXPECT_EQ(log_.texts(), one("Socket name too long"));
  EXPECT_EQ(log_.messages().at(0).level, G_LOG_LEVEL_CRITICAL);
}

}  // namespace
