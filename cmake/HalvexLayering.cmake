# The link half of the layering (the include half is tests/layering/): a product library that linked
# the virtual PC would build on Linux and use a Windows PC's stand-in in place of its facets. Only
# tests and the Linux programs, which run on a virtual PC, link it; configuring fails otherwise.

# Every library the target links, directly or through others, into the variable out.
function(halvex_linked_libraries target out)
  set(pending ${target})
  set(seen "")
  while(pending)
    list(POP_FRONT pending current)
    if(NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      set(current ${aliased})
    endif()
    list(APPEND seen ${current})
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libraries ${current} ${property})
      if(libraries)
        # $<LINK_ONLY:x> and other generator expressions: the library named inside.
        list(TRANSFORM libraries REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1")
        list(APPEND pending ${libraries})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# halvex_forbid_link(LIBRARY TARGET...): none of the targets links LIBRARY.
function(halvex_forbid_link library)
  foreach(target ${ARGN})
    if(TARGET ${target})
      halvex_linked_libraries(${target} linked)
      if(${library} IN_LIST linked)
        message(FATAL_ERROR "${target} links ${library}: only tests and the Linux programs may")
      endif()
    endif()
  endforeach()
endfunction()
