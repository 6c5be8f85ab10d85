# Removes what the last install from a build folder put in place:
#   cmake -DBUILD_DIR=dir -DPREFIX=prefix -P cmake/ZtUninstall.cmake
# with DESTDIR in the environment when the install had one (make uninstall
# passes -DVIA_MAKE=ON, so that its messages name make's command). It
# refuses, removing nothing, unless PREFIX and DESTDIR are those that the
# install recorded in BUILD_DIR/install_destination.cmake (trailing
# slashes aside). It removes every file that BUILD_DIR/install_manifest*.txt list
# (whole installs and installs by component), then each folder that the
# project owns by name (the record's owned) once it is empty, never a folder
# that others share, such as bin or share/man/man1. It fails, keeping the
# records and naming the command that can remove them, when a file is left;
# when no file of the install was there to remove, the records stay too.
cmake_minimum_required(VERSION 3.21)
# stop(what text...): says why on a line of its own, then fails.
macro(stop what)
  string(CONCAT why ${ARGN})
  message(NOTICE "uninstall: ${why}")
  message(FATAL_ERROR "uninstall ${what}")
endmacro()
string(REGEX REPLACE "/+$" "" PREFIX "${PREFIX}")
string(REGEX REPLACE "/+$" "" destdir "$ENV{DESTDIR}")
set(record "${BUILD_DIR}/install_destination.cmake")
file(GLOB manifests "${BUILD_DIR}/install_manifest*.txt")
set(given "PREFIX=${PREFIX}")
if(NOT destdir STREQUAL "")
  string(APPEND given " DESTDIR=${destdir}")
endif()
if(NOT manifests OR NOT EXISTS "${record}")
  stop(failed "${BUILD_DIR} has no install to remove (none was made from it, or the last one "
    "was uninstalled). To make one that can be removed: make install "
    "${given}, then make uninstall ${given}")
endif()
# installed_prefix and installed_destdir, and the folders the project owns
# (those not absolute lie under the prefix).
include("${record}")
# The command that uninstalls what was installed, for the messages.
if(VIA_MAKE AND installed_destdir STREQUAL "")
  set(command "make uninstall PREFIX=${installed_prefix}")
elseif(VIA_MAKE)
  set(command "make uninstall PREFIX=${installed_prefix} DESTDIR=${installed_destdir}")
elseif(installed_destdir STREQUAL "")
  set(command "cmake -DBUILD_DIR=${BUILD_DIR} -DPREFIX=${installed_prefix} -P ${CMAKE_CURRENT_LIST_FILE} (DESTDIR unset)")
else()
  set(command "DESTDIR=${installed_destdir} cmake -DBUILD_DIR=${BUILD_DIR} -DPREFIX=${installed_prefix} -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
if(NOT "${PREFIX};${destdir}" STREQUAL "${installed_prefix};${installed_destdir}")
  stop("refused: nothing removed" "the last install from ${BUILD_DIR} went to PREFIX=${installed_prefix} "
    "DESTDIR=${installed_destdir}, so nothing was removed. Uninstall it with: ${command}")
endif()

set(removed FALSE)
set(left "")
foreach(manifest IN LISTS manifests)
  file(STRINGS "${manifest}" files)
  foreach(f IN LISTS files)
    if(EXISTS "${destdir}${f}" OR IS_SYMLINK "${destdir}${f}")
      message(STATUS "Removing: ${destdir}${f}")
      file(REMOVE "${destdir}${f}")
      set(removed TRUE)
      if(EXISTS "${destdir}${f}" OR IS_SYMLINK "${destdir}${f}")
        list(APPEND left "${destdir}${f}")
      endif()
    endif()
  endforeach()
endforeach()
foreach(dir IN LISTS owned)
  cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY "${PREFIX}/")
  execute_process(COMMAND rmdir "${destdir}${dir}" ERROR_QUIET)
endforeach()
if(left)
  list(LENGTH left n)
  list(GET left 0 first)
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT uid STREQUAL "0")
    set(command "sudo ${command}")
  endif()
  stop(failed "${n} installed files could not be removed (${first} among them), "
    "and the records stay. Remove them with: ${command}")
elseif(NOT removed)
  message(STATUS "uninstall: nothing of the install was left under ${destdir}${PREFIX}; "
                 "the records in ${BUILD_DIR} stay")
else()
  file(REMOVE ${manifests} "${record}")
endif()
