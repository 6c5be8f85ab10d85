# macOS on x86_64 or aarch64, compiled and linked here by zig (zig cc and
# zig c++, which bring macOS's C library headers and link stubs and build
# their own libc++), for a build that this machine cannot run. scripts/test-arch
# macos installs zig and builds both; by hand:
#   cmake -S . -B build-macos-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-macos.cmake \
#         -DZT_ZIG=/path/to/zig -DZT_MACOS_ARCH=aarch64 -DBUILD_TESTING=OFF
#   ZT_ZIG         the zig program
#   ZT_MACOS_ARCH  x86_64 or aarch64
# GLib is not there for macOS: the programs are compiled against the
# host's GLib headers (Debian's libglib2.0-dev) and linked with GLib's
# symbols left to the dynamic linker (-undefined dynamic_lookup). The
# host's glibconfig.h is x86-64 Linux's, whose sizes (LP64, little-endian)
# are those of both macOS targets; cmake/macos-glib-check.cc holds them to
# that. GoogleTest is not there either: the tests are not built.
set(CMAKE_SYSTEM_NAME Darwin)
# The checks that compile a test program read the toolchain again.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZT_ZIG ZT_MACOS_ARCH)
if(NOT ZT_MACOS_ARCH MATCHES "^(x86_64|aarch64)$")
  message(FATAL_ERROR "ZT_MACOS_ARCH must be x86_64 or aarch64, not '${ZT_MACOS_ARCH}'")
endif()
if(NOT ZT_ZIG OR NOT EXISTS "${ZT_ZIG}")
  message(FATAL_ERROR "ZT_ZIG must name the zig program (scripts/test-arch macos installs one)")
endif()
set(CMAKE_SYSTEM_PROCESSOR ${ZT_MACOS_ARCH})
set(CMAKE_C_COMPILER ${ZT_ZIG} cc)
set(CMAKE_CXX_COMPILER ${ZT_ZIG} c++)
set(CMAKE_C_COMPILER_TARGET ${ZT_MACOS_ARCH}-macos)
set(CMAKE_CXX_COMPILER_TARGET ${ZT_MACOS_ARCH}-macos)
# Archives by zig's own ar and ranlib, which know Mach-O objects.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "\"${ZT_ZIG}\" ar qc <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "\"${ZT_ZIG}\" ar q <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "\"${ZT_ZIG}\" ranlib <TARGET>")
endforeach()
# No Xcode SDK: zig has the headers.
set(CMAKE_OSX_SYSROOT "" CACHE PATH "")

# The host's GLib, through a glib-2.0.pc of this build's own: the host's
# version and include folders, and for Libs only the dynamic lookup. The
# checks that compile a test program need no GLib.
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT in_try_compile)
  execute_process(COMMAND pkg-config --modversion glib-2.0
                  OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  execute_process(COMMAND pkg-config --cflags-only-I glib-2.0
                  OUTPUT_VARIABLE cflags OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the host's GLib headers are needed (libglib2.0-dev)")
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/macos-pkgconfig/glib-2.0.pc
       "Name: GLib\nDescription: the host's GLib headers\nVersion: ${version}\n"
       "Cflags: ${cflags}\nLibs: -Wl,-undefined,dynamic_lookup\n")
  set(ENV{PKG_CONFIG_LIBDIR} ${CMAKE_BINARY_DIR}/macos-pkgconfig)
  unset(ENV{PKG_CONFIG_PATH})
  # Those headers' sizes are the target's, or the build stops here.
  separate_arguments(cflags UNIX_COMMAND "${cflags}")
  execute_process(COMMAND ${ZT_ZIG} c++ -target ${ZT_MACOS_ARCH}-macos -std=c++20 -c
                          -o ${CMAKE_BINARY_DIR}/macos-glib-check.o
                          ${cflags} ${CMAKE_CURRENT_LIST_DIR}/macos-glib-check.cc
                  RESULT_VARIABLE rc ERROR_VARIABLE errors)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the host's GLib headers do not fit ${ZT_MACOS_ARCH}-macos:\n${errors}")
  endif()
endif()
