// Compiled into the programs and the library in the portable build
// (ZT_POSIX_BUILD_CHECK, cmake/ZtPlatform.cmake), whose folders are given
// the POSIX feature macros alone: the build stops here when they still see
// the GNU extensions, or when a call that has a POSIX twin was chosen in
// place of the twin. Defines nothing.

#ifdef _GNU_SOURCE
#error \
    "_GNU_SOURCE is defined: the portable build compiles the product folders with the POSIX feature macros alone (-U_GNU_SOURCE)"
#endif
#if !defined(_POSIX_C_SOURCE) || _POSIX_C_SOURCE != 200809L
#error \
    "_POSIX_C_SOURCE is not 200809L: the portable build compiles the product folders for POSIX.1-2008"
#endif
#if !defined(_XOPEN_SOURCE) || _XOPEN_SOURCE != 700
#error \
    "_XOPEN_SOURCE is not 700: the portable build compiles the product folders for POSIX.1-2008 with the XSI option"
#endif

#include "zt-platform.h"

// Each fast path with a POSIX twin is off.
#if !defined(ZT_HAVE_GETDENTS64) || ZT_HAVE_GETDENTS64 != 0
#error \
    "ZT_HAVE_GETDENTS64 is not 0: the portable build reads directories with readdir, not getdents64"
#endif
#if !defined(ZT_HAVE_O_PATH) || ZT_HAVE_O_PATH != 0
#error \
    "ZT_HAVE_O_PATH is not 0: the portable build opens the lookup descriptor without O_PATH"
#endif
#if !defined(ZT_HAVE_SOCK_CLOEXEC) || ZT_HAVE_SOCK_CLOEXEC != 0
#error \
    "ZT_HAVE_SOCK_CLOEXEC is not 0: the portable build sets close-on-exec with fcntl after socket()"
#endif

// The calls left as configured, having no POSIX twin: ZT_HAVE_O_SEARCH
// (POSIX's own search-only open), ZT_HAVE_SO_PEERCRED and
// ZT_HAVE_GETPEEREID (a socket peer's credentials).
