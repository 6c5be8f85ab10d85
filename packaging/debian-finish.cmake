# CPack runs this once each package's files are staged (one folder per
# component), to finish them as Debian's own tools would: each package gets
# its copyright file, changelog and NEWS in share/doc/PACKAGE, programs lose
# their .comment and .note sections (CPACK_STRIP_FILES has already taken
# their symbols), static libraries their debugging sections, and manual
# pages and documentation other than the copyright file are compressed with
# gzip -9n.
file(GLOB staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(root IN LISTS staged)
  set(usr "${root}${CPACK_PACKAGING_INSTALL_PREFIX}")
  get_filename_component(component "${root}" NAME)
  string(TOUPPER "${component}" component)
  set(package "${CPACK_DEBIAN_${component}_PACKAGE_NAME}")
  if(NOT package)
    message(FATAL_ERROR "no package name for the staged component ${component}")
  endif()
  file(COPY ${CPACK_ZT_PACKAGE_DOCS} DESTINATION "${usr}/share/doc/${package}")
  file(GLOB programs "${usr}/bin/*")
  file(GLOB_RECURSE archives "${usr}/lib/*.a")
  foreach(f IN LISTS programs archives)
    set(strip_debug)
    if(f MATCHES "\\.a$")
      set(strip_debug --strip-debug --enable-deterministic-archives)
    endif()
    execute_process(COMMAND "${CPACK_ZT_STRIP}" ${strip_debug}
                            --remove-section=.comment --remove-section=.note "${f}"
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "strip ${f} failed")
    endif()
  endforeach()

  file(GLOB_RECURSE docs "${usr}/share/man/*" "${usr}/share/doc/*")
  foreach(f IN LISTS docs)
    if(f MATCHES "\\.gz$" OR f MATCHES "/copyright$" OR IS_SYMLINK "${f}")
      continue()
    endif()
    execute_process(COMMAND gzip -9n "${f}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${f} failed")
    endif()
  endforeach()
endforeach()
