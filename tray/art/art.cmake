# The program's pictures are drawn as SVG in tray/art/ and turned into what the resources hold:
# icons with 16, 32 and 48 pixel images (rsvg-convert, icotool) and 24-bit bitmaps (rsvg-convert,
# netpbm). Everything is generated into ${HALVEX_ART_DIR}; the target halvex_tray_art builds it.
find_program(HALVEX_RSVG rsvg-convert REQUIRED)
find_program(HALVEX_ICOTOOL icotool REQUIRED)
find_program(HALVEX_PNGTOPNM pngtopnm REQUIRED)
find_program(HALVEX_PPMTOBMP ppmtobmp REQUIRED)

set(HALVEX_ART_SOURCE ${CMAKE_CURRENT_LIST_DIR})
set(HALVEX_ART_DIR ${CMAKE_CURRENT_BINARY_DIR}/art)
set(HALVEX_ART_ICONS tray_no_cable tray_ready tray_pip tray_transfer tray_sharing tray_busy menu_audio info_glyph)
set(HALVEX_ART_BITMAPS about_banner about_picture)
set(HALVEX_ART_FILES)
file(MAKE_DIRECTORY ${HALVEX_ART_DIR})

foreach(name IN LISTS HALVEX_ART_ICONS)
  set(svg ${HALVEX_ART_SOURCE}/${name}.svg)
  set(pngs)
  foreach(size 16 32 48)
    list(APPEND pngs ${HALVEX_ART_DIR}/${name}_${size}.png)
  endforeach()
  add_custom_command(
    OUTPUT ${HALVEX_ART_DIR}/${name}.ico ${pngs}
    COMMAND ${HALVEX_RSVG} -w 16 -h 16 -o ${HALVEX_ART_DIR}/${name}_16.png ${svg}
    COMMAND ${HALVEX_RSVG} -w 32 -h 32 -o ${HALVEX_ART_DIR}/${name}_32.png ${svg}
    COMMAND ${HALVEX_RSVG} -w 48 -h 48 -o ${HALVEX_ART_DIR}/${name}_48.png ${svg}
    COMMAND ${HALVEX_ICOTOOL} -c -o ${HALVEX_ART_DIR}/${name}.ico ${pngs}
    DEPENDS ${svg}
    COMMENT "Icon ${name}.ico"
    VERBATIM)
  list(APPEND HALVEX_ART_FILES ${HALVEX_ART_DIR}/${name}.ico)
endforeach()

foreach(name IN LISTS HALVEX_ART_BITMAPS)
  set(svg ${HALVEX_ART_SOURCE}/${name}.svg)
  add_custom_command(
    OUTPUT ${HALVEX_ART_DIR}/${name}.bmp ${HALVEX_ART_DIR}/${name}.png
    COMMAND ${HALVEX_RSVG} -b white -o ${HALVEX_ART_DIR}/${name}.png ${svg}
    COMMAND sh -c "\"$0\" \"$1\" | \"$2\" -bpp 24 > \"$3\"" ${HALVEX_PNGTOPNM} ${HALVEX_ART_DIR}/${name}.png
            ${HALVEX_PPMTOBMP} ${HALVEX_ART_DIR}/${name}.bmp
    DEPENDS ${svg}
    COMMENT "Bitmap ${name}.bmp"
    VERBATIM)
  list(APPEND HALVEX_ART_FILES ${HALVEX_ART_DIR}/${name}.bmp)
endforeach()

add_custom_target(halvex_tray_art ALL DEPENDS ${HALVEX_ART_FILES})
set_target_properties(halvex_tray_art PROPERTIES HALVEX_ART_DIR ${HALVEX_ART_DIR} HALVEX_ART_FILES "${HALVEX_ART_FILES}")

# halvex_art_resources(TARGET RC): adds the resource script RC, which names generated pictures by
# their file names, to TARGET (any folder's), built after the pictures.
function(halvex_art_resources target rc)
  get_target_property(art_dir halvex_tray_art HALVEX_ART_DIR)
  get_target_property(art_files halvex_tray_art HALVEX_ART_FILES)
  target_sources(${target} PRIVATE ${rc})
  target_include_directories(${target} PRIVATE ${art_dir})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${art_files}")
  add_dependencies(${target} halvex_tray_art)
endfunction()
