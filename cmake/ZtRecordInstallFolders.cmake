# Run by the install before anything is installed (cmake/ZtInstallFolders.cmake
# arranges it), with zt_record (the record file) and zt_wanted (the folders
# that the install puts files in, relative ones under the prefix) set:
# writes the folders of zt_wanted, and those above them, that do not exist
# yet under $DESTDIR, beside the recorded folders of earlier installs that
# still exist.
set(zt_made)
if(EXISTS "${zt_record}")
  file(STRINGS "${zt_record}" zt_earlier)
  foreach(zt_dir IN LISTS zt_earlier)
    if(IS_DIRECTORY "$ENV{DESTDIR}${zt_dir}")
      list(APPEND zt_made "${zt_dir}")
    endif()
  endforeach()
endif()
foreach(zt_dir IN LISTS zt_wanted)
  if(NOT IS_ABSOLUTE "${zt_dir}")
    set(zt_dir "${CMAKE_INSTALL_PREFIX}/${zt_dir}")
  endif()
  while(NOT IS_DIRECTORY "$ENV{DESTDIR}${zt_dir}")
    list(APPEND zt_made "${zt_dir}")
    get_filename_component(zt_parent "${zt_dir}" DIRECTORY)
    if(zt_parent STREQUAL zt_dir)
      break()
    endif()
    set(zt_dir "${zt_parent}")
  endwhile()
endforeach()
list(REMOVE_DUPLICATES zt_made)
list(JOIN zt_made "\n" zt_made)
file(WRITE "${zt_record}" "${zt_made}\n")
