// The server's user through SO_PEERCRED (Linux). glibc declares struct ucred
// only under _GNU_SOURCE, which the portable build undefines on the command
// line for every library source: this file alone defines it again, before
// any header is read, since this call has no POSIX twin.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif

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
