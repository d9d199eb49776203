// The longevity window as the main window opens it: its data taken from the
// panel (model, mode and bi-ventricular captions, the panel's value texts,
// the battery voltage), its parameter buttons opening the main window's
// pickers, and the estimate run again when a picker opened from it stores a
// value or another model is chosen.
#include <QPointer>

#include "editing/editing.h"
#include "model/app_state.h"
#include "panel/panel.h"
#include "panel/panel_display.h"
#include "platform/window_registry.h"
#include "services/longevity_window.h"
#include "services/services.h"

namespace {

constexpr char kWindowName[] = "Flong";
constexpr char kBivOnCaption[] = "ON";

// What the window computes from, as the panel shows it now.
LongevityData longevityData() {
    const AppState& s = appState();
    const PanelDisplay& panel = panelDisplay();
    const LongevityTexts& t = longevityTexts();
    LongevityData d;
    d.modelCode = s.ModelCode;
    d.modeCaption = panel.caption(QStringLiteral("lmo"));
    d.bivCaptionOn = panel.caption(QStringLiteral("lbiv")) == QLatin1String(kBivOnCaption);
    d.chkBivTicked = panel.checked(QStringLiteral("chkBiv"));
    d.rate = t.rate;
    d.pw = t.pw;
    d.amp = t.amp;
    d.vpw = t.vpw;
    d.vamp = t.vamp;
    d.lvpw = t.lvpw;
    d.lvamp = t.lvamp;
    d.battVolts = s.BattVolts;
    return d;
}

LongevityWindow* loadedLongevityWindow() {
    return qobject_cast<LongevityWindow*>(loadedWindow(QLatin1String(kWindowName)));
}

// A parameter button opens the picker of the main window's button; a value
// stored there recomputes this window.
void openPickerFor(longevity::ParameterButton which) {
    for (const longevity::ParameterButtonInfo& b : longevity::kParameterButtons) {
        if (b.which != which) continue;
        const std::string control(b.mainWindowButton);
        openParameterPicker(control.c_str(), PickerOrigin::Longevity);
        return;
    }
}

}  // namespace

void showLongevity(QWidget* owner) {
    auto* w = new LongevityWindow(owner);
    QObject::connect(w, &LongevityWindow::parameterButtonClicked, w, openPickerFor);
    // The estimate with the chosen duty uses the panel's values as they are now.
    QPointer<LongevityWindow> guard(w);
    QObject::connect(w, &LongevityWindow::dutyChanged, w, [guard] {
        if (guard) guard->recompute(longevityData());
    });
    w->load(longevityData());
    w->show();
    w->raise();
    refreshPanel();
}

void recomputeLongevity() {
    if (LongevityWindow* w = loadedLongevityWindow()) w->recompute(longevityData());
}

void reloadLongevity() {
    if (LongevityWindow* w = loadedLongevityWindow(); w && w->isVisible()) w->load(longevityData());
}
