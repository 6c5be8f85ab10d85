// Client connections: TCP by host and service, and the per-user Unix-domain
// socket under $HOME/.zentrile/. Each failure path logs one critical message
// and leaves no descriptor open. Sockets are made close-on-exec, so that a
// child the caller starts does not inherit its connection to the server.
// The per-user socket answers only for its own user: a server of another
// user there (one that could write into the folder) is refused.
#include "common/connect.h"

#include <fcntl.h>
#include <glib.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "common/peer-cred.h"
#include "zt-platform.h"

// On the BSDs and macOS the local socket address is a length byte, a
// family byte and a path field of 104 bytes, 106 bytes in all: the path
// with its NUL must fit those 104 bytes.
#if defined(__FreeBSD__) || defined(__APPLE__)
static_assert(sizeof(sockaddr_un::sun_len) == 1 &&
                  sizeof(sockaddr_un::sun_family) == 1 &&
                  offsetof(sockaddr_un, sun_path) == 2 &&
                  sizeof(sockaddr_un::sun_path) == 104 &&
                  sizeof(sockaddr_un) == 106,
              "the BSD local socket address: 1 + 1 + 104 bytes");
#endif

namespace {

/// socket(`domain`, `type`, `protocol`) with the new descriptor
/// close-on-exec. -1 with errno set on failure, leaving no descriptor open.
/// Where socket() takes SOCK_CLOEXEC the flag is set at once, so that no
/// exec in another thread slips in between; elsewhere (macOS) FD_CLOEXEC is
/// set right after.
int socket_cloexec(int domain, int type, int protocol) {
#if ZT_HAVE_SOCK_CLOEXEC
  return socket(domain, type | SOCK_CLOEXEC, protocol);
#else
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
#endif
}

}  // namespace

int tcp_connect(const char *host, const char *service) {
  struct addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;

  struct addrinfo *addresses = nullptr;
  int rc = getaddrinfo(host, service, &hints, &addresses);
  if (rc != 0) {
    g_log(nullptr, G_LOG_LEVEL_CRITICAL, "tcp_connect error for %s, %s: %s",
          host, service, gai_strerror(rc));
    return -1;
  }

  // errno of the last failed socket() or connect(), kept across close().
  int last_error = 0;
  for (struct addrinfo *ai = addresses; ai != nullptr; ai = ai->ai_next) {
    int fd = socket_cloexec(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
    if (fd < 0) {
      last_error = errno;
      continue;
    }
    if (connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) {
      freeaddrinfo(addresses);
      return fd;
    }
    last_error = errno;
    close(fd);
  }
  freeaddrinfo(addresses);
  g_log(nullptr, G_LOG_LEVEL_CRITICAL, "tcp_connect error for %s, %s: %s", host,
        service, g_strerror(last_error));
  errno = last_error;
  return -1;
}

namespace {

/// Whether the server listening at the other end of `fd` (connected to
/// `path`) runs as the caller's effective user or as root. If not, or if
/// nobody can tell, logs why as a connection error and returns false.
bool server_is_trusted(int fd, const char *path) {
  uid_t server;
  int error = zt_peer_uid(fd, &server);
  if (error != 0) {
    g_log(nullptr, G_LOG_LEVEL_CRITICAL,
          "Connection error to %s: cannot read the server's credentials: %s",
          path, g_strerror(error));
    return false;
  }
  if (server != geteuid() && server != 0) {
    g_log(nullptr, G_LOG_LEVEL_CRITICAL, "Connection error to %s: %s", path,
          g_strerror(EACCES));
    return false;
  }
  return true;
}

}  // namespace

int unix_connect(const char *socket_name) {
  const char *home = getenv("HOME");
  if (home == nullptr) {
    g_log(nullptr, G_LOG_LEVEL_CRITICAL, "User does not have a home!");
    return -1;
  }

  struct sockaddr_un addr;
  memset(&addr, 0, sizeof addr);
  char *path = g_strconcat(home, "/.zentrile/.", socket_name, nullptr);
  size_t path_len = strlen(path);
  if (path_len + 1 > sizeof(addr.sun_path)) {
    g_log(nullptr, G_LOG_LEVEL_CRITICAL, "Socket name too long");
    g_free(path);
    return -1;
  }

  int fd = socket_cloexec(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) {
    int error = errno;
    g_log(nullptr, G_LOG_LEVEL_CRITICAL, "Could not create socket: %s",
          g_strerror(error));
    g_free(path);
    errno = error;
    return -1;
  }

  addr.sun_family = AF_UNIX;
  memcpy(addr.sun_path, path, path_len + 1);
  if (connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr) !=
      0) {
    int error = errno;
    g_log(nullptr, G_LOG_LEVEL_CRITICAL, "Connection error to %s: %s", path,
          g_strerror(error));
    close(fd);
    g_free(path);
    errno = error;
    return -1;
  }
  if (!server_is_trusted(fd, path)) {
    close(fd);
    g_free(path);
    errno = EACCES;
    return -1;
  }
  g_free(path);
  return fd;
}
