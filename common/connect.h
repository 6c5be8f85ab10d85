// Client connections to a server of the suite. Each call returns a
// connected stream socket, close-on-exec, that the caller owns, or -1 after
// logging why (critical, no log domain). No descriptor stays open on
// failure. Neither call retries, sets socket options or bounds the time
// connect() blocks. TCP carries no credentials: any local user may be the
// server there; only unix_connect knows whose server it reached.
// After a failure that a system call made, errno is that call's error (the
// last socket() or connect() tried, for tcp_connect), and EACCES for a
// refused server; logging the message does not change it.
//
// Usable from C11 and C++11; the library itself is C++20.
#pragma once

#include "ztparam-export.h"

ZTPARAM_BEGIN_DECLS

/// Connects over TCP to `host` (name or numeric address) and `service`
/// (port number or service name), trying each resolved address in order.
/// Failure: "tcp_connect error for %s, %s: %s" with the resolver's text, or
/// the system's text for the last failed socket() or connect().
ZTPARAM_API int tcp_connect(const char *host, const char *service);

/// Connects to the per-user Unix-domain socket $HOME "/.zentrile/."
/// `socket_name`; HOME is read at each call, and an empty one means "/".
/// The path and its NUL must fit sizeof(sockaddr_un::sun_path) (108 on
/// Linux). The server must run as the caller's effective user or as root:
/// another user's is refused, closed, with "Connection error to %s: %s" and
/// the text for EACCES, and so is every server where its user cannot be read
/// ("Connection error to %s: cannot read the server's credentials: %s").
/// Other failures: "User does not have a home!", "Socket name too long"
/// (no socket made), "Could not create socket: %s",
/// "Connection error to %s: %s" (the full path).
ZTPARAM_API int unix_connect(const char *socket_name);

ZTPARAM_END_DECLS
