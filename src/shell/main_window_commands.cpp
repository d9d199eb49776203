// The main window's command state, menus, toolbar and status bar.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDate>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QStatusBar>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "cmdlog/cmdlog.h"
#include "commands/commands.h"
#include "commands/pacer_command.h"
#include "ecg/ecg.h"
#include "editing/editing.h"
#include "link/link.h"
#include "model/app_state.h"
#include "model/model_catalogue.h"
#include "model/model_select.h"
#include "model/model_state.h"
#include "panel/panel.h"
#include "panel/panel_display.h"
#include "platform/bounded_wait.h"
#include "platform/busy_indicator.h"
#include "platform/flat_button.h"
#include "platform/log_root.h"
#include "platform/text_table.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "reports/reports.h"
#include "services/services.h"
#include "shell/command_groups.h"
#include "shell/file_names.h"
#include "shell/main_window.h"
#include "shell/toolbar_icons.h"
#include "statistics/statistics.h"
#include "threshold/threshold.h"

namespace {

// Ids are narrowed to 16 bits for numberedText, so one above 32767 would reach the text table as a
// different number.
QString res(int id) { return QString::fromStdString(numberedText(static_cast<std::int16_t>(id))); }
// A string_view need not end in a zero byte, so the length goes along with the pointer.
QString latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

// The main window's presses, as boxes name them.
constexpr char kInterrogation[] = "the interrogation";
// Both names must stay in static storage: pressedBeforeSearch_ keeps the bare pointer until the
// start-up's search is over.
constexpr char kProgramming[] = "the programming";

// Longest wait for the busy window to close after marker telemetry was
// switched off for a model selection.
constexpr int kBusyAfterMarkerOffMs = 3000;

// One entry of the menu bar. With hasItems false it becomes a plain action on the bar, which
// starts its window directly and gets no drop-down.
struct TopMenu {
    const char* name;
    int textId;
    bool hasItems;
};
// The order here is the order on the menu bar. buildMenus looks up "life" and "ab" by name to
// connect them, so renaming either one means changing it there too.
constexpr TopMenu kTopMenus[] = {
    {"file", 96, true}, {"tbtool", 100, true}, {"Slog", 118, true}, {"life", 123, false}, {"ab", 124, false},
};

// Menu items with their index, their numbered text (0: a fixed caption) and
// shortcut.
struct MenuItemDef {
    // Must name a kTopMenus entry with hasItems true: buildMenus uses the menu it finds under this
    // name without a null check.
    const char* menu;
    const char* name;
    // Kept on the action as its "Index" property. It is no unique key: 41 and 42 each occur under
    // both "tbtool" and "Slog", so items are told apart by name.
    int index;
    // With 0 the caption comes from fixedCaption, and showMenuCaptions leaves the item as it is.
    int textId;
    const char* fixedCaption;
    const char* shortcut;
    bool checkable;
};
// Items appear in their menu in this order. Each name also needs an entry in the handlers of
// buildMenus; without one the item would hold an empty std::function, which throws when it is
// called.
constexpr MenuItemDef kMenuItems[] = {
    {"file", "OPN", 12, 97, "", "", false},
    {"file", "impldt", 13, 98, "", "", false},
    {"file", "pInfo", 14, 99, "", "", false},
    {"tbtool", "TBint", 31, 101, "", "Ctrl+I", false},
    {"tbtool", "tbprog", 32, 102, "", "Ctrl+P", false},
    {"tbtool", "ugp", 40, 103, "", "F4", false},
    {"tbtool", "tbimpd", 33, 104, "", "Ctrl+D", false},
    {"tbtool", "tbmark", 34, 105, "", "Ctrl+M", false},
    {"tbtool", "tbstat", 35, 106, "", "", false},
    {"tbtool", "tbtemp", 36, 107, "", "", false},
    {"tbtool", "tbthresh", 37, 108, "", "", false},
    {"tbtool", "act", 41, 109, "", "Ctrl+A", false},
    {"tbtool", "rst", 42, 110, "", "", false},
    {"tbtool", "ib", 38, 111, "", "", false},
    {"tbtool", "ecgrec", 43, 112, "", "", true},
    {"tbtool", "MRI", 0, 0, "MRI Safe", "", true},
    {"tbtool", "iv", 39, 113, "", "", false},
    {"tbtool", "stDTTM", 44, 114, "", "", false},
    {"tbtool", "AFCNT", 0, 0, "AF COUNTS", "", true},
    {"Slog", "openlog", 41, 119, "", "", false},
    {"Slog", "prtlog", 42, 120, "", "", false},
    {"Slog", "eclog", 43, 121, "", "", false},
    {"Slog", "thrlog", 0, 122, "", "", false},
};

// Toolbar positions: key, tooltip and the index its handler receives; an
// empty key is a separator.
struct ToolDef {
    // Serves as icon key, as the action's object name and as the name under which repeated clicks
    // of one act are recognised.
    const char* key;
    const char* tooltip;
    int index;
};
// Entry 0 is a filler so that the array index equals the toolbar position, which counts from 1.
// Separators take a position as well. toolbarClicked switches on these positions, so moving an
// entry means changing its case there.
constexpr ToolDef kTools[MainWindow::kToolbarPositions + 1] = {
    {},
    {"", "", 0},
    {"intro", "Interrogate", 0},
    {"prog", "Program", 0},
    {"", "", 0},
    {"marker", "Marker", 34},
    {"stat", "Statistics", 35},
    {"imp", "Impedance", 0},
    {"temp", "Temporary", 36},
    {"thr", "Threshold", 37},
    {"new", "Models", 6},
    {"", "", 0},
    {"urgen", "Urgent", 40},
    {"", "", 0},
    {"Life", "Longitivity", 9},
    {"ECG", "ECG Recording", 43},
};

// Panel 1's text while the pointer is over the panel or one of these frames.
struct Hover {
    // Compared with the object name of the widget under the pointer, so it must match the
    // registered name exactly.
    const char* control;
    const char* text;
};
constexpr Hover kHoverTexts[] = {
    {"fpar", "Ready"},       {"Fmrr", "Mode"},     {"Frate", "Rate"},       {"Fram", "Amplitude"},
    {"Frpw", "Pulse Width"}, {"Frsen", "Sensing"}, {"Frref", "Refrectory"},
};

// Captions that showFrameCaptions takes from the text table.
struct CaptionDef {
    const char* control;
    int textId;
};
// Several controls share a text: id 6, for example, captions both Fram and frvm. Captions put
// together from more than one text, or cut short, are set in showFrameCaptions itself.
constexpr CaptionDef kCaptions[] = {
    {"tbLvint", 101},    {"tbLvprg", 102}, {"tbLvcancel", 128}, {"Frame8", 2},     {"Fmrr", 4},      {"Frate", 5},
    {"Fram", 6},         {"Frpw", 7},      {"Frhys", 9},        {"Frsen", 8},      {"Frref", 10},    {"Frblk", 12},
    {"Frupp", 13},       {"frvm", 6},      {"Frvpw", 7},        {"PVARP", 14},     {"Fravd", 15},    {"Frvsen", 8},
    {"Frvref", 10},      {"Fbv", 21},      {"fdyavi", 16},      {"Fpolarity", 11}, {"fRRPARA", 19},  {"frmatachy", 17},
    {"frmFeatures", 20}, {"v2a", 24},      {"FV2PW", 22},       {"falv", 23},      {"frmrtdrp", 25}, {"frmrtdrate", 28},
    {"frmrtdlmt", 27},   {"frmrtddt", 26}, {"frmNitePara", 18}, {"Frprd", 58},     {"Label14", 63},  {"Label15", 62},
    {"Label16", 61},
};

// Flat buttons that Blank shows as "--".
constexpr const char* kBlankedButtons[] = {
    "lmo",    "lrbpm", "lrms", "fpol(1)", "fpol(2)", "fpol(3)", "lam",    "lp",     "lstt",   "lrpp",
    "lvm",    "lvp",   "lstv", "lrvp",    "lhy",     "lbp",     "lpvarp", "lsii",   "lavi",   "lav2",
    "ldyavi", "lurr",  "lur1", "lbiv",    "btAM",    "dyrt1",   "dyrt2",  "avi(0)", "avi(1)", "avi(2)",
};

// A caption written on the window; the panel's record follows for its controls.
void setCaption(QWidget* w, const QString& text) {
    // The caption goes through the setter of the first type that fits. A null widget passes every
    // cast without a match and is stopped by the check at the end, so a name without a control is
    // skipped quietly.
    if (auto* f = qobject_cast<FlatButton*>(w))
        f->setCaption(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    if (w && panelDisplay().manages(w->objectName())) panelDisplay().noteCaption(w->objectName(), text);
}

}  // namespace

// Builds the bar from kTopMenus first, then hangs the entries of kMenuItems into the menus
// collected in `menus`. Every action also goes into menuItems_ under its name, which the
// connections here and the later caption updates rely on.
void MainWindow::buildMenus() {
    QMenuBar* bar = menuBar();
    QHash<QString, QMenu*> menus;
    for (const TopMenu& m : kTopMenus) {
        const QString name = QString::fromLatin1(m.name);
        QAction* top = nullptr;
        if (m.hasItems) {
            QMenu* menu = bar->addMenu(res(m.textId));
            menu->setObjectName(name);
            menus.insert(name, menu);
            // The menu's own action is the one stored, so drop-downs and plain entries can be
            // renamed in the same way by showMenuCaptions.
            top = menu->menuAction();
        } else {
            top = bar->addAction(res(m.textId));
        }
        top->setObjectName(name);
        menuItems_.insert(name, top);
    }
    connect(menuItems_.value(QStringLiteral("life")), &QAction::triggered, this, [this] { openLongevity(); });
    connect(menuItems_.value(QStringLiteral("ab")), &QAction::triggered, this, [this] { showAbout(); });

    // What each menu item starts.
    const QHash<QString, std::function<void()>> handlers = {
        {"OPN", [this] { openSavedReport(); }},
        {"impldt", [this] { openImplantData(); }},
        {"pInfo", [this] { openPatientSheet(); }},
        {"TBint", [this] { pressInterrogate(); }},
        {"tbprog", [this] { pressProgram(); }},
        {"ugp", programUrgently},
        {"tbimpd", measureImpedance},
        {"tbmark", switchMarkerTelemetry},
        {"tbstat", [this] { openStatistics(); }},
        {"tbtemp", [this] { openTemporaryProgramming(); }},
        {"tbthresh", [this] { openThresholdWindow(); }},
        {"act", readActivity},
        {"rst", resetPacemaker},
        {"ib", readInterfaceBattery},
        {"ecgrec", switchEcgRecording},
        {"MRI", [this] { toggleMriSafe(); }},
        {"iv", readInterfaceVersion},
        {"stDTTM", [this] { openPacemakerClock(); }},
        {"AFCNT", toggleAfCounts},
        {"openlog", openCommandLog},
        {"prtlog", printMainCommandLog},
        {"eclog", openEcgLog},
        {"thrlog", openThresholdLog},
    };
    for (const MenuItemDef& d : kMenuItems) {
        const QString name = QString::fromLatin1(d.name);
        QAction* a = menus.value(QString::fromLatin1(d.menu))
                         ->addAction(d.textId ? res(d.textId) : QString::fromLatin1(d.fixedCaption));
        a->setObjectName(name);
        a->setProperty("Index", d.index);
        // An empty shortcut string means none is set.
        if (*d.shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(d.shortcut)));
        a->setCheckable(d.checkable);
        menuItems_.insert(name, a);
        // The handler is copied into the connection below, because the `handlers` table ends with
        // this method.
        const auto handler = handlers.value(name);
        // One deliberate act (a key held down, clicks in a row) starts the
        // item once.
        const std::string item = name.toStdString();
        if (name == QLatin1String("MRI") || name == QLatin1String("AFCNT") || name == QLatin1String("ecgrec")) {
            // Their handlers decide the check mark themselves.
            connect(a, &QAction::triggered, this, [this, a, handler, name, item](bool checked) {
                // Qt flips a checkable action before it emits triggered. Setting it to !checked
                // puts the old mark back: an unticked AFCNT arrives with checked true and is
                // unticked again until its handler decides. MRI keeps the flip, because
                // toggleMriSafe reads the new mark. setChecked does not emit triggered, so this
                // cannot call itself.
                if (name != QLatin1String("MRI")) a->setChecked(!checked);
                if (!telemetry::pressedInThisActAlready(this, item)) handler();
            });
        } else {
            connect(a, &QAction::triggered, this, [this, handler, item] {
                if (!telemetry::pressedInThisActAlready(this, item)) handler();
            });
        }
    }
    // The panel decides whether these two show.
    menuItems_.value(QStringLiteral("MRI"))->setVisible(false);
    menuItems_.value(QStringLiteral("AFCNT"))->setVisible(false);

