# 64-bit Arm, little-endian, run under qemu-user, with Debian's cross
# compiler (g++-aarch64-linux-gnu).
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
set(CMAKE_SYSTEM_PROCESSOR arm64)
set(ZT_TARGET_GNU aarch64-linux-gnu)
set(ZT_TARGET_MULTIARCH aarch64-linux-gnu)
set(ZT_TARGET_QEMU "qemu-aarch64")
set(ZT_TARGET_LOADER ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux.cmake)
