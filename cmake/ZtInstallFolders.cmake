# zt_install_folders(folder...): at the start of every install, records in
# the build directory's install_folders.txt the folders that the install is
# about to make: each folder given (relative ones lie under the install
# prefix) that does not exist yet under $DESTDIR, and each folder above it
# up to the first that exists (so the prefix too, and under a new DESTDIR
# the folders above the prefix). Folders recorded by an earlier
# install that still exist stay recorded. cmake/ZtUninstall.cmake reads the
# record. Call it before the first install rule.
function(zt_install_folders)
  set(all_components)
  if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.21)
    set(all_components ALL_COMPONENTS)
  endif()
  install(CODE "
    set(zt_record [[${PROJECT_BINARY_DIR}/install_folders.txt]])
    set(zt_made)
    if(EXISTS \"\${zt_record}\")
      file(STRINGS \"\${zt_record}\" zt_earlier)
      foreach(zt_dir IN LISTS zt_earlier)
        if(IS_DIRECTORY \"\$ENV{DESTDIR}\${zt_dir}\")
          list(APPEND zt_made \"\${zt_dir}\")
        endif()
      endforeach()
    endif()
    set(zt_wanted [[${ARGN}]])
    foreach(zt_dir IN LISTS zt_wanted)
      if(NOT IS_ABSOLUTE \"\${zt_dir}\")
        set(zt_dir \"\${CMAKE_INSTALL_PREFIX}/\${zt_dir}\")
      endif()
      while(NOT IS_DIRECTORY \"\$ENV{DESTDIR}\${zt_dir}\")
        list(APPEND zt_made \"\${zt_dir}\")
        get_filename_component(zt_parent \"\${zt_dir}\" DIRECTORY)
        if(zt_parent STREQUAL zt_dir)
          break()
        endif()
        set(zt_dir \"\${zt_parent}\")
      endwhile()
    endforeach()
    list(REMOVE_DUPLICATES zt_made)
    list(JOIN zt_made \"\\n\" zt_made)
    file(WRITE \"\${zt_record}\" \"\${zt_made}\\n\")
  " ${all_components})
endfunction()
