#pragma once
// The threshold test as an explicit state machine. It never waits: each
// input (a press of Start/Next, the answer to the frame it asked to send, a
// timeout, the strip's countdown, a "Communication Lost" event, the user's
// answer to a box, an end of the test for any reason) returns the actions to
// carry out in order: frames to send, boxes and busy texts to show, log
// entries, changes to the working set and to the window. A Send action or a
// box that asks Retry/Cancel or Yes/No is always the last of its list; its
// outcome comes back as the next input.
//
// The test keeps track of whether the pacemaker may hold test values (a step
// was accepted, or a step frame went out and no clear refusal came back), so
// that whatever ends the test sends the end frame whenever it may be needed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/request_catalogue.h"
#include "model/param_codec_types.h"
#include "model/param_image.h"
#include "model/param_set.h"
#include "threshold/threshold_frames.h"
#include "threshold/threshold_on_ecg.h"
#include "threshold/threshold_rules.h"

namespace threshold {

// Told when the test stops because the wand moved (telemetry's
// movedUnderWandText): `under` named in place of `tested`, the pacemaker it
// began with, or `tested` with a running program's statuses, or nobody
// answering; `mayHold`: a step reached that pacemaker, whose values may
// still be the step's.
std::string stoppedText(const std::optional<telemetry::PacerAddress>& under, bool underRuns,
                        const telemetry::PacerAddress& tested, bool mayHold);

// A text of the text table followed by fixed characters.
struct Text {
    std::int16_t id = 0;
    std::string suffix;
    bool operator==(const Text&) const = default;
};

enum class Buttons : std::uint8_t { Ok, RetryCancel, YesNo };
enum class Icon : std::uint8_t { Info, Crit };

// Answers to a box: the first button, the second, or the box closed otherwise.
inline constexpr int kFirstButton = 1;
inline constexpr int kSecondButton = 2;

// What ends the test.
enum class EndReason : std::uint8_t {
    EndButton,
    EndOfLimit,
    ThresholdFound,
    CommunicationLostCancel,
    LinkLost,
    Interrogation,
    WindowClosed,
    ProgramClosing
};

// The window's Start caption and enabled states an action sets (none: unchanged).
struct WindowButtons {
    std::optional<std::int16_t> startCaption;  // text number: 86 "Start" or 88 "Next"
    std::optional<bool> startEnabled, endEnabled, autoEnabled;
    bool operator==(const WindowButtons&) const = default;
};

struct Action {
    enum class Kind : std::uint8_t {
        SwitchMarkersOff,  // marker-off exchange; then wait (bounded) until its busy window has closed
        StopWatchdog,      //
        ArmWatchdog,       // watchdogMs
        Send,              // send `request`; its answer comes back through reply()
        Ask,            // message box `text`, `buttons`, `icon`; a two-button box's answer comes back through answer()
        ShowBusy,       // the busy window shows `text`; `timedClose`: its 1-s timer closes it
        CloseBusySoon,  // start the busy window's 1-s closing timer
        Log,            // command-log entry `text`, `recordType`; `skipHeader`: the log header is left as it is
        SetCommands,    // but_stat(bEna, bInt)
        EnableMainWindow,     //
        SetButtons,           // `buttons`
        DisableChoices,       // disbut: the strip (but the amplitude button), options and chamber list disabled
        SetWorking,           // the working set becomes `working`; the panel and the strip refresh
        SetImage,             // the parameter image becomes `image` (the set just encoded)
        CancelEdits,          // the working set returns to the programmed set; the panel refreshes
        SetValueText,         // ThrValText = `valueText`
        EnableEcgOff,         // the main window's "ECG Off" menu item enabled
        Interrogate,          // an interrogation, once the busy window has closed
        ResetIntervalLabels,  // Laprd, Lvprd and Lavprd read "0"
        TestEnded             // the test is over: PickFromThr 0, the window closes unless it has
    };
    Kind kind = Kind::StopWatchdog;
    telemetry::Request request;
    Text text;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::Info;
    bool timedClose = false;
    std::uint8_t recordType = 0;
    bool skipHeader = false;
    int watchdogMs = 0;
    bool bEna = false, bInt = false;
    WindowButtons windowButtons;
    ParamSet working;
    ParamImage image{};
    std::string valueText;
    std::uint32_t boxId = 0;  // Ask with two buttons: the id its answer carries back
};
using Actions = std::vector<Action>;

// What the test reads of the program at the moment of an input.
struct StepContext {
    std::int16_t modelCode = 0;
    telemetry::PacerAddress pacer;
    ParamSet working;  // after the last refresh of the panel
    ParamSet programmed;
    ParamImage image{};
    EncodeContext encode;
    Tested tested = Tested::None;  // the option button both shown and selected; None when there is none
    int chamber = kNoChamber;
    std::string serialLabel;  // caption of `sno`
    ValueCaptions captions;   // captions of the main window's parameter buttons
    bool markerOn = false;    // marker telemetry is on
};

// The outcome of an exchange as the link reports it.
struct ReplyInput {
    enum class Link : std::uint8_t {
        Answered,   // the awaited bytes arrived (or a complete reply was found)
        TimedOut,   // the deadline passed first
        PortFailed  // the port failed or closed; the link-loss handling has run
    };
    Link link = Link::Answered;
    std::vector<std::uint8_t> replies;  // the reply frames extracted from this exchange's own input
    bool sent = false;                  // with PortFailed: the frame had gone out, so it may have been carried out
};

class ThresholdTest {
public:
    enum class Phase : std::uint8_t {
        Idle,       // no step accepted yet, nothing in progress
        FirstStep,  // the first step (or a retried one) is in progress
        Stepping,   // a step was accepted; later steps lower the value
        Ending,     // the end frame or the restoring write is in progress
        Ended
    };

