# Files the program reads from its own folder: the logo bitmap, the window
# icon and the font metric files of the 14 standard PDF fonts (taken from
# enscript's AFM files under their standard names).
set(pacer_fonts_dir ${CMAKE_BINARY_DIR}/Fonts)
set(afm_src /usr/share/enscript/afm)
set(afm_map
  "com:Courier" "cob:Courier-Bold" "coo:Courier-Oblique" "cobo:Courier-BoldOblique"
  "hv:Helvetica" "hvb:Helvetica-Bold" "hvo:Helvetica-Oblique" "hvbo:Helvetica-BoldOblique"
  "tir:Times-Roman" "tib:Times-Bold" "tii:Times-Italic" "tibi:Times-BoldItalic"
  "sy:Symbol" "zd:ZapfDingbats")
set(font_outputs "")
foreach(pair IN LISTS afm_map)
  string(REPLACE ":" ";" parts "${pair}")
  list(GET parts 0 short)
  list(GET parts 1 standard)
  add_custom_command(OUTPUT ${pacer_fonts_dir}/${standard}.afm
    COMMAND ${CMAKE_COMMAND} -E make_directory ${pacer_fonts_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${afm_src}/${short}.afm ${pacer_fonts_dir}/${standard}.afm
    DEPENDS ${afm_src}/${short}.afm VERBATIM)
  list(APPEND font_outputs ${pacer_fonts_dir}/${standard}.afm)
endforeach()
set(resource_outputs "")
foreach(res quv.bmp quv1.ico)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${res}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/resources/${res} ${CMAKE_BINARY_DIR}/${res}
    DEPENDS ${CMAKE_SOURCE_DIR}/resources/${res} VERBATIM)
  list(APPEND resource_outputs ${CMAKE_BINARY_DIR}/${res})
endforeach()
add_custom_target(pacer_program_files ALL DEPENDS ${font_outputs} ${resource_outputs})
add_dependencies(pacer pacer_program_files)
