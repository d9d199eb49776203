// The window side of the panel refresh: starts from what the panel shows (its
// record, panel_display.h), runs the refresh, puts what changed on the
// window, writes the shared values back, runs the validation rules and the
// patient's name, and then shows the refresh's message boxes in order.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalBlocker>

#include <deque>

#include "cmdlog/cmdlog_state.h"
#include "model/app_state.h"
#include "panel/panel.h"
#include "panel/panel_controls.h"
#include "panel/panel_display.h"
#include "panel/panel_engine.h"
#include "panel/panel_host.h"
#include "panel/validation_window.h"
#include "platform/flat_button.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"

namespace {

// The window caption as the last refresh wrote it, before "  *" and the
// patient's name; model code 1 keeps it.
QString& baseCaption() {
    static QString caption;
    return caption;
}

std::deque<QString>& pendingMessages() {
    static std::deque<QString> queue;
    return queue;
}

bool showingMessages = false;

// Hysteresis interval code or rounded battery voltage the screens leave.
double scratch1 = 0.0;

LongevityTexts& longTexts() {
    static LongevityTexts texts;
    return texts;
}

QString q(const std::string& s) { return QString::fromStdString(s); }
QColor colourOf(Rgb c) { return QColor(c.r, c.g, c.b); }

// The refresh proper; the message boxes it raises are queued.
// What the refresh reads of the program's state.
RefreshFacts refreshFacts() {
    const AppState& st = appState();
    const PanelLayout& layout = panelLayout();
    RefreshFacts facts;
    facts.modelCode = st.ModelCode;
    facts.identified = !(st.PacerSerHi == 255 && st.PacerSerLo == 255);
    facts.pacerSerial = st.PacerSerHi * 256 + st.PacerSerLo;
    facts.startupEriPacer =
        st.CodeNumber != 65535 && st.CodeNumber != 0 && facts.identified && facts.pacerSerial == st.CodeNumber;
    facts.btnWidth = static_cast<int>(layout.BtnWidth / layout.TwipsPerPixX);
    facts.btnHeight = static_cast<int>(layout.BtnHeight / layout.TwipsPerPixY);
    facts.gapX = layout.PanelGapX;
    facts.gapY = layout.PanelGapY;
    return facts;
}

// The refresh's inputs as the program and the panel's record hold them.
PanelRun refreshInputs(const PanelControls& win) {
    const AppState& st = appState();
    const CommandLog& log = commandLog();
    PanelRun run;
    run.view = panelDisplay().view();
    run.working = st.WorkingParams;
    run.programmed = st.ProgrammedParams;
    run.image = st.ParaImage;
    run.battCode = st.BattCode;
    run.battVolts = st.BattVolts;
    run.pacerStatus = st.PacerStatus;
    run.rateHysOn = st.RateHysOn != 0;
    run.avHysOn = st.AvHysOn != 0;
    run.sessionSaved = st.SessionSaved;
    run.logMsg = log.LogMsg.toStdString();
    run.scratch1 = scratch1;
    run.windowCaption = baseCaption().isEmpty() ? win.window->windowTitle().toStdString() : baseCaption().toStdString();
    return run;
}

void refreshOnce(PanelControls& win) {
    AppState& st = appState();
    CommandLog& log = commandLog();
    PanelDisplay& display = panelDisplay();
    const RefreshFacts facts = refreshFacts();
    PanelRun run = refreshInputs(win);
    refreshPanel(run, facts);

    st.WorkingParams = run.working;
    st.ProgrammedParams = run.programmed;
    st.ParaImage = run.image;
    st.BattCode = run.battCode;
    st.BattVolts = run.battVolts;
    st.PacerStatus = run.pacerStatus;
    st.RateHysOn = run.rateHysOn ? kTrue : kFalse;
    st.AvHysOn = run.avHysOn ? kTrue : kFalse;
    st.ChangePending = run.changePending;
    st.SessionSaved = run.sessionSaved;
    log.LogMsg = q(run.logMsg);
    scratch1 = run.scratch1;
    LongevityTexts& texts = longTexts();
    texts.rate = q(run.longTexts.rate);
    texts.amp = q(run.longTexts.amp);
    texts.vamp = q(run.longTexts.vamp);
    texts.lvamp = q(run.longTexts.lvamp);
    texts.pw = q(run.longTexts.pw);
    texts.vpw = q(run.longTexts.vpw);
    texts.lvpw = q(run.longTexts.lvpw);

    display.show(run.view);
    const std::string star = "  *";
    std::string base = run.windowCaption;
    if (run.changePending == 1 && base.size() >= star.size() && base.ends_with(star))
        base.erase(base.size() - star.size());
    baseCaption() = q(base);
    win.window->setWindowTitle(q(run.windowCaption));
    if (win.window->isHidden()) win.window->show();
    if (run.commandsOff) setCommandState(false, true);
    for (const std::string& m : run.messages) pendingMessages().push_back(q(m));
}

// The patient's name after the caption, when the sheet holds one.
void showPatientName(QWidget* window) {
    const auto& name = panel::host().patientName;
    if (!name) return;
    if (const auto patient = name()) window->setWindowTitle(window->windowTitle() + QStringLiteral(" - ") + *patient);
}

}  // namespace

void refreshPanel() {
    std::optional<PanelControls> win = panelControls();
    if (!win) return;
    refreshOnce(*win);
    // The status reports come before the rules' list, as they were raised.
    // While they are open nothing may program a set the rules have not yet
    // checked: the pacemaker commands stay off until the check sets them.
    // A box keeps the event loop running; a refresh started meanwhile adds
    // its boxes to the queue that the outermost refresh is showing.
    if (!showingMessages) {
        showingMessages = true;
        if (!pendingMessages().empty()) setCommandState(false, true);
        while (!pendingMessages().empty()) {
            const QString text = pendingMessages().front();
            pendingMessages().pop_front();
            showMessage(text, QStringLiteral("OK"), QString(), QStringLiteral("info"));
        }
        showingMessages = false;
    }
    checkRules();
    showPatientName(win->window);
}

void placePanelAgain() {
    const std::optional<PanelControls> win = panelControls();
    if (!win) return;
    // The refresh is run on copies; of its result only the places and sizes
    // are put on the window, so nothing else the panel shows changes and no
    // value, flag or message of the program is touched.
    PanelRun run = refreshInputs(*win);
    refreshPanel(run, refreshFacts());
    PanelView placed = panelDisplay().view();
    for (const auto& [name, s] : run.view.all()) {
        ControlState& now = placed.at(name);
        now.left = s.left, now.top = s.top, now.width = s.width, now.height = s.height;
    }
    panelDisplay().show(placed);
}

bool sessionSaved() { return appState().SessionSaved; }
void setSessionSaved() { appState().SessionSaved = true; }

void showDotsOnValues() {
    if (!panelControls()) return;
    PanelView view = panelDisplay().view();
    showDotsOnValues(view);
    panelDisplay().show(view);
}

const LongevityTexts& longevityTexts() { return longTexts(); }

PanelLayout& panelLayout() {
    static PanelLayout layout;
    return layout;
}

void resetPanelState() {
    scratch1 = 0.0;
    longTexts() = LongevityTexts{};
    panelLayout() = PanelLayout{};
}

QColor avDelayBoxMark(const QString& box) {
    return colourOf(panelDisplay().state(QStringLiteral("Fav.") + box).colour);
}
