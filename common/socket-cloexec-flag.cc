// Close-on-exec sockets where socket() takes SOCK_CLOEXEC (Linux, the BSDs):
// the flag is set atomically, so no exec in another thread can slip between.
#include "common/socket-cloexec.h"

#include <sys/socket.h>

int zt_socket_cloexec(int domain, int type, int protocol) {
  return socket(domain, type | SOCK_CLOEXEC, protocol);
}
