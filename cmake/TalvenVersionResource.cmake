# SPDX-License-Identifier: BSD-3-Clause
# talven_version_resource(TARGET FILE_NAME DESCRIPTION): gives a Windows
# target a VERSIONINFO resource with the project's version, its original
# file name and a description, which ends with the machine in brackets
# ("(x86)", "(x64)"). Does nothing in the native build.
function(talven_version_resource target file_name description)
  if(NOT TALVEN_WINDOWS)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(TALVEN_RC_FILETYPE VFT_APP)
  else()
    set(TALVEN_RC_FILETYPE VFT_DLL)
  endif()
  set(TALVEN_RC_VERSION "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(TALVEN_RC_DESCRIPTION "${description} (${TALVEN_MACHINE})")
  set(TALVEN_RC_FILE_NAME "${file_name}")
  get_filename_component(TALVEN_RC_INTERNAL_NAME "${file_name}" NAME_WE)
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/version/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
