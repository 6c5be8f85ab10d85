# Shared part of the cross toolchains for Debian's cross compilers: the
# toolchain-<arch>.cmake files, <arch> being Debian's name of the
# architecture (dpkg --add-architecture <arch>), set these, then include
# this file. They are the table of architectures: scripts/test-arch reads
# each set(NAME VALUE) line there, so each stays on one line of its own.
#   ZT_TARGET_GNU        the compiler's prefix (aarch64-linux-gnu)
#   ZT_TARGET_MULTIARCH  Debian's library folder name (aarch64-linux-gnu)
#   ZT_TARGET_QEMU       the qemu-user program that runs the target's
#                        programs, or empty where the host runs them itself
#   ZT_TARGET_LOADER     the target's dynamic loader (ld64.so.1), in the
#                        cross compiler's folder /usr/ZT_TARGET_GNU/lib
# The target's GLib and GoogleTest come from Debian's multiarch packages
# (libglib2.0-dev:ARCH, in /usr), or, where apt could not install those
# beside the host's, from a folder they were unpacked into, given as
# -DZT_TARGET_ROOT=DIR or the environment variable ZT_TARGET_ROOT
# (scripts/test-arch does both), whose .pc files name it as their prefix.
# Sets ZT_EMULATOR_ARGV0, the emulator's option that gives the program its
# argv[0].
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${ZT_TARGET_GNU}-gcc)
set(CMAKE_CXX_COMPILER ${ZT_TARGET_GNU}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${ZT_TARGET_MULTIARCH})
# The checks that compile a test program read the toolchain again.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZT_TARGET_ROOT)

if(NOT ZT_TARGET_ROOT AND DEFINED ENV{ZT_TARGET_ROOT})
  set(ZT_TARGET_ROOT $ENV{ZT_TARGET_ROOT})
endif()
set(ZT_TARGET_LIBDIRS /usr/lib/${ZT_TARGET_MULTIARCH} /lib/${ZT_TARGET_MULTIARCH})
if(ZT_TARGET_ROOT)
  set(ZT_TARGET_LIBDIRS ${ZT_TARGET_ROOT}/usr/lib/${ZT_TARGET_MULTIARCH}
                        ${ZT_TARGET_ROOT}/lib/${ZT_TARGET_MULTIARCH})
  list(APPEND CMAKE_PREFIX_PATH ${ZT_TARGET_ROOT}/usr)
  # The libraries that the unpacked ones need, when linking; the tests
  # that build programs of their own get it in LDFLAGS.
  string(JOIN ":" path ${ZT_TARGET_LIBDIRS})
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${path}")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath-link,${path}")
  if(NOT DEFINED ENV{LDFLAGS})
    set(ENV{LDFLAGS} "-Wl,-rpath-link,${path}")
  endif()
endif()
# pkg-config reads the target's .pc files, never the host's.
if(NOT DEFINED ENV{PKG_CONFIG_LIBDIR})
  set(ENV{PKG_CONFIG_LIBDIR}
      /usr/lib/${ZT_TARGET_MULTIARCH}/pkgconfig:/usr/share/pkgconfig)
  if(ZT_TARGET_ROOT)
    set(ENV{PKG_CONFIG_LIBDIR}
        ${ZT_TARGET_ROOT}/usr/lib/${ZT_TARGET_MULTIARCH}/pkgconfig:${ZT_TARGET_ROOT}/usr/share/pkgconfig)
  endif()
endif()

if(ZT_TARGET_QEMU)
  # The programs start through the target's dynamic loader, named to the
  # emulator with the library folders: qemu's -L would do it too, but it
  # also shows every absolute path that exists under its prefix ("/"
  # among them) in place of the host's. The loader takes the program's
  # argv[0] in --argv0.
  string(JOIN ":" path /usr/${ZT_TARGET_GNU}/lib ${ZT_TARGET_LIBDIRS})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZT_TARGET_QEMU}
      /usr/${ZT_TARGET_GNU}/lib/${ZT_TARGET_LOADER} --library-path ${path})
  set(ZT_EMULATOR_ARGV0 --argv0)
endif()
