#pragma once
// The link's mode (the port's receive event and the link watchdog) belongs
// to whoever holds the link: an exchange, a command's run, temporary
// programming, the threshold test, a printer line, a message box, or nobody.
// Each holder declares the mode it needs with a LinkModeHold for as long as
// it holds; the holder made last is in force, and when it ends the mode of
// the holder beneath it (or the free link's) comes back. This is the one
// place that sets the receive threshold and arms or stops the watchdog, so
// nothing that runs last can undo another's hold.
#include <cstdint>

namespace telemetry {

enum class Watchdog : std::uint8_t {
    Runs,    // it watches the link; receive events re-arm it
    Stopped  // off while this holder holds
};

struct LinkMode {
    // On: the receive handler reads the stream whenever 46 bytes wait.
    // Off: the holder reads the input itself (the receive threshold is 0).
    bool receiveEvent = true;
    Watchdog watchdog = Watchdog::Runs;
};

// Nobody holds the link: the handler reads the stream, the watchdog watches.
inline constexpr LinkMode kFreeLinkMode{true, Watchdog::Runs};
// A holder reads the input itself with the watchdog stopped: a pacemaker
// command's exchange, a printer line, temporary programming, the search.
inline constexpr LinkMode kPollingMode{false, Watchdog::Stopped};
// A holder reads the input itself and the watchdog keeps running: the
// interface's own short commands.
inline constexpr LinkMode kPollingWatchedMode{false, Watchdog::Runs};
// The stream is drawn but the watchdog is stopped: a print job or a
// command's run between its lines or exchanges.
inline constexpr LinkMode kQuietMode{true, Watchdog::Stopped};

class LinkModeHold {
public:
    // `watchdogAfterMs`: when this hold ends and the mode beneath lets the
    // watchdog run where this one stopped it, it is armed for that long
    // (0: it stays off until the next receive event).
    explicit LinkModeHold(LinkMode mode, int watchdogAfterMs = 0);
    ~LinkModeHold();
    LinkModeHold(const LinkModeHold&) = delete;
    LinkModeHold& operator=(const LinkModeHold&) = delete;

    // Ends the hold before the object goes (again: nothing).
    void release();
    void setWatchdogAfter(int ms) { watchdogAfterMs_ = ms; }
    bool holding() const { return holding_; }
    const LinkMode& mode() const { return mode_; }

private:
    LinkMode mode_;
    int watchdogAfterMs_;
    bool holding_ = true;
};

// The mode in force: the last holder's, or the free link's.
LinkMode currentLinkMode();
// Holders on the stack now.
int linkModeHolders();

// Sets the port's receive event to the mode in force, and stops the watchdog
// where the mode stops it; for a port that has just been opened.
void applyLinkMode();

// The receive handler's share of the watchdog: armed for
// kWatchdogAfterReceiveMs as a receive event comes and again at its end,
// where the mode in force lets the watchdog run.
void rearmWatchdogAfterReceive();
// Arms the watchdog for `ms` where the mode in force lets it run (after a
// command, a search, at start-up).
void armWatchdogAfter(int ms);
// The wand answered: where the mode in force lets the watchdog run, its
// countdown runs for at least kWatchdogAfterReceiveMs from now (a longer
// time it was armed for stays; a watchdog stopped stays stopped).
void rearmWatchdogAfterAnswer();
// Stops the watchdog: the link-loss handling, a search for the interface.
void stopWatchdog();

}  // namespace telemetry
