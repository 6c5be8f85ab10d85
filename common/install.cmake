# The library's install, all in the component "dev": the library (the
# static archive libztparam.a; in a shared build libztparam.so.N with its
# links and, beside it, the archive of the same objects), its headers, the
# CMake package (ztparam::ztparam), ztparam.pc, ztparam(3) and a page for
# each name that ztparam(3) describes. Included from common/CMakeLists.txt
# once the targets are defined.
include(CMakePackageConfigHelpers)

install(TARGETS ztparam EXPORT ztparamTargets PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zentrile)
if(BUILD_SHARED_LIBS)
  install(TARGETS ztparam_archive)
endif()
zt_install_manual(ztparam.3 dev)

# CMake package: find_package(ztparam CONFIG) gives ztparam::ztparam.
set(ZTPARAM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/ztparam)
install(EXPORT ztparamTargets NAMESPACE ztparam:: DESTINATION ${ZTPARAM_CMAKE_DIR})
configure_package_config_file(ztparamConfig.cmake.in ztparamConfig.cmake
  INSTALL_DESTINATION ${ZTPARAM_CMAKE_DIR} NO_SET_AND_CHECK_MACRO)
write_basic_package_version_file(ztparamConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ztparamConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/ztparamConfigVersion.cmake DESTINATION ${ZTPARAM_CMAKE_DIR})

# ztparam.pc, whose prefix is found from the folder it lies in, so that it
# holds wherever the install goes (cmake --install --prefix); folders given
# as absolute paths stay so. GLib is Requires.private where a shared
# libztparam links it itself (pkg-config --static adds it for the archive),
# Requires where the archive is all there is.
string(REGEX REPLACE "/[^/]+" "/.." ZTPARAM_PC_PREFIX "\${pcfiledir}/${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(ZTPARAM_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
endif()
string(REGEX REPLACE "^([^/].*)$" "\${prefix}/\\1" ZTPARAM_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
string(REGEX REPLACE "^([^/].*)$" "\${prefix}/\\1" ZTPARAM_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
set(ZTPARAM_PC_REQUIRES Requires)
if(BUILD_SHARED_LIBS)
  string(APPEND ZTPARAM_PC_REQUIRES .private)
endif()
configure_file(ztparam.pc.in ztparam.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ztparam.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# One page for each name that ztparam(3) describes, a .so line that points
# man(1) at it, so that `man put_param` finds it.
foreach(name IN ITEMS put_param get_param string_to_param param_to_string param_names read_all
    write_all writev_all hardened_read hardened_select open_warning close_warning tcp_connect unix_connect)
  file(CONFIGURE OUTPUT man-aliases/${name}.3 CONTENT ".so man3/ztparam.3\n")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man-aliases/${name}.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
endforeach()
