// The start-up wiring: which window or subsystem serves each need a lower
// folder declared. Reading this file shows every call that goes upward.
#include "shell/wiring.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QSlider>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

#include "cmdlog/cmdlog.h"
#include "cmdlog/cmdlog_appends.h"
#include "cmdlog/journal.h"
#include "commands/commands.h"
#include "commands/commands_host.h"
#include "commands/pacer_command.h"
#include "dialogs/dialogs.h"
#include "ecg/ecg.h"
#include "editing/editing.h"
#include "link/link.h"
#include "model/app_state.h"
#include "model/model_catalogue.h"
#include "model/model_state.h"
#include "panel/panel.h"
#include "panel/panel_display.h"
#include "panel/panel_host.h"
#include "platform/bounded_wait.h"
#include "platform/busy_indicator.h"
#include "platform/flat_button.h"
#include "platform/serial_port.h"
#include "platform/system_printer.h"
#include "platform/text_table.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "reports/reports.h"
#include "services/services.h"
#include "services/services_host.h"
#include "services/temporary_driver.h"
#include "shell/busy_window.h"
#include "shell/close_on_signals.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/splash_window.h"
#include "shell/urgent_key.h"
#include "statistics/statistics.h"
#include "threshold/threshold.h"

namespace {

constexpr int kMarkerToolButton = 5;
constexpr int kStatisticsToolButton = 6;
constexpr int kTemporaryToolButton = 8;
constexpr int kThresholdToolButton = 9;
constexpr int kEcgRecordingToolButton = 15;
constexpr int kFirstToolButtonRaisedOnLoss = 3;
constexpr int kLastToolButton = 15;
constexpr int kShowHiddenMainAfterMs = 10000;
// Longest the splash stays once the interface has answered its discovery.
constexpr int kSplashAfterDiscoveryMs = 10000;
constexpr std::int16_t kTextInvalidMode = 135;
const QString kNoPacemaker = QStringLiteral("......");

template <typename T = QWidget>
T* mainControl(const char* name) {
    QWidget* main = mainWindow();
    return main ? main->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

void unloadNamedWindow(const char* name) {
    if (QWidget* w = loadedWindow(QString::fromLatin1(name))) unloadWindow(w);
}

// Raises (un-presses) the toolbar buttons at positions first to last.
void raiseToolButtons(int first, int last) {
    if (MainWindow* main = theMainWindow())
        for (int k = first; k <= last; ++k) main->setToolButtonPressed(k, false);
}

// Toolbar button 15 and the menu item "ecgrec" enabled; when not available
// they are disabled and "ecgrec" unchecked.
void setEcgRecordingAvailable(bool available) {
    MainWindow* main = theMainWindow();
    if (!main) return;
    if (QAction* button = main->toolButton(kEcgRecordingToolButton)) button->setEnabled(available);
    if (QAction* item = main->menuItem(QStringLiteral("ecgrec"))) {
        item->setEnabled(available);
        if (!available) item->setChecked(false);
    }
}

// ---- The program's own dialogs and busy window
void wireDialogs() {
    UserDialogs& d = userDialogs();
    d.beforeAsking = prepareForMessage;
    d.afterAsking = endOfMessage;
    d.ask = askWithMessageBox;
    d.answerOpenBox = answerShownMessageBox;
    d.input = [](const QString& title, const QString& prompt, const QString& dflt) -> std::optional<QString> {
        bool ok = false;
        QString prompted = prompt;
        prompted.replace(u'\r', u'\n');
        const QString answer = QInputDialog::getText(mainWindow(), title, prompted, QLineEdit::Normal, dflt, &ok);
        if (!ok) return std::nullopt;
        return answer;
    };
    d.openFileName = [](const QString& title, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(mainWindow(), title, folder, filter);
    };
    d.printLines = printTextPage;
    d.saveFileName = [](const QString& title, const QString& suggested, const QString& filter) {
        return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, suggested, filter);
    };
    d.printPage = printPageOnDefaultPrinter;
    d.closeOpen = [] {
        closeShownMessageBoxes();
        // The input box, the file and printer dialogs: cancelled, the
        // innermost first; then an open menu.
        std::vector<QWidget*> closed;
        const auto closeOnce = [&closed](QWidget* w) {
            if (!w || std::find(closed.begin(), closed.end(), w) != closed.end()) return false;
            closed.push_back(w);
            if (auto* dialog = qobject_cast<QDialog*>(w))
                dialog->reject();
            else
                w->close();
            return true;
        };
        while (closeOnce(QApplication::activeModalWidget())) {
        }
        while (closeOnce(QApplication::activePopupWidget())) {
        }
    };
    // Nothing is asked while an urgent programming waits for the link, nor
    // while F4 pressed at start-up waits for the search for the interface,
    // nor by an urgent programming pressed again at one of its boxes, nor
    // by a command stopped partway by a running program's statuses, nor
    // once a signal has asked the program to close.
    d.askNothing = [] {
        return telemetry::urgentProgrammingWaits() || urgentProgrammingGoesAgain() || UrgentKey::pressKept() ||
               telemetry::commandMetRunningStatuses() || CloseOnSignals::closing();
    };
    // No notice stands in the way of an urgent programming either, from the
    // first window of the start-up on: it is shown once that is over.
    d.noticesWait = [] {
        return telemetry::urgentProgrammingWaits() || urgentProgrammingGoesAgain() || urgentRequestYetToGo() ||
               UrgentKey::pressWaits();
    };
    d.closeNotices = closeShownNotices;

    BusyIndicator& b = busyIndicator();
    b.show = BusyWindow::showText;
    b.closeSoon = BusyWindow::startClosing;
    b.close = BusyWindow::unload;
    b.isShown = BusyWindow::isShown;
    b.isClosing = BusyWindow::isClosing;
    b.raise = BusyWindow::raiseIfLoaded;

    commandStateHost().show = [](const CommandState& state) {
        if (MainWindow* main = theMainWindow()) main->showCommandState(state);
    };
}

// A command that could not be put on record did not go: said once the
// link is free, one box for refusals that come together.
void tellNotRecorded(const QString& words) {
    static bool told = false;
    if (std::exchange(told, true)) return;
    runAtTop([words] {
        told = false;
        showMessage(words, QStringLiteral("OK"), QString(), QStringLiteral("crit"));
    });
}

// ---- The live link
void wireLink() {
    // A frame the serial port may have cut is closed so that the wand's own check fails it.
    setWandFrameCheck(telemetry::soundFrame);
    // One deliberate act of the clinician's gives one press of a command.
    telemetry::followDeliberateActs();
    telemetry::Host& h = telemetry::host();
    h.drawEcgFrame = [](const telemetry::RxBuffer& rx, int pos) { drawEcgFrameAt(rx, static_cast<std::size_t>(pos)); };
    h.afterEcgFrame = thresholdAfterEcgFrame;
    h.interrogate = interrogate;
    h.program = program;
    h.logEvent = logCommandEvent;
    h.markFocusedControl = [] { markSelectedControl(QApplication::focusWidget(), false); };
    h.showEcgGain = [](int gain) {
        if (auto* label = mainControl<QLabel>("Lgnval")) label->setText(QString::number(gain));
    };
    h.ecgGainChanged = [](std::optional<int> beatThreshold) {
        ecgGainChanged(beatThreshold);
        if (auto* slider = mainControl<QSlider>("ecgSldr")) slider->setValue(0);
    };
    h.markerTelemetryEnded = [] {
        ecgState().MarkerOn = false;
        raiseToolButtons(kMarkerToolButton, kMarkerToolButton);
    };
    h.linkLost = [] {
        raiseToolButtons(kFirstToolButtonRaisedOnLoss, kLastToolButton);
        // Button 8 stays pressed while a temporary program may still run.
        if (temporaryProgrammingRunning())
            if (MainWindow* main = theMainWindow()) main->setToolButtonPressed(kTemporaryToolButton, true);
        unloadNamedWindow("Fthr");
        ecgState().MarkerOn = false;
        setCommandState(false, true);
        setEcgRecordingAvailable(false);
        ecgState().EcgRecOn = false;
        // No identification after the wand's return names who took what was
        // accepted before it with nobody identified.
        journal::linkLost();
    };
    h.linkLossAlsoSays = [] { return unnamedUrgentProgrammingsText(); };
    // No command goes without its record on the journal.
    h.commandsMayGo = [] {
        // Entries that waited for the log root go first, when it is back.
        writeWhatWaitedForTheLogRoot();
        const QString refusal = journal::refusalOfCommandsNow();
        if (refusal.isEmpty()) return true;
        tellNotRecorded(refusal);
        return false;
    };
    h.requestLeaves = [](const telemetry::Request& request) {
        const QString refusal = journal::beforeRequest(request.command, commands::pacemakerMeant(request.command));
        if (refusal.isEmpty()) return true;
        // Urgent programming (its request, its interrogation) goes all the
        // same, and says what its record lacks itself.
        if (request.command != telemetry::Command::Urgent && !telemetry::urgentHoldsLink()) tellNotRecorded(refusal);
        return false;
    };
    h.requestAnswered = [](const telemetry::Request& request) { journal::requestAnswered(request.command); };
    h.claimEnded = journal::claimOver;
    h.pacemakerNamed = commands::writeUnnamedEntriesFor;
    h.ecgStreamSeen = [] {
        if (QWidget* panel = mainControl("fpar")) panel->setEnabled(true);
    };
    h.interfaceReady = [] {
        setEcgRecordingAvailable(true);
        // The splash goes once the strip scrolls; an interface that streams
        // no strip (a temporary program relayed in its place) never holds
        // the program at the splash longer than this. The deadline belongs
        // to the splash up now: it goes with it, and never closes a splash
        // loaded later, before that one has shown its main window.
        if (auto* splash = qobject_cast<SplashWindow*>(loadedWindow(QStringLiteral("Fautosplash"))))
            splash->closeWithin(kSplashAfterDiscoveryMs);
    };
    h.temporaryStatusSeen = [] { noticeTemporaryStatuses(theMainWindow()); };
    answerForTheTemporaryRecord();
    h.commandStopped = [](const telemetry::CommandStop& stop) {
        // Nothing more of the command went out: the pacemaker under the wand
        // is to be interrogated before any other command reaches it.
        closeBusy();
        commands::markerWasOn() = false;
        setCommandState(false, true);
        if (QWidget* main = mainWindow(); main && main->isHidden()) main->show();
        telemetry::armWatchdogAfter(kWatchdogAfterCommandMs);
        commands::tellStoppedCommand(stop);
    };
    h.interfaceNotFound = [] { unloadNamedWindow("Fautosplash"); };
    h.interfaceFoundAgain = endTemporaryProgramAfterLostLink;
    h.communicationLostShown = [] { raiseToolButtons(kThresholdToolButton, kThresholdToolButton); };
    h.afterCommunicationLost = [](bool retry) {
        if (retry)
            retryThresholdStep();
        else
            unloadNamedWindow("Fthr");
    };
    h.showMainWindow = [] {
        if (QWidget* main = mainWindow(); main && main->isHidden()) main->show();
    };
}

// decodeIntoState with what the decoder shows on the window.
void decodeImageOntoWindow() {
    AppState& s = appState();
    const StateDecode result = decodeIntoState(s, static_cast<std::uint32_t>(s.PacerSerial));
    if (result.battLabel) {
        panelDisplay().setCaption(QStringLiteral("bats"), QString::fromStdString(result.battLabel->caption));
        // The colour goes to the palette, under the label's own style.
        if (auto* bats = mainControl<QLabel>("bats")) {
            QPalette palette = bats->palette();
            const auto& c = result.battLabel->colour;
            palette.setColor(QPalette::WindowText, QColor(c.r, c.g, c.b));
            bats->setPalette(palette);
        }
    }
    if (result.invalidMode) {
        showMessage(QString::fromStdString(numberedText(kTextInvalidMode)), QStringLiteral("OK"), QString(),
                    QStringLiteral("crit"));
    }
}

// ---- The command log
void wireCommandLog() {
    cmdlog::Host& h = cmdlog::host();
    h.restartStrip = restartStrip;
    h.refreshPanel = refreshPanel;
    h.decodeImage = decodeImageOntoWindow;
    h.loadPowerOnDefaults = [] {
        AppState& s = appState();
        if (const ModelInfo* info = modelInfo(s.ModelCode)) loadPowerOnDefaultsState(s, info->defaults);
    };
    h.showUnknownModel = showUnknownModelOfLog;
    h.showStatistics = [](bool newer) { showStatistics(mainWindow(), newer); };
    h.showEcgViewer = showEcgLogViewer;
    h.closeEcgViewer = closeEcgLogViewer;
    h.markSelection = [] { markSelectedControl(mainControl("list1"), false); };
    h.showSerial = [](const QString& text) { panelDisplay().setCaption(QStringLiteral("sno"), text); };
    h.closePacemakerWindows = [] {
        commands::closeCommandWindows(true, true);
        unloadNamedWindow("frmDTTM");
        unloadNamedWindow("frmPinfo");
    };
}

// ---- The pacemaker commands
void wireCommands() {
    commands::Host& h = commands::host();
    h.cancelEdits = [] {
        if (MainWindow* main = theMainWindow()) {
            main->cancelEdits();
            return;
        }
        cancelEditsState(appState());
        refreshPanel();
        closeOpenPopup();
    };
    h.switchMarkerTelemetry = switchMarkerTelemetryInCommand;
    h.markerTelemetryOn = markerTelemetryOnUnderWand;
    h.pacemakerRead = markersFollowPacemakerRead;
    h.refreshPanel = refreshPanel;
    h.showBattery = [](const QString& caption, int red, int green, int blue) {
        panelDisplay().setCaption(QStringLiteral("bats"), caption);
        panelDisplay().setColour(
            QStringLiteral("bats"),
            Rgb{static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue)});
    };
    h.showSerial = [](const QString& text) { panelDisplay().setCaption(QStringLiteral("sno"), text); };
    h.showUnknownModel = showUnknownModel;
    h.blankPanel = [] {
        if (MainWindow* main = theMainWindow()) main->blankPanel();
    };
    h.disablePanel = [] {
        if (MainWindow* main = theMainWindow()) main->fpar->setEnabled(false);
    };
    h.maximiseMainWindow = [] {
        if (MainWindow* main = theMainWindow(); main && !main->isMaximized())
            main->setWindowState(main->windowState() | Qt::WindowMaximized);
    };
    h.commandButtonUsed = [](const QString& name) {
        MainWindow* main = theMainWindow();
        FlatButton* button = main ? main->flat(name) : nullptr;
        if (!button) return;
        markSelectedControl(button, false);
        button->setState(FlatButton::kPressed, false);
        button->setState(FlatButton::kHeld, false);
    };
    h.hideMainWindowForIdentification = [] {
        if (MainWindow* main = theMainWindow()) {
            main->showAgainTimer->setInterval(kShowHiddenMainAfterMs);
            main->showAgainTimer->start();
            main->hide();
        }
    };
    h.closeTemporaryProgramming = closeTemporaryProgramming;
    h.pacemakerInterrogated = endTemporaryProgramIfBackUnderWand;
    h.reopenTemporaryProgramming = [] {
        if (MainWindow* main = theMainWindow(); main && main->toolButtonPressed(kTemporaryToolButton))
            showTemporaryProgramming(main);
    };
    h.atrialTachyTherapyTicked = [] { return panelDisplay().checked(QStringLiteral("enatachy")); };
    h.noPacemakerShown = [] {
        return panelDisplay().manages(QStringLiteral("sno")) &&
               panelDisplay().caption(QStringLiteral("sno")) == kNoPacemaker;
    };
}

