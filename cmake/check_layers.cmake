# Fails when an #include of src/ runs up a floor or closes a circle between
# folders. Folders stand on floors, bottom to top; a file includes only files
# of its own folder and of folders on lower floors (two folders on the same
# floor never include each other). src/main.cpp alone may include any folder.
# Run: cmake -DSOURCE_DIR=<src> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

# The allowed order: folder and floor.
set(floors
  "platform:0"
  "model:1" "docwriters:1"
  "link:2"
  "cmdlog:3"
  "commands:4"
  "panel:5"
  "dialogs:6"
  "editing:7"
  "ecg:8"
  "services:9"
  "threshold:10"
  "statistics:11"
  "reports:12"
  "shell:13")

# Includes that break the order today and are being removed, as
# "<file relative to src>|<included header>". The list must end up empty.
set(known_violations
  "dialogs/amplitude_picker.cpp|shell/text_table.h"
  "dialogs/av_delay_picker.cpp|shell/text_table.h"
  "dialogs/blanking_refractory_picker.cpp|shell/text_table.h"
  "dialogs/hysteresis_picker.cpp|shell/text_table.h"
  "dialogs/mode_picker.cpp|shell/text_table.h"
  "dialogs/options_dialog.cpp|shell/text_table.h"
  "dialogs/picker_hooks.cpp|shell/message_box.h"
  "dialogs/pickers.cpp|shell/app_state.h"
  "dialogs/sensitivity_picker.cpp|shell/text_table.h"
  "ecg/ecg_neighbours.cpp|shell/app_state.h"
  "ecg/ecg_neighbours.cpp|shell/windows.h"
  "ecg/ecg_strip.cpp|shell/app_state.h"
  "ecg/ecg_strip.cpp|shell/log_folders.h"
  "ecg/ecg_strip.cpp|shell/log_root.h"
  "editing/chooser_layouts.cpp|shell/text_table.h"
  "editing/chooser_layouts_panel.cpp|shell/text_table.h"
  "editing/parameter_buttons.cpp|shell/app_state.h"
  "editing/parameter_buttons.cpp|shell/main_window.h"
  "editing/parameter_buttons.cpp|shell/message_box.h"
  "editing/parameter_buttons.cpp|shell/text_table.h"
  "editing/parameter_buttons.cpp|shell/windows.h"
  "editing/selection.cpp|shell/app_state.h"
  "editing/selection.cpp|shell/windows.h"
  "link/cmdlog_browser.cpp|shell/app_state.h"
  "link/cmdlog_browser.cpp|shell/log_root.h"
  "link/cmdlog_browser.cpp|shell/message_box.h"
  "link/cmdlog_browser.cpp|shell/text_table.h"
  "link/cmdlog_browser.cpp|shell/windows.h"
  "link/cmdlog_listing.cpp|shell/app_state.h"
  "link/cmdlog_listing.cpp|shell/busy_window.h"
  "link/cmdlog_listing.cpp|shell/log_folders.h"
  "link/cmdlog_listing.cpp|shell/log_root.h"
  "link/cmdlog_listing.cpp|shell/message_box.h"
  "link/cmdlog_listing.cpp|shell/windows.h"
  "link/cmdlog_path.h|ecg/ecg_log_record.h"
  "link/cmdlog_printing.cpp|shell/app_state.h"
  "link/cmdlog_printing.cpp|shell/message_box.h"
  "link/cmdlog_printing.cpp|shell/text_table.h"
  "link/cmdlog_printing.cpp|shell/windows.h"
  "link/cmdlog_services.cpp|ecg/ecg_strip.h"
  "link/cmdlog_services.cpp|ecg/shell_hooks.h"
  "link/cmdlog_services.cpp|editing/shell_hooks.h"
  "link/cmdlog_services.cpp|panel/shell_hooks.h"
  "link/cmdlog_services.cpp|shell/app_state.h"
  "link/cmdlog_services.cpp|shell/main_window.h"
  "link/cmdlog_services.cpp|shell/message_box.h"
  "link/cmdlog_services.cpp|shell/text_table.h"
  "link/cmdlog_services.cpp|shell/windows.h"
  "link/cmdlog_services.cpp|statistics/shell_hooks.h"
  "link/discovery.cpp|shell/app_state.h"
  "link/discovery.cpp|shell/busy_window.h"
  "link/discovery.cpp|shell/message_box.h"
  "link/discovery.cpp|shell/windows.h"
  "link/eri_fallback.cpp|panel/shell_hooks.h"
  "link/eri_fallback.cpp|shell/app_state.h"
  "link/eri_fallback.cpp|shell/busy_window.h"
  "link/eri_fallback.cpp|shell/main_window.h"
  "link/exchange.cpp|shell/app_state.h"
  "link/interface_commands.cpp|ecg/shell_hooks.h"
  "link/interface_commands.cpp|editing/shell_hooks.h"
  "link/interface_commands.cpp|shell/app_state.h"
  "link/interface_commands.cpp|shell/busy_window.h"
  "link/interface_commands.cpp|shell/message_box.h"
  "link/interface_commands.cpp|shell/windows.h"
  "link/interrogation.cpp|editing/shell_hooks.h"
  "link/interrogation.cpp|panel/shell_hooks.h"
  "link/interrogation.cpp|shell/app_state.h"
  "link/interrogation.cpp|shell/main_window.h"
  "link/interrogation.cpp|shell/message_box.h"
  "link/link_neighbours.cpp|ecg/ecg_strip.h"
  "link/link_neighbours.cpp|shell/app_state.h"
  "link/link_neighbours.cpp|shell/main_window.h"
  "link/link_text.h|shell/text_table.h"
  "link/pacer_command.cpp|ecg/shell_hooks.h"
  "link/pacer_command.cpp|shell/app_state.h"
  "link/pacer_command.cpp|shell/busy_window.h"
  "link/pacer_command.cpp|shell/main_window.h"
  "link/pacer_command.cpp|shell/message_box.h"
  "link/pacer_command.cpp|shell/text_table.h"
  "link/pacer_command.cpp|shell/windows.h"
  "link/pacer_reset.cpp|shell/app_state.h"
  "link/pacer_reset.cpp|shell/message_box.h"
  "link/programming.cpp|editing/shell_hooks.h"
  "link/programming.cpp|panel/shell_hooks.h"
  "link/programming.cpp|services/shell_hooks.h"
  "link/programming.cpp|shell/app_state.h"
  "link/programming.cpp|shell/main_window.h"
  "link/programming.cpp|shell/message_box.h"
  "link/receive_handler.cpp|shell/app_state.h"
  "link/receive_handler.cpp|shell/busy_window.h"
  "link/receive_handler.cpp|shell/message_box.h"
  "link/receive_handler.cpp|shell/windows.h"
  "link/thermal_printer.cpp|shell/app_state.h"
  "link/urgent_programming.cpp|shell/app_state.h"
  "link/urgent_programming.cpp|shell/main_window.h"
  "model/model_catalogue.cpp|shell/text_table.h"
  "model/model_state.cpp|shell/app_state.h"
  "model/model_window.cpp|dialogs/picker_hooks.h"
  "model/model_window.cpp|ecg/ecg_strip.h"
  "model/model_window.cpp|ecg/shell_hooks.h"
  "model/model_window.cpp|editing/shell_hooks.h"
  "model/model_window.cpp|link/cmdlog_listing.h"
  "model/model_window.cpp|link/pacer_command.h"
  "model/model_window.cpp|panel/shell_hooks.h"
  "model/model_window.cpp|shell/app_state.h"
  "model/model_window.cpp|shell/busy_window.h"
  "model/model_window.cpp|shell/main_window.h"
  "model/model_window.cpp|shell/windows.h"
  "model/validation.cpp|shell/text_table.h"
  "model/validation_ui.cpp|shell/app_state.h"
  "model/validation_ui.cpp|shell/main_window.h"
  "model/validation_ui.cpp|shell/message_box.h"
  "panel/panel_build.cpp|shell/main_window.h"
  "panel/panel_engine.cpp|shell/text_table.h"
  "panel/panel_screens_common.cpp|shell/text_table.h"
  "panel/panel_window.cpp|shell/app_state.h"
  "panel/panel_window.cpp|shell/main_window.h"
  "panel/panel_window.cpp|shell/message_box.h"
  "panel/panel_window.cpp|shell/windows.h"
)

