# Removes what the last install from a build directory put in place:
#   cmake -DBUILD_DIR=dir -DPREFIX=prefix -P cmake/ZtUninstall.cmake
# with DESTDIR in the environment when the install had one (make uninstall
# passes -DVIA_MAKE=ON, so that its messages name make's command). Every file
# in BUILD_DIR/install_manifest.txt goes, then every folder in
# BUILD_DIR/install_folders.txt (the folders that install made) that is
# left empty, the deepest first; folders that were there before the install
# stay. It stops before anything is removed unless PREFIX and DESTDIR are
# the prefix and the DESTDIR that the install recorded in
# BUILD_DIR/install_destination.txt, compared as whole paths with trailing
# slashes ignored (a missing DESTDIR is the empty one), or when a manifest
# entry lies outside PREFIX. Whenever it removed nothing, the records stay.
cmake_minimum_required(VERSION 3.16)
if(NOT BUILD_DIR OR NOT PREFIX)
  message(FATAL_ERROR "usage: cmake -DBUILD_DIR=dir -DPREFIX=prefix -P ZtUninstall.cmake")
endif()
set(manifest "${BUILD_DIR}/install_manifest.txt")
set(record "${BUILD_DIR}/install_folders.txt")
set(destination "${BUILD_DIR}/install_destination.txt")
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "uninstall: no ${manifest}: nothing was installed from ${BUILD_DIR}")
endif()
if(NOT EXISTS "${destination}")
  message(FATAL_ERROR "uninstall: no ${destination}: the last install from "
                      "${BUILD_DIR} did not record where it went; nothing removed")
endif()

# refuse(text...): says why, on one line of its own, and stops before
# anything is removed.
macro(refuse)
  string(CONCAT why ${ARGN})
  message(NOTICE "uninstall: ${why}")
  message(FATAL_ERROR "uninstall refused: nothing removed")
endmacro()

# strip_slashes(var): the path in var without trailing slashes ("/" is "").
macro(strip_slashes var)
  string(REGEX REPLACE "/+$" "" ${var} "${${var}}")
endmacro()

set(destdir "$ENV{DESTDIR}")
strip_slashes(PREFIX)
strip_slashes(destdir)
file(STRINGS "${destination}" lines)
set(installed_prefix)
set(installed_destdir)
foreach(line IN LISTS lines)
  if(line MATCHES "^prefix=(.*)$")
    set(installed_prefix "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^destdir=(.*)$")
    set(installed_destdir "${CMAKE_MATCH_1}")
  endif()
endforeach()
strip_slashes(installed_prefix)
strip_slashes(installed_destdir)
# The command that uninstalls what was installed, for the messages.
if("${installed_prefix}" STREQUAL "")
  set(shown_prefix /)
else()
  set(shown_prefix "${installed_prefix}")
endif()
if(VIA_MAKE)
  set(command "make uninstall PREFIX=${shown_prefix}")
  if(NOT "${installed_destdir}" STREQUAL "")
    string(APPEND command " DESTDIR=${installed_destdir}")
  endif()
else()
  set(command "cmake -DBUILD_DIR=${BUILD_DIR} -DPREFIX=${shown_prefix} -P ${CMAKE_CURRENT_LIST_FILE}")
  if(NOT "${installed_destdir}" STREQUAL "")
    set(command "DESTDIR=${installed_destdir} ${command}")
  else()
    set(command "${command} (DESTDIR unset)")
  endif()
endif()

file(STRINGS "${manifest}" files)
foreach(f IN LISTS files)
  string(FIND "${f}" "${PREFIX}/" at)
  if(NOT at EQUAL 0)
    refuse("${f} lies outside ${PREFIX}: the last install from ${BUILD_DIR} went to "
           "another prefix, so nothing was removed. Uninstall it with: ${command}")
  endif()
endforeach()
if(NOT "${PREFIX}" STREQUAL "${installed_prefix}" OR NOT "${destdir}" STREQUAL "${installed_destdir}")
  if("${installed_destdir}" STREQUAL "")
    set(installed "the prefix ${shown_prefix} without a DESTDIR")
  else()
    set(installed "the prefix ${shown_prefix} under DESTDIR=${installed_destdir}")
  endif()
  refuse("the last install from ${BUILD_DIR} went to ${installed}, "
         "so nothing was removed. Uninstall it with: ${command}")
endif()

set(removed FALSE)
foreach(f IN LISTS files)
  if(EXISTS "${destdir}${f}" OR IS_SYMLINK "${destdir}${f}")
    message(STATUS "Removing: ${destdir}${f}")
    file(REMOVE "${destdir}${f}")
    set(removed TRUE)
  endif()
endforeach()

set(folders)
if(EXISTS "${record}")
  file(STRINGS "${record}" folders)
endif()
# In reverse order of their names, a folder comes before the folders that
# hold it.
list(SORT folders)
list(REVERSE folders)
foreach(dir IN LISTS folders)
  if(IS_DIRECTORY "${destdir}${dir}" AND NOT IS_SYMLINK "${destdir}${dir}")
    file(GLOB left LIST_DIRECTORIES true "${destdir}${dir}/*" "${destdir}${dir}/.*")
    if(NOT left)
      message(STATUS "Removing: ${destdir}${dir}/")
      file(REMOVE_RECURSE "${destdir}${dir}")
      set(removed TRUE)
    endif()
  endif()
endforeach()
if(removed)
  file(REMOVE "${manifest}" "${record}" "${destination}")
else()
  message(STATUS "uninstall: nothing of the install was left under ${destdir}${PREFIX}; "
                 "the records in ${BUILD_DIR} stay")
endif()
