#include "connect_support.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#if ZT_TEST_LINK_WRAP
extern "C" int __real_socket(int domain, int type, int protocol);

int sockets_made = 0;
extern "C" int __wrap_socket(int domain, int type, int protocol) {
  sockets_made++;
  return __real_socket(domain, type, protocol);
}
#endif

std::vector<int> open_fds() {
  long limit = sysconf(_SC_OPEN_MAX);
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
  int server = accept(listener, nullptr, nullptr);
  ASSERT_GE(server, 0) << strerror(errno);
  ASSERT_EQ(write(client, "hi", 2), 2);
  char buf[2];
  EXPECT_EQ(read(server, buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "hi");
  close(server);
}
