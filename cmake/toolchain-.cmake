# , with Debian's cross compiler (g++-).
#   cmake -S . -B build- -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-.cmake
set(CMAKE_SYSTEM_PROCESSOR )
set(ZT_TARGET_GNU )
set(ZT_TARGET_MULTIARCH )
set(ZT_TARGET_QEMU "")
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux.cmake)
