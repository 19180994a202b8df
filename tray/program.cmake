# The program Halvex calls the exports of 8317TR: on Windows it links the shared library at load
# time; on the virtual PC it links the library into itself and lends it its PC (Halvex_main_virtual.cpp).
if(WIN32)
  if(TARGET 8317TR)
    add_executable(Halvex Halvex_main_win32.cpp link_library_exports.cpp)
    target_link_libraries(Halvex PRIVATE halvex_tray_core halvex_platform 8317TR)
    # The icons and pictures the resource script names are generated from tray/art/.
    halvex_art_resources(Halvex Halvex.rc)
    # A tray program: no console window.
    set_target_properties(Halvex PROPERTIES WIN32_EXECUTABLE TRUE)
    halvex_windows_resources(Halvex "Halvex tray program")
    halvex_strip_shipped(Halvex)
  endif()
elseif(TARGET halvex_devlib_host)
  add_executable(Halvex Halvex_main_virtual.cpp link_library_exports.cpp)
  target_link_libraries(Halvex PRIVATE halvex_tray_core halvex_devlib_host halvex_platform)
endif()
if(WIN32 AND TARGET Halvex)
  # The program finds the library beside it, as when installed.
  add_custom_command(TARGET Halvex POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:8317TR> $<TARGET_FILE_DIR:Halvex>)
endif()
