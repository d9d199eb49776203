// The main window's command state, menus, toolbar and status bar.
#include <QAction>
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
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "ecg/shell_hooks.h"
#include "editing/shell_hooks.h"
#include "link/shell_hooks.h"
#include "model/model_catalogue.h"
#include "model/shell_hooks.h"
#include "panel/shell_hooks.h"
#include "platform/flat_button.h"
#include "reports/shell_hooks.h"
#include "services/shell_hooks.h"
#include "shell/app_state.h"
#include "shell/command_groups.h"
#include "shell/file_names.h"
#include "shell/log_root.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/text_table.h"
#include "shell/toolbar_icons.h"
#include "shell/windows.h"
#include "statistics/shell_hooks.h"
#include "threshold/shell_hooks.h"

namespace {

QString res(int id) { return QString::fromStdString(get_res_str(static_cast<std::int16_t>(id))); }

struct TopMenu {
    const char* name;
    int textId;
    bool hasItems;
};
constexpr TopMenu kTopMenus[] = {
    {"file", 96, true}, {"tbtool", 100, true}, {"Slog", 118, true}, {"life", 123, false}, {"ab", 124, false},
};

// Menu items with their index, their numbered text (0: a fixed caption) and
// shortcut.
struct MenuItemDef {
    const char* menu;
    const char* name;
    int index;
    int textId;
    const char* fixedCaption;
    const char* shortcut;
    bool checkable;
};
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
    const char* key;
    const char* tooltip;
    int index;
};
constexpr ToolDef kTools[auto1::kToolbarPositions + 1] = {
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
    const char* control;
    const char* text;
};
constexpr Hover kHoverTexts[] = {
    {"fpar", "Ready"},    {"Fmrr", "Mode"},          {"Frate", "Rate"},    {"Fram", "Amplitude"},
    {"Frpw", "Pulse Width"}, {"Frsen", "Sensing"}, {"Frref", "Refrectory"},
};

// Captions that Show_frmCap takes from the text table.
struct CaptionDef {
    const char* control;
    int textId;
};
constexpr CaptionDef kCaptions[] = {
    {"tbLvint", 101}, {"tbLvprg", 102}, {"tbLvcancel", 128}, {"Frame8", 2},     {"Fmrr", 4},
    {"Frate", 5},     {"Fram", 6},      {"Frpw", 7},         {"Frhys", 9},      {"Frsen", 8},
    {"Frref", 10},    {"Frblk", 12},    {"Frupp", 13},       {"frvm", 6},       {"Frvpw", 7},
    {"PVARP", 14},    {"Fravd", 15},    {"Frvsen", 8},       {"Frvref", 10},    {"Fbv", 21},
    {"fdyavi", 16},   {"Fpolarity", 11}, {"fRRPARA", 19},    {"frmatachy", 17}, {"frmFeatures", 20},
    {"v2a", 24},      {"FV2PW", 22},    {"falv", 23},        {"frmrtdrp", 25},  {"frmrtdrate", 28},
    {"frmrtdlmt", 27}, {"frmrtddt", 26}, {"frmNitePara", 18}, {"Frprd", 58},    {"Label14", 63},
    {"Label15", 62},  {"Label16", 61},
};

// Flat buttons that Blank shows as "--".
constexpr const char* kBlankedButtons[] = {
    "lmo",   "lrbpm",  "lrms",  "fpol(1)", "fpol(2)", "fpol(3)", "lam",   "lp",    "lstt",   "lrpp",
    "lvm",   "lvp",    "lstv",  "lrvp",    "lhy",     "lbp",     "lpvarp", "lsii", "lavi",   "lav2",
    "ldyavi", "lurr",  "lur1",  "lbiv",    "btAM",    "dyrt1",   "dyrt2", "avi(0)", "avi(1)", "avi(2)",
};

void setCaption(QWidget* w, const QString& text) {
    if (auto* f = qobject_cast<FlatButton*>(w)) f->setCaption(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(text);
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(text);
}

}  // namespace

