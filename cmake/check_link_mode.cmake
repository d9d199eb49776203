# Fails when code other than the link's mode owner (src/link/link_mode.cpp)
# sets the wand port's receive threshold or arms or stops the link watchdog:
# the link's mode belongs to whoever holds the link, and only the owner
# derives it from the holders.
file(GLOB_RECURSE sources "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
set(owners
  "${SOURCE_DIR}/link/link_mode.cpp"       # the owner
  "${SOURCE_DIR}/link/link_watchdog.cpp"   # the watchdog's own timer
  "${SOURCE_DIR}/link/link_watchdog.h"
  "${SOURCE_DIR}/platform/serial_port.cpp" # the port's own setter
  "${SOURCE_DIR}/platform/serial_port.h")
set(bad "")
foreach(f IN LISTS sources)
  list(FIND owners "${f}" owned)
  if(NOT owned EQUAL -1)
    continue()
  endif()
  file(STRINGS "${f}" lines REGEX "setReceiveThreshold[ \t]*\\(|(atchdog|dog)[ \t]*(->|\\.)[ \t]*(arm|stop)[ \t]*\\(")
  if(lines)
    list(APPEND bad "${f}: ${lines}")
  endif()
endforeach()
if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "The link's mode is set outside its owner:\n${bad}")
endif()
# Program code waits only through a named wait: the top of the event loop is
# the test's (and main's) alone.
set(pumps "")
foreach(f IN LISTS sources)
  if(f STREQUAL "${SOURCE_DIR}/platform/bounded_wait.cpp" OR f STREQUAL "${SOURCE_DIR}/platform/bounded_wait.h")
    continue()
  endif()
  file(STRINGS "${f}" lines REGEX "runTopOfEventLoopUntil")
  if(lines)
    list(APPEND pumps "${f}")
  endif()
endforeach()
if(pumps)
  message(FATAL_ERROR "Program code runs the event loop's top outside a named wait: ${pumps}")
endif()
message(STATUS "Only the link's mode owner sets the receive threshold and the watchdog")
