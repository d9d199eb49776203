// Minimal bodies of the calls into subsystems built elsewhere; each goes once
// its subsystem provides the real one.
#include "link/link_neighbours.h"

#include <QAction>
#include <QSlider>

#include "ecg/ecg_strip.h"
#include "cmdlog/cmdlog_listing.h"
#include "link/shell_hooks.h"
#include "model/app_state.h"
#include "shell/main_window.h"

// Built on the first call and handed out by reference, so a member replaced by one caller stays
// replaced for later ones.
LinkCallouts& linkCallouts() {
    static LinkCallouts callouts = [] {
        LinkCallouts c;
        c.drawEcg = [](std::span<const std::uint8_t> rxBuf) { Draw_ECG(rxBuf); };
        c.thresholdAfterEcgFrame = [] { thresholdAfterEcgFrame(); };
        c.thresholdRetryStep = [] { thresholdRetryStep(); };
        c.gainChanged = [](std::optional<int> sens) { ecgGainChanged(sens); };
        c.logEvent = [](const QString& text, std::uint8_t recType, bool skipHeader) {
            logCommandEvent(text, recType, skipHeader);
        };
        c.interrogate = [] { tbLvint_Click(); };
        c.program = [] { tbLvprg_Click(); };
        return c;
    }();
    return callouts;
}

namespace {
constexpr int kEcgRecordingToolButton = 15;
}

void setCommandState(bool bEna, bool bInt) {
    if (auto1* main = mainForm()) main->but_stat(bEna, bInt);
}

// Both ends count: 3 and 5 raise 3, 4 and 5, while a first above last raises none.
void raiseToolButtons(int first, int last) {
    if (auto1* main = mainForm())
        for (int k = first; k <= last; ++k) main->setToolButtonPressed(k, false);
}

// Button and menu item are looked up separately, so a missing one does not keep the other from
// being set.
void setEcgRecordingAvailable(bool available) {
    auto1* main = mainForm();
    if (!main) return;
    if (QAction* button = main->toolButton(kEcgRecordingToolButton)) button->setEnabled(available);
    if (QAction* item = main->menuItem(QStringLiteral("ecgrec"))) {
        item->setEnabled(available);
        // Enabling leaves the check mark as it stands.
        if (!available) item->setChecked(false);
    }
}

void markMarkerTelemetryOff() { appState().MarkerOn = false; }
void markEcgRecordingOff() { appState().EcgRecOn = false; }

// Without a value EcgSens keeps its old one, yet the slider still goes to 0. The gain is stored
// first, so whatever reacts to the slider's move already finds it.
void ecgGainChanged(std::optional<int> ecgSens) {
    if (ecgSens) appState().EcgSens = *ecgSens;
    if (auto1* main = mainForm())
        if (auto* slider = qobject_cast<QSlider*>(main->control(QStringLiteral("ecgSldr")))) slider->setValue(0);
}

// Threshold test: replaced by the threshold window.
void thresholdAfterEcgFrame() {}
void thresholdRetryStep() {}

// A snapshot taken at each call: an address fetched earlier does not follow a later change in the
// application state.
telemetry::PacerAddress currentPacerAddress() {
    const AppState& s = appState();
    return telemetry::PacerAddress{s.PacerType, s.PacerSerHi, s.PacerSerLo};
}