void auto1::buildMenus() {
    QMenuBar* bar = menuBar();
    QHash<QString, QMenu*> menus;
    for (const TopMenu& m : kTopMenus) {
        const QString name = QString::fromLatin1(m.name);
        QAction* top = nullptr;
        if (m.hasItems) {
            QMenu* menu = bar->addMenu(res(m.textId));
            menu->setObjectName(name);
            menus.insert(name, menu);
            top = menu->menuAction();
        } else {
            top = bar->addAction(res(m.textId));
        }
        top->setObjectName(name);
        menuItems_.insert(name, top);
    }
    connect(menuItems_.value(QStringLiteral("life")), &QAction::triggered, this, [this] { life_Click(9); });
    connect(menuItems_.value(QStringLiteral("ab")), &QAction::triggered, this, [this] { ab_Click(7); });

    const QHash<QString, std::function<void(int)>> handlers = {
        {"OPN", [this](int i) { OPN_Click(i); }},
        {"impldt", [this](int i) { impldt_Click(i); }},
        {"pInfo", [this](int i) { pInfo_Click(i); }},
        {"TBint", [](int) { tbLvint_Click(); }},
        {"tbprog", [](int) { tbLvprg_Click(); }},
        {"ugp", [](int i) { ugp_Click(i); }},
        {"tbimpd", [](int i) { tbimpd_Click(i); }},
        {"tbmark", [](int i) { tbmark_Click(i); }},
        {"tbstat", [this](int i) { tbstat_Click(i); }},
        {"tbtemp", [this](int i) { tbtemp_Click(i); }},
        {"tbthresh", [this](int i) { Show_Thresh(i); }},
        {"act", [](int i) { act_Click(i); }},
        {"rst", [](int i) { rst_Click(i); }},
        {"ib", [](int i) { ib_Click(i); }},
        {"ecgrec", [](int i) { ecgrec_Click(i); }},
        {"MRI", [this](int) { MRI_Click(); }},
        {"iv", [](int i) { iv_Click(i); }},
        {"stDTTM", [this](int i) { stDTTM_Click(i); }},
        {"AFCNT", [](int) { AFCNT_Click(); }},
        {"openlog", [](int i) { openlog_Click(i); }},
        {"prtlog", [](int i) { prtlog_Click(i); }},
        {"eclog", [](int i) { eclog_Click(i); }},
        {"thrlog", [](int i) { thrlog_Click(i); }},
    };
    for (const MenuItemDef& d : kMenuItems) {
        const QString name = QString::fromLatin1(d.name);
        QAction* a = menus.value(QString::fromLatin1(d.menu))
                         ->addAction(d.textId ? res(d.textId) : QString::fromLatin1(d.fixedCaption));
        a->setObjectName(name);
        a->setProperty("Index", d.index);
        if (*d.shortcut) a->setShortcut(QKeySequence(QString::fromLatin1(d.shortcut)));
        a->setCheckable(d.checkable);
        menuItems_.insert(name, a);
        const int index = d.index;
        const auto handler = handlers.value(name);
        if (name == QLatin1String("MRI") || name == QLatin1String("AFCNT") || name == QLatin1String("ecgrec")) {
            // Their handlers decide the check mark themselves.
            connect(a, &QAction::triggered, this, [a, handler, index, name](bool checked) {
                if (name != QLatin1String("MRI")) a->setChecked(!checked);
                handler(index);
            });
        } else {
            connect(a, &QAction::triggered, this, [handler, index] { handler(index); });
        }
    }
    // The panel decides whether these two show.
    menuItems_.value(QStringLiteral("MRI"))->setVisible(false);
    menuItems_.value(QStringLiteral("AFCNT"))->setVisible(false);

    // The Models pop-up of toolbar button 10; never on the menu bar.
    models = new QMenu(this);
    models->setObjectName(QStringLiteral("models"));
    QAction* first = models->addAction(QString::fromLatin1(ModelMenu[0].caption.data(), ModelMenu[0].caption.size()));
    first->setObjectName(QStringLiteral("mod0(0)"));
    first->setCheckable(true);
    connect(first, &QAction::triggered, this, [this, first] {
        first->setChecked(!first->isChecked());
        mod0_Click(0);
    });
    menuItems_.insert(first->objectName(), first);
}

void auto1::buildToolbar() {
    Tb1 = new QToolBar(client);
    Tb1->setObjectName(QStringLiteral("Tb1"));
    Tb1->setMovable(false);
    Tb1->setFloatable(false);
    Tb1->setIconSize(QSize(24, 24));
    Tb1->setMouseTracking(true);
    for (int i = 1; i <= kToolbarPositions; ++i) {
        const ToolDef& t = kTools[i];
        QAction* a = nullptr;
        if (!*t.key) {
            a = Tb1->addSeparator();
            a->setObjectName(QStringLiteral("Tb1(%1)").arg(i));
        } else {
            a = Tb1->addAction(toolbarIcon(QString::fromLatin1(t.key)), QString::fromLatin1(t.tooltip));
            a->setObjectName(QString::fromLatin1(t.key));
            a->setToolTip(QString::fromLatin1(t.tooltip));
            // Pressed states belong to the commands; a click itself does not toggle.
            a->setCheckable(true);
            connect(a, &QAction::triggered, this, [this, a, i](bool checked) {
                a->setChecked(!checked);
                toolbarClicked(i);
            });
        }
        a->setProperty("Index", i);
        toolActions_[i] = a;
        if (QWidget* w = Tb1->widgetForAction(a)) {
            w->setMouseTracking(true);
            w->installEventFilter(this);
        }
    }
    Tb1->installEventFilter(this);
}

