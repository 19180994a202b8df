# The standard headers that most of the product's files include, compiled once for each of its
# libraries: parsing them again in every file was a large part of each file's compile time. The files
# still include what they use, so they build without it.
set(halvex_standard_headers
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <deque> <filesystem>
  <functional> <map> <memory> <mutex> <optional> <span> <string> <string_view> <thread> <vector>)

function(halvex_precompile_standard_headers)
  foreach(target ${ARGN})
    if(TARGET ${target})
      target_precompile_headers(${target} PRIVATE ${halvex_standard_headers})
    endif()
  endforeach()
endfunction()
