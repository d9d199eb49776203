// The window side of the panel refresh: reads the main window's panel into
// a PanelView, runs the refresh, applies what changed, writes the process-
// wide values back, runs the validation rules and the patient's name, and
// then shows the refresh's message boxes in order.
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
#include "panel/panel_engine.h"
#include "panel/panel_host.h"
#include "panel/validation_window.h"
#include "platform/flat_button.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"

namespace {

// Controls the panel keeps without a widget of the main window (the AV delay
// dialog's two boxes while that dialog does not exist).
PanelView& remembered() {
    static PanelView view;
    return view;
}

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
Rgb rgbOf(const QColor& c) {
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()), static_cast<std::uint8_t>(c.blue())};
}

// Text colour of a label (its style, as the battery's writers set it) or of
// a check box (its palette, as the validation rules paint it).
Rgb widgetColour(QWidget* w) {
    static const QRegularExpression rgb(QStringLiteral("color:\\s*rgb\\((\\d+),\\s*(\\d+),\\s*(\\d+)\\)"));
    const QRegularExpressionMatch m = rgb.match(w->styleSheet());
    if (m.hasMatch()) return rgbOf(QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()));
    return rgbOf(w->palette().color(QPalette::Active, QPalette::WindowText));
}

void setWidgetColour(QWidget* w, Rgb c) {
    if (qobject_cast<QLabel*>(w)) {
        w->setStyleSheet(QStringLiteral("color: rgb(%1, %2, %3);").arg(c.r).arg(c.g).arg(c.b));
        return;
    }
    // Check boxes keep the style's grey while disabled.
    QPalette pal = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::WindowText, colourOf(c));
        pal.setColor(g, QPalette::ButtonText, colourOf(c));
    }
    w->setPalette(pal);
}

void readWidget(QWidget* w, ControlState& s) {
    s.visible = !w->isHidden();
    s.enabled = w->isEnabled();
    s.left = w->x(), s.top = w->y(), s.width = w->width(), s.height = w->height();
    if (auto* f = qobject_cast<FlatButton*>(w)) {
        s.caption = f->caption().toStdString();
        s.colour = rgbOf(f->foreColor());
        s.marked = f->marked();
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        s.caption = g->title().toStdString();
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        s.caption = l->text().toStdString();
        s.colour = widgetColour(l);
        s.wordWrap = l->wordWrap();
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        s.caption = b->text().toStdString();
        s.checked = b->isChecked();
        s.colour = widgetColour(b);
    }
}

// Applies the properties that the refresh changed, leaving what it did not
// touch to whoever wrote it last.
void applyWidget(QWidget* w, const ControlState& was, const ControlState& s) {
    if (was.visible != s.visible) w->setVisible(s.visible);
    if (was.enabled != s.enabled) w->setEnabled(s.enabled);
    if (was.left != s.left || was.top != s.top) w->move(s.left, s.top);
    if (was.width != s.width || was.height != s.height) w->resize(s.width, s.height);
    const QString caption = q(s.caption);
    const bool newCaption = was.caption != s.caption;
    const bool newColour = !(was.colour == s.colour);
    if (auto* f = qobject_cast<FlatButton*>(w)) {
        if (newCaption) f->setCaption(caption);
        if (newColour) f->setForeColor(colourOf(s.colour));
        if (was.marked != s.marked) f->setState(FlatButton::kMarked, s.marked);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (newCaption) g->setTitle(caption);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        if (newCaption) l->setText(caption);
        if (newColour) setWidgetColour(l, s.colour);
        if (s.wordWrap && !was.wordWrap) {
            l->setWordWrap(true);
            l->adjustSize();
        }
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        // The refresh has already done what the box's click handling does.
        const QSignalBlocker block(b);
        if (newCaption) b->setText(caption);
        if (was.checked != s.checked) b->setChecked(s.checked);
        if (newColour) setWidgetColour(b, s.colour);
    }
}