    // The Models pop-up of toolbar button 10; never on the menu bar.
    models = new QMenu(this);
    models->setObjectName(QStringLiteral("models"));
    // The caption is passed with its length, as it is a view and not necessarily a zero-terminated
    // string.
    QAction* first = models->addAction(QString::fromLatin1(ModelMenu[0].caption.data(), ModelMenu[0].caption.size()));
    // The name follows the pattern "mod0(index)", by which showModelsMenu and selectModel find the
    // item to tick.
    first->setObjectName(QStringLiteral("mod0(0)"));
    first->setCheckable(true);
    connect(first, &QAction::triggered, this, [this, first] {
        // Takes back the flip Qt made on the click. selectModel moves the tick itself, and it may
        // put the choice off or return without a selection, in which case the old tick has to
        // stand.
        first->setChecked(!first->isChecked());
        selectModel(0);
    });
    menuItems_.insert(first->objectName(), first);
}

// Needs `client` to exist already, as the toolbar is its child and is placed by dockBars, not by
// QMainWindow's own docking. The loop fills toolActions_ from position 1 and leaves entry 0 null.
void MainWindow::buildToolbar() {
    Tb1 = new QToolBar(client);
    Tb1->setObjectName(QStringLiteral("Tb1"));
    Tb1->setMovable(false);
    Tb1->setFloatable(false);
    Tb1->setIconSize(QSize(24, 24));
    // Without mouse tracking Qt reports movement only while a button is held, and the hover text
    // in panel 1 would not follow the pointer.
    Tb1->setMouseTracking(true);
    for (int i = 1; i <= kToolbarPositions; ++i) {
        const ToolDef& t = kTools[i];
        QAction* a = nullptr;
        // An empty key marks a separator; it still gets an action, so the positions after it stay
        // in step with kTools.
        if (!*t.key) {
            a = Tb1->addSeparator();
            a->setObjectName(QStringLiteral("Tb1(%1)").arg(i));
        } else {
            a = Tb1->addAction(toolbarIcon(QString::fromLatin1(t.key)), QString::fromLatin1(t.tooltip));
            a->setObjectName(QString::fromLatin1(t.key));
            a->setToolTip(QString::fromLatin1(t.tooltip));
            // Pressed states belong to the commands; a click itself does not toggle.
            a->setCheckable(true);
            // One deliberate act (clicks in a row) clicks it once.
            connect(a, &QAction::triggered, this, [this, a, i, key = std::string(t.key)](bool checked) {
                // Undoes Qt's own flip. A click on a released button arrives with checked true and
                // the button is released again here; the command then presses it through
                // setToolButtonPressed if it wants to.
                a->setChecked(!checked);
                if (!telemetry::pressedInThisActAlready(this, key)) toolbarClicked(i);
            });
        }
        a->setProperty("Index", i);
        toolActions_[i] = a;
        // The pointer events over a button go to the button's widget and not to Tb1, so each
        // widget needs tracking and the event filter of its own.
        if (QWidget* w = Tb1->widgetForAction(a)) {
            w->setMouseTracking(true);
            w->installEventFilter(this);
        }
    }
    Tb1->installEventFilter(this);
}

