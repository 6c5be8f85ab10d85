# The platform calls, chosen when the build is configured.
#
# One rule chooses platform code in expand/ and common/: each way of doing
# a thing that differs between platforms is a small file of its own,
# <concept>-<way>.cc, beside its POSIX twin and behind one header
# (<concept>.h), and the folder's CMakeLists.txt picks the file to compile
# from the ZT_HAVE_<NAME> variables below. No program source tests a
# platform macro: peer-cred-*.cc and socket-cloexec-*.cc in common/,
# dirread-*.cc and cwd-lookup-o-*.cc in expand/. The POSIX directory
# reader is compiled everywhere, so that the tests read with it beside the
# getdents64 one.
#
# Each check below sets one ZT_HAVE_<NAME> to 1 or 0, for the CMake files
# and in zt-platform.h (in the build tree), from which the tests learn what
# the build chose. With -DZT_PORTABLE=ON every faster call that has a POSIX
# twin is off, so the POSIX code is the code built; the checks for calls
# without a POSIX twin (a socket peer's credentials) still run.
#
# It also sets, for the CMake files:
#   ZT_LINK_AS_NEEDED   -Wl,--as-needed works
#   ZT_LINK_Z_DEFS      -Wl,-z,defs works
#   ZT_LINK_WRAP        -Wl,--wrap=SYMBOL works (GNU ld and lld); on Linux
#                       with a linker that names itself GNU ld, gold, LLD or
#                       mold the configure stops when it does not, for the
#                       scripted system-call tests need it
# and defines zt_posix_sources(target), which under ZT_PORTABLE compiles the
# target with the POSIX feature macros alone (_GNU_SOURCE undefined), and
# compiles posix-build-check.cc into it, which stops the build when the
# target still sees _GNU_SOURCE or a fast path with a POSIX twin is on.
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

# zt_portable_off(var): the fast path `var` is off under ZT_PORTABLE.
macro(zt_portable_off var)
  if(ZT_PORTABLE)
    set(${var} 0)
  endif()
endmacro()

# The glibc and Linux names need _GNU_SOURCE to be seen; elsewhere it is
# harmless.
set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE)
# Directory records straight from the kernel (Linux).
check_symbol_exists(getdents64 "dirent.h" ZT_HAVE_GETDENTS64)
# A descriptor that names a directory without opening it for reading.
check_symbol_exists(O_PATH "fcntl.h" ZT_HAVE_O_PATH)
# The peer's credentials on a Unix-domain socket: Linux and OpenBSD spell
# it SO_PEERCRED (with struct ucred on Linux), the BSDs and macOS
# getpeereid.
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

foreach(var ZT_HAVE_GETDENTS64 ZT_HAVE_O_PATH ZT_HAVE_SOCK_CLOEXEC)
  zt_portable_off(${var})
endforeach()
foreach(var ZT_HAVE_GETDENTS64 ZT_HAVE_O_PATH ZT_HAVE_O_SEARCH ZT_HAVE_SOCK_CLOEXEC
            ZT_HAVE_SO_PEERCRED ZT_HAVE_GETPEEREID)
  if(${var})
    set(${var} 1)
  else()
    set(${var} 0)
  endif()
endforeach()
# posix-build-check.cc names each fast path it requires off, and each name
# it leaves as configured; a name it does not mention stops the configure.
set(ZT_POSIX_BUILD_CHECK ${CMAKE_CURRENT_LIST_DIR}/posix-build-check.cc)
if(ZT_PORTABLE)
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/zt-platform.h.in zt_names REGEX "^#define ZT_HAVE_")
  file(READ ${ZT_POSIX_BUILD_CHECK} zt_check)
  foreach(zt_name IN LISTS zt_names)
    string(REGEX MATCH "ZT_HAVE_[A-Z0-9_]+" zt_name "${zt_name}")
    string(FIND "${zt_check}" "${zt_name}" zt_at)
    if(zt_at EQUAL -1)
      message(FATAL_ERROR "${ZT_POSIX_BUILD_CHECK} does not say whether the "
        "portable build may use ${zt_name}: require it off there if it has a "
        "POSIX twin (and add it to the zt_portable_off list here), else name it "
        "among the calls left as configured")
    endif()
  endforeach()
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/zt-platform.h.in
               ${PROJECT_BINARY_DIR}/zt-platform.h @ONLY)
