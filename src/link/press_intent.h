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
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/request_catalogue.h"

namespace telemetry {

struct PressIntent {
    // The command as the boxes name it ("the implant data write").
    std::string what;
    // The pacemaker it was pressed for; none: whichever is under the wand
    // (an interrogation, a printout, which reach no pacemaker's data).
    std::optional<PacerAddress> pacer;
    // The values pressed are still the window's (none: the press has no
    // values of a window).
    std::function<bool()> valuesStand;
    // A window of the pacemaker's data pressed it (implant data, clock,
    // statistics): opened again, it serves another pacemaker.
    bool windowOfItsData = false;
    // The press carries its values to its turn (the implant-data Write
    // writes what its window showed at the press): values changed after it
    // do not refuse it; only a press made after the change replaces it.
    bool carriesItsValues = false;
};

// What stands against a press when its turn comes.
struct PressFacts {
    std::optional<PacerAddress> meant;  // the pacemaker it was pressed for (none: whichever)
    PacerAddress inHand;                // the pacemaker in hand now (serial 255 255: none)
    bool urgentSince = false;           // urgent programming went since the press
    // The pacemaker named under the wand last since the press (an
    // identification, an interrogation).
    std::optional<PacerAddress> namedSince;
    // A temporary program is followed under the wand: its pacemaker.
    std::optional<PacerAddress> programFollowed;
    bool valuesChanged = false;  // the values pressed are no longer the window's
    // The same command was pressed again from its window after its values
    // were changed: that later press is carried out in its place.
    bool pressedAgainSince = false;
    bool windowGone = false;       // its window closed before its turn
    bool windowOfItsData = false;  // PressIntent::windowOfItsData

    // A pacemaker was named under the wand while the press was kept. The
    // last one named is the one there now: a pacemaker named again after
    // another is back under the wand.
    void namedUnderWand(const PacerAddress& who) { namedSince = who; }
};

// Why the press is not carried out, as its box says it; none: it is carried
// out. A press for a pacemaker is judged first by the pacemaker (urgent
// programming since, another in hand, another named under the wand, another's
// temporary program under the wand, which a command would end first), then
// by its values; any press by its window.
std::optional<std::string> pressRefusal(std::string_view what, const PressFacts& facts);

// A press kept when the program ends, or when the link to the interface is
// lost and not found again: why it was not carried out.
enum class KeptPressEnd : std::uint8_t { ProgramClosed, LinkLost };
std::string keptPressEndText(std::string_view what, const std::optional<PacerAddress>& meant, KeptPressEnd end);

// Which deliberate act of the clinician's an input event belongs to, so
// that one act gives one press of a command however many events it brings.
// A key held down is one act: its auto-repeats belong to the act of the
// key held, whether the toolkit marks them so or not (the key going down
// again with no release between; a server that repeats a key sends it up
// and down again at one and the same time), and so does the same going
// down of a key seen twice (once as a shortcut is looked for, once as the
// key itself, both with the key's time). Once a key's act pressed a
// command, the key's repeats go nowhere until it is released: they would
// type into the field the focus moved to, or press what it moved to.
// Clicks of the same mouse button on the same control, each within the
// system's double-click interval and distance of the one before, are one
// act however long the chain, as the toolkit's own double click is; a
// click on another control, or other input between (a key, the wheel),
// begins a new act. Times are the events' own, in ms; an event without one
// (time 0, made by a program) begins an act of its own.
class DeliberateActs {
public:
    // True: a repeat of a key whose act pressed a command; it goes nowhere.
    bool keyDown(int key, std::uint64_t atMs, bool autoRepeat);
    // A key went up: its next going down is a new act, unless it comes at
    // the same time (the server repeating the key held). True: a release
    // the toolkit marks as a repeat, of a key whose act pressed a command.
    bool keyUp(int key, std::uint64_t atMs, bool autoRepeat);
    // The keyboard went to another application: the releases of the keys
    // held will not be seen.
    void keysLost();
    // A mouse button went down on `control` (anything that names it while
    // it lives) at (x, y) on the screen. The same going down offered to
    // several objects in turn is the first one's: the control clicked.
    struct Click {
        int button = 0;
        const void* control = nullptr;
        int x = 0;
        int y = 0;
        std::uint64_t atMs = 0;
    };
    void buttonDown(const Click& click, int doubleClickIntervalMs, int doubleClickDistance);
    void buttonUp(int button);
    // Input that is no click but comes between clicks (the wheel): the next
    // click begins a new act.
    void otherInput();
    // The act the last input belongs to pressed a command (or kept one for
    // the link).
    void commandPressed();
    // The act the last input belongs to (0 before any input).
    std::uint64_t current() const { return act_; }

private:
    enum class Last : std::uint8_t { None, KeyDown, KeyUp, Button };
    struct HeldKey {
        int key = 0;
        std::uint64_t act = 0;
        std::uint64_t downAtMs = 0;  // its first going down
        bool commanded = false;      // its act pressed a command
    };
    std::uint64_t act_ = 0;
    Last last_ = Last::None;
    std::vector<HeldKey> held_;  // keys down, their release not seen yet
    HeldKey released_;           // the key that went up last
    std::uint64_t releasedAtMs_ = 0;
    Click click_;  // the last click
    bool buttonHeld_ = false;
};

// A press whose command the temporary program's record did not let go on
// (its end declined, "end it now?" answered No): the program of `runs`
// still runs under the wand.
std::string programLeftRunningText(std::string_view what, const std::optional<PacerAddress>& meant,
                                   const PacerAddress& runs);

}  // namespace telemetry
