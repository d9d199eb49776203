/*
 * Two stateless decisions bracket a command; the caller's flag carries setMarkerWasOn from the
 * first into the second.
 */
#include "commands/marker_contract.h"

MarkerBeforeCommand markerBeforeCommand(MarkerUser user, bool markerOn) {
    MarkerBeforeCommand b;
    if (!markerOn) return b;
    b.switchOff = true;
    b.waitForBusyWindow = true;
    b.setMarkerWasOn = user != MarkerUser::Other;
    return b;
}

MarkerAfterCommand markerAfterCommand(MarkerUser user, bool markerWasOn) {
    MarkerAfterCommand a;
    const bool restarts =
        user == MarkerUser::Interrogation || user == MarkerUser::Programming || user == MarkerUser::Impedance;
    // SetClock returns all false here even with the flag set, so the flag survives for a later
    // restarting command.
    if (!restarts || !markerWasOn) return a;
    a.clearMarkerWasOn = true;
    a.waitForBusyWindow = true;
    a.switchOn = true;
    return a;
}
