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
