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
message(STATUS "Only the link's mode owner sets the receive threshold and the watchdog")
