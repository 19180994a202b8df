# The shared library 8317TR: 8317TR.dll with its import library on Windows, lib8317TR.so elsewhere.
# Exactly the ten KlyDll_ functions are exported, by their plain names (.def file / version script).
set(HALVEX_DEVLIB_EXPORT_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/exports.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/exports_process.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/exports_poster.cpp
)
if(WIN32)
  add_library(8317TR SHARED ${HALVEX_DEVLIB_EXPORT_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/exports_win32.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/exports.def)
  set_target_properties(8317TR PROPERTIES PREFIX "" IMPORT_PREFIX "" IMPORT_SUFFIX ".lib")
  halvex_windows_resources(8317TR "Halvex cable device library")
  halvex_strip_shipped(8317TR)
else()
  add_library(8317TR SHARED ${HALVEX_DEVLIB_EXPORT_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/exports_linux.cpp)
  target_link_options(8317TR PRIVATE "-Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/exports.map")
  set_target_properties(8317TR PROPERTIES LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)
endif()
target_include_directories(8317TR PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(8317TR PRIVATE halvex_devlib_core halvex_platform)
# The library linked into a host on the virtual PC (Linux): the exports without the loader entry
# points; the host binds it to its own PC (AttachToHostPc in include/8317TR.h).
if(NOT WIN32)
  add_library(halvex_devlib_host STATIC ${HALVEX_DEVLIB_EXPORT_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/exports_host_pc.cpp)
  target_include_directories(halvex_devlib_host PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(halvex_devlib_host PUBLIC halvex_devlib_core halvex_platform)
endif()
