# Every <name>_test.cpp in the calling folder becomes its own test program linked with the given
# libraries; shared test helpers sit beside them as .h files.
function(halvex_tests_from_folder)
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(source ${test_sources})
    get_filename_component(name ${source} NAME_WE)
    halvex_test(${name} SOURCES ${source} LIBS ${ARGN})
  endforeach()
endfunction()
