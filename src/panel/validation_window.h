#pragma once
// The rule check run at the end of every panel refresh (checkRules, declared
// in panel.h): reads the panel's captions, checks the working set of the
// current model, paints the captions of broken rules red, sets the pacemaker
// commands and lists the broken rules in one message box. With a broken rule
// the pacemaker commands are switched off before the box shows, so nothing
// can program the set while its list is on screen; a clean set switches them
// on for an identified pacemaker of the catalogue (left as they are while a
// threshold test runs).
#include <cstdint>

#include "panel/panel.h"

// PacerSerial of the identified pacemaker as the serial label shows it
// (65535 when none).
std::int32_t pacerSerialNumber();
