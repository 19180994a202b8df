# The program Halvex. On Windows it links the shared library 8317TR at load time and calls its
# exports; on the virtual PC it holds the library's instance itself (see Halvex_main_virtual.cpp).
if(WIN32)
  if(TARGET 8317TR)
    add_executable(Halvex Halvex_main_win32.cpp link_library_exports.cpp)
    target_link_libraries(Halvex PRIVATE halvex_tray_core halvex_platform 8317TR)
    # A tray program: no console window.
    set_target_properties(Halvex PROPERTIES WIN32_EXECUTABLE TRUE)
  endif()
elseif(TARGET halvex_devlib_core)
  add_executable(Halvex Halvex_main_virtual.cpp)
  target_link_libraries(Halvex PRIVATE halvex_tray_core halvex_devlib_core halvex_platform)
endif()
