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
if(WIN32 AND HALVEX_BUILD_TESTS AND TARGET halvex_devlib_core)
  # The test flavour of Halvex.exe on the simulated cable (tray/testing/); never shipped.
  add_executable(Halvex_on_cable testing/Halvex_on_cable_win32.cpp testing/cable_input_win32.cpp)
  target_link_libraries(Halvex_on_cable PRIVATE halvex_tray_core halvex_devlib_core halvex_platform_win32
                                                halvex_virtual_pc)
  set_target_properties(Halvex_on_cable PROPERTIES WIN32_EXECUTABLE TRUE)
  # The same icons and pictures as Halvex.exe: a user sees the same program.
  halvex_art_resources(Halvex_on_cable Halvex.rc)
  halvex_test(cable_input_win32_test SOURCES testing/cable_input_win32_test.cpp testing/cable_input_win32.cpp
              LIBS halvex_virtual_pc user32)
  # One pointer and keyboard for all the tests on the display: the hooks test swallows every move.
  set_tests_properties(cable_input_win32_test PROPERTIES RESOURCE_LOCK win32_input)
endif()
if(WIN32 AND HALVEX_BUILD_TESTS AND TARGET Halvex_on_cable)
  # Two of them, each in its own Wine prefix and X display, over the Linux build's halvex-cable.
  add_test(NAME two_halvex_on_cable
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/testing/two_halvex_on_cable.sh $<TARGET_FILE:Halvex_on_cable>
                   ${PROJECT_SOURCE_DIR}/build/linux/cable/halvex-cable ${CMAKE_BINARY_DIR}/screenshots)
  set_tests_properties(two_halvex_on_cable PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 COST 45)
endif()