message(STATUS "Platform calls: getdents64 ${ZT_HAVE_GETDENTS64}, O_PATH ${ZT_HAVE_O_PATH}, "
  "O_SEARCH ${ZT_HAVE_O_SEARCH}, SOCK_CLOEXEC ${ZT_HAVE_SOCK_CLOEXEC}, "
  "SO_PEERCRED ${ZT_HAVE_SO_PEERCRED}, getpeereid ${ZT_HAVE_GETPEEREID}")

# Linker flags that only some linkers know.
function(zt_check_link_flag var flag source)
  set(CMAKE_REQUIRED_LINK_OPTIONS ${flag})
  check_c_source_compiles("${source}" ${var})
endfunction()
zt_check_link_flag(ZT_LINK_AS_NEEDED -Wl,--as-needed "int main(void) { return 0; }")
zt_check_link_flag(ZT_LINK_Z_DEFS -Wl,-z,defs "int main(void) { return 0; }")
zt_check_link_flag(ZT_LINK_WRAP -Wl,--wrap=read "
#include <unistd.h>
ssize_t __real_read(int, void *, size_t);
ssize_t __wrap_read(int fd, void *buf, size_t n) { return __real_read(fd, buf, n); }
int main(void) { char c; return (int)read(0, &c, 0); }")

# zt_linker_banner(var): the line in which the linker names itself (as
# "GNU ld (GNU Binutils) 2.40", "Debian LLD 14.0.6 (compatible with GNU
# linkers)"), from its --version output when the compiler driver links
# with the flags the checks above link with (-fuse-ld and the cross
# toolchain's among them); empty for a linker that does not answer so, as
# ld64.
function(zt_linker_banner var)
  set(dir ${PROJECT_BINARY_DIR}/CMakeFiles/zt-linker-banner)
  file(WRITE ${dir}/main.c "int main(void) { return 0; }\n")
  try_compile(zt_ignored ${dir} ${dir}/main.c
    LINK_OPTIONS -Wl,--version OUTPUT_VARIABLE out)
  string(REGEX MATCH "[^\n]*(GNU ld|GNU gold|LLD [0-9]|mold [0-9])[^\n]*" banner "${out}")
  set(${var} "${banner}" PARENT_SCOPE)
endfunction()
# Without --wrap the scripted system-call tests are skipped; on Linux with
# a linker that takes it, a failed check is a fault of the build.
if(NOT ZT_LINK_WRAP AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
  zt_linker_banner(zt_linker)
  if(zt_linker)
    message(FATAL_ERROR "-Wl,--wrap=SYMBOL did not link, though the linker "
      "(${zt_linker}) takes it: without it the scripted system-call tests "
      "(io_test, param_io_syscalls_test, and connect_test's stand-ins for "
      "socket(), the resolver and the server's credentials) would all be "
      "skipped. The failed link is in the configure log under ZT_LINK_WRAP; "
      "once it is mended, configure again with -UZT_LINK_WRAP.")
  endif()
  message(WARNING "-Wl,--wrap=SYMBOL did not link, and the linker does not "
    "name itself GNU ld, gold, LLD or mold: the scripted system-call tests "
    "are listed as skipped.")
endif()

# zt_posix_sources(target...): under ZT_PORTABLE, the target's sources see
# only what POSIX.1-2008 with the XSI option declares.
function(zt_posix_sources)
  if(ZT_PORTABLE)
    foreach(target IN LISTS ARGN)
      target_compile_options(${target} PRIVATE -U_GNU_SOURCE)
      target_compile_definitions(${target} PRIVATE _POSIX_C_SOURCE=200809L _XOPEN_SOURCE=700)
      target_sources(${target} PRIVATE ${ZT_POSIX_BUILD_CHECK})
    endforeach()
  endif()
endfunction()

# Under ZT_PORTABLE, each target of the program and library folders that
# compiles sources of its own goes through zt_posix_sources(): checked once
# the folders are all read (CMake 3.19 and later).
function(zt_check_posix_targets)
  foreach(dir common expand ping)
    get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(INTERFACE_LIBRARY|UTILITY)$")
        continue()
      endif()
      get_target_property(sources ${target} SOURCES)
      list(FILTER sources EXCLUDE REGEX "^\\$<TARGET_OBJECTS:")
      if(sources AND NOT ZT_POSIX_BUILD_CHECK IN_LIST sources)
        message(FATAL_ERROR "${dir}/CMakeLists.txt: the target ${target} compiles "
          "sources without zt_posix_sources(${target}), so that the portable "
          "build would compile them with the GNU extensions")
      endif()
    endforeach()
  endforeach()
endfunction()
if(ZT_PORTABLE AND CMAKE_VERSION VERSION_GREATER_EQUAL 3.19)
  cmake_language(DEFER CALL zt_check_posix_targets)
endif()