void auto1::toolbarClicked(int position) {
    const int index = kTools[position].index;
    switch (position) {
        case 2: tbLvint_Click(); break;
        case 3: tbLvprg_Click(); break;
        case 5: tbmark_Click(index); break;
        case 6: tbstat_Click(index); break;
        case 7: tbimpd_Click(index); break;
        case 8: tbtemp_Click(index); break;
        case 9: Show_Thresh(index); break;
        case 10: Show_Models(); break;
        case 12: ugp_Click(index); break;
        case 14: life_Click(index); break;
        case 15: ecgrec_Click(index); break;
        default: break;
    }
}

void auto1::buildStatusBar() {
    stbar = new QStatusBar(client);
    stbar->setObjectName(QStringLiteral("stbar"));
    stbar->setSizeGripEnabled(false);
    const int widths[kStatusPanels + 1] = {0, 0, 200, 60, 60, 140, 80};
    for (int i = 1; i <= kStatusPanels; ++i) {
        auto* l = new QLabel(stbar);
        l->setObjectName(QStringLiteral("stbar(%1)").arg(i));
        l->setTextFormat(Qt::PlainText);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setContentsMargins(4, 0, 4, 0);
        if (widths[i]) l->setMinimumWidth(widths[i]);
        l->installEventFilter(this);
        panels_[i] = l;
        if (i == 1) stbar->addWidget(l, 1);
        else stbar->addPermanentWidget(l);
    }
    panels_[1]->setText(QStringLiteral("Ready"));
    // Panel 6 keeps the time; Caps Lock and Num Lock (panels 3 and 4) cannot
    // be read portably and stay empty.
    auto* clock = new QTimer(this);
    clock->setObjectName(QStringLiteral("stbarClock"));
    auto tick = [this] { panels_[6]->setText(QLocale::c().toString(QTime::currentTime(), QStringLiteral("h:mm AP"))); };
    connect(clock, &QTimer::timeout, this, tick);
    tick();
    clock->start(1000);
}

void auto1::but_stat(bool bEna, bool bInt) {
    struct Apply {
        const CommandGroup& group;
        bool on;
    };
    for (const Apply& a : {Apply{kPacemakerCommands, bEna}, Apply{kInterrogationAndPanel, bInt}}) {
        for (int b : a.group.toolbarButtons)
            if (QAction* t = toolButton(b)) t->setEnabled(a.on);
        for (std::string_view c : a.group.controls)
            if (QWidget* w = control(QString::fromLatin1(c.data(), c.size())); w && !c.empty()) w->setEnabled(a.on);
        for (std::string_view m : a.group.menuItems)
            if (QAction* item = menuItem(QString::fromLatin1(m.data(), m.size())); item && !m.empty()) item->setEnabled(a.on);
    }
}

void auto1::Show_Menu() {
    for (const TopMenu& m : kTopMenus) menuItem(QString::fromLatin1(m.name))->setText(res(m.textId));
    for (const MenuItemDef& d : kMenuItems)
        if (d.textId) menuItem(QString::fromLatin1(d.name))->setText(res(d.textId));
}

void auto1::Show_frmCap() {
    for (const CaptionDef& c : kCaptions) setCaption(control(QString::fromLatin1(c.control)), res(c.textId));
    setCaption(frame(QStringLiteral("Frame6")), res(1) + QStringLiteral("  and  ") + res(3));
    setCaption(frame(QStringLiteral("FrmAM")), QStringLiteral("AM"));
    setCaption(label(QStringLiteral("Label8")), res(15).left(3));
}

void auto1::Blank() {
    setWindowTitle(res(29));
    label(QStringLiteral("model"))->setText(QStringLiteral("--"));
    for (const char* name : kBlankedButtons) flat(QString::fromLatin1(name))->setCaption(QStringLiteral("--"));
    check(QStringLiteral("Hsrch"))->setText(QStringLiteral("--"));
    fpar->setEnabled(false);
}

void auto1::Show_Name() {
    if (const auto name = patientNameFromSheet()) setWindowTitle(windowTitle() + QStringLiteral(" - ") + *name);
}

