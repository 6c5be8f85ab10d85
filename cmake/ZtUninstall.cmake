# Removes what the last install from a build folder put in place:
#   [DESTDIR=dir] cmake -DBUILD_DIR=dir -DPREFIX=prefix -P cmake/ZtUninstall.cmake
# (-DVIA_MAKE=ON: the messages name make's command). Unless PREFIX and
# DESTDIR are those recorded in BUILD_DIR/install_destination.cmake (trailing
# slashes aside) it refuses, removing nothing. It removes every file that
# BUILD_DIR/install_manifest*.txt list (whole installs and components), and
# each folder holding one that the project owns by name (zentrile*,
# ztparam*) once it is empty, never one that others share (bin,
# share/man/man1). A file left fails it, keeping the records and naming the
# command that can remove it; with nothing there to remove the records stay.
cmake_minimum_required(VERSION 3.21)
# stop(what why): says why on a line of its own, then fails.
macro(stop what why)
  message(NOTICE "uninstall: ${why}")
  message(FATAL_ERROR "uninstall ${what}")
endmacro()
string(REGEX REPLACE "/+$" "" PREFIX "${PREFIX}")
string(REGEX REPLACE "/+$" "" destdir "$ENV{DESTDIR}")
set(record "${BUILD_DIR}/install_destination.cmake")
file(GLOB manifests "${BUILD_DIR}/install_manifest*.txt")
if(NOT manifests OR NOT EXISTS "${record}")
  string(REGEX REPLACE "^(.+)$" " DESTDIR=\\1" given "${destdir}")
  stop(failed "${BUILD_DIR} has no install to remove (none was made from it, or the last one was uninstalled). To make one that can be removed: make install PREFIX=${PREFIX}${given}, then make uninstall PREFIX=${PREFIX}${given}")
endif()
# installed_prefix and installed_destdir; then the command that uninstalls
# that install, for the messages.
include("${record}")
if(VIA_MAKE)
  string(REGEX REPLACE "^(.+)$" " DESTDIR=\\1" command "${installed_destdir}")
  set(command "make uninstall PREFIX=${installed_prefix}${command}")
else()
  set(command "cmake -DBUILD_DIR=${BUILD_DIR} -DPREFIX=${installed_prefix} -P ${CMAKE_CURRENT_LIST_FILE}")
  if(installed_destdir STREQUAL "")
    string(APPEND command " (DESTDIR unset)")
  else()
    set(command "DESTDIR=${installed_destdir} ${command}")
  endif()
endif()
if(NOT "${PREFIX};${destdir}" STREQUAL "${installed_prefix};${installed_destdir}")
  stop("refused: nothing removed" "the last install from ${BUILD_DIR} went to PREFIX=${installed_prefix} DESTDIR=${installed_destdir}, so nothing was removed. Uninstall it with: ${command}")
endif()

foreach(manifest IN LISTS manifests)
  file(STRINGS "${manifest}" listed)
  list(APPEND files ${listed})
endforeach()
list(TRANSFORM files PREPEND "${destdir}")
foreach(f IN LISTS files)
  if(EXISTS "${f}" OR IS_SYMLINK "${f}")
    message(STATUS "Removing: ${f}")
    file(REMOVE "${f}")
    set(removed TRUE)
  endif()
  if(EXISTS "${f}" OR IS_SYMLINK "${f}")
    list(APPEND left "${f}")
  endif()
endforeach()
list(TRANSFORM files REPLACE "/[^/]+$" "" OUTPUT_VARIABLE folders)
list(FILTER folders INCLUDE REGEX "/(zentrile|ztparam)[^/]*$")
execute_process(COMMAND rmdir ${folders} ERROR_QUIET)
if(left)
  list(LENGTH left n)
  list(GET left 0 first)
  execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT uid STREQUAL "0")
    set(command "sudo ${command}")
  endif()
  stop(failed "${n} installed files could not be removed (${first} among them), and the records stay. Remove them with: ${command}")
elseif(NOT removed)
  message(STATUS "uninstall: nothing of the install was left under ${destdir}${PREFIX}; the records in ${BUILD_DIR} stay")
else()
  file(REMOVE ${manifests} "${record}")
endif()