// Starts the command that belongs to a toolbar position as numbered in kTools. The separators at
// 1, 4, 11 and 13 have no case and fall to the default.
void MainWindow::toolbarClicked(int position) {
    switch (position) {
        case 2:
            pressInterrogate();
            break;
        case 3:
            pressProgram();
            break;
        case 5:
            switchMarkerTelemetry();
            break;
        case 6:
            openStatistics();
            break;
        case 7:
            // Pressed while the measurement runs.
            setToolButtonPressed(7, true);
            measureImpedance();
            // Reached only once measureImpedance has returned, so the button shows pressed for the
            // length of that call.
            setToolButtonPressed(7, false);
            break;
        case 8:
            openTemporaryProgramming();
            break;
        case 9:
            openThresholdWindow();
            break;
        case 10:
            showModelsMenu();
            break;
        case 12:
            programUrgently();
            break;
        case 14:
            openLongevity();
            break;
        case 15:
            switchEcgRecording();
            break;
        default:
            break;
    }
}

// Creates the six panels as labels numbered from 1, entry 0 of panels_ staying null. Like the
// toolbar, the bar is a child of `client`, which must exist first.
void MainWindow::buildStatusBar() {
    stbar = new QStatusBar(client);
    stbar->setObjectName(QStringLiteral("stbar"));
    stbar->setSizeGripEnabled(false);
    // Minimum widths by panel number; index 0 is a filler. Panel 1 has 0, meaning no minimum,
    // because it takes the stretch and fills whatever the permanent panels leave.
    const int widths[kStatusPanels + 1] = {0, 0, 200, 60, 60, 140, 80};
    for (int i = 1; i <= kStatusPanels; ++i) {
        auto* l = new QLabel(stbar);
        l->setObjectName(QStringLiteral("stbar(%1)").arg(i));
        l->setTextFormat(Qt::PlainText);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setContentsMargins(4, 0, 4, 0);
        if (widths[i]) l->setMinimumWidth(widths[i]);
        // Lets eventFilter see clicks on the panels, which it recognises by the "stbar(" at the
        // start of their names.
        l->installEventFilter(this);
        panels_[i] = l;
        if (i == 1)
            stbar->addWidget(l, 1);
        else
            stbar->addPermanentWidget(l);
    }
    panels_[1]->setText(QStringLiteral("Ready"));
    // Panel 6 keeps the time; Caps Lock and Num Lock (panels 3 and 4) cannot
    // be read portably and stay empty.
    auto* clock = new QTimer(this);
    clock->setObjectName(QStringLiteral("stbarClock"));
    // The C locale keeps the English form whatever the system's language: 15:07 shows as "3:07
    // PM".
    auto tick = [this] { panels_[6]->setText(QLocale::c().toString(QTime::currentTime(), QStringLiteral("h:mm AP"))); };
    connect(clock, &QTimer::timeout, this, tick);
    // Fills the panel at once; the timer's first tick comes only after a second.
    tick();
    clock->start(1000);
}

