// The server's user through SO_PEERCRED (Linux). glibc declares struct ucred
// only under _GNU_SOURCE: having no POSIX twin, this file is compiled with
// its system's whole headers in the portable build too (common/CMakeLists.txt).
#include "common/peer-cred.h"

#include <sys/socket.h>
#include <cerrno>

int zt_peer_uid(int fd, uid_t *uid) {
  struct ucred cred;
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return errno;
  *uid = cred.uid;
  return 0;
}
