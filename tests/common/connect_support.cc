/*
 * Routes socket() through a counter that can make it fail, and chains GLib's default log handler
 * so that errno is overwritten after each message. A descriptor list from before the test is
 * compared in TearDown with a new one, so a test must close what it opened by then.
 */
#include "connect_support.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#if ZT_TEST_LINK_WRAP
extern "C" int __real_socket(int domain, int type, int protocol);

int sockets_made = 0;
std::vector<int> socket_errors;

extern "C" int __wrap_socket(int domain, int type, int protocol) {
  // The index is the count before this call, and failed calls count too: with {0, EMFILE} the
  // first makes a socket, the second fails.
  size_t call = static_cast<size_t>(sockets_made++);
  if (call < socket_errors.size() && socket_errors[call] != 0) {
    errno = socket_errors[call];
    return -1;
  }
  return __real_socket(domain, type, protocol);
}
#endif

// The capture's own handler, which clobbering_handler passes each message to.
static GLogFunc capture_handler = nullptr;

ConnectTest::ConnectTest() {
  capture_handler = g_log_set_default_handler(clobbering_handler, &log_);
}

ConnectTest::~ConnectTest() {
  // This body runs before log_ is destroyed, so the capture's handler is back by then.
  g_log_set_default_handler(capture_handler, &log_);
}

void ConnectTest::clobbering_handler(const gchar *domain, GLogLevelFlags level,
                                     const gchar *message, gpointer capture) {
  capture_handler(domain, level, message, capture);
  errno = ENOTTY;
}

void ConnectTest::TearDown() {
#if ZT_TEST_LINK_WRAP
  socket_errors.clear();
#endif
  EXPECT_EQ(open_fds(), fds_before_) << "a descriptor was left open";
}

std::vector<int> open_fds() {
  long limit = sysconf(_SC_OPEN_MAX);
  // sysconf gives -1 for no definite limit; descriptors from 4096 up go unseen.
  if (limit < 0 || limit > 4096) limit = 4096;
  std::vector<int> fds;
  for (int fd = 0; fd < limit; fd++)
    if (fcntl(fd, F_GETFD) != -1) fds.push_back(fd);
  return fds;
}

void expect_connected(int client, int listener) {
  int flags = fcntl(client, F_GETFD);
  EXPECT_TRUE(flags != -1 && (flags & FD_CLOEXEC) != 0)
      << "the connection is not close-on-exec";
  // Takes the first pending connection, so no other may be queued ahead of client's.
  int server = accept(listener, nullptr, nullptr);
  ASSERT_GE(server, 0) << strerror(errno);
  ASSERT_EQ(write(client, "hi", 2), 2);
  char buf[2];
  EXPECT_EQ(read(server, buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "hi");
  close(server);
}
