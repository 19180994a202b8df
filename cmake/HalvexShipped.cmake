# The shipped Windows binaries (Halvex.exe, 8317TR.dll, Halvex_UG.exe) go out stripped. Their debug
# information stays beside them as <file>.debug, named in a .gnu_debuglink section of the binary, so
# gdb finds it when it is next to the binary.
function(halvex_strip_shipped target)
  if(NOT WIN32)
    return()
  endif()
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "objcopy is needed to strip ${target}")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --strip-unneeded $<TARGET_FILE_NAME:${target}>
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    COMMENT "Stripping ${target}; debug information in $<TARGET_FILE_NAME:${target}>.debug"
    VERBATIM)
endfunction()
