#pragma once
// Temporary programming as a state machine: idle, starting (the start frame
// sent, its status awaited), active (the pacemaker reports the temporary
// program running) and ending (the end sequence sent, its acknowledgement
// awaited). Inputs are the user's Program, Cancel/Exit and close, the sound
// frames read from the wand, deadlines, the end of the pause before the end
// frame, the answers to its questions and a lost link; each returns the
// actions the window and the link carry out, in order.
//
// Once active the program stays active until an end is acknowledged, the
// pacemaker reports its end, or the user ends it; closing the window or the
// program while it is active (or may have become active) sends the end first.
// Every wait has a deadline: silence is reported with Retry and Cancel.
//
// What runs in which pacemaker is a fact the machine keeps (record()): from
// the start until that pacemaker reports its program ended, or acknowledges
// an end while it is the one identified under the wand and its statuses then
// show it ended (an acknowledgement followed by active statuses is an end
// not taken). Every end goes only to the pacemaker an identification has just
// named: the pacemaker under the wand is identified first, and the end's own
// frames follow only when it is the program's. A link lost, or statuses that
// stopped, or another pacemaker named under the wand leave the program
// "away": it may still run in a pacemaker that is not known to be under the
// wand. Nothing is ended or logged as ended then before the pacemaker under
// the wand has been identified as that one. Another pacemaker's running
// program found under the wand (its statuses in the stream, or the statuses
// followed as the record's until its identification named another) is
// followed and its end offered in the record's place; the record stands
// again once that program has ended.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cmdlog/cmdlog_record.h"
#include "link/request_catalogue.h"
#include "services/service_exchange_step.h"
#include "services/temporary_rate.h"
#include "services/temporary_status.h"

