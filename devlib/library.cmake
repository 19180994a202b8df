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
else()
  add_library(8317TR SHARED ${HALVEX_DEVLIB_EXPORT_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/exports_linux.cpp)
  target_link_options(8317TR PRIVATE "-Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/exports.map")
  set_target_properties(8317TR PROPERTIES LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)
endif()
target_include_directories(8317TR PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
target_link_libraries(8317TR PRIVATE halvex_devlib_core halvex_platform)
