# The font metric files of the 14 standard PDF fonts, taken from enscript's
# AFM files and copied under their standard names into Fonts/ of the build
# folder (beside the program). Target: pacer_fonts.
include_guard(GLOBAL)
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
add_custom_target(pacer_fonts ALL DEPENDS ${font_outputs})