constexpr const char* kMenuItems[] = {"impldt", "stDTTM", "act", "rst", "MRI", "AFCNT"};

// A control of the panel by name: the main window's, or a box of the AV
// delay dialog ("Fav.chkLvFst") while that dialog is loaded.
QWidget* panelWidget(PanelControls& win, const QString& name) {
    static const QString favPrefix = QStringLiteral("Fav.");
    if (!name.startsWith(favPrefix)) return win.control(name);
    QWidget* fav = loadedWindow(QStringLiteral("Fav"));
    return fav ? fav->findChild<QAbstractButton*>(name.mid(favPrefix.size())) : nullptr;
}

constexpr const char* kFavBoxes[] = {"Fav.chkLvFst", "Fav.chkLVOnly"};

PanelView readPanel(PanelControls& win) {
    PanelView view = remembered();
    for (std::string_view name : panelControlNames())
        if (QWidget* w = win.control(QString::fromLatin1(name.data(), static_cast<int>(name.size()))))
            readWidget(w, view.at(name));
    for (const char* name : kFavBoxes)
        if (QWidget* w = panelWidget(win, QString::fromLatin1(name))) readWidget(w, view.at(name));
    for (const char* name : kMenuItems) {
        if (QAction* a = win.menuItem(QString::fromLatin1(name))) {
            ControlState& s = view.at(name);
            s.visible = a->isVisible();
            s.checked = a->isChecked();
        }
    }
    return view;
}

void applyPanel(PanelControls& win, const PanelView& before, const PanelView& view) {
    for (const auto& [name, s] : view.all()) {
        const QString n = q(name);
        const ControlState* was = before.find(name);
        if (QWidget* w = panelWidget(win, n)) {
            ControlState current;
            if (!was) readWidget(w, current);
            applyWidget(w, was ? *was : current, s);
        } else if (QAction* a = win.menuItem(n)) {
            if (a->isVisible() != s.visible) a->setVisible(s.visible);
            const QSignalBlocker block(a);
            if (a->isChecked() != s.checked) a->setChecked(s.checked);
        }
        // Kept for a dialog loaded later, which takes its boxes' marks from here.
        if (!win.control(n) && !win.menuItem(n)) remembered().at(name) = s;
    }
}

// The refresh proper; the message boxes it raises are queued.
void refreshOnce(PanelControls& win) {
    AppState& st = appState();
    const PanelLayout& layout = panelLayout();
    CommandLog& log = commandLog();
    RefreshFacts facts;
    facts.modelCode = st.ModelCode;
    facts.identified = !(st.PacerSerHi == 255 && st.PacerSerLo == 255);
    facts.pacerSerial = st.PacerSerHi * 256 + st.PacerSerLo;
    facts.startupEriPacer = st.CodeNumber != 65535 && st.CodeNumber != 0 && facts.identified &&
                            facts.pacerSerial == st.CodeNumber;
    facts.btnWidth = static_cast<int>(layout.BtnWidth / layout.TwipsPerPixX);
    facts.btnHeight = static_cast<int>(layout.BtnHeight / layout.TwipsPerPixY);
    facts.gapX = layout.PanelGapX;
    facts.gapY = layout.PanelGapY;

    PanelRun run;
    const PanelView before = readPanel(win);
    run.view = before;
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
    run.windowCaption =
        baseCaption().isEmpty() ? win.window->windowTitle().toStdString() : baseCaption().toStdString();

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

    applyPanel(win, before, run.view);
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

bool sessionSaved() { return appState().SessionSaved; }
void setSessionSaved() { appState().SessionSaved = true; }

void showDotsOnValues() {
    std::optional<PanelControls> win = panelControls();
    if (!win) return;
    const PanelView before = readPanel(*win);
    PanelView view = before;
    showDotsOnValues(view);
    applyPanel(*win, before, view);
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
    const ControlState* s = remembered().find((QStringLiteral("Fav.") + box).toStdString());
    return s ? colourOf(s->colour) : QColor(0, 0, 0);
}