foreach(entry IN LISTS floors)
  string(REPLACE ":" ";" parts "${entry}")
  list(GET parts 0 folder)
  list(GET parts 1 floor)
  set(floor_${folder} ${floor})
  list(APPEND folders ${folder})
endforeach()

file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(errors "")
set(edges "")
set(seen_known "")
foreach(file IN LISTS files)
  string(REGEX MATCH "^([^/]+)/" has_folder "${file}")
  if(NOT has_folder)
    continue()  # src/main.cpp
  endif()
  set(from "${CMAKE_MATCH_1}")
  if(NOT DEFINED floor_${from})
    list(APPEND errors "${file}: folder '${from}' has no floor in the table of check_layers.cmake")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "#[ \t]*include[ \t]*\"([^\"]+)\"" _ "${line}")
    set(header "${CMAKE_MATCH_1}")
    string(REGEX MATCH "^([^/]+)/" header_has_folder "${header}")
    if(NOT header_has_folder)
      continue()  # a file beside it
    endif()
    set(to "${CMAKE_MATCH_1}")
    if(to STREQUAL from)
      continue()
    endif()
    if(NOT DEFINED floor_${to})
      list(APPEND errors "${file}: includes ${header} of folder '${to}', which has no floor in the table")
      continue()
    endif()
    if("${file}|${header}" IN_LIST known_violations)
      list(APPEND seen_known "${file}|${header}")
      continue()
    endif()
    list(APPEND edges "${from}>${to}")
    if(floor_${to} LESS floor_${from})
      continue()
    endif()
    list(APPEND errors
         "${file}: includes ${header}: '${to}' (floor ${floor_${to}}) is not below '${from}' (floor ${floor_${from}})")
  endforeach()
endforeach()

# Entries of the known list that no longer occur must leave the list.
foreach(known IN LISTS known_violations)
  if(NOT known IN_LIST seen_known)
    list(APPEND errors "known violation no longer found, remove it from the list: ${known}")
  endif()
endforeach()

# Circles between folders.
list(REMOVE_DUPLICATES edges)
foreach(folder IN LISTS folders)
  set(out_${folder} "")
endforeach()
foreach(edge IN LISTS edges)
  string(REPLACE ">" ";" ends "${edge}")
  list(GET ends 0 a)
  list(GET ends 1 b)
  list(APPEND out_${a} ${b})
endforeach()
foreach(start IN LISTS folders)
  # Folders reachable from `start`; a circle exists when `start` is one of them.
  set(reached "")
  set(queue ${out_${start}})
  while(queue)
    list(POP_FRONT queue next)
    if(next IN_LIST reached)
      continue()
    endif()
    list(APPEND reached ${next})
    list(APPEND queue ${out_${next}})
  endwhile()
  if(start IN_LIST reached)
    list(APPEND errors "folder '${start}' lies on a circle of includes between folders")
  endif()
endforeach()

if(errors)
  list(JOIN errors "\n  " text)
  message(FATAL_ERROR "Include order broken:\n  ${text}")
endif()
message(STATUS "Includes of src/ follow the floors of check_layers.cmake")
