# zt_install_folders(folder...): at the start of every install, records in
# the build directory where the install goes (its prefix and DESTDIR, in
# install_destination.txt) and, in install_folders.txt, the folders that
# the install is about to make: each folder given (relative ones lie under
# the install prefix) that does not exist yet under $DESTDIR, and each
# folder above it up to the first that exists (so the prefix too, and under
# a new DESTDIR the folders above the prefix); then makes those folders
# 0755. Folders recorded by an earlier install that still exist stay
# recorded. cmake/ZtUninstall.cmake reads the records. Call it before the
# first install rule.
include(${CMAKE_CURRENT_LIST_DIR}/ZtInstallScript.cmake)
function(zt_install_folders)
  set(zt_record_dir ${PROJECT_BINARY_DIR})
  set(zt_wanted ${ARGN})
  zt_install_script(${PROJECT_SOURCE_DIR}/cmake/ZtStartInstall.cmake ALL_COMPONENTS
    VARIABLES zt_record_dir zt_wanted)
endfunction()
