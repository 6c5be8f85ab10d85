# Run by the install (common/install.cmake arranges it, setting the
# ZTPARAM_PC_* values and PROJECT_VERSION): fills in ztparam.pc for the
# prefix installed to and installs it 0644, whatever the source's mode and
# the umask. It is filled in in a folder of this install's own, since the
# tests install one build in parallel.
set(pc_dir "${ZTPARAM_PC_DIR}")
if(NOT IS_ABSOLUTE "${pc_dir}")
  set(pc_dir "${CMAKE_INSTALL_PREFIX}/${pc_dir}")
endif()
string(RANDOM LENGTH 16 pc_unique)
set(pc_tmp "${ZTPARAM_PC_WORK}/ztparam.pc-${pc_unique}")
configure_file("${ZTPARAM_PC_IN}" "${pc_tmp}/ztparam.pc" @ONLY)
file(INSTALL "${pc_tmp}/ztparam.pc" DESTINATION "${pc_dir}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
file(REMOVE_RECURSE "${pc_tmp}")
