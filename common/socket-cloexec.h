// A socket that a child the caller starts does not inherit. One of two files
// builds it, as the platform allows (cmake: ZT_HAVE_SOCK_CLOEXEC):
// socket-cloexec-flag.cc asks socket() for it at once, socket-cloexec-fcntl.cc
// sets FD_CLOEXEC right after. Internal to the library.
#pragma once

/// socket(`domain`, `type`, `protocol`) with the new descriptor
/// close-on-exec. -1 with errno set on failure, leaving no descriptor open.
extern "C" int zt_socket_cloexec(int domain, int type, int protocol);
