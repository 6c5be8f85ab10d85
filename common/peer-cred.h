// Who is listening at the other end of a connected Unix-domain socket. One
// of three files builds it, as the platform allows (common/CMakeLists.txt,
// from ZT_HAVE_SO_PEERCRED and ZT_HAVE_GETPEEREID): peer-cred-so-peercred.cc
// (Linux), peer-cred-getpeereid.cc (FreeBSD, macOS and the other BSDs),
// peer-cred-none.cc (no way to know). Internal to the library; C linkage, so
// that a test can wrap it at link time.
#pragma once

#include <sys/types.h>

/// Stores in `*uid` the effective user id that the server at the other end
/// of the connected Unix-domain stream socket `fd` had when it listened.
/// Returns 0, or the errno value that says why it cannot be read (ENOSYS
/// where the platform offers no way); `*uid` is then left alone.
extern "C" int zt_peer_uid(int fd, uid_t *uid);
