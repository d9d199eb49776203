#pragma once
// A press of the clinician's (a window's Read, Write, Set or Start, the main
// window's Program) is an intent: the command, the pacemaker it was pressed
// for and the values the window showed then. While the link is busy it is
// kept and carried out later (exchange.h, runPressWhenLinkTakeable), and
// only while what it was pressed for still stands: that pacemaker is still
// the one in hand, and nothing has changed it since (no urgent programming,
// no other pacemaker shown under the wand). Otherwise it is not carried out,
// and a box says which command for which pacemaker was not done and why.
// Pure logic: the link collects the facts, this says what they come to.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "link/request_catalogue.h"

namespace telemetry {

struct PressIntent {
    // The command as the boxes name it ("the implant data write").
    std::string what;
    // The pacemaker it was pressed for; none: whichever is under the wand
    // (an interrogation, a printout, which reach no pacemaker's data).
    std::optional<PacerAddress> pacer;
    // The values pressed are still the window's (none: the press carries
    // its values, or has none).
    std::function<bool()> valuesStand;
    // A window of the pacemaker's data pressed it (implant data, clock,
    // statistics): opened again, it serves another pacemaker.
    bool windowOfItsData = false;
};

// What stands against a press when its turn comes.
struct PressFacts {
    std::optional<PacerAddress> meant;  // the pacemaker it was pressed for (none: whichever)
    PacerAddress inHand;                // the pacemaker in hand now (serial 255 255: none)
    bool urgentSince = false;           // urgent programming went since the press
    // Another pacemaker was named under the wand since the press (an
    // identification, an interrogation): the first one named.
    std::optional<PacerAddress> namedSince;
    // A temporary program is followed under the wand: its pacemaker.
    std::optional<PacerAddress> programFollowed;
    bool valuesChanged = false;    // the values pressed are no longer the window's
    bool windowGone = false;       // its window closed before its turn
    bool windowOfItsData = false;  // PressIntent::windowOfItsData
};

// Why the press is not carried out, as its box says it; none: it is carried
// out. A press for a pacemaker is judged first by the pacemaker (urgent
// programming since, another in hand, another named under the wand, another's
// temporary program under the wand, which a command would end first), then
// by its values; any press by its window.
std::optional<std::string> pressRefusal(std::string_view what, const PressFacts& facts);

// A press whose command the temporary program's record did not let go on
// (its end declined, "end it now?" answered No): the program of `runs`
// still runs under the wand.
std::string programLeftRunningText(std::string_view what, const std::optional<PacerAddress>& meant,
                                   const PacerAddress& runs);

}  // namespace telemetry
