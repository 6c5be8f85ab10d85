// tcp_connect against listeners on 127.0.0.1 (and, with the linker's
// --wrap, a made-up resolver): results, messages by their text, and that no
// failure leaves a descriptor open.
#include "common/connect.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "connect_support.h"

#if ZT_TEST_LINK_WRAP
extern "C" {
int __real_getaddrinfo(const char *host, const char *service,
                       const struct addrinfo *hints, struct addrinfo **result);
void __real_freeaddrinfo(struct addrinfo *list);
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
#endif

namespace {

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
    if (fd >= 0) close(fd);
  }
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
  int fd = tcp_connect("127.0.0.1", port.c_str());
  int error = errno;
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(error, ECONNREFUSED) << g_strerror(error);
  EXPECT_SOCKETS_MADE(1);
  EXPECT_EQ(log_.texts(), one("tcp_connect error for 127.0.0.1, " + port +
                              ": " + g_strerror(ECONNREFUSED)));
  EXPECT_EQ(log_.messages().at(0).level, G_LOG_LEVEL_CRITICAL);
}

TEST_F(ConnectTest, TcpResolverFailureCarriesResolverText) {
  struct Case {
    const char *host;
    const char *service;
  };
  const Case cases[] = {
      {"no-such-host.invalid", "16108"},          // unknown host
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
    if (strcmp(s->s_proto, "tcp") == 0 &&
        listener.open(true, ntohs(s->s_port))) {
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

TEST_F(ConnectTest, TcpSocketFailureMovesOnToNextAddress) {
#if ZT_TEST_LINK_WRAP
  // Two resolved addresses, each refusing or listening, and the errno that
  // each one's socket() fails with (0: it is made). A failed socket() is
  // passed over like a refused connection; when nothing connects, the last
  // failure, socket() or connect(), gives the text and errno.
  struct Case {
    const char *label;
    bool listening[2];
    std::vector<int> socket_errors;
    int error;  // the final failure's, 0 when the second address connects
  };
  const Case cases[] = {
      {"first socket() fails", {true, true}, {EMFILE}, 0},
      {"every socket() fails", {true, true}, {ENFILE, EMFILE}, EMFILE},
      {"socket() fails after a refusal", {false, true}, {0, EMFILE}, EMFILE},
      {"refused after socket() fails", {true, false}, {EMFILE}, ECONNREFUSED},
  };
  TcpEndpoint refusing, listening;
  ASSERT_TRUE(refusing.open(false));
  ASSERT_TRUE(listening.open(true));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    log_.clear();
    fake_resolver = FakeResolver{};
    for (bool listens : c.listening) {
      struct sockaddr_in addr;
      memset(&addr, 0, sizeof addr);
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(listens ? listening.port : refusing.port);
      fake_resolver.addresses.push_back(addr);
    }
    fake_resolver.active = true;
    RESET_SOCKETS_MADE();
    socket_errors = c.socket_errors;
    int fd = tcp_connect("two-addresses.invalid", "16108");
    int error = errno;
    socket_errors.clear();
    fake_resolver.active = false;
    EXPECT_SOCKETS_MADE(2);
    EXPECT_TRUE(fake_resolver.freed) << "the resolver's answer was not freed";
    if (c.error == 0) {
      ASSERT_GE(fd, 0);
      expect_connected(fd, listening.fd);
      close(fd);
      EXPECT_TRUE(log_.texts().empty());
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(error, c.error) << g_strerror(error);
      EXPECT_EQ(log_.texts(),
                one(std::string("tcp_connect error for two-addresses.invalid, "
                                "16108: ") +
                    g_strerror(c.error)));
      if (fd >= 0) close(fd);
    }
  }
#else
  GTEST_SKIP() << "socket() can be made to fail only with the linker's "
                  "--wrap, which this linker lacks";
#endif
}

#if !ZT_TEST_LINK_WRAP
TEST_F(ConnectTest, SocketCountsNeedLinkWrap) {
  GTEST_SKIP() << "the sockets the calls make are counted only with the "
                  "linker's --wrap, which this linker lacks: these tests check "
                  "results, messages and open descriptors alone";
}
#endif

}  // namespace
