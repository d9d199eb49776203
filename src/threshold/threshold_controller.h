#pragma once
// The threshold test as the program runs it: one controller per opened
// threshold window owns the test's state machine, carries out the actions it
// returns (frames sent through the link, boxes, busy texts, log entries,
// changes to the working set, the panel and the window) and feeds each
// outcome back. It outlives its window: an end asked for while a frame awaits
// its answer runs once the answer is in, after the window has gone. Each run
// of the test (a step with its boxes, the end) holds the link; between steps
// the link is free, as the window waits for the user's next press.
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <span>

#include "ecg/ecg_host.h"
#include "link/exchange.h"
#include "link/link_mode.h"
#include "link/running_statuses.h"
#include "threshold/threshold_test.h"
#include "threshold/threshold_window.h"

class ThresholdController : public QObject {
    Q_OBJECT
public:
    explicit ThresholdController(QWidget* owner);

    ThresholdWindow* window() const { return window_.data(); }
    threshold::ThresholdTest& test() { return test_; }
    // The test has ended (or was never started and the window has closed).
    bool ended() const { return test_.phase() == threshold::ThresholdTest::Phase::Ended; }

    // The window's parameter strip from the working set (updategrid).
    void refreshStrip();
    // The test ends for `reason`; `then` runs once it has ended.
    void endTest(threshold::EndReason reason, std::function<void()> then = {});
    // The threshold step inside a strip step. A threshold found there is
    // taken from the top of the event loop, once the link is free.
    ecg::ThresholdStripStep stripStep(MarkerState& markers, ThrLogRec& record, std::span<const std::uint8_t> frame);
    // After each drawn ECG frame: an automatic step that has come due runs
    // from the top of the event loop, once the link is free. The Retry of
    // "Communication Lost".
    void afterEcgFrame();
    void retryStep();

private:
    threshold::StepContext ctx() const;
    // An input of the test carried out under a claim of the link: one that
    // starts a step (Start, End, an automatic step, a found threshold, a
    // retry) does nothing while another command runs (a press and the
    // stream's inputs wait for the link first); an end that another command
    // asks for runs inside that command's hold.
    void runStarting(const std::function<threshold::Actions()>& input);
    void runEnding(const std::function<threshold::Actions()>& input);
    void runClaimed(const std::function<threshold::Actions()>& input, bool refusedWhileBusy);
    // A press of Start or End (`what`, as boxes name it): the test's own
    // inside its run, otherwise carried out once the link can be had.
    void pressed(const char* what, std::function<threshold::Actions()> input);
    // What the ECG stream decided (a step come due, a threshold found) runs
    // in its turn, never inside the receive handler; the strip counts no
    // marker events meanwhile.
    void runFromStream(std::function<threshold::Actions()> input);
    void apply(threshold::Actions actions);
    // Carries out one action; a Send or a box with an answer returns the
    // actions its outcome leads to.
    threshold::Actions carryOut(const threshold::Action& a);
    void testEnded();
    // The test stops because a running program's statuses came with the
    // answer to its last frame (`answered`, brought by `r`); it tells that
    // itself.
    threshold::Actions stoppedByStatuses(const threshold::ReplyInput& answered, const telemetry::ExchangeResult& r);
    // The test stops, and says so, because the identification before a frame
    // named another pacemaker under the wand, or none answered it.
    threshold::Actions stopAndTell(const std::optional<telemetry::NamedUnderWand>& under);
    // The same when its frame was refused as not its own, and the
    // identification after the refusal named `under`.
    threshold::Actions stoppedForAnother(const telemetry::NamedUnderWand& under);
    QString stopText(const std::optional<telemetry::NamedUnderWand>& under) const;
    // The box that tells the stop: what the test may have left in its
    // pacemaker, or what helps when another pacemaker was named.
    void showStop(const std::optional<telemetry::NamedUnderWand>& under) const;
    // The end frame, which carries no address, was accepted (`r`, its answer
    // `in`; a running program's statuses may have come with it): the
    // identification after it tells who took it, by the stream's order. The
    // test's pacemaker: the end as answered; another: said so, its entry in
    // that one's log, and the test closes with its pacemaker holding the
    // values of its last step ("Threshold Error"); unknown: the same, said
    // as "Threshold End Result Unknown". Where statuses stopped the test
    // before a pacemaker was named, the next naming tells, and the test
    // waits meanwhile (no actions). None where an urgent programming goes
    // first: the end closes as taken.
    std::optional<threshold::Actions> judgeEnd(const telemetry::ExchangeResult& r, const threshold::ReplyInput& in);
    threshold::Actions endJudged(const telemetry::TakerVerdict& who, const threshold::ReplyInput& in);
    // What the end's verdict leads to once a running program's statuses
    // stopped the test: nothing more reaches the wand, and the commands stay
    // as the stop left them.
    void applyAfterStop(const threshold::Actions& actions);
    // A frame that carries no address and changes the pacemaker (a later
    // step's stop frame, the end frame) goes only after an identification.
    static bool identifiesFirst(const telemetry::Request& request);
    // While a step may hold in its pacemaker, the next identification is
    // watched: one that names another pacemaker under the wand (or any, once
    // a running program's statuses stopped the test) stops the test and
    // tells the clinician, from the top of the event loop, that its
    // pacemaker may still hold the values of its last step.
    void watchWhoIsNamed();
    void tellStopped(const telemetry::NamedUnderWand& under);
    void openStripPicker(threshold::StripButton button, double clickX, double clickY);
    void optionChosen(threshold::Tested tested);

    threshold::ThresholdTest test_;
    QPointer<ThresholdWindow> window_;
    threshold::ShownChambers shown_;
    bool refreshing_ = false;
    bool ownRun_ = false;            // a run of this test holds the link
    bool streamInputWaits_ = false;  // runFromStream's input waits for its turn
    // The watchdog stopped for a run of the test, until the run ends or
    // the test arms it again.
    std::optional<telemetry::LinkModeHold> quietRun_;
    std::function<void()> afterEnd_;
    // The pacemaker the test's first frame went to, and the identifications
    // under the wand made by then: a pacemaker named there since that is
    // another one stops the test.
    struct StartedWith {
        telemetry::PacerAddress pacer;
        unsigned identifications = 0;
    };
    std::optional<StartedWith> startedWith_;
    bool stoppedByStatuses_ = false;  // a running program's statuses stopped the test
    bool watchingNames_ = false;      // the next identification is watched (watchWhoIsNamed)
    bool judgingEnd_ = false;         // the identification after the end tells what the end came to
    bool told_ = false;               // the clinician was told the test stopped
    // The pacemaker whose test is on record (owed_threshold_ends.h), from
    // before the first step goes until nothing of the test is left in force.
    std::optional<telemetry::PacerAddress> onRecord_;
    std::optional<telemetry::PacerAddress> otherPacemakerUnderWand() const;
};

// The controller of the window opened last; null before the first opening.
ThresholdController* thresholdController();
