# The program Halvex, linked at load time against the shared library 8317TR.
if(TARGET 8317TR)
  add_executable(Halvex Halvex_main.cpp link_library_exports.cpp)
  target_link_libraries(Halvex PRIVATE halvex_tray_core halvex_platform 8317TR)
  if(WIN32)
    # A tray program: no console window.
    set_target_properties(Halvex PROPERTIES WIN32_EXECUTABLE TRUE)
  endif()
endif()