namespace services {

// Numbered texts of temporary programming.
inline constexpr int kTextTemporary = 107;        // "Temporary"
inline constexpr int kTextProgram = 102;          // "Program"
inline constexpr int kTextTempEnd = 147;          // "Temporary Programming End"
inline constexpr int kTextTempOn = 174;           // "Temporary Programming ON"
inline constexpr int kTextTempModeRefused = 175;  // "Temporary programming is not allowed in current Mode"
inline constexpr int kTextTempError = 208;        // "Temporary programming Error"

// Deadlines of the waits.
inline constexpr int kTempFirstStatusMs = 4000;   // start frame sent, first status of the program
inline constexpr int kTempStatusGapMs = 3000;     // between two statuses of the running program
inline constexpr int kTempEndPauseMs = 500;       // after the lone end byte, before the end frame
inline constexpr int kTempEndAckMs = 4000;        // end frame sent, its acknowledgement
inline constexpr int kTempEndedStatusMs = 1000;   // end acknowledged, the program's ended status
inline constexpr int kTempRefusalStatusMs = 300;  // a start refused (not interrogated), statuses that come with it

// Command-log entry type of temporary programming in the newer family's log.
inline constexpr std::uint8_t kEntryTemporaryNewer = 7;

enum class TempState : std::uint8_t {
    Idle,
    Starting,
    Active,
    Ending,
    Away  // may still run in a pacemaker not known to be under the wand (link lost, another one found there)
};

// Who asks the window to close.
enum class TempCloser : std::uint8_t {
    Window,   // its close box
    Command,  // a command that needs the link: it goes on only once the end is acknowledged
    Urgent,   // urgent programming: it goes on whatever the end's outcome
    Program   // the main window's close
};

// What a start uses, taken when Program is pressed.
struct TempStartInput {
    std::int16_t modelCode = 0;
    telemetry::PacerAddress pacer;
    int modeIndex = 0;          // working pacing mode (ParamSet.lmo)
    std::string modeCaption;    // caption of the main window's mode button
    TemporaryRate rate;         // chosen in the window
    bool atriumChosen = false;  // opAtr chosen
    // The parameter image when the program started, for its log entries
    // (none for a program found running).
    std::vector<std::uint8_t> image;
    // The moment the program started (or was found running), which names it:
    // an End logged later than that is its own. None: not known.
    std::optional<LogClock> since;
};

struct TempAction {
    enum class Kind : std::uint8_t {
        StopMarkers,     // switch marker telemetry off when it runs, and wait for the busy window to close
        HoldLink,        // watchdog stopped, receive event off, input emptied: the wand's frames are polled
        ReleaseLink,     // input emptied, receive event on, watchdog re-armed at 10 s
        CommandsOff,     // both command sets of the main window off
        CommandsBack,    // the command state found before, never more than the link and identity allow
        PressToolbar,    // toolbar button 8 pressed
        ReleaseToolbar,  // toolbar button 8 raised
        Send,            // `request`, closed with its CRC
        SendLoneEnd,     // one 0xFF byte on its own
        Pause,           // wait `ms` without another exchange, then pauseOver()
        ArmDeadline,     // deadlinePassed() after `ms`, unless armed again or stopped first
        StopDeadline,
        Busy,                  // busy window with `text`, closing itself 1 s later
        Ask,                   // message box `question`; its answer goes to answer()
        Log,                   // command-log entry `log`, in the newer family's log when `newerLog`
        Flash,                 // flash the window's title once
        Raise,                 // bring the window to the front
        Interrogate,           // start the interrogation
        CloseWindow,           // the window goes now
        ContinueProgramClose,  // the program's close goes on
        Identify,              // identify the pacemaker under the wand; its identity goes to identified()
        SearchInterface        // search for the interface; found: linkBack(), not found: searchFailed()
    };
    Kind kind = Kind::StopDeadline;
    telemetry::Request request;
    int ms = 0;
    std::string text;
    Question question;
    LogEntry log;
    bool newerLog = false;
    TempStartInput program;  // Log: the program (its pacemaker) whose log the entry goes into
};

// The identity names a pacemaker whose family the catalogue knows, so its
// program can be ended.
bool identifiesAFamily(const std::optional<telemetry::PacerAddress>& who);

// Texts of a program whose end could not be confirmed.
std::string awayText(const telemetry::PacerAddress& pacer);          // the program may still run there
std::string unconfirmedText(const telemetry::PacerAddress& pacer);   // the same, when the program closes
std::string unconfirmedLogText();                                    // logged when the program closes anyway
std::string runningFoundText(const telemetry::PacerAddress& pacer);  // a program found running under the wand
std::string runningUnidentifiedText();                               // the same, its pacemaker not identified
// The end was acknowledged and the identification after it went unanswered.
std::string endAcknowledgedUnansweredText(const telemetry::PacerAddress& record);
// Another pacemaker was named under the wand after the record's end or start
// was answered, with nothing in the stream to say whether the wand moved
// before or after the answer: the record's pacemaker may still run the program.
std::string endUnknownText(const telemetry::PacerAddress& under, const telemetry::PacerAddress& record);
std::string startUnknownText(const telemetry::PacerAddress& under, const telemetry::PacerAddress& record);
// The end asked for `asked` (the program followed) found `found`, whose
// program is on record, under the wand: that one is ended.
std::string recordFoundInsteadText(const telemetry::PacerAddress& found, const telemetry::PacerAddress& asked);
// The start meant for `meant` was refused by `under`, which runs a temporary
// program of its own: nothing started.
std::string refusedByRunningText(const telemetry::PacerAddress& under, const telemetry::PacerAddress& meant);

// The window's buttons as the state leaves them.
struct TempView {
    TempState state = TempState::Idle;
    bool rateEnabled = true;     // temprt
    bool programEnabled = true;  // tempprg
    bool endEnabled = true;      // tempclc
    std::string endCaption = "Exit";
    bool operator==(const TempView&) const = default;
};

// A temporary program that may run: in which pacemaker, at which rate, and
// how far it is known to be.
struct TempRecord {
    std::int16_t modelCode = 0;
    telemetry::PacerAddress pacer;
    std::string rateCaption;
    TempState state = TempState::Idle;
    std::optional<LogClock> since;  // as TempStartInput's
};

class TemporaryProgramming {
public:
    // Whether the end of the program `program` is shown done elsewhere (its
    // pacemaker's log, or another workstation's journal, holds an End of that
    // program: one logged after the moment it names): a pacemaker on record
    // found under the wand running nothing then gets no end again. None: never.
    void whenEndShownDone(std::function<bool(const TempStartInput& program)> shownDone) {
        endShownDone_ = std::move(shownDone);
    }
    // The clock a program's start (or its finding) is stamped with, the
    // moment that names it (TempStartInput::since). None: programs started
    // here name no moment.
    void useClock(std::function<LogClock()> now) { now_ = std::move(now); }
    TempState state() const { return state_; }
    // The program that may run; none once that pacemaker's end is known.
    std::optional<TempRecord> record() const;
    // The oldest program on record (a record away from the wand while
    // another pacemaker's program is followed).
    std::optional<TempRecord> recordToKeep() const;
    // Every program that may run, as the record on disk names them, oldest
    // first: those given up with their end not confirmed, those away from
    // the wand, the one in hand. A program found running is one more, never
    // in another's place; each goes only once its end is known.
    std::vector<TempRecord> recordsToKeep() const;
    // A program that may run in this pacemaker stands away from the wand.
    bool awayIn(const telemetry::PacerAddress& pacer) const;
    // The pacemaker the program was started in (the log its entries go to).
    const TempStartInput& input() const { return input_; }
    // A command (or urgent programming) asked the record whether it may
    // reach the pacemaker, and the answer is not decided yet.
    bool endForCommandUnderWay() const { return commandWaits_; }
    // The record's answer to the command that asked: true when it may go on
    // (no program runs any more, another pacemaker is under the wand, or
    // urgent programming goes on whatever came of the end); none while
    // undecided or when no command asked.
    std::optional<bool> commandVerdict() const { return commandVerdict_; }
    bool asking() const { return pending_ != Pending::Nothing; }
    // Program is offered only with a pacemaker identified.
    TempView view(bool pacemakerIdentified) const;

