// The main window's side of the model catalogue: the start-up model's
// defaults, choosing a model from the Models menu, and cancelling edits.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTableWidget>

#include "dialogs/picker_hooks.h"
#include "ecg/ecg_strip.h"
#include "ecg/shell_hooks.h"
#include "editing/shell_hooks.h"
#include "cmdlog/cmdlog_listing.h"
#include "commands/pacer_command.h"
#include "model/model_catalogue.h"
#include "model/model_state.h"
#include "model/shell_hooks.h"
#include "panel/shell_hooks.h"
#include "platform/bounded_wait.h"
#include "platform/flat_button.h"
#include "model/app_state.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "platform/window_registry.h"

namespace {

constexpr int kMarkerToolButton = 5;

// A string_view need not end in a zero, so its length is passed along.
QString latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

void POR_trvR() {
    AppState& s = appState();
    s.ModelCode = kStartupModelCode;
    if (const ModelInfo* info = modelInfo(kStartupModelCode)) loadPowerOnDefaultsState(s, info->defaults);
}

// Also run by Model_select once it has stored a new programmed set. Without a main window the data
// is still restored; only the button and menu updates are skipped.
void tbLvcancel_Click() {
    AppState& s = appState();
    auto1* w = mainForm();
    if (w) {
        w->tbLvcancel->setState(FlatButton::kPressed, false);
        w->tbLvcancel->setState(FlatButton::kHeld, false);
    }
    const bool mriChecked = cancelEditsState(s);
    if (w) {
        if (QAction* mri = w->menuItem(QStringLiteral("MRI"))) mri->setChecked(mriChecked);
    }
    update_screen();
    unloadActiveFrm();
}

void Model_select(int index) {
    AppState& s = appState();
    // Computed before anything is changed, so an index outside the menu leaves state and window
    // alone.
    const auto selection = selectModel(index, s.WorkingParams, s.ParaImage);
    if (!selection) return;
    auto1* w = mainForm();

    s.LogFileChosen = false;
    if (markerTelemetryOn()) {
        tbmark_Click(kMarkerToolButton);
        // Waits for Fbbord to go away, with kBusyWaitMs as the limit. The outcome is not looked
        // at, so the steps below run either way.
        waitUntil([] { return !Fbbord::isShown(); }, commands::kBusyWaitMs);
    }
    // topLevelWidgets returns its list by value, so a form that closes does not change the list
    // being walked.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String("Fthr") && chk_form_loaded(QStringLiteral("Fthr"))) unloadForm(top);
    }
    QTableWidget* list1 = mainLogGrid();
    if (w) {
        if (auto* butRR = w->findChild<QAbstractButton*>(QStringLiteral("butRR"))) butRR->setChecked(false);
    }
    if (list1) {
        list1->clearContents();
        list1->setRowCount(0);
    }

    // The implant is forgotten: the commands address serial 65535 from here on.
    s.PacerSerHi = kNoSerialByte;
    s.PacerSerLo = kNoSerialByte;
    // Must agree with the two bytes above: 255 * 256 + 255 = 65535.
    s.PacerSerial = kNoSerial;
    s.ListedSerial = 0;
    if (w) {
        if (QLabel* sno = w->label(QStringLiteral("sno"))) sno->setText(latin1(kNoSerialLabel));
        if (QLabel* bats = w->label(QStringLiteral("bats"))) bats->setText(latin1(kNoBatteryLabel));
        // The old item is cleared before the new one is set; in the other order, choosing the
        // checked item again would leave no mark. CheckedModelItem must still hold the old index
        // here.
        if (QAction* old = w->menuItem(QStringLiteral("mod0(%1)").arg(s.CheckedModelItem))) old->setChecked(false);
        if (QAction* item = w->menuItem(QStringLiteral("mod0(%1)").arg(index))) item->setChecked(true);
    }
    s.CheckedModelItem = index;

    applyModelSelection(s, *selection);
    s.ListedLogName.clear();
    // Has to follow applyModelSelection, because it rebuilds the working set from
    // ProgrammedParams; run earlier, it would bring back the previous model's values. It also
    // updates the MRI check mark.
    tbLvcancel_Click();
    init_ecg();
    listCurrentLog(list1);
    if (chk_form_loaded(QStringLiteral("Flong"))) Flong_Command1_Click();
}