// Runs over two command groups, each with its own flag, and sets the toolbar buttons, controls and
// menu items they name. The groups are applied in turn, so for something named in both, the
// interrogation flag would have the last word.
void MainWindow::showCommandState(const CommandState& state) {
    struct Apply {
        // A reference, so the groups must outlive the loop; copying their name lists is avoided.
        const CommandGroup& group;
        bool on;
    };
    for (const Apply& a :
         {Apply{kPacemakerCommands, state.pacemakerCommands}, Apply{kInterrogationAndPanel, state.interrogation}}) {
        for (int b : a.group.toolbarButtons)
            if (QAction* t = toolButton(b)) t->setEnabled(a.on);
        for (std::string_view c : a.group.controls) {
            // Empty names are passed over, and so are names for which no control is found.
            if (QWidget* w = control(QString::fromLatin1(c.data(), c.size())); w && !c.empty()) {
                w->setEnabled(a.on);
                // The panel keeps its own record of what is enabled. It has to be told here, or
                // record and widget would differ.
                if (panelDisplay().manages(w->objectName())) panelDisplay().noteEnabled(w->objectName(), a.on);
            }
        }
        for (std::string_view m : a.group.menuItems)
            if (QAction* item = menuItem(QString::fromLatin1(m.data(), m.size())); item && !m.empty())
                item->setEnabled(a.on);
    }
}

