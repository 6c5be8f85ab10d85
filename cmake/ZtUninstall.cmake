# Removes what the last install from a build directory put in place:
#   cmake -DBUILD_DIR=dir -DPREFIX=prefix -P cmake/ZtUninstall.cmake
# (with DESTDIR in the environment when the install had one). Every file in
# BUILD_DIR/install_manifest.txt goes, then every folder in
# BUILD_DIR/install_folders.txt (the folders that install made) that is
# left empty, the deepest first; folders that were there before the install
# stay. A manifest entry outside PREFIX stops it before anything is removed:
# the last install went to another prefix.
if(NOT BUILD_DIR OR NOT PREFIX)
  message(FATAL_ERROR "usage: cmake -DBUILD_DIR=dir -DPREFIX=prefix -P ZtUninstall.cmake")
endif()
set(manifest "${BUILD_DIR}/install_manifest.txt")
set(record "${BUILD_DIR}/install_folders.txt")
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "uninstall: no ${manifest}: nothing was installed from ${BUILD_DIR}")
endif()
string(REGEX REPLACE "/+$" "" PREFIX "${PREFIX}")
set(destdir "$ENV{DESTDIR}")

file(STRINGS "${manifest}" files)
foreach(f IN LISTS files)
  string(FIND "${f}" "${PREFIX}/" at)
  if(NOT at EQUAL 0)
    message(FATAL_ERROR "uninstall: ${f} lies outside ${PREFIX}: "
                        "the last install from ${BUILD_DIR} went to another prefix")
  endif()
endforeach()

foreach(f IN LISTS files)
  if(EXISTS "${destdir}${f}" OR IS_SYMLINK "${destdir}${f}")
    message(STATUS "Removing: ${destdir}${f}")
    file(REMOVE "${destdir}${f}")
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
    endif()
  endif()
endforeach()
file(REMOVE "${manifest}" "${record}")