    std::vector<TempAction> start(const TempStartInput& input);
    // A frame the stream brought.
    std::vector<TempAction> frame(const SoundFrame& frame);
    std::vector<TempAction> deadlinePassed();
    // The wand took nothing of the frame just sent within its time: the
    // frame was dropped and never reaches a pacemaker. A start not taken
    // reached nobody: said as such, with Retry and Cancel, and nothing stays
    // on record; any other frame not taken counts as its deadline passing.
    std::vector<TempAction> requestNotTaken();
    // The wand took only part of the frame just sent within its time: the
    // rest was dropped, and the frame may have reached the pacemaker. A
    // start awaited alone is logged and said "Temporary Programming Result
    // Unknown", with Retry and Cancel (given up, it may still begin late);
    // any other frame counts as its deadline passing.
    std::vector<TempAction> requestPartlyTaken();
    std::vector<TempAction> pauseOver();
    std::vector<TempAction> answer(int button);
    // The window's Cancel/Exit button.
    std::vector<TempAction> userEnd();
    // A command or urgent programming asks whether it may reach the
    // pacemaker (commandVerdict()); the window and the program's close ask
    // for the program's end and then the window's or the program's close.
    // Away from the wand, a command has the pacemaker under the wand
    // identified first; urgent programming is never held up by a record away.
    std::vector<TempAction> closeRequested(TempCloser closer);
    // A record kept from an earlier run of the program: the program may
    // still run in that pacemaker, which is not known to be under the wand
    // (the interface not found yet when `linkDown`). The clinician is told.
    std::vector<TempAction> adoptRecord(const TempStartInput& input, bool linkDown);
    // The same for a record of several programs (oldest first): each stands
    // away from the wand, and the clinician is told of each in one notice.
    std::vector<TempAction> adoptRecord(const std::vector<TempStartInput>& inputs, bool linkDown);
    // The stream carries a running temporary program's statuses: the
    // pacemaker under the wand is identified. With no record it becomes the
    // record (active) and its end is offered; with a record away from the
    // wand whose pacemaker it is, that program is ended; with a record away
    // of another pacemaker, the program found is followed and its end
    // offered, and the record stands away again once it has ended. With
    // `forCommand`, a command waits for the outcome (commandVerdict()): it may
    // go on once no program runs under the wand any more.
    std::vector<TempAction> adoptRunning(bool forCommand = false);
    // Urgent programming was pressed: an end under way for a command becomes
    // urgent programming's end, which asks nothing and holds the link no
    // longer than the end's exchange under way.
    std::vector<TempAction> urgentPressed();
    // The port failed or the link-loss handling ran: nothing more can be
    // sent. A program the pacemaker may still be running (its start sent, or
    // active, or its end not acknowledged) stays shown as running, with
    // Cancel, until the interface is back and its end is acknowledged.
    std::vector<TempAction> linkLost();
    // The interface was found again: the pacemaker under the wand is
    // identified, and a program that may still run there is ended with the
    // whole end sequence.
    std::vector<TempAction> linkBack();
    // The interface is there again (its search is over) before its return
    // was told (a command that found it itself): a program away for a lost
    // link is away as any other, its pacemaker identified by the next command.
    void linkUp();
    // Urgent programming cannot wait for an end that is not confirmed: the
    // program stays on record, away, and the link is let go.
    std::vector<TempAction> giveWay();
    // The search that SearchInterface asked for found no interface.
    std::vector<TempAction> searchFailed();
    // The identity Identify found under the wand; none when nothing answered.
    // `statusesStood`: a running program's statuses seen in the stream stood
    // unsettled when it was made (a program may run in the pacemaker named).
    // `runsThere`: a running program's status followed its answer (the
    // pacemaker named runs a temporary program). `taken`: who took the
    // start or the end this identification follows, as the stream tells
    // (link/answer_order.h); without it, not known to be the record's.
    std::vector<TempAction> identified(const std::optional<telemetry::PacerAddress>& who, bool statusesStood = false,
                                       bool runsThere = false,
                                       const std::optional<telemetry::TakerVerdict>& taken = std::nullopt);
    // The pacemaker whose program's statuses the stream carries, as far as
    // the record knows: its own program while it runs (its end not yet
    // acknowledged) and its pacemaker is `named`, the one last named under
    // the wand (or none was), or a program on record of `named` while it
    // stands away.
    std::optional<telemetry::PacerAddress> statusesOf(const std::optional<telemetry::PacerAddress>& named) const;
    // A frame the identification's exchange read from the stream, before
    // identified(). Only the start's refusal counts: it is the start's own
    // answer even when a status of the other pacemaker came before it and
    // led to this identification.
    void readWhileIdentifying(const SoundFrame& frame);
    // The program is followed under the wand: the statuses the stream
    // carries are its own (starting, running or ending, not away).
    bool followsUnderWand() const {
        return state_ == TempState::Starting || state_ == TempState::Active || state_ == TempState::Ending;
    }
    // The link was lost while the pacemaker may still run the program.
    bool unendedAfterLoss() const { return state_ == TempState::Away && linkDown_; }
    // An identification is awaited, or the status that shows the program of
    // a pacemaker just identified still running.
    bool identifying() const { return identifying_ || found_.has_value(); }
    // A start given up for want of any status, which its pacemaker may
    // still begin late; a machine made for a later window takes it over.
    const std::optional<TempStartInput>& lateStart() const { return lateStart_; }
    void awaitLateStart(std::optional<TempStartInput> start) { lateStart_ = std::move(start); }
    // A program found running was not seen running any more once its
    // pacemaker had been identified (the statuses that told of it were
    // over): nothing was adopted. Cleared by reading it.
    bool takeFoundGone() { return std::exchange(foundGone_, false); }

private:
    enum class Pending : std::uint8_t {
        Nothing,
        ModeRefused,        // text 175, OK
        NotInterrogated,    // text 193, Yes/No
        StartFailed,        // text 208 after an ended status, Retry/Cancel
        StartSilent,        // text 208, no status after the start, Retry/Cancel
        StartNotTaken,      // text 208, the wand did not take the start frame, Retry/Cancel
        ActiveSilent,       // text 208, the statuses stopped, Retry (follow on)/Cancel (end it)
        EndSilent,          // text 208, the end was not acknowledged, Retry/Cancel
        NotUnderWand,       // the program may still run in a pacemaker not under the wand, OK
        CloseUnconfirmed,   // the program closes while the end is not confirmed, Retry/Close
        OfferEnd,           // a program found running under the wand, end it: Yes/No
        FoundUnidentified,  // a program runs under the wand whose pacemaker did not answer, or an acknowledged
                            // end's identification went unanswered: Retry (identify again)/Cancel
        StartUnknown,       // whether the start reached the record's pacemaker is unknown, OK; then the
                            // program found running under the wand is followed
        RecordFound,        // another program on record found under the wand in place of the one to end, OK;
                            // then that one is ended
        RefusedByAnother,   // another pacemaker under the wand refused the start as not its own:
                            // Interrogate (that pacemaker)/Cancel
        RefusedByRunning    // the same by one that runs a program of its own, OK; then that program is
                            // followed and its end offered
    };
    // Why the pacemaker under the wand is identified.
    enum class IdentifyFor : std::uint8_t {
        Adoption,    // a running program's statuses in the stream
        EndHere,     // the end of the program followed under the wand, its statuses going on
        FindRecord,  // the record's pacemaker looked for: the link back, a record away, statuses that stopped
        Started,     // the start's statuses came (or statuses with its refusal): whose program runs
        EndTaken,    // the end was acknowledged: which pacemaker took it
        Refused      // the start was refused alone: whether as not interrogated, or by another pacemaker
    };