// Writes the captions again from the text table without rebuilding the menus. The actions are used
// without a null check, so buildMenus must have run before.
void MainWindow::showMenuCaptions() {
    for (const TopMenu& m : kTopMenus) menuItem(QString::fromLatin1(m.name))->setText(res(m.textId));
    for (const MenuItemDef& d : kMenuItems)
        if (d.textId) menuItem(QString::fromLatin1(d.name))->setText(res(d.textId));
}

void MainWindow::showFrameCaptions() {
    for (const CaptionDef& c : kCaptions) setCaption(control(QString::fromLatin1(c.control)), res(c.textId));
    // Joins texts 1 and 3 into one title, with "and" between them.
    setCaption(frame(QStringLiteral("Frame6")), res(1) + QStringLiteral("  and  ") + res(3));
    setCaption(frame(QStringLiteral("FrmAM")), QStringLiteral("AM"));
    // Label8 shows just the first three characters of text 15, the text that Fravd carries in
    // full.
    setCaption(label(QStringLiteral("Label8")), res(15).left(3));
}

// Goes through the panel display for the values, so that its record changes along with the
// controls. Disabling fpar then disables everything inside it too, without touching each control.
void MainWindow::blankPanel() {
    setWindowTitle(res(29));
    PanelDisplay& display = panelDisplay();
    display.setCaption(QStringLiteral("model"), QStringLiteral("--"));
    for (const char* name : kBlankedButtons) display.setCaption(QString::fromLatin1(name), QStringLiteral("--"));
    display.setCaption(QStringLiteral("Hsrch"), QStringLiteral("--"));
    fpar->setEnabled(false);
}

