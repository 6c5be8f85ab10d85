// Close-on-exec sockets with POSIX calls alone (macOS has no SOCK_CLOEXEC):
// socket(), then FD_CLOEXEC through fcntl().
#include "common/socket-cloexec.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>

int zt_socket_cloexec(int domain, int type, int protocol) {
  int fd = socket(domain, type, protocol);
  if (fd < 0) return -1;
  int flags = fcntl(fd, F_GETFD);
  if (flags == -1 || fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == -1) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}
