# The program's pictures are drawn as SVG in tray/art/ and turned into what the resources hold:
# icons with 16, 20, 24, 32 and 48 pixel images (the small icon at 100, 125, 150, 200 and 300 %;
# rsvg-convert, icotool) and 24-bit bitmaps drawn at 100, 125, 150 and 200 % (rsvg-convert, netpbm),
# so that a window at any of those scales shows a picture made for it, not one stretched. Everything
# is generated into ${HALVEX_ART_DIR}; the target halvex_tray_art builds it.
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
  set(draws)
  foreach(size 16 20 24 32 48)
    list(APPEND pngs ${HALVEX_ART_DIR}/${name}_${size}.png)
    list(APPEND draws COMMAND ${HALVEX_RSVG} -w ${size} -h ${size} -o ${HALVEX_ART_DIR}/${name}_${size}.png ${svg})
  endforeach()
  add_custom_command(
    OUTPUT ${HALVEX_ART_DIR}/${name}.ico ${pngs}
    ${draws}
    COMMAND ${HALVEX_ICOTOOL} -c -o ${HALVEX_ART_DIR}/${name}.ico ${pngs}
    DEPENDS ${svg}
    COMMENT "Icon ${name}.ico"
    VERBATIM)
  list(APPEND HALVEX_ART_FILES ${HALVEX_ART_DIR}/${name}.ico)
endforeach()

# NAME.bmp at 100 %, NAME_125.bmp, NAME_150.bmp and NAME_200.bmp (the names the program looks for).
foreach(name IN LISTS HALVEX_ART_BITMAPS)
  set(svg ${HALVEX_ART_SOURCE}/${name}.svg)
  foreach(scale 100 125 150 200)
    if(scale EQUAL 100)
      set(file ${name})
    else()
      set(file ${name}_${scale})
    endif()
    math(EXPR whole "${scale} / 100")
    math(EXPR hundredths "${scale} % 100")
    add_custom_command(
      OUTPUT ${HALVEX_ART_DIR}/${file}.bmp ${HALVEX_ART_DIR}/${file}.png
      COMMAND ${HALVEX_RSVG} -b white -z ${whole}.${hundredths} -o ${HALVEX_ART_DIR}/${file}.png ${svg}
      COMMAND sh -c "\"$0\" \"$1\" | \"$2\" -bpp 24 > \"$3\"" ${HALVEX_PNGTOPNM} ${HALVEX_ART_DIR}/${file}.png
              ${HALVEX_PPMTOBMP} ${HALVEX_ART_DIR}/${file}.bmp
      DEPENDS ${svg}
      COMMENT "Bitmap ${file}.bmp"
      VERBATIM)
    list(APPEND HALVEX_ART_FILES ${HALVEX_ART_DIR}/${file}.bmp)
  endforeach()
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
