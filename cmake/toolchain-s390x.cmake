# 64-bit IBM Z, big-endian, run under qemu-user, with Debian's cross
# compiler (g++-s390x-linux-gnu).
#   cmake -S . -B build-s390x -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-s390x.cmake
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(ZT_TARGET_GNU s390x-linux-gnu)
set(ZT_TARGET_MULTIARCH s390x-linux-gnu)
set(ZT_TARGET_QEMU "qemu-s390x")
set(ZT_TARGET_LOADER ld64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux.cmake)