    using Actions = std::vector<TempAction>;
    void attempt(Actions& out);
    void becomeActive(Actions& out);
    void ended(const TemporaryStatus& status, Actions& out);
    void beginEnd(Actions& out);
    void sendEnd(Actions& out);
    void recordNotUnderWand(bool answered, Actions& out);
    void endAcknowledged(Actions& out);
    void startIdentified(const std::optional<telemetry::PacerAddress>& who,
                         const std::optional<telemetry::TakerVerdict>& taken, Actions& out);
    void startRefusedFor(const telemetry::PacerAddress& who, std::int16_t model, Actions& out);
    void refusalIdentified(const std::optional<telemetry::PacerAddress>& who, bool runsThere, Actions& out);
    void startUnknown(Actions& out);
    void endIdentified(const std::optional<telemetry::PacerAddress>& who, bool runsThere,
                       const std::optional<telemetry::TakerVerdict>& taken, Actions& out);
    void endUnknown(const telemetry::PacerAddress& under, Actions& out);
    void logResultUnknown(Actions& out) const { logResultUnknown(input_, out); }
    void logResultUnknown(const TempStartInput& program, Actions& out) const;
    void logOn(Actions& out);
    void takeLateStart(Actions& out);
    void endConfirmed(Actions& out);
    bool endedElsewhere(bool runningShown, Actions& out);
    void endNotTaken(Actions& out);
    void tidyUp(Actions& out);
    void closeIfAsked(Actions& out);
    void ask(Pending what, Question q, Actions& out);
    void logError(Actions& out) const;
    void askCloseUnconfirmed(Actions& out);
    void identifyThenEnd(IdentifyFor purpose, Actions& out);
    void endAway(Actions& out);
    void goAway(Actions& out);
    void backToActive(Actions& out);
    bool takeUp(const telemetry::PacerAddress& who);
    void awaitFoundRunning(const telemetry::PacerAddress& who, std::int16_t model, IdentifyFor after, Actions& out,
                           int withinMs = kTempStatusGapMs);
    void followFound(Actions& out);
    void dropFound(Actions& out);
    void standAwayAgain(Actions& out);
    void decideForCommand(bool goOn);
    bool urgentAsked() const { return urgent_ || closeAfter_ == TempCloser::Urgent; }

