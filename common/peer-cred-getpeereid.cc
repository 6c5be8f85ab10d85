// The server's user through getpeereid() (FreeBSD, macOS, the other BSDs).
//
// getpeereid is a BSD call: the BSD headers hide it as soon as a POSIX
// level is asked for, as the portable build asks, so this file asks for
// none and sees the whole of its system's headers.
#undef _POSIX_C_SOURCE
#undef _XOPEN_SOURCE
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