    explicit ThresholdTest(std::int16_t modelCode);

    // ---- Inputs
    // Start/Next pressed (thrstart_Click).
    Actions press(const StepContext& ctx);
    // The answer to the frame of the last Send action.
    Actions reply(const ReplyInput& in, const StepContext& ctx);
    // The answer to a box that awaits one (`boxId` of its Ask action); an
    // answer to a box the test no longer waits for is ignored.
    Actions answer(int button, std::uint32_t boxId, const StepContext& ctx);
    // The Automatic box was checked or unchecked (also when the strip unchecks it).
    Actions autoChecked(bool checked);
    // After each ECG frame the strip has drawn: the automatic test's next
    // step once its countdown of marker events has run out.
    Actions ecgFrameDrawn(const StepContext& ctx);
    // ecgFrameDrawn would take the automatic test's next step now.
    bool autoStepDue() const;
    // The strip found the automatic test's threshold (`result`: the sensitivity).
    Actions thresholdFound(const std::string& result, const StepContext& ctx);
    // The wand reported "Communication Lost": logged, and asked Retry/Cancel.
    Actions communicationLost();
    // The Retry of "Communication Lost" (also when the link's own box asked):
    // the step again as at the start of a test, with the first-step frame.
    Actions retryStep(const StepContext& ctx);
    // The test ends: End, the window closed, the program closing, the link
    // lost, an interrogation. While a frame awaits its answer the end runs
    // as soon as the answer is in.
    Actions end(EndReason reason, const StepContext& ctx);
    // The test stops where it is: the pacemaker under the wand is not known
    // to be the one it began with (another one was named there, or a running
    // program's statuses came). "Threshold Error" is logged, nothing more is
    // sent, only Interrogate stays on, and the window closes; a step that
    // reached the pacemaker may have left its values there
    // (mayHoldTestValues()).
    Actions stop();
    // The same when a running program's statuses came with the answer to the
    // frame the test sent last (`in`); `takenByTested`: whether the tested
    // pacemaker took it, as the stream's order tells (none: unknown). A step
    // it accepted is logged as every accepted step is, one that may have
    // been taken by either is logged as unknown (in place of the stop's
    // error entry), and a step frame that went out to it without a clear
    // refusal may have left its values.
    Actions stopWithAnswer(const ReplyInput& in, std::optional<bool> takenByTested);
    // The end frame was accepted, but the stream cannot tell that the tested
    // pacemaker took it (another was named under the wand after it):
    // "Threshold End Result Unknown:" is logged, the clinician told `told`,
    // and the test closes with its pacemaker said to hold the values of its
    // last step.
    Actions endNotKnownTaken(const std::string& told);
    // The end frame was accepted, and the stream says another pacemaker took
    // it: the tested one was not ended, its stop is logged ("Threshold
    // Error"), the clinician told `told`, and the test closes with its
    // pacemaker holding the values of its last step.
    Actions endTakenByAnother(const std::string& told);
    // The step frame of the last Send action did not go: what it puts in
    // force could not be put on record first (`why`). Nothing reached the
    // pacemaker; the step is left as after a refusal, and the clinician is
    // told why.
    Actions stepNotRecorded(const std::string& why);

