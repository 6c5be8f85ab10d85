# zt_install_folders(folder...): at the start of every install, records in
# the build directory's install_folders.txt the folders that the install is
# about to make: each folder given (relative ones lie under the install
# prefix) that does not exist yet under $DESTDIR, and each folder above it
# up to the first that exists (so the prefix too, and under a new DESTDIR
# the folders above the prefix). Folders recorded by an earlier
# install that still exist stay recorded. cmake/ZtUninstall.cmake reads the
# record. Call it before the first install rule.
include(${CMAKE_CURRENT_LIST_DIR}/ZtInstallScript.cmake)
function(zt_install_folders)
  set(zt_record ${PROJECT_BINARY_DIR}/install_folders.txt)
  set(zt_wanted ${ARGN})
  zt_install_script(${PROJECT_SOURCE_DIR}/cmake/ZtRecordInstallFolders.cmake ALL_COMPONENTS
    VARIABLES zt_record zt_wanted)
endfunction()
