#pragma once
// The rule by which the pacemaker commands treat marker telemetry: a command
// that finds it running switches it off before its own exchange; the
// interrogation, the programming and the impedance measurement switch it on
// again at their end, also when an earlier command (the clock's setting)
// left that to them. Pure logic; pacer_command.h applies it.
#include <cstdint>

// Commands that talk to the pacemaker while marker telemetry may run.
enum class MarkerUser : std::uint8_t {
    Interrogation,  // switch it off, and on again at the end
    Programming,    // the same
    Impedance,      // the same
    SetClock,       // switch it off and leave it for the next of the three above
    Other           // switch it off and leave it off
};

// Before a command's own exchange.
struct MarkerBeforeCommand {
    bool switchOff = false;          // run the marker switch once (the whole marker-off exchange)
    bool waitForBusyWindow = false;  // then wait (bounded) while the busy window shows
    bool setMarkerWasOn = false;     // the markers are to come on again after this or a later command
};
MarkerBeforeCommand markerBeforeCommand(MarkerUser user, bool markerOn);

// At the end of a command (every ordinary outcome).
struct MarkerAfterCommand {
    bool clearMarkerWasOn = false;   // the flag is spent
    bool waitForBusyWindow = false;  // wait (bounded) while the busy window shows
    bool switchOn = false;           // run the marker switch once more
};
MarkerAfterCommand markerAfterCommand(MarkerUser user, bool markerWasOn);