// Moves the tick from the item remembered in CheckedModelItem to the one for the current model
// code, then opens the menu at the pointer. popup returns at once; the choice arrives later
// through the item's own connection.
void MainWindow::showModelsMenu() {
    AppState& st = appState();
    if (QAction* old = menuItem(QStringLiteral("mod0(%1)").arg(st.CheckedModelItem))) old->setChecked(false);
    int index = modelMenuIndex(st.ModelCode);
    // A negative index means the model code has no menu entry; the first item is ticked then.
    if (index < 0) index = 0;
    if (QAction* item = menuItem(QStringLiteral("mod0(%1)").arg(index))) item->setChecked(true);
    // Remembered so that the next change knows which tick to remove.
    st.CheckedModelItem = index;
    models->popup(QCursor::pos());
}

void MainWindow::pressInterrogate() {
    pressMainCommand(kInterrogation, [this] {
        // The interrogation reads whichever pacemaker is under the wand.
        telemetry::runPressWhenLinkTakeable(this, telemetry::PressIntent{kInterrogation, {}, {}, false}, interrogate);
    });
}

void MainWindow::pressProgram() {
    pressMainCommand(kProgramming, [this] {
        // The values on the panel at the press are the ones programmed, into
        // the pacemaker in hand then.
        const AppState& s = pacemakerInHand();
        std::optional<telemetry::PacerAddress> pacer;
        // Without a known serial the address stays empty instead of carrying the placeholder
        // number.
        if (s.PacerSerial != static_cast<std::int32_t>(kNoSerial)) pacer = commands::currentAddress();
        // Holds its own copy of the panel's values and compares it with the current ones whenever
        // it is asked. An edit made while the press waits therefore makes it answer false.
        auto stand = [pressed = s.WorkingParams] { return pacemakerInHand().WorkingParams == pressed; };
        telemetry::runPressWhenLinkTakeable(this, telemetry::PressIntent{kProgramming, pacer, stand, false}, program);
    });
}

void MainWindow::pressMainCommand(const char* what, std::function<void()> press) {
    // Before the start-up's search the port is not open yet: a command then
    // would find no interface. One press of each command waits.
    if (startUpSearchRuns_ || discoveryTimer->isActive()) {
        // Names are compared by their characters, not by pointer. A second press of Interrogate is
        // dropped while the first waits, but a press of Program is kept next to it.
        const bool there = std::any_of(pressedBeforeSearch_.begin(), pressedBeforeSearch_.end(),
                                       [what](const auto& kept) { return std::string_view(kept.first) == what; });
        if (!there) pressedBeforeSearch_.emplace_back(what, std::move(press));
        return;
    }
    press();
}

void MainWindow::startUpSearchOver() {
    // Cleared before the kept presses run, so that a new press made while they are carried out is
    // no longer held back by this flag.
    startUpSearchRuns_ = false;
    // The list is emptied before the first press runs. Whatever a press adds to it goes into the
    // new list and cannot disturb this loop. The presses run in the order they were made.
    for (const auto& [what, press] : std::exchange(pressedBeforeSearch_, {})) press();
}

void MainWindow::openStatistics() {
    setToolButtonPressed(6, true);
    showStatistics(this, isNewerFamily(appState().ModelCode));
}

void MainWindow::openTemporaryProgramming() {
    // An open window goes first, a running temporary program ended with it.
    endTemporaryProgramming();
    const std::int16_t code = appState().ModelCode;
    const bool autoMode = flat(QStringLiteral("btAM"))->state(FlatButton::kPressed);
    // The automatic measurement must be off, except in the families that have none to switch.
    const bool autoModeMatters = isOlderSingle(code) || isDualRate(code) || isNewerFamily(code);
    if (autoMode && autoModeMatters) {
        showMessage(res(158), QStringLiteral("OK"), QString(), QStringLiteral("info"));
        return;
    }
    // The window sets the temporary rate (TempRate) from its own table as it opens.
    setToolButtonPressed(8, true);
    showTemporaryProgramming(this);
}

void MainWindow::openThresholdWindow() {
    // An open threshold window is unloaded and made anew, so it starts with fresh contents instead
    // of being raised as it was left.
    if (QWidget* w = loadedWindow(QStringLiteral("Fthr"))) unloadWindow(w);
    showThresholdWindow(this);
}

