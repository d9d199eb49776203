# Fails when code other than the link's mode owner (src/link/link_mode.cpp)
# sets the wand port's receive threshold or arms or stops the link watchdog:
# the link's mode belongs to whoever holds the link, and only the owner
# derives it from the holders. Fails too when program code lets events run
# outside a named wait, where what the wand asks for would run nested,
# unseen by the waits' list.
file(GLOB_RECURSE sources "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")

# The sources outside `allowed` with a line matching `regex`, each with its lines.
function(lines_outside out regex allowed)
  set(found "")
  foreach(f IN LISTS sources)
    list(FIND allowed "${f}" at)
    if(NOT at EQUAL -1)
      continue()
    endif()
    file(STRINGS "${f}" lines REGEX "${regex}")
    if(lines)
      list(APPEND found "${f}: ${lines}")
    endif()
  endforeach()
  string(REPLACE ";" "\n" found "${found}")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(owners
  "${SOURCE_DIR}/link/link_mode.cpp"       # the owner
  "${SOURCE_DIR}/link/link_watchdog.cpp"   # the watchdog's own timer
  "${SOURCE_DIR}/link/link_watchdog.h"
  "${SOURCE_DIR}/platform/serial_port.cpp" # the port's own setter
  "${SOURCE_DIR}/platform/serial_port.h")
lines_outside(bad "setReceiveThreshold[ \t]*\\(|(atchdog|dog)[ \t]*(->|\\.)[ \t]*(arm|stop)[ \t]*\\(" "${owners}")
if(bad)
  message(FATAL_ERROR "The link's mode is set outside its owner:\n${bad}")
endif()

# Program code waits only through a named wait: the top of the event loop is
# the test's (and main's) alone.
set(waits "${SOURCE_DIR}/platform/bounded_wait.cpp" "${SOURCE_DIR}/platform/bounded_wait.h")
lines_outside(pumps "runTopOfEventLoopUntil" "${waits}")
if(pumps)
  message(FATAL_ERROR "Program code runs the event loop's top outside a named wait:\n${pumps}")
endif()

# Nor does it pump events, or run an event loop or a dialog's own loop, but
# where a named wait holds it: the bounded wait's loop; the message box, run
# inside the MessageBox wait (platform/user_dialogs.cpp); the file and input
# dialogs the wiring hands to the FileDialog and InputBox waits there; the
# code prompt inside its own InputBox wait; and the program's one loop in main.
set(loops
  "${SOURCE_DIR}/platform/bounded_wait.cpp"
  "${SOURCE_DIR}/shell/message_box.cpp"
  "${SOURCE_DIR}/shell/wiring.cpp"
  "${SOURCE_DIR}/shell/main_window_lifecycle.cpp"
  "${SOURCE_DIR}/main.cpp")
lines_outside(loops_found
  "processEvents|sendPostedEvents|QEventLoop|(\\.|->)exec[ \t]*\\(|QFileDialog::get|QInputDialog::get|QMessageBox::(information|warning|critical|question)"
  "${loops}")
if(loops_found)
  message(FATAL_ERROR "Program code lets events run outside a named wait:\n${loops_found}")
endif()
message(STATUS "Only the link's mode owner sets the receive threshold and the watchdog")
