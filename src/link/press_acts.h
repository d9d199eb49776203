#pragma once
// One deliberate act of the clinician's gives one press of a command: the
// clicks of a chain on one control (each within the system's double-click
// interval and distance of the one before) and a key held down (its
// auto-repeats) are one act, however many clicked or triggered signals they
// bring (DeliberateActs, press_intent.h); the repeats of a key whose act
// pressed a command reach nothing until the key is released. Every press of
// a command asks here first, the presses that wait for the link
// (runPressWhenLinkTakeable) among them.
#include <string>

class QObject;

namespace telemetry {

// The application's input is followed from now on (an event filter of the
// application's own, installed once).
void followDeliberateActs();

// A press of `what` from `context` that the act being handled now made
// already: true, and the press does nothing more. Otherwise it is noted as
// this act's press and false is returned. A press made while no input is
// being handled (the program's own, a test's) is an act of its own.
bool pressedInThisActAlready(const QObject* context, const std::string& what);

}  // namespace telemetry
