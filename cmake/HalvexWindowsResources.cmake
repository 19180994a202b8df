# Windows resources of the shipped binaries: every one carries the version block and the application
# manifest (cmake/windows/). Elsewhere halvex_windows_resources does nothing.
set(HALVEX_VERSION 1.0.7.1)
string(REPLACE "." "," HALVEX_VERSION_COMMAS ${HALVEX_VERSION})

# halvex_windows_resources(TARGET DESCRIPTION): the version block with DESCRIPTION as the file
# description, and the manifest (resource 1 for a program, 2 for a library).
function(halvex_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  set(HALVEX_RC_NAME ${output_name})
  set(HALVEX_RC_DESCRIPTION ${description})
  if(type STREQUAL "SHARED_LIBRARY")
    set(HALVEX_RC_FILENAME ${output_name}.dll)
    set(HALVEX_RC_FILETYPE VFT_DLL)
    set(HALVEX_RC_MANIFEST_ID 2)
  else()
    set(HALVEX_RC_FILENAME ${output_name}.exe)
    set(HALVEX_RC_FILETYPE VFT_APP)
    set(HALVEX_RC_MANIFEST_ID 1)
  endif()
  set(HALVEX_RC_MANIFEST_PATH ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/halvex.manifest ${HALVEX_RC_MANIFEST_PATH} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows/version.rc.in ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc
                 @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc APPEND PROPERTY OBJECT_DEPENDS
               ${HALVEX_RC_MANIFEST_PATH})
endfunction()