// ---- The window subsystems
void wireWindows() {
    panel::Host& p = panel::host();
    p.window = []() -> QWidget* { return theMainWindow(); };
    p.control = [](const QString& name) -> QWidget* {
        MainWindow* main = theMainWindow();
        return main ? main->control(name) : nullptr;
    };
    p.menuItem = [](const QString& name) -> QAction* {
        MainWindow* main = theMainWindow();
        return main ? main->menuItem(name) : nullptr;
    };
    p.patientName = patientNameFromSheet;
    p.thresholdTestRunning = thresholdTestRunning;

    dialogs::Host& d = dialogs::host();
    d.recomputeLongevity = recomputeLongevity;
    d.thresholdWindowShown = thresholdWindowShown;
    d.refreshThresholdStrip = refreshThresholdStrip;

    statistics::Host& st = statistics::host();
    st.showStatisticsButton = [](bool pressed) {
        if (MainWindow* main = theMainWindow()) main->setToolButtonPressed(kStatisticsToolButton, pressed);
    };

    services::host().showTemporaryButtonPressed = [](bool pressed) {
        if (MainWindow* main = theMainWindow()) main->setToolButtonPressed(kTemporaryToolButton, pressed);
    };
    services::host().closeSplash = [] { unloadNamedWindow("Fautosplash"); };

    ecg::Host& e = ecg::host();
    e.thresholdStepRunning = thresholdStepRunning;
    e.thresholdValueText = thresholdValueText;
    e.thresholdStripStep = thresholdStripStep;
    e.showToolButton = [](int position, bool pressed) {
        if (MainWindow* main = theMainWindow()) main->setToolButtonPressed(position, pressed);
    };
    e.checkMenuItem = [](const std::string& item, bool checked) {
        MainWindow* main = theMainWindow();
        if (QAction* action = main ? main->menuItem(QString::fromStdString(item)) : nullptr)
            action->setChecked(checked);
    };
    e.stripScrolling = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("Fautosplash") && w->isVisible()) unloadWindow(w);
    };
}

}  // namespace

void wireProgram() {
    wireDialogs();
    wireLink();
    wireCommandLog();
    wireCommands();
    wireWindows();
}