void auto1::Show_Models() {
    AppState& st = appState();
    if (QAction* old = menuItem(QStringLiteral("mod0(%1)").arg(st.CheckedModelItem))) old->setChecked(false);
    int index = modelMenuIndex(st.ModelCode);
    if (index < 0) index = 0;
    if (QAction* item = menuItem(QStringLiteral("mod0(%1)").arg(index))) item->setChecked(true);
    st.CheckedModelItem = index;
    models->popup(QCursor::pos());
}

void auto1::mod0_Click(int index) { Model_select(index); }

void auto1::tbstat_Click(int) {
    setToolButtonPressed(6, true);
    show_statistics(this, isNewerFamily(appState().ModelCode));
}

void auto1::tbtemp_Click(int) {
    if (QWidget* w = loadedForm(QStringLiteral("tfrm"))) unloadForm(w);
    const std::int16_t code = appState().ModelCode;
    const bool autoMode = flat(QStringLiteral("btAM"))->state(FlatButton::kPressed);
    auto switchOffAuto = [] { spmsgbox(res(158), QStringLiteral("OK"), QString(), QStringLiteral("info")); };
    if (isOlderSingle(code) || isDualRate(code)) {
        if (autoMode) return switchOffAuto();
        appState().TempRate = isDualRate(code) ? 159 : 93;
    } else if (isNewerFamily(code)) {
        if (autoMode) return switchOffAuto();
        appState().TempRate = 159;
    } else if (isOlderDual(code)) {
        appState().TempRate = 48;
    }
    setToolButtonPressed(8, true);
    show_tfrm(this);
}

void auto1::Show_Thresh(int) {
    if (QWidget* w = loadedForm(QStringLiteral("Fthr"))) unloadForm(w);
    show_Fthr(this);
}

void auto1::life_Click(int) {
    if (QWidget* w = loadedForm(QStringLiteral("Flong"))) unloadForm(w);
    show_Flong(this);
}

void auto1::impldt_Click(int) { show_frmPinfo(this); }
void auto1::pInfo_Click(int) { show_Fprin(this); }
void auto1::stDTTM_Click(int) { show_frmDTTM(this); }

void auto1::MRI_Click() {
    QAction* mri = menuItem(QStringLiteral("MRI"));
    appState().WorkingParams.MRI = mri->isChecked() ? kTrue : kFalse;
    update_screen();
}

void auto1::ab_Click(int) {
    spmsgbox(QStringLiteral("Rovavovir Orurevav") + res(179) + QStringLiteral("5.8.70"), QStringLiteral("OK"), QString(),
             QStringLiteral("info"));
}

bool auto1::openSavedFile(const QString& path) {
    if (path.isEmpty() || !isViewableReportName(path.toStdString())) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void auto1::OPN_Click(int) {
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open Pacemaker Log File"), QString::fromStdString(logRoot().string()),
        QStringLiteral("PDF Files(*.PDF *.pdf);;JPEG Files(*.jpg *.JPG)"));
    openSavedFile(path);
}

void auto1::toolbarHover(int x) {
    for (int i = 1; i < kToolbarPositions; ++i) {
        const QWidget* w = Tb1->widgetForAction(toolActions_[i]);
        if (!w) continue;
        if (w->x() < x && x < w->x() + w->width()) {
            setPanelText(1, toolActions_[i]->isSeparator() ? QString() : toolActions_[i]->toolTip());
            return;
        }
    }
}

bool auto1::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return QMainWindow::eventFilter(watched, event);
    if (w == client && event->type() == QEvent::Resize) {
        dockBars();
        return false;
    }
    const bool onToolbar = w == Tb1 || w->parentWidget() == Tb1;
    if (event->type() == QEvent::MouseMove) {
        if (onToolbar) {
            const auto* me = static_cast<QMouseEvent*>(event);
            toolbarHover(w->mapTo(Tb1, me->position().toPoint()).x());
        } else {
            for (const Hover& h : kHoverTexts)
                if (w->objectName() == QLatin1String(h.control)) setPanelText(1, QString::fromLatin1(h.text));
            // A frame's own pointer movement is not the panel's.
            if (w->parentWidget() == fpar) return true;
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        const QString name = w->objectName();
        const bool clearOnly = w == Tb1 || name.startsWith(QLatin1String("stbar(")) ||
                               name == QLatin1String("Frcount") || name == QLatin1String("Frecg") ||
                               name == QLatin1String("Frprd");
        if (clearOnly) chk_active_ctrl(focusWidget(), true);
        else if (w == fpar || w == Picture1) chk_active_ctrl(focusWidget(), false);
    }
    return QMainWindow::eventFilter(watched, event);
}