void MainWindow::openLongevity() {
    if (QWidget* w = loadedWindow(QStringLiteral("Flong"))) unloadWindow(w);
    showLongevity(this);
}

// The implant data and the clock are the pacemaker in hand's.
void MainWindow::openImplantData() {
    // A saved log may be on show; without this step the window would open for that log's data.
    returnToPacemakerInHand();
    showImplantData(this);
}
void MainWindow::openPatientSheet() { showPatientSheet(this); }
void MainWindow::openPacemakerClock() {
    returnToPacemakerInHand();
    showPacemakerClock(this);
}

// Relies on Qt having flipped the check mark already, so the action holds the new value here. It
// goes into the panel's record and into WorkingParams, which makes it a pending edit that
// cancelEdits can take back.
void MainWindow::toggleMriSafe() {
    QAction* mri = menuItem(QStringLiteral("MRI"));
    panelDisplay().noteChecked(QStringLiteral("MRI"), mri->isChecked());
    appState().WorkingParams.MRI = mri->isChecked() ? kTrue : kFalse;
    refreshPanel();
}

void MainWindow::showAbout() {
    showMessage(QStringLiteral("Rovavovir Orurevav") + res(179) + QStringLiteral("5.8.70"), QStringLiteral("OK"),
                QString(), QStringLiteral("info"));
}

bool MainWindow::openSavedFile(const QString& path) {
    // The name is checked before the desktop sees the path, since openUrl hands the file to
    // whatever program is registered for its type.
    if (path.isEmpty() || !isViewableReportName(path.toStdString())) return false;
    // True tells that the desktop took the request; Qt does not learn whether the viewer could
    // show the file.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void MainWindow::openSavedReport() {
    const QString path =
        chooseFileToOpen(QStringLiteral("Open Pacemaker Log File"), QString::fromStdString(logRoot().string()),
                         QStringLiteral("PDF Files(*.PDF *.pdf);;JPEG Files(*.jpg *.JPG)"));
    // An empty path, with no file chosen, is turned away inside openSavedFile, so it needs no
    // check here.
    openSavedFile(path);
}

