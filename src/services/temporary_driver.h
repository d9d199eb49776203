#pragma once
// Temporary programming as the main window runs it: the window `tfrm`, the
// state machine that decides (temporary_programming.h), and the driver that
// carries out what it decides on the link (temporary_link_steps.h), on the
// main window (command state, toolbar button 8), in the command log and in
// the record's file (temporary_record_keeper.h). The driver belongs to the
// main window, so a window unloaded while the program runs still has the
// program ended. A program found running (a record kept by an earlier run,
// statuses in the stream) is adopted by temporary_adoption.cpp.
#include <QObject>
#include <QPointer>
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "link/exchange.h"
#include "services/service_command.h"
#include "services/temporary_link_steps.h"
#include "services/temporary_programming.h"
#include "services/temporary_programming_window.h"
#include "services/temporary_record_format.h"
#include "services/temporary_record_keeper.h"

namespace services {

class TemporaryDriver : public QObject {
public:
    // Made before its window, so a main window that goes takes the driver
    // first and the window's end reaches no half-destroyed main window.
    explicit TemporaryDriver(QObject* owner);

    void attach(TemporaryProgrammingWindow* window);

    // A temporary program may run: starting, running, ending, or away from
    // the wand (the one record the window, toolbar button 8 and the close read).
    bool running() const { return machine_.record().has_value(); }
    // A program of `pacer` is on record (under the wand, or away from it).
    bool recordNames(const telemetry::PacerAddress& pacer) const {
        const std::vector<TempRecord> records = machine_.recordsToKeep();
        return std::any_of(records.begin(), records.end(), [&pacer](const TempRecord& r) { return r.pacer == pacer; });
    }
    // The link went while the pacemaker may still run the program.
    bool unendedAfterLoss() const { return machine_.unendedAfterLoss(); }
    // A command asked whether it may reach the pacemaker and waits for the answer.
    bool endForCommandUnderWay() const { return machine_.endForCommandUnderWay(); }
    std::optional<bool> commandVerdict() const { return machine_.commandVerdict(); }
    // A record stands that does not hold the link (the program may run in a
    // pacemaker away from the wand).
    bool standsAway() const { return machine_.state() == TempState::Away && !carrying_ && !claim_; }
    // The program is followed under the wand: the stream's statuses are its own.
    bool followsUnderWand() const { return machine_.followsUnderWand(); }
    // The pacemaker whose program is followed under the wand; none while none is.
    std::optional<telemetry::PacerAddress> followedPacer() const {
        const std::optional<TempRecord> r = machine_.record();
        if (!machine_.followsUnderWand() || !r) return std::nullopt;
        return r->pacer;
    }
    // Whose program's statuses the stream carries, as far as the record knows.
    std::optional<telemetry::PacerAddress> statusesOf(const std::optional<telemetry::PacerAddress>& named) const {
        return machine_.statusesOf(named);
    }
    // The driver holds the link (the program runs under the wand).
    bool holdsLink() const { return claim_.has_value(); }
    // Nothing is carried out or identified, and nothing is being sent to end it.
    bool atRest() const {
        const TempState st = machine_.state();
        return !carrying_ && !machine_.identifying() && st != TempState::Starting && st != TempState::Ending;
    }
    // A program away from the wand whose pacemaker an interrogation has just
    // identified is ended now, its pacemaker identified once more first.
    void endIfBackUnderWand(const telemetry::PacerAddress& inHand);
    // Urgent programming cannot wait any longer: the program stays on record
    // and lets go of the link.
    void giveWayToUrgent() {
        if (!carrying_) run(machine_.giveWay());
    }
    // A command may end the program now to take the link: it neither
    // carries out a step nor asks the user.
    bool endableForCommand() const { return !carrying_ && !machine_.asking(); }
    // The wand's input another reader took while the program is followed
    // under the wand: its statuses count as read here.
    void inputReadElsewhere(std::span<const std::uint8_t> bytes) { link_.keepReadElsewhere(bytes); }
    // The interface is back: a program the lost link left unended gets its
    // end sequence.
    void interfaceBack() {
        if (machine_.unendedAfterLoss()) run(machine_.linkBack());
    }

    // A record kept from an earlier run of the program (in the file at
    // `keptAt`, its programs oldest first): each stands, away from the wand,
    // and the clinician is told.
    void adoptRecord(const std::vector<StoredTempRecord>& stored, const std::filesystem::path& keptAt, bool linkDown);
    // A temporary program's statuses in the stream: the pacemaker under the
    // wand is identified; a program nobody here started, or the record's own
    // come back under the wand, becomes the record and its end is offered.
    // `forCommand`: a command waits for the outcome (commandVerdict()).
    void adoptRunning(bool forCommand = false) { run(machine_.adoptRunning(forCommand)); }
    void forgetLateStart() { machine_.awaitLateStart(std::nullopt); }

    void raiseWindow();
    // Ends a running program and closes the window; `then` runs once the
    // program's close may go on.
    void close(TempCloser closer, std::function<void()> then = {});

private:
    void start();
    // The record written before the start frame; false (the clinician told)
    // when it cannot be, and the program is not started.
    bool recordedBeforeStart(const TempStartInput& in);
    void keepRate();
    // Carries out the actions in order. Inputs that arrive while an action
    // waits (a question, the marker switch) are queued behind them, so the
    // machine is never asked twice at once.
    void run(const std::vector<TempAction>& actions);
    int askOrTell(const Question& q);
    void keepRecordFile() { record_.keep(machine_.recordsToKeep()); }
    // Another command holds the link: a press of the window's buttons
    // starts nothing then.
    bool othersHoldLink() const { return !claim_ && telemetry::linkBusy(); }
    void claimLink();
    void releaseClaimWhenIdle();
    void holdLinkWhileRunning();
    void carryOut(const TempAction& a);
    void showView();
    void logIntoProgramsLog(const LogEntry& entry, const TempStartInput& program);
    void noticeClosedPort();
    void noticeOpenPort();
    void searchAgain();
    void noticeUrgent();
    void linkGone(bool reportLoss);
    void closeWindow();
    void windowGone();
    void finish();

    QPointer<TemporaryProgrammingWindow> window_;
    TemporaryProgramming machine_;
    TemporaryLinkSteps link_;
    TemporaryRecordKeeper record_;
    CommandHold hold_;
    std::deque<TempAction> queue_;
    std::optional<telemetry::LinkClaim> claim_;
    std::function<void()> continueClose_;
    bool carrying_ = false;
    bool claimAwaited_ = false;  // the link is taken back once another lets go of it
    bool windowClosed_ = false;
    bool finished_ = false;
};

// The one temporary programming of the program, while its window is open or
// its program still ends.
QPointer<TemporaryDriver>& currentTemporaryDriver();
// A new window and its driver; an open one is closed first.
TemporaryDriver* openTemporaryWindow(QWidget* owner);
// Forgets the start given up that a closed window's driver left for the next.
void forgetLateStart();

}  // namespace services
