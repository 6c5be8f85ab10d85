# 32-bit x86, with Debian's cross compiler (g++-i686-linux-gnu); an x86-64
# host runs its programs itself.
#   cmake -S . -B build-i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZT_TARGET_GNU i686-linux-gnu)
set(ZT_TARGET_MULTIARCH i386-linux-gnu)
set(ZT_TARGET_QEMU "")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux.cmake)
