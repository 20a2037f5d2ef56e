# SPDX-License-Identifier: BSD-3-Clause
# talven_install_configured(TEMPLATE DESTINATION [COMPONENT c] [VARIABLES v...])
# Installs TEMPLATE configured (@ONLY) at install time rather than at
# configure time, so that a prefix given to `cmake --install --prefix P`
# reaches the file: @CMAKE_INSTALL_PREFIX@ is the install's prefix, and each
# variable named in VARIABLES keeps its configure-time value. DESTINATION is
# relative to the install's prefix (or absolute); DESTDIR applies as to any
# installed file. The file keeps the template's name without ".in".
function(talven_install_configured template destination)
  cmake_parse_arguments(arg "" "COMPONENT" "VARIABLES" ${ARGN})
  get_filename_component(name "${template}" NAME)
  string(REGEX REPLACE "\\.in$" "" name "${name}")
  set(staged "${CMAKE_CURRENT_BINARY_DIR}/install-time/${name}")
  set(code "")
  foreach(variable IN LISTS arg_VARIABLES)
    string(APPEND code "set(${variable} [==[${${variable}}]==])\n")
  endforeach()
  if(IS_ABSOLUTE "${destination}")
    set(where "${destination}")
  else()
    set(where "\${CMAKE_INSTALL_PREFIX}/${destination}")
  endif()
  string(APPEND code
    "configure_file([==[${CMAKE_CURRENT_SOURCE_DIR}/${template}]==] [==[${staged}]==] @ONLY)\n"
    "file(INSTALL DESTINATION \"${where}\" TYPE FILE FILES [==[${staged}]==])\n")
  if(arg_COMPONENT)
    install(CODE "${code}" COMPONENT ${arg_COMPONENT})
  else()
    install(CODE "${code}")
  endif()
endfunction()
