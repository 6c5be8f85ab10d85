// A platform that cannot tell who is listening on a Unix-domain socket: the
// answer is always "unknown", and unix_connect refuses every server.
#include "common/peer-cred.h"

#include <cerrno>

int zt_peer_uid(int, uid_t *) { return ENOSYS; }
