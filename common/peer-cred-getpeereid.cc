// The server's user through getpeereid() (FreeBSD, macOS, the other BSDs).
//
// getpeereid is a BSD call: the BSD headers hide it as soon as a POSIX
// level is asked for. Having no POSIX twin, this file is compiled with its
// system's whole headers in the portable build too (common/CMakeLists.txt).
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
