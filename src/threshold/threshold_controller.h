#pragma once
// The threshold test as the program runs it: one controller per opened
// threshold window owns the test's state machine, carries out the actions it
// returns (frames sent through the link, boxes, busy texts, log entries,
// changes to the working set, the panel and the window) and feeds each
// outcome back. It outlives its window: an end asked for while a frame awaits
// its answer runs once the answer is in, after the window has gone.
#include <QObject>
#include <QPointer>
#include <functional>
#include <span>

#include "ecg/ecg_host.h"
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
    // The threshold step inside a strip step.
    ecg::ThresholdStripStep stripStep(MarkerState& markers, ThrLogRec& record, std::span<const std::uint8_t> frame);
    // After each drawn ECG frame; the Retry of "Communication Lost".
    void afterEcgFrame();
    void retryStep();

private:
    threshold::StepContext ctx() const;
    void apply(threshold::Actions actions);
    // Carries out one action; a Send or a box with an answer returns the
    // actions its outcome leads to.
    threshold::Actions carryOut(const threshold::Action& a);
    void testEnded();
    void openStripPicker(threshold::StripButton button, double clickX, double clickY);
    void optionChosen(threshold::Tested tested);

    threshold::ThresholdTest test_;
    QPointer<ThresholdWindow> window_;
    threshold::ShownChambers shown_;
    bool refreshing_ = false;
    std::function<void()> afterEnd_;
};

// The controller of the window opened last; null before the first opening.
ThresholdController* thresholdController();
