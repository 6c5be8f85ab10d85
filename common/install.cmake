# The library's install, all in the component "dev": the library (the
# static archive libztparam.a; in a shared build libztparam.so.N with its
# links and, beside it, the archive of the same objects), its headers, the
# CMake package (ztparam::ztparam), ztparam.pc, ztparam(3) and a page for
# each name that ztparam(3) describes. Included from common/CMakeLists.txt
# once the targets are defined.
include(CMakePackageConfigHelpers)

install(TARGETS ztparam EXPORT ztparamTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev NAMELINK_COMPONENT dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT dev
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zentrile COMPONENT dev)
if(BUILD_SHARED_LIBS)
  install(TARGETS ztparam_archive ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
endif()
zt_install_manual(ztparam.3 dev)

# CMake package: find_package(ztparam CONFIG) gives ztparam::ztparam.
set(ZTPARAM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ztparam)
install(EXPORT ztparamTargets NAMESPACE ztparam::
  DESTINATION ${ZTPARAM_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(ztparamConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ztparamConfig.cmake
  INSTALL_DESTINATION ${ZTPARAM_CMAKE_DIR}
  NO_SET_AND_CHECK_MACRO)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ztparamConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/ztparamConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/ztparamConfigVersion.cmake
  DESTINATION ${ZTPARAM_CMAKE_DIR} COMPONENT dev)

# ztparam.pc, whose prefix is found from the folder it lies in, so that it
# holds wherever the install goes (cmake --install --prefix). Folders given
# as absolute paths stay so; the others lie under ${prefix}. GLib is the
# library's own business where a shared libztparam links it (pkg-config
# --static adds it for the archive); where the archive is all there is,
# every program links GLib.
set(ZTPARAM_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH ZTPARAM_PC_PREFIX /p/${ZTPARAM_PC_DIR} /p)
string(REGEX REPLACE "/$" "" ZTPARAM_PC_PREFIX "\${pcfiledir}/${ZTPARAM_PC_PREFIX}")
if(IS_ABSOLUTE "${ZTPARAM_PC_DIR}")
  set(ZTPARAM_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(ZTPARAM_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(ZTPARAM_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
if(BUILD_SHARED_LIBS)
  set(ZTPARAM_PC_REQUIRES "Requires.private: glib-2.0")
else()
  set(ZTPARAM_PC_REQUIRES "Requires: glib-2.0")
endif()
configure_file(ztparam.pc.in ztparam.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ztparam.pc DESTINATION ${ZTPARAM_PC_DIR} COMPONENT dev)

# One page for each name that ztparam(3) describes, a .so line that points
# man(1) at it, so that `man put_param` finds it.
set(ZTPARAM_MAN_ALIASES put_param get_param string_to_param param_to_string
  param_names read_all write_all writev_all hardened_read hardened_select
  open_warning close_warning tcp_connect unix_connect)
foreach(name IN LISTS ZTPARAM_MAN_ALIASES)
  file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/man-aliases/${name}.3
       CONTENT ".so man3/ztparam.3\n")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man-aliases/${name}.3
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT dev
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
