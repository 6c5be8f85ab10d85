# zt_install_script(script [COMPONENT name | ALL_COMPONENTS] VARIABLES var...):
# runs the CMake script `script` as a step of the install, where the
# install rules stand, with each variable named set to the value it has
# now. The values go into a small file in the build folder that sets them
# and then includes the script; the install runs that file.
function(zt_install_script script)
  cmake_parse_arguments(arg "ALL_COMPONENTS" "COMPONENT" "VARIABLES" ${ARGN})
  get_filename_component(name ${script} NAME_WE)
  set(run ${CMAKE_CURRENT_BINARY_DIR}/${name}-values.cmake)
  set(content "# The values of the build for ${script}.\n")
  foreach(var IN LISTS arg_VARIABLES)
    string(APPEND content "set(${var} [==[${${var}}]==])\n")
  endforeach()
  string(APPEND content "include([==[${script}]==])\n")
  file(WRITE ${run} "${content}")
  set(when)
  if(arg_ALL_COMPONENTS)
    # Older CMake runs it for the default component alone.
    if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.21)
      set(when ALL_COMPONENTS)
    endif()
  elseif(arg_COMPONENT)
    set(when COMPONENT ${arg_COMPONENT})
  endif()
  install(SCRIPT ${run} ${when})
endfunction()
