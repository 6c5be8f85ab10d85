# Platform rule: one flag or one call is an #if on ZT_HAVE_* (zt-platform.h) in the file that needs it;
# a <concept>-<way>.cc only where the code differs: the two directory readers, the two credential calls.
#
# Each probe sets ZT_HAVE_<NAME> to 1 or 0, here and in zt-platform.h (in
# the build tree). -DZT_PORTABLE=ON turns off each call that has a POSIX
# twin, and the product folders are compiled with ZT_PORTABLE_OPTIONS (the
# POSIX feature macros alone), the credential call with ZT_SYSTEM_OPTIONS
# (it has no twin), and posix-build-check.cc (ZT_POSIX_BUILD_CHECK) stops
# the build where that does not hold. ZT_LINK_AS_NEEDED, ZT_LINK_Z_DEFS and
# ZT_LINK_WRAP: the linker takes --as-needed, -z defs, --wrap=SYMBOL.
include(CheckCSourceCompiles)
include(CheckSymbolExists)

# Large files, and a 64-bit time_t where the C library offers one: every
# target, so that 32-bit builds read the status of any file.
set(CMAKE_REQUIRED_DEFINITIONS -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64)
check_c_source_compiles("
#include <sys/types.h>
#include <time.h>
int size_check[sizeof(off_t) >= 8 && sizeof(time_t) >= 8 ? 1 : -1];
int main(void) { return 0; }" ZT_HAVE_TIME_BITS_64)
unset(CMAKE_REQUIRED_DEFINITIONS)
add_compile_definitions(_FILE_OFFSET_BITS=64)
if(ZT_HAVE_TIME_BITS_64)
  add_compile_definitions(_TIME_BITS=64)
endif()

# The glibc and Linux names need _GNU_SOURCE to be seen; elsewhere it is
# harmless.
set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE)
# Directory records straight from the kernel (Linux).
check_symbol_exists(getdents64 "dirent.h" ZT_HAVE_GETDENTS64)
# A descriptor that names a directory without opening it for reading.
check_symbol_exists(O_PATH "fcntl.h" ZT_HAVE_O_PATH)
# The peer's credentials on a Unix-domain socket: SO_PEERCRED with struct
# ucred (Linux), else getpeereid (the BSDs, macOS).
check_c_source_compiles("
#include <sys/types.h>
#include <sys/socket.h>
int main(void) {
  struct ucred cred;
  socklen_t len = sizeof cred;
  return getsockopt(0, SOL_SOCKET, SO_PEERCRED, &cred, &len) + (int)cred.uid;
}" ZT_HAVE_SO_PEERCRED)
unset(CMAKE_REQUIRED_DEFINITIONS)
check_symbol_exists(getpeereid "sys/types.h;unistd.h" ZT_HAVE_GETPEEREID)
# POSIX's search-only open, where O_PATH is missing.
check_symbol_exists(O_SEARCH "fcntl.h" ZT_HAVE_O_SEARCH)
# A socket made close-on-exec at once (absent on macOS).
check_symbol_exists(SOCK_CLOEXEC "sys/socket.h" ZT_HAVE_SOCK_CLOEXEC)

set(ZT_PORTABLE_OPTIONS "")
set(ZT_SYSTEM_OPTIONS "")
set(ZT_POSIX_BUILD_CHECK "")
if(ZT_PORTABLE)
  foreach(var ZT_HAVE_GETDENTS64 ZT_HAVE_O_PATH ZT_HAVE_SOCK_CLOEXEC)
    set(${var} 0)
  endforeach()
  set(ZT_PORTABLE_OPTIONS -U_GNU_SOURCE -D_POSIX_C_SOURCE=200809L -D_XOPEN_SOURCE=700)
  set(ZT_SYSTEM_OPTIONS -U_POSIX_C_SOURCE -U_XOPEN_SOURCE -D_GNU_SOURCE)
  set(ZT_POSIX_BUILD_CHECK ${CMAKE_CURRENT_LIST_DIR}/posix-build-check.cc)
endif()
foreach(var ZT_HAVE_GETDENTS64 ZT_HAVE_O_PATH ZT_HAVE_O_SEARCH ZT_HAVE_SOCK_CLOEXEC
            ZT_HAVE_SO_PEERCRED ZT_HAVE_GETPEEREID)
  if(${var})
    set(${var} 1)
  else()
    set(${var} 0)
  endif()
  string(APPEND zt_chosen " ${var}=${${var}}")
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/zt-platform.h.in
               ${PROJECT_BINARY_DIR}/zt-platform.h @ONLY)
message(STATUS "Platform calls:${zt_chosen}")

# Linker flags that only some linkers know.
set(CMAKE_REQUIRED_LINK_OPTIONS -Wl,--as-needed)
check_c_source_compiles("int main(void) { return 0; }" ZT_LINK_AS_NEEDED)
set(CMAKE_REQUIRED_LINK_OPTIONS -Wl,-z,defs)
check_c_source_compiles("int main(void) { return 0; }" ZT_LINK_Z_DEFS)
set(CMAKE_REQUIRED_LINK_OPTIONS -Wl,--wrap=read)
check_c_source_compiles("
#include <unistd.h>
ssize_t __real_read(int, void *, size_t);
ssize_t __wrap_read(int fd, void *buf, size_t n) { return __real_read(fd, buf, n); }
int main(void) { char c; return (int)read(0, &c, 0); }" ZT_LINK_WRAP)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
# The scripted system-call tests need --wrap, which every Linux linker
# (GNU ld, gold, LLD, mold) takes: there a failed check is a fault of the
# build. Elsewhere those tests are listed as skipped.
if(NOT ZT_LINK_WRAP AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(FATAL_ERROR "-Wl,--wrap=SYMBOL did not link: without it the "
    "scripted system-call tests (io_test, param_io_syscalls_test, and "
    "connect_test's stand-ins for socket(), the resolver and the server's "
    "credentials) could not run. The failed link is in the configure log "
    "under ZT_LINK_WRAP; once it is mended, configure again with -UZT_LINK_WRAP.")
endif()
