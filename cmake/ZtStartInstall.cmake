# Run by the install before anything is installed (cmake/ZtInstallFolders.cmake
# arranges it), with zt_record_dir (the build folder) and zt_wanted (the
# folders that the install puts files in, relative ones under the prefix)
# set. In the build folder it writes
#   install_destination.txt  the prefix and the DESTDIR of this install, one
#                            "prefix=" and one "destdir=" line;
#   install_folders.txt      the folders of zt_wanted, and those above them,
#                            that do not exist yet under $DESTDIR, beside the
#                            recorded folders of earlier installs that still
#                            exist;
# then makes the new folders 0755 whatever the umask (the install would
# make them through mkdir, which applies it).
file(WRITE "${zt_record_dir}/install_destination.txt"
     "prefix=${CMAKE_INSTALL_PREFIX}\ndestdir=$ENV{DESTDIR}\n")

set(zt_record "${zt_record_dir}/install_folders.txt")
set(zt_made)
if(EXISTS "${zt_record}")
  file(STRINGS "${zt_record}" zt_earlier)
  foreach(zt_dir IN LISTS zt_earlier)
    if(IS_DIRECTORY "$ENV{DESTDIR}${zt_dir}")
      list(APPEND zt_made "${zt_dir}")
    endif()
  endforeach()
endif()
set(zt_new)
foreach(zt_dir IN LISTS zt_wanted)
  if(NOT IS_ABSOLUTE "${zt_dir}")
    set(zt_dir "${CMAKE_INSTALL_PREFIX}/${zt_dir}")
  endif()
  while(NOT IS_DIRECTORY "$ENV{DESTDIR}${zt_dir}")
    list(APPEND zt_made "${zt_dir}")
    list(APPEND zt_new "${zt_dir}")
    get_filename_component(zt_parent "${zt_dir}" DIRECTORY)
    if(zt_parent STREQUAL zt_dir)
      break()
    endif()
    set(zt_dir "${zt_parent}")
  endwhile()
endforeach()
list(REMOVE_DUPLICATES zt_made)
list(JOIN zt_made "\n" zt_lines)
file(WRITE "${zt_record}" "${zt_lines}\n")

# In the order of their names, a folder comes after the folders that hold it.
if(zt_new)
  list(REMOVE_DUPLICATES zt_new)
  list(SORT zt_new)
  foreach(zt_dir IN LISTS zt_new)
    file(MAKE_DIRECTORY "$ENV{DESTDIR}${zt_dir}")
    execute_process(COMMAND chmod 0755 "$ENV{DESTDIR}${zt_dir}" RESULT_VARIABLE zt_status)
    if(NOT zt_status EQUAL 0)
      message(FATAL_ERROR "install: cannot make $ENV{DESTDIR}${zt_dir} 0755")
    endif()
  endforeach()
endif()
