// The threshold test's entry points for the other folders: the controller of
// the window opened last answers them; without one no test runs.
#include "threshold/threshold.h"

#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "platform/window_registry.h"
#include "threshold/threshold_controller.h"

namespace {

// The controller of a window still loaded.
ThresholdController* openController() {
    ThresholdController* c = thresholdController();
    return c && c->window() && isWindowLoaded(QStringLiteral("Fthr")) ? c : nullptr;
}

}  // namespace

void showThresholdWindow(QWidget* owner) {
    if (appState().AppClosing) return;
    if (ThresholdController* old = thresholdController()) {
        if (ThresholdWindow* w = old->window()) unloadWindow(w);
        // A test still ending (its answer awaited) keeps its controller: no second test meanwhile.
        if (!old->ended()) return;
        old->deleteLater();
    }
    new ThresholdController(owner);
}

bool thresholdWindowShown() {
    ThresholdController* c = openController();
    return c && c->window()->isVisible();
}

void refreshThresholdStrip() {
    if (ThresholdController* c = openController()) c->refreshStrip();
}

bool thresholdTestRunning() {
    ThresholdController* c = thresholdController();
    return c && c->test().running();
}

bool thresholdStepRunning() { return thresholdTestRunning(); }

std::string thresholdValueText() {
    ThresholdController* c = thresholdController();
    return c ? c->test().share().valueText : std::string();
}

ecg::ThresholdStripStep thresholdStripStep(MarkerState& markers, ThrLogRec& record,
                                           std::span<const std::uint8_t> frame) {
    ThresholdController* c = thresholdController();
    return c ? c->stripStep(markers, record, frame) : ecg::ThresholdStripStep{};
}

void thresholdAfterEcgFrame() {
    if (ThresholdController* c = thresholdController()) c->afterEcgFrame();
}

void retryThresholdStep() {
    if (ThresholdController* c = thresholdController()) c->retryStep();
}

bool thresholdTestOpen() {
    ThresholdController* c = thresholdController();
    return c && !c->ended();
}

void endThresholdTestThen(std::function<void()> then) {
    ThresholdController* c = thresholdController();
    if (!c || c->ended()) {
        if (then) runAtTop(std::move(then));
        return;
    }
    c->endTest(threshold::EndReason::ProgramClosing, std::move(then));
}
