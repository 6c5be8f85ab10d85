// The server's user through getpeereid() (FreeBSD, macOS, the other BSDs).
#include "common/peer-cred.h"

#include <unistd.h>
#include <cerrno>

int zt_peer_uid(int fd, uid_t *uid) {
  uid_t peer;
  gid_t group;
  if (getpeereid(fd, &peer, &group) != 0) return errno;
  *uid = peer;
  return 0;
}
