#pragma once
// What the live link needs from the windows above it. The link never
// includes them: the shell fills these in at start-up (shell/wiring.cpp),
// tests put recorders in place of single members. An empty member is skipped.
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "link/answer_order.h"
#include "link/link_frame.h"
#include "link/request_catalogue.h"

namespace telemetry {

// A command a move of the wand stopped (exchange.h): the request that met a
// running program's statuses or was refused as not its own, whether the
// command tells that itself, and, for a refusal, the pacemaker the
// identification after it named under the wand.
struct CommandStop {
    Command at = Command::Count;
    bool toldByCommand = false;
    std::optional<NamedUnderWand> named;
};

struct Host {
    // The ECG frame at `pos` of the unstuffed stream, its marker frame behind
    // it, goes to the strip.
    std::function<void(const RxBuffer& rx, int pos)> drawEcgFrame;
    // After each drawn ECG frame: an automatic threshold test takes its next
    // step when its countdown of marker events has run out.
    std::function<void()> afterEcgFrame;
    // An event frame of the wand asks for an interrogation or for programming.
    std::function<void()> interrogate;
    std::function<void()> program;
    // Appends an entry to the command log of the pacemaker in use.
    std::function<void(const QString& text, std::uint8_t recType, bool skipHeader)> logEvent;
    // The control that has the focus takes the selection mark (a gain step
    // is a click like any other).
    std::function<void()> markFocusedControl;
    // The ECG gain the interface reported is shown.
    std::function<void(int gain)> showEcgGain;
    // The strip's beat threshold for the gain shown (none: it stays).
    std::function<void(std::optional<int> beatThreshold)> ecgGainChanged;
    // The wand switched marker telemetry off.
    std::function<void()> markerTelemetryEnded;
    // The windows' side of a lost link, before the port closes: toolbar
    // buttons raised, threshold window closed, marker telemetry off, commands
    // off with Interrogate on, ECG recording unavailable and off.
    std::function<void()> linkLost;
    // What the lost link's box says besides its own text (an urgent
    // programming accepted before any identification named its pacemaker);
    // empty: nothing.
    std::function<QString()> linkLossAlsoSays;
    // Discovery saw the interface's ECG stream: the parameter panel comes on.
    std::function<void()> ecgStreamSeen;
    // Discovery finished with the interface: ECG recording becomes available.
    std::function<void()> interfaceReady;
    // Discovery found the interface (at start-up or after a lost link): a
    // temporary program that may still run is ended first, once the search
    // is over and the link is free.
    std::function<void()> interfaceFoundAgain;
    // The stream carries a running temporary program's statuses (in place of
    // the ECG, or of its marker frames), at discovery or later, that no
    // identification has settled (running_statuses.h): a program nobody here
    // started, or one whose record is away, runs under the wand. Called once
    // the link is free.
    std::function<void()> temporaryStatusSeen;
    // A command stopped partway (a running program's statuses came, exchange.h)
    // has let go of the link: what its own ending steps left is set right
    // (the busy window closed, only Interrogate on, the watchdog armed), and
    // the stop is told and logged unless the command told it itself.
    std::function<void(const CommandStop& stop)> commandStopped;
    // Discovery found no interface: the splash window goes.
    std::function<void()> interfaceNotFound;
    // "Communication Lost" during a threshold test: the threshold button is
    // raised; after the question, the step is retried or the window closed.
    std::function<void()> communicationLostShown;
    std::function<void(bool retry)> afterCommunicationLost;
    // A main window a command hid shows again.
    std::function<void()> showMainWindow;
    // Whether a command that reaches the pacemaker may claim the link: false
    // when its record cannot be kept (the journal's folder missing, not
    // writable, full), which the clinician is told; the claim is refused.
    std::function<bool()> commandsMayGo;
    // A request of a command whose entry a log will hold is about to leave:
    // the command is put on record first. False when it could not be, which
    // the clinician is told: nothing of it leaves, and the command stops
    // there (urgent programming's own request goes all the same).
    std::function<bool(const Request& request)> requestLeaves;
    // The exchange of a request is over.
    std::function<void(const Request& request)> requestAnswered;
    // A claim of the link ended.
    std::function<void()> claimEnded;
    // An identification named `pacer` under the wand (before whatever waits
    // for the naming is told).
    std::function<void(const PacerAddress& pacer)> pacemakerNamed;
};

// The one set the link calls.
Host& host();

}  // namespace telemetry
