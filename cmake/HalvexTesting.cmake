# GoogleTest: Debian's packaged build natively; the sources Debian ships for the cross build.
if(HALVEX_FUZZ)
  return()
endif()
if(CMAKE_CROSSCOMPILING)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # googletest's own build defines the GTest:: aliases.
else()
  find_package(GTest REQUIRED)
endif()

# Test code is built at -O1 where the product is at -O2: it halves the time spent optimising large
# test bodies, and the code under test keeps the product's optimisation.
set(halvex_test_options $<$<CONFIG:RelWithDebInfo>:-O1>)

# GoogleTest's header and the standard headers the tests share, compiled once and reused by every test
# program: parsing them was most of a test's compile time.
add_executable(halvex_test_pch ${CMAKE_SOURCE_DIR}/tests/precompiled_test_headers.cpp)
target_link_libraries(halvex_test_pch PRIVATE GTest::gtest GTest::gtest_main)
target_compile_options(halvex_test_pch PRIVATE ${halvex_test_options})
target_precompile_headers(halvex_test_pch PRIVATE
  <gtest/gtest.h> <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstring>
  <filesystem> <functional> <map> <memory> <mutex> <optional> <set> <span> <string> <string_view>
  <thread> <vector>)

# The tests' own kit, tests/support/ (waiting, child processes, the control socket, the harnesses):
# every test program may include it, whatever else it links.
add_library(halvex_test_support INTERFACE)
target_include_directories(halvex_test_support INTERFACE ${PROJECT_SOURCE_DIR})

# halvex_test(NAME SOURCES... LIBS ...): one test program, registered with CTest.
# Natively each GoogleTest case is its own CTest test; under Wine one CTest test per program
# keeps the emulator start-up to one per binary.
function(halvex_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} halvex_test_support GTest::gtest GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${halvex_test_options})
  target_precompile_headers(${name} REUSE_FROM halvex_test_pch)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${name} COMMAND ${name})
  else()
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()
include(${CMAKE_CURRENT_LIST_DIR}/HalvexComponentTests.cmake)
