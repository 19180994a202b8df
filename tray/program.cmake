# The program Halvex. On Windows it links the shared library 8317TR at load time and calls its
# exports; on the virtual PC it holds the library's instance itself (see Halvex_main_virtual.cpp).
if(WIN32)
  if(TARGET 8317TR)
    add_executable(Halvex Halvex_main_win32.cpp link_library_exports.cpp)
    target_link_libraries(Halvex PRIVATE halvex_tray_core halvex_platform 8317TR)
    # A tray program: no console window.
    set_target_properties(Halvex PROPERTIES WIN32_EXECUTABLE TRUE)
    halvex_windows_resources(Halvex "Halvex tray program")
  endif()
elseif(TARGET halvex_devlib_core)
  add_executable(Halvex Halvex_main_virtual.cpp)
  target_link_libraries(Halvex PRIVATE halvex_tray_core halvex_devlib_core halvex_platform)
endif()
if(WIN32 AND TARGET Halvex)
  # The program finds the library beside it, as when installed.
  add_custom_command(TARGET Halvex POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:8317TR> $<TARGET_FILE_DIR:Halvex>)
endif()
if(NOT WIN32 AND TARGET halvex_devlib_core)
  # The narrated demo program of scripts/demo.
  add_executable(halvex-demo-pc demo/halvex_demo_pc.cpp)
  target_link_libraries(halvex-demo-pc PRIVATE halvex_tray_core halvex_devlib_core halvex_virtual_pc)
endif()
