# Files the program reads from its own folder: the logo bitmap, the window
# icon and the font metric files of the 14 standard PDF fonts (Fonts/).
include(${CMAKE_SOURCE_DIR}/cmake/font_files.cmake)
set(resource_outputs "")
foreach(res quv.bmp quv1.ico)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${res}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/resources/${res} ${CMAKE_BINARY_DIR}/${res}
    DEPENDS ${CMAKE_SOURCE_DIR}/resources/${res} VERBATIM)
  list(APPEND resource_outputs ${CMAKE_BINARY_DIR}/${res})
endforeach()
add_custom_target(pacer_program_files ALL DEPENDS ${resource_outputs})
add_dependencies(pacer pacer_program_files pacer_fonts)

# Installed as the build leaves it: the program with its files beside it in
# one folder (cmake --install build --prefix /opt/pacer), and start-pacer,
# which starts it with the clinic's settings from pacer.env beside it;
# scripts/install adds the settings file and the desktop launcher.
install(TARGETS pacer RUNTIME DESTINATION .)
install(FILES ${CMAKE_SOURCE_DIR}/resources/quv.bmp ${CMAKE_SOURCE_DIR}/resources/quv1.ico DESTINATION .)
install(PROGRAMS ${CMAKE_SOURCE_DIR}/resources/start-pacer DESTINATION .)
install(DIRECTORY ${pacer_fonts_dir}/ DESTINATION Fonts)