    TempState state_ = TempState::Idle;
    Pending pending_ = Pending::Nothing;
    TempStartInput input_;
    bool onLogged_ = false;
    bool awaitingPause_ = false;
    bool endAcknowledged_ = false;  // Ending: the end frame was acknowledged, its ended status awaited
    bool runsOnSeen_ = false;       // the end's identification: an active status followed the acknowledgement
    // Starting: the start's refusal (not interrogated), kept a moment to see
    // whether a running program's statuses come with it, and while the
    // pacemaker under the wand is identified after it.
    std::optional<TemporaryStatus> refusal_;
    bool startRefused_ = false;    // the start's identification follows a refusal that came with statuses
    // The start's identification named another pacemaker whose program runs:
    // the start's own answer (a refusal) may still come, until its deadline.
    bool startAnswerOpen_ = false;
    bool endOnceStarted_ = false;  // the start's identification: its program is ended once it is the record's
    bool startedHere_ = false;     // the program in hand was started by this program, not found running
    bool linkDown_ = false;        // Away: the link went (the interface must be found again)
    bool identifying_ = false;     // Identify sent, identified() awaited
    std::function<bool(const TempStartInput&)> endShownDone_;
    std::function<LogClock()> now_;
    IdentifyFor identifyFor_ = IdentifyFor::Adoption;  // why
    // Programs given up while their end was not confirmed (the program's
    // close, answered Close): their pacemakers may still run them.
    std::vector<TempStartInput> givenUp_;
    std::optional<TempCloser> closeAfter_;
    bool commandWaits_ = false;           // a command waits for the record's answer
    bool urgentAsks_ = false;             // and that is urgent programming
    std::optional<bool> commandVerdict_;  // the answer it got
    bool urgent_ = false;                 // urgent programming was pressed during this end
    // A status that came while a question was open, acted on after the answer.
    std::optional<TemporaryStatus> seenWhileAsking_;
    // A start reported failed for want of any status, and given up: the
    // pacemaker may still begin its program late. A program found running
    // in that pacemaker is this start's (ON logged as it is followed); one
    // found in another pacemaker leaves the start's outcome unknown, and it
    // stays on record away from the wand.
    std::optional<TempStartInput> lateStart_;
    // Programs that may still run away from the wand besides the one in hand
    // (a record away while another pacemaker's program found running is
    // followed), oldest first.
    std::vector<TempStartInput> elsewhere_;
    // A pacemaker identified under the wand after statuses were seen, whose
    // program is followed once a status read now shows it running.
    std::optional<TempStartInput> found_;
    IdentifyFor foundAfter_ = IdentifyFor::Adoption;  // the identification that named it
    bool foundGone_ = false;
};

}  // namespace services