// `x` counts from the toolbar's left edge, the same origin as the widgets' x(). Both bounds are
// exclusive: a button at 100 that is 30 wide answers to 101 through 129. Over a separator the
// panel is emptied; where nothing matches it keeps its last text.
void MainWindow::toolbarHover(int x) {
    for (int i = 1; i < kToolbarPositions; ++i) {
        const QWidget* w = Tb1->widgetForAction(toolActions_[i]);
        if (!w) continue;
        if (w->x() < x && x < w->x() + w->width()) {
            setPanelText(1, toolActions_[i]->isSeparator() ? QString() : toolActions_[i]->toolTip());
            return;
        }
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return QMainWindow::eventFilter(watched, event);
    if (w == client && event->type() == QEvent::Resize) {
        // The layout follows every size the client area takes: the window
        // maximised after it was first shown, restored or resized.
        if (client->size() != layoutClient_ && !client->size().isEmpty())
            adjustToScreen(client->size(), layoutScreen_);
        else
            dockBars();
        // The client area still gets its resize event.
        return false;
    }
    // The buttons are direct children of Tb1, so looking at the parent is enough to recognise
    // them.
    const bool onToolbar = w == Tb1 || w->parentWidget() == Tb1;
    if (event->type() == QEvent::MouseMove) {
        if (onToolbar) {
            const auto* me = static_cast<QMouseEvent*>(event);
            // The event's position counts from the button it hit; toolbarHover needs it counted
            // from the toolbar.
            toolbarHover(w->mapTo(Tb1, me->position().toPoint()).x());
        } else {
            for (const Hover& h : kHoverTexts)
                if (w->objectName() == QLatin1String(h.control)) setPanelText(1, QString::fromLatin1(h.text));
            // A frame's own pointer movement is not the panel's.
            if (w->parentWidget() == fpar) return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        // Presses on the bars and three of the frames pass true to markSelectedControl, presses on
        // the panel or on Picture1 pass false, and other widgets leave the selection alone. The
        // press itself still goes on to its widget through the base class.
        const QString name = w->objectName();
        const bool clearOnly = w == Tb1 || name.startsWith(QLatin1String("stbar(")) ||
                               name == QLatin1String("Frcount") || name == QLatin1String("Frecg") ||
                               name == QLatin1String("Frprd");
        if (clearOnly)
            markSelectedControl(focusWidget(), true);
        else if (w == fpar || w == Picture1)
            markSelectedControl(focusWidget(), false);
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::cancelEdits() {
    tbLvcancel->setState(FlatButton::kPressed, false);
    tbLvcancel->setState(FlatButton::kHeld, false);
    // Resets the state first and returns the MRI mark that belongs to it. The menu item and the
    // panel's record are then both set from this one value, and refreshPanel draws from the state
    // already reset.
    const bool mriChecked = cancelEditsState(appState());
    if (QAction* mri = menuItem(QStringLiteral("MRI"))) {
        // setChecked does not emit triggered, so toggleMriSafe does not run and make a new edit of
        // it.
        mri->setChecked(mriChecked);
        panelDisplay().noteChecked(QStringLiteral("MRI"), mriChecked);
    }
    refreshPanel();
    closeOpenPopup();
}

void MainWindow::selectModel(int index) {
    // Chosen while a command runs: taken once the link is free, so the
    // command ends with the pacemaker it started with; chosen while presses
    // are kept: taken once they were carried out, for the pacemaker they
    // were pressed for.
    if (!linkFreeAtTop() || telemetry::pressesKept() > 0) {
        // The window may be gone by the time the link is free, so the callback holds a QPointer
        // and does nothing if it has become null. The call then starts from the top and checks the
        // link again.
        runWithLinkFreeAtTop([self = QPointer<MainWindow>(this), index] {
            if (self) self->selectModel(index);
        });
        return;
    }
    // The selection takes the place of the pacemaker in hand, never of a saved log shown.
    returnToPacemakerInHand();
    AppState& s = appState();
    // The leading :: is needed, as the member of the same name hides the free function. It reads
    // the parameters and the image as they are now; the state takes the selection only at
    // applyModelSelection further down. Without a result the method ends before anything is
    // cleared.
    const auto selection = ::selectModel(index, s.WorkingParams, s.ParaImage);
    if (!selection) return;

    commandLog().LogFileChosen = false;
    if (markerTelemetryOnUnderWand()) {
        switchMarkerTelemetry();
        // Switching the markers off is a command with a busy window of its own. The selection
        // waits for it to close, three seconds at most, and goes on either way.
        waitUntil(WaitPoint::CommandBusyWindow, [] { return !busyShown(); }, kBusyAfterMarkerOffMs);
    } else {
        // Switched on in a pacemaker no longer under the wand: nothing of it
        // goes to the one there.
        forgetMarkerTelemetry();
    }
    // A running threshold test ends as its window goes: its end talks to the
    // pacemaker and shows boxes, so no list of windows is held across it.
    if (QWidget* thr = loadedWindow(QStringLiteral("Fthr"))) unloadWindow(thr);
    // butRR is searched for among the window's children and may be absent.
    if (auto* butRR = findChild<QAbstractButton*>(QStringLiteral("butRR"))) butRR->setChecked(false);
    list1->clearContents();
    list1->setRowCount(0);

    // The implant is forgotten: the commands address serial 65535 from here on.
    s.PacerSerHi = kNoSerialByte;
    s.PacerSerLo = kNoSerialByte;
    // The two serial bytes and the combined number are set together, as all three describe the
    // same serial and must agree.
    s.PacerSerial = kNoSerial;
    commandLog().ListedSerial = 0;
    panelDisplay().setCaption(QStringLiteral("sno"), latin1(kNoSerialLabel));
    panelDisplay().setCaption(QStringLiteral("bats"), latin1(kNoBatteryLabel));
    if (QAction* old = menuItem(QStringLiteral("mod0(%1)").arg(s.CheckedModelItem))) old->setChecked(false);
    if (QAction* item = menuItem(QStringLiteral("mod0(%1)").arg(index))) item->setChecked(true);
    // Set even when the menu has no item for this index; both lookups above allow for a missing
    // one.
    s.CheckedModelItem = index;

    // Comes before cancelEdits, which resets the edits and redraws the panel from the state left
    // here. The other way round the panel would still show the previous model.
    applyModelSelection(s, *selection);
    commandLog().ListedLogName.clear();
    cancelEdits();
    restartStrip();
    // The grid was emptied above, so the rows listed here do not mix with those of the previous
    // pacemaker.
    listCurrentLog(list1);
    reloadLongevity();
}