    // ---- State
    Phase phase() const { return phase_; }
    bool running() const { return running_; }  // ThrRunning: a step was accepted
    bool mayHoldTestValues() const { return mayHold_; }
    // The Dual group's: the bytes (parameter bytes 19 to 29) the pacemaker
    // may hold while the test runs: its values from before the test until a
    // step is accepted, each step write it may have taken since, and the write
    // that awaits its answer; oldest first, each once. Empty for the others.
    std::vector<std::vector<std::uint8_t>> stepValuesMayHold() const;
    // What ended (or is ending) the test.
    std::optional<EndReason> endReason() const { return endReason_; }
    // The strip counts marker events for the automatic test.
    bool counting() const;
    StripShare& share() { return share_; }
    const StripShare& share() const { return share_; }
    // The box or answer the test waits for.
    bool waitingForReply() const;
    bool waitingForAnswer() const;

private:
    enum class Wait : std::uint8_t {
        Nothing,
        StopReply,
        StepReply,
        EndReply,
        ErrorBox,
        NotInterrogatedBox,
        EndErrorBox,
        CommLostBox,
    };
    enum class Failure : std::uint8_t { Damaged, Refused, NoAnswer, NotBuilt };

    void stepStart(const StepContext& ctx, Actions& out);
    void sendStep(const ParamSet& working, const StepContext& ctx, Actions& out);
    void accepted(Actions& out);
    void failure(Failure kind, Actions& out);
    void leaveStep(Actions& out);
    void endOfLimit(const StepContext& ctx, Actions& out);
    void beginEnd(EndReason reason, const StepContext& ctx, Actions& out);
    void sendEnd(const StepContext& ctx, Actions& out);
    void endFailure(Failure kind, Actions& out);
    void closeTest(Actions& out, bool restoreDone);
    // The end frame was accepted, not known to be by the tested pacemaker:
    // `entry` logged, `told` said, the test closed, its last step held.
    Actions endNotTakenHere(const Text& entry, const std::string& told);
    Actions stopLogged(bool logError);
    // A box whose answer the test waits for.
    void askAndWait(Wait wait, Text text, Buttons buttons, Icon icon, Actions& out);
    // Runs an end that was asked for while a frame awaited its answer.
    bool runPendingEnd(const StepContext& ctx, Actions& out);

    // What the end restores, taken as the first step frame goes out: the
    // pacemaker addressed then and the values it held. Whatever the window
    // shows by the time the test ends (another pacemaker's saved log, a
    // model chosen), the restoring write goes to that pacemaker with those
    // values.
    struct Initial {
        telemetry::PacerAddress pacer;
        ParamSet programmed;
        ParamImage image{};
        EncodeContext encode;
        std::optional<UndecodedFields> undecoded;  // the encoder's copy of ctx.encode.undecoded
    };
    std::optional<Initial> initial_;
    // The values before the test, as its end writes them back (the Dual group's).
    std::optional<ParamImage> restoredImage(const StepContext& ctx) const;
    // The Dual group's step write that awaits its answer, and what the
    // pacemaker may hold besides (stepValuesMayHold).
    void writeAnswered(bool taken, bool mayBeTaken);
    std::optional<std::vector<std::uint8_t>> writing_;
    std::vector<std::vector<std::uint8_t>> held_;

    std::int16_t model_;
    Group group_;
    Phase phase_ = Phase::Idle;
    Wait wait_ = Wait::Nothing;
    bool running_ = false;
    bool mayHold_ = false;
    StripShare share_;
    Tested tested_ = Tested::None;
    int chamber_ = kNoChamber;
    std::uint8_t sentCode_ = 0;
    Failure endFailureKind_ = Failure::Damaged;
    std::optional<EndReason> pendingEnd_;
    std::optional<EndReason> endReason_;
    Actions afterEnd_;
    std::uint32_t boxId_ = 0;
};

}  // namespace threshold
