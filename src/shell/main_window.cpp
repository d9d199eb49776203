/*
 * Builds the main window from tables of frames and controls, places them by a computed layout, and
 * hands button presses and timer events on to the command, link and panel code. Controls go into
 * one map by name; the tables name a control's parent frame and the layout names what it places,
 * so a name is the link between them. The constructor makes the port and the controls before it
 * attaches the link, the ECG strip and the editing. adjustToScreen measures and asks for a layout,
 * and applyLayout moves the controls to it. The destructor takes the window's pointers back out of
 * the shared state.
 */
#include "shell/main_window.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <cmath>

#include "commands/commands.h"
#include "ecg/ecg.h"
#include "editing/editing.h"
#include "link/link.h"
#include "model/app_state.h"
#include "panel/panel.h"
#include "panel/panel_build.h"
#include "panel/panel_display.h"
#include "platform/text_display.h"
#include "platform/flat_button.h"
#include "platform/log_root_lock.h"
#include "platform/workstation.h"
#include "platform/serial_port.h"
#include "platform/twips.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "services/services.h"
#include "shell/left_by_an_earlier_run.h"
#include "shell/line_control.h"
#include "shell/urgent_key.h"

namespace {

// Points to the window constructed last. A QPointer turns null by itself when its window is
// destroyed, but still names it while the body of ~MainWindow runs, which that destructor relies
// on.
QPointer<MainWindow> theMainForm;

QFont arial(double points, bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}
constexpr double kDefaultPoints = 8.25;

int tx(double twips) { return twipsToPixelsX(twips); }
int ty(double twips) { return twipsToPixelsY(twips); }
// Position and size are each turned into whole pixels on their own, so rectangles that meet
// exactly in twips may end a pixel apart. applyLayout converts edges instead where controls must
// touch.
QRect twipRect(double l, double t, double w, double h) { return QRect(tx(l), ty(t), tx(w), ty(h)); }

// Bits, so a row can combine them. makeControl applies them all except kSizeToText and kWrap,
// which buildRightColumn reads when it places a control; on a row of kPanelControls those two
// change nothing.
enum Flag : unsigned {
    kHidden = 1,
    kDisabled = 2,
    kBold = 4,
    kCentred = 8,
    kGreen = 16,
    kSmallBold = 32,  // Arial 6 bold
    kColonFont = 64,  // Arial 18 bold
    kSizeToText = 128,
    kMagenta = 256,
    kBorder = 512,
    kWrap = 1024,  // a fixed-size label whose text takes two lines
};

// The frames of the parameter panel, with the captions the window defines
// and whether they show at start.
struct PanelFrame {
    // Serves as key in the control map, as Qt object name and as the frame a kPanelControls row
    // refers to, so a rename must reach all of these.
    const char* name;
    const char* caption;
    bool shown;
};
// The frames are siblings made in this order, and Qt stacks a later sibling over an earlier one.
// Where two overlap, the order of the rows decides which is seen, apart from the three that
// buildPanel raises afterwards.
constexpr PanelFrame kPanelFrames[] = {
    {"Frame6", "Serial No. and Model", true},
    {"Frame8", "Battery", true},
    {"Frame9", "Model", false},
    {"Fmrr", "Mode", true},
    {"Fpolarity", "Polarity", true},
    {"Frate", "Rate", true},
    {"Fram", "Amplitude", true},
    {"Frpw", "Pulse Width", true},
    {"Frhys", "Hysteresis", true},
    {"Frsen", "Sensing", true},
    {"Frref", "Refrectory", true},
    {"Frblk", "V Blanking", true},
    {"Frupp", "Upper Rate", false},
    {"frvm", "Amplitude", true},
    {"Frvpw", "Pulse Width", true},
    {"PVARP", "PVARP", true},
    {"Fravd", "AVI (Pace/Sen)", false},
    {"Frvsen", "Sensing", true},
    {"Frvref", "Refrectory", true},
    {"Fbv", "DaDeza", false},
    {"FrmAM", "AM", false},
    {"fdyavi", "Dynamic AVI", false},
    {"v2a", "LV Amp", false},
    {"FV2PW", "LV PW", false},
    {"falv", "A-LV Delay", false},
    {"frmrtdrp", "Rate Drop", false},
    {"frmrtdrate", "RD Rate and  Duration ", false},
    {"frmrtdlmt", "Upper and Lower Limit", false},
    {"frmrtddt", "1st and 2nd Detection", false},
    {"frmRR", "Rate Response", true},
    {"frmAT", "A Tachy", true},
    {"frmNight", "Night Para", true},
    {"frmFeatures", "Features", false},
    {"fRRPARA", "Rate Response", false},
    {"frmatachy", "A - Tachy Therapy", false},
    {"frmNitePara", "Night Rate Parameters", true},
};

// GraphicCheck is a push button that stays down once pressed, where Check is an ordinary check
// box.
enum class Kind { Flat, Label, Check, GraphicCheck };

// Every control inside the panel's frames; the layout places most of them,
// `place` (twips, width 0 = none) gives the others.
struct PanelControl {
    const char* frame;
    const char* name;
    Kind kind;
    const char* caption;
    unsigned flags;
    double l = 0, t = 0, w = 0, h = 0;
};
// The brackets in names such as fpol(1) are part of the key: a lookup takes the whole string, and
// there is no array behind it.
const PanelControl kPanelControls[] = {
    {"Frame6", "sno", Kind::Label, "......", kCentred | kBold},
    {"Frame6", "model", Kind::Label, "------", kCentred | kSmallBold},
    {"Frame8", "bats", Kind::Label, "......", kCentred | kBold | kGreen},
    {"Fmrr", "lmo", Kind::Flat, "", 0},
    {"Fpolarity", "fpol(1)", Kind::Flat, "", 0},
    {"Fpolarity", "fpol(2)", Kind::Flat, "", kHidden},
    {"Fpolarity", "fpol(3)", Kind::Flat, "", kHidden},
    {"Fpolarity", "butLdMon", Kind::Flat, "", 0},
    {"Fpolarity", "chkAutoPol", Kind::Check, "Auto Pol", kHidden},
    {"Frate", "lrbpm", Kind::Flat, "", 0},
    {"Frate", "lrms", Kind::Flat, "", 0},
    {"Fram", "lam", Kind::Flat, "", 0},
    {"Frpw", "lp", Kind::Flat, "", 0},
    {"Frhys", "lhy", Kind::Flat, "", 0},
    {"Frhys", "lsii", Kind::Flat, "", 0},
    {"Frhys", "Hsrch", Kind::Check, "Search", kBold | kHidden | kDisabled},
    {"Frsen", "lstt", Kind::Flat, "", 0},
    {"Frref", "lrpp", Kind::Flat, "", 0},
    {"Frblk", "lbp", Kind::Flat, "", 0},
    {"Frupp", "lurr", Kind::Flat, "", 0},
    {"Frupp", "lur1", Kind::Flat, "", 0},
    {"frvm", "lvm", Kind::Flat, "", 0},
    {"Frvpw", "lvp", Kind::Flat, "", 0},
    {"PVARP", "lpvarp", Kind::Flat, "", 0},
    {"Fravd", "lavi", Kind::Flat, "", 0},
    {"Fravd", "lav2", Kind::Flat, "", 0},
    {"Fravd", "ldyavi", Kind::Flat, "", 0},
    {"Frvsen", "lstv", Kind::Flat, "", 0},
    {"Frvref", "lrvp", Kind::Flat, "", 0},
    {"Fbv", "lbiv", Kind::Flat, "", 0},
    {"FrmAM", "btAM", Kind::Flat, "", 0},
    {"fdyavi", "Label2", Kind::Label, "less", kBold},
    {"fdyavi", "Label6", Kind::Label, "Between", kBold},
    {"fdyavi", "Label9", Kind::Label, "Greater", kBold},
    {"fdyavi", "dyrt1", Kind::Flat, "", 0},
    {"fdyavi", "dyrt2", Kind::Flat, "", 0},
    {"fdyavi", "avi(0)", Kind::Flat, "", 0},
    {"fdyavi", "avi(1)", Kind::Flat, "", 0},
    {"fdyavi", "avi(2)", Kind::Flat, "", 0},
    {"v2a", "Lv2a", Kind::Flat, "", 0},
    {"v2a", "btlvPol", Kind::Flat, "", 0, 600, 360, 375, 255},
    {"FV2PW", "lv2pw", Kind::Flat, "", 0},
    {"falv", "lalvi", Kind::Flat, "", 0},
    {"frmrtdrp", "btrtdrp", Kind::Flat, "", 0},
    {"frmrtdrate", "btrtdrate", Kind::Flat, "", 0},
    {"frmrtdrate", "btrtdprd", Kind::Flat, "", 0},
    {"frmrtdlmt", "btrtdup", Kind::Flat, "", 0},
    {"frmrtdlmt", "btrtdlo", Kind::Flat, "", 0},
    {"frmrtddt", "btrtddt1", Kind::Flat, "", 0},
    {"frmrtddt", "btrtddt2", Kind::Flat, "", 0},
    {"frmRR", "butRR", Kind::GraphicCheck, "Show", 0},
    {"fRRPARA", "LRRupr", Kind::Label, "Upr Rate(bpm)", kBold},
    {"fRRPARA", "LRRuptm", Kind::Label, "UpTime(S)", kBold},
    {"fRRPARA", "LRRdntm", Kind::Label, "DnTime(m)", kBold},
    {"fRRPARA", "LRRslp", Kind::Label, "Slope", kBold},
    {"fRRPARA", "RRupr", Kind::Flat, "", 0},
    {"fRRPARA", "RRuptm", Kind::Flat, "", 0},
    {"fRRPARA", "RRdntm", Kind::Flat, "", 0},
    {"fRRPARA", "RRslp", Kind::Flat, "", 0},
    {"fRRPARA", "chkarc", Kind::Check, " ARC", 0},
    {"frmAT", "butAT", Kind::GraphicCheck, "Show", 0},
    {"frmatachy", "Latrigrt", Kind::Label, "AT Rate(bpm)", kBold},
    {"frmatachy", "Lentrycnt", Kind::Label, "AT Entry", kBold},
    {"frmatachy", "Lexitcnt", Kind::Label, "Exit Counts", kBold},
    {"frmatachy", "atrigrt", Kind::Flat, "", 0},
    {"frmatachy", "entrycnt", Kind::Flat, "", 0},
    {"frmatachy", "exitcnt", Kind::Flat, "", 0},
    {"frmatachy", "enatachy", Kind::Check, "Enable", 0},
    {"frmNight", "butNight", Kind::GraphicCheck, "Show", 0},
    {"frmNitePara", "LNiteRT", Kind::Label, "Night Rate", kBold},
    {"frmNitePara", "LniteTM", Kind::Label, "Night Time", kBold},
    {"frmNitePara", "LdayTM", Kind::Label, "Day Time", kBold},
    {"frmNitePara", "butNiteRT", Kind::Flat, "", 0},
    {"frmNitePara", "butNitehrs", Kind::Flat, "", 0},
    {"frmNitePara", "butNitemin", Kind::Flat, "", 0},
    {"frmNitePara", "butDayhrs", Kind::Flat, "", 0},
    {"frmNitePara", "butDaymin", Kind::Flat, "", 0},
    {"frmNitePara", "Lcolon1", Kind::Label, ":", kColonFont | kCentred},
    {"frmNitePara", "Lcolon2", Kind::Label, ":", kColonFont | kCentred},
    {"frmNitePara", "chkNite", Kind::Check, "Enable", 0},
    {"frmNitePara", "chkSwdayrt", Kind::Check, "Auto Day rate", 0},
    // Three columns of two rows; each box ends where the next column and
    // row begin, so no box lies over its neighbour.
    {"frmFeatures", "chkVSP", Kind::Check, "VSP", 0, 120, 240, 840, 240},
    {"frmFeatures", "chkNCAP", Kind::Check, "NCAP", 0, 120, 480, 735, 240},
    {"frmFeatures", "chkPVC", Kind::Check, "PVC/PMT", 0, 960, 240, 1095, 240},
    {"frmFeatures", "chkAF", Kind::Check, "AF", 0, 960, 480, 735, 240},
    {"frmFeatures", "chkBiv", Kind::Check, "Dadeza", 0, 2280, 240, 1095, 240},
    {"frmFeatures", "chkRtDrp", Kind::Check, "Rate Drop", 0, 2280, 480, 1095, 240},
};

// The right column's frames and their contents (twips inside the frame).
const PanelControl kColumnControls[] = {
    {"Frcount", "lblHR", Kind::Label, "HR", kBorder | kCentred, 2400, 720, 495, 375},
    {"Frcount", "Label14", Kind::Label, "Heart Rate", kBold | kWrap, 2400, 1200, 540, 435},
    {"Frprd", "Label13", Kind::Label, " A               V", kSizeToText, 120, 240, 0, 0},
    {"Frprd", "Label8", Kind::Label, "AVI", 0, 1680, 240, 375, 255},
    {"Frprd", "Laprd", Kind::Label, "0", kCentred | kSizeToText, 165, 600, 0, 0},
    {"Frprd", "Lvprd", Kind::Label, "0", kCentred | kSizeToText, 960, 600, 0, 0},
    {"Frprd", "Lavprd", Kind::Label, "0", kCentred | kSizeToText, 1740, 600, 0, 0},
    {"frmMrk", "FREZ", Kind::Flat, "Freez", 0, 1920, 120, 495, 375},
    {"frmMrk", "ecgSet", Kind::Flat, "ECG", 0, 1920, 600, 495, 375},
    {"frmMrk", "Label5", Kind::Label, "VP", kSizeToText, 960, 240, 0, 0},
    {"frmMrk", "Label10", Kind::Label, "VS", kSizeToText, 1320, 240, 0, 0},
    {"frmMrk", "Label11", Kind::Label, "AP", kSizeToText | kMagenta, 240, 840, 0, 0},
    {"frmMrk", "Label12", Kind::Label, "AS", kSizeToText | kMagenta, 600, 840, 0, 0},
    {"Frecg", "Lgnval", Kind::Label, "0", kSizeToText, 2400, 360, 0, 0},
    // A pixel wider than 735 twips: "ECG Gain" inks 50 pixels.
    {"Frecg", "Label16", Kind::Label, "ECG Gain", 0, 120, 360, 750, 255},
    {"Frecg", "Label15", Kind::Label, "ECG Sensitivity", kSizeToText, 120, 840, 0, 0},
};

// One control of a table row: its kind, caption, font, colour and state.
QWidget* makeControl(const PanelControl& c, QWidget* parent) {
    const QString caption = QString::fromLatin1(c.caption);
    QWidget* w = nullptr;
    switch (c.kind) {
        case Kind::Flat:
            w = new FlatButton(caption, parent);
            break;
        case Kind::Label: {
            auto* l = new QLabel(caption, parent);
            // Without this, Qt guesses the format and could read a caption that looks like markup
            // as rich text.
            l->setTextFormat(Qt::PlainText);
            if (c.flags & kCentred) l->setAlignment(Qt::AlignCenter);
            if (c.flags & kGreen) l->setStyleSheet(QStringLiteral("color: rgb(0, 128, 0);"));
            if (c.flags & kMagenta) l->setStyleSheet(QStringLiteral("color: magenta;"));
            if (c.flags & kBorder) l->setFrameStyle(QFrame::Box | QFrame::Plain);
            w = l;
            break;
        }
        case Kind::Check:
            w = new QCheckBox(caption, parent);
            break;
        case Kind::GraphicCheck: {
            auto* b = new QPushButton(caption, parent);
            b->setCheckable(true);
            w = b;
            break;
        }
    }
    // The two special fonts replace the one chosen here, so their rows are bold without kBold.
    // Were a row to carry both flags, kColonFont would win because it is tested last.
    QFont f = arial(kDefaultPoints, c.flags & kBold);
    if (c.flags & kSmallBold) f = arial(6, true);
    if (c.flags & kColonFont) f = arial(18, true);
    w->setFont(f);
    // An explicit hide outlasts the frame's: when the frame is shown, Qt shows only those children
    // that were not hidden themselves. A control with kHidden must therefore be shown by name.
    if (c.flags & kHidden) w->hide();
    if (c.flags & kDisabled) w->setEnabled(false);
    return w;
}

const QColor kActiveCaption(0, 0, 128);
const QColor kHighlight(0, 0, 160);
const QColor kMagentaColour(255, 0, 255);

// Frames are opaque, caption strip included: one that lies over another
// hides it.
class OpaqueFrame : public QGroupBox {
public:
    // Fills its whole rectangle with the window colour before the group box draws its border and
    // title, since a group box leaves the strip around its caption unpainted.
    OpaqueFrame(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // The inner block ends this painter before QGroupBox paints: Qt allows only one active
            // painter on a widget at a time.
            QPainter p(this);
            p.fillRect(rect(), palette().color(QPalette::Window));
        }
        QGroupBox::paintEvent(event);
    }
};

// The name becomes an id selector in the style sheet, which limits the rule to this one box. It
// must therefore be spelt with characters a selector accepts, which fpol(1) is not, and the later
// registerControl must give the same name or the rule no longer matches.
QGroupBox* makeFrame(QWidget* parent, const QString& name, const QString& caption, const QColor& captionColour) {
    auto* box = new OpaqueFrame(caption, parent);
    box->setObjectName(name);
    box->setFont(arial(kDefaultPoints));
    // The caption sits on the frame's top line, in its colour; the children
    // keep their own colours and places.
    box->setStyleSheet(QStringLiteral("QGroupBox#%1 { color: %2; border: 1px solid #a0a0a0; border-radius: 2px;"
                                      " margin-top: 0.55em; }"
                                      "QGroupBox#%1::title { subcontrol-origin: margin; subcontrol-position: top left;"
                                      " left: 6px; padding: 0 2px; }")
                           .arg(name, captionColour.name()));
    return box;
}

}  // namespace

// Gives null before a window is made and after it is destroyed, so a caller that can run at either
// time must test the result.
MainWindow* theMainWindow() { return theMainForm.data(); }

// wandPort may be null, and the window then makes a serial port itself. In both cases the window
// becomes the port's parent and deletes it along with its other children, so a caller that passes
// a port in gives up its ownership.
MainWindow::MainWindow(SerialPort* wandPort, QWidget* parent) : QMainWindow(parent), port(wandPort) {
    setObjectName(QStringLiteral("auto1"));
    setWindowTitle(QStringLiteral("QUV"));
    setFont(arial(kDefaultPoints));
    // Set ahead of buildControls, so that code called while the controls are being made already
    // finds this window.
    theMainForm = this;
    setMainWindow(this);
    if (!port)
        port = new PosixSerialPort(this);
    else
        port->setParent(this);
    port->setObjectName(QStringLiteral("MSComm1"));
    // Must come before the attach calls below: attachLink is handed the watchdog and Timer7, which
    // buildTimers makes in here, and learnControls needs the panel's controls to exist.
    buildControls();
    // The wand's link; its receive event is connected once the interface is found.
    attachLink(port, watchdog, communicationLostTimer);
    // Kept so that the destructor can tell whether the shared ECG state still points at this
    // window's strip.
    strip_ = attachEcgStrip(this);
    attachParameterEditing(this);
    // The panel keeps what it shows from here on.
    panelDisplay().learnControls();
    // F4 is taken in every window of the program, not only in this one.
    UrgentKey::mainWindowMade();
}

// The link and the ECG state are shared and can outlive this window, while the port, timers and
// other children are deleted right after this body. Each pointer is cleared only if it still holds
// this window's object, because a window made later may have put its own there.
MainWindow::~MainWindow() {
    WandLink& link = wandLink();
    if (link.port == port) link.port = nullptr;
    if (link.watchdog == watchdog) link.watchdog = nullptr;
    if (link.communicationLostTimer == communicationLostTimer) link.communicationLostTimer = nullptr;
    if (ecgState().strip == strip_) ecgState().strip = nullptr;
    // What the panel showed goes with the window.
    panelDisplay().reset();
    // A window made later has taken over theMainForm. In that case the F4 handling and the kept
    // notices belong to it and are left alone here.
    if (theMainWindow() == this) {
        UrgentKey::mainWindowGone();
        dropKeptNotices();
    }
    // An empty path means this window holds no log root, so there is nothing to give back.
    if (!heldLogRoot_.empty()) releaseLogRoot(heldLogRoot_, thisWorkstation());
}

// Object name and map key are set together so that they cannot differ: applyLayout looks a control
// up by key and then reports it to the panel's record by object name. The map does not own the
// widget; its Qt parent does.
void MainWindow::registerControl(QWidget* w, const QString& name) {
    w->setObjectName(name);
    controls_.insert(name, w);
}

// Matching is exact, letter case included: lv2pw is a button and FV2PW the frame around it. An
// unknown name gives null, and the typed lookups below also give null when the control exists but
// is of another kind.
QWidget* MainWindow::control(const QString& name) const { return controls_.value(name, nullptr); }
FlatButton* MainWindow::flat(const QString& name) const { return qobject_cast<FlatButton*>(control(name)); }
QLabel* MainWindow::label(const QString& name) const { return qobject_cast<QLabel*>(control(name)); }
QGroupBox* MainWindow::frame(const QString& name) const { return qobject_cast<QGroupBox*>(control(name)); }
// Casts to the common base class because the checkable controls come in two kinds, check boxes and
// push buttons that stay down.
QAbstractButton* MainWindow::check(const QString& name) const { return qobject_cast<QAbstractButton*>(control(name)); }
QAction* MainWindow::menuItem(const QString& name) const { return menuItems_.value(name, nullptr); }

// Positions count from 1 and the upper bound is included, so element 0 of the array is never
// handed out. Position 0, which ends the toolbar list of a command group, gives null.
QAction* MainWindow::toolButton(int position) const {
    return position >= 1 && position <= kToolbarPositions ? toolActions_[position] : nullptr;
}

bool MainWindow::toolButtonPressed(int position) const {
    const QAction* a = toolButton(position);
    return a && a->isChecked();
}

// A position out of range and a button that cannot be checked are both passed over silently.
// Setting the state from code emits toggled when it changes, but not triggered, so a slot on
// triggered does not run.
void MainWindow::setToolButtonPressed(int position, bool pressed) {
    if (QAction* a = toolButton(position); a && a->isCheckable()) a->setChecked(pressed);
}

// Status panels count from 1 like the toolbar. A number out of range reads as an empty text here,
// and setPanelText ignores it.
QString MainWindow::panelText(int panel) const {
    return panel >= 1 && panel <= kStatusPanels ? panels_[panel]->text() : QString();
}

void MainWindow::setPanelText(int panel, const QString& text) {
    if (panel >= 1 && panel <= kStatusPanels) panels_[panel]->setText(text);
}

// x() counts from the left edge of the widget's own parent, so results compare only between
// widgets of the same parent.
int MainWindow::shiftedLeft(const QWidget* w) const { return w->x() + kOriginShiftPx; }

// The order follows parentage: client holds the bars, the panel and the log, and fpar must exist
// before buildPanel puts frames into it. dockBars comes last and needs both bars made.
void MainWindow::buildControls() {
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    client->installEventFilter(this);  // the bars follow its size

    buildMenus();
    buildToolbar();
    buildStatusBar();

    fpar = new QWidget(client);
    registerControl(fpar, QStringLiteral("fpar"));
    // Qt disables the children of a disabled widget, so the whole panel starts out dead. Enabling
    // fpar frees its frames and buttons in one step, except those disabled in their own right,
    // such as Hsrch.
    fpar->setEnabled(false);
    // Tracking delivers mouse moves while no button is held. Qt does not pass the setting down to
    // children, which is why buildPanel repeats it for each frame.
    fpar->setMouseTracking(true);
    fpar->installEventFilter(this);

    Picture1 = new QWidget(client);
    registerControl(Picture1, QStringLiteral("Picture1"));
    // A plain child widget lets its parent's background show through; without this the white set
    // below would not appear.
    Picture1->setAutoFillBackground(true);
    QPalette strip = Picture1->palette();
    strip.setColor(QPalette::Window, Qt::white);
    strip.setColor(QPalette::WindowText, Qt::gray);
    Picture1->setPalette(strip);
    QFont stripFont(QStringLiteral("Times New Roman"));
    stripFont.setPointSize(6);
    stripFont.setBold(true);
    stripFont.setItalic(true);
    Picture1->setFont(stripFont);
    Picture1->installEventFilter(this);
    auto* line1 =
        new LineControl(Picture1, QStringLiteral("Line1"), {120, 0}, {120, 1920}, palette().color(QPalette::Dark));
    // LineControl has already set its own object name, so only the map entry is missing and
    // registerControl is not needed.
    controls_.insert(QStringLiteral("Line1"), line1);

    ecgSize = new QPushButton(client);
    registerControl(ecgSize, QStringLiteral("ecgSize"));
    ecgSize->setToolTip(QStringLiteral("ECG Frame Adjust"));
    ecgSize->setText(QStringLiteral("\u2195"));
    // This size lasts: applyLayout moves the button but does not resize it.
    ecgSize->resize(tx(255), ty(615));

    list1 = new QTableWidget(0, 1, client);
    registerControl(list1, QStringLiteral("list1"));
    list1->horizontalHeader()->hide();
    list1->verticalHeader()->hide();
    list1->setWordWrap(true);
    list1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list1->setSelectionMode(QAbstractItemView::SingleSelection);

    // slot is the address of the window's own pointer, so the loop fills tbLvint, tbLvprg and
    // tbLvcancel themselves, and the connections below can use them.
    struct RowButton {
        FlatButton** slot;
        const char* name;
        const char* caption;
    };
    for (const RowButton& b : {RowButton{&tbLvint, "tbLvint", "Interrogate"}, RowButton{&tbLvprg, "tbLvprg", "Program"},
                               RowButton{&tbLvcancel, "tbLvcancel", "Cancel"}}) {
        *b.slot = new FlatButton(QString::fromLatin1(b.caption), client);
        registerControl(*b.slot, QString::fromLatin1(b.name));
        (*b.slot)->setGeometry(twipRect(0, 600, 1050, 375));
    }
    connect(tbLvint, &FlatButton::clicked, this, [this] { pressInterrogate(); });
    connect(tbLvprg, &FlatButton::clicked, this, [this] { pressProgram(); });
    connect(tbLvcancel, &FlatButton::clicked, this, [this] { cancelEdits(); });

    buildPanel();
    buildRightColumn();
    buildTimers();
    dockBars();
}

void MainWindow::buildPanel() {
    for (const PanelFrame& f : kPanelFrames) {
        QGroupBox* box = makeFrame(fpar, QString::fromLatin1(f.name), QString::fromLatin1(f.caption), kActiveCaption);
        registerControl(box, QString::fromLatin1(f.name));
        box->setVisible(f.shown);
        box->setMouseTracking(true);
        box->installEventFilter(this);
    }
    // The frames are complete and registered by now, because each row looks its parent up by name.
    // A misspelt frame would give null, and Qt would make the control a separate window.
    for (const PanelControl& c : kPanelControls) {
        QWidget* w = makeControl(c, control(QString::fromLatin1(c.frame)));
        registerControl(w, QString::fromLatin1(c.name));
        // A row without a width starts at 1050 by 375 twips in its frame's top-left corner and
        // stays there until applyLayout places it. A row with a width, such as chkVSP, is placed
        // at once.
        if (c.w > 0)
            w->setGeometry(twipRect(c.l, c.t, c.w, c.h));
        else
            w->resize(tx(1050), ty(375));
    }
    // The result of flat() is used untested, so these three names, and lrms below, must stay in
    // kPanelControls as Kind::Flat.
    for (const char* name : {"fpol(1)", "fpol(2)", "fpol(3)"})
        flat(QString::fromLatin1(name))->setTag(QStringLiteral("0"));
    flat(QStringLiteral("lrms"))->setToolTip(QStringLiteral(" "));
    // The tall frames lie over the frames to their left.
    for (const char* name : {"fRRPARA", "frmatachy", "frmNitePara"}) frame(QString::fromLatin1(name))->raise();
    initPanelCaptions(*this);
}

void MainWindow::buildRightColumn() {
    Frcount = makeFrame(client, QStringLiteral("Frcount"), QString(), kActiveCaption);
    registerControl(Frcount, QStringLiteral("Frcount"));
    Frcount->resize(tx(3015), ty(1695));
    frmMrk = makeFrame(client, QStringLiteral("frmMrk"), QStringLiteral("Marker Annotation"), kActiveCaption);
    registerControl(frmMrk, QStringLiteral("frmMrk"));
    frmMrk->resize(tx(2535), ty(1095));
    Frecg = makeFrame(client, QStringLiteral("Frecg"), QStringLiteral("ECG Settings"), kActiveCaption);
    registerControl(Frecg, QStringLiteral("Frecg"));
    Frecg->resize(tx(3015), ty(1335));
    Frecg->hide();
    // Events of these two frames, and of Frprd below, pass through the window's event filter
    // first; frmMrk gets no filter here.
    for (QWidget* w : {static_cast<QWidget*>(Frcount), static_cast<QWidget*>(Frecg)}) w->installEventFilter(this);

    auto* picHR = new QLabel(Frcount);
    registerControl(picHR, QStringLiteral("picHR"));
    picHR->setGeometry(twipRect(2400, 240, 420, 390));
    QPixmap heart(picHR->size());
    // A new pixmap holds undefined pixels. Clearing it to transparent lets the frame show around
    // the heart.
    heart.fill(Qt::transparent);
    {
        // The block ends the painter before the finished pixmap is given to the label.
        QPainter p(&heart);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(200, 0, 0));
        p.setPen(Qt::NoPen);
        const double w = heart.width(), h = heart.height();
        QPainterPath path;
        // Two mirrored curves run from the tip at 90% of the height up to the notch at 30% and
        // back. Their control points lie outside the picture, at -0.2 and 1.2 times the width, to
        // make the sides bulge, yet the curves themselves stay inside it.
        path.moveTo(w / 2, h * 0.9);
        path.cubicTo(-w * 0.2, h * 0.4, w * 0.25, -h * 0.15, w / 2, h * 0.3);
        path.cubicTo(w * 0.75, -h * 0.15, w * 1.2, h * 0.4, w / 2, h * 0.9);
        p.drawPath(path);
    }
    picHR->setPixmap(heart);

    // Made inside Frcount, so it moves and hides with that frame. It has to be registered before
    // the loop below, whose rows name it as a parent.
    QGroupBox* Frprd = makeFrame(Frcount, QStringLiteral("Frprd"), QStringLiteral("Interval(ms)"), kHighlight);
    registerControl(Frprd, QStringLiteral("Frprd"));
    Frprd->setGeometry(twipRect(120, 600, 2175, 975));
    Frprd->installEventFilter(this);

    for (const PanelControl& c : kColumnControls) {
        QWidget* w = makeControl(c, control(QString::fromLatin1(c.frame)));
        registerControl(w, QString::fromLatin1(c.name));
        // The size is taken once, from the caption as it stands. A label made for "0" does not
        // grow by itself when a longer number is set, so whoever sets one must size it again to
        // show it whole.
        if (c.flags & kSizeToText) {
            w->move(tx(c.l), ty(c.t));
            w->adjustSize();
        } else {
            if (auto* l = qobject_cast<QLabel*>(w)) l->setWordWrap(c.flags & kWrap);
            w->setGeometry(twipRect(c.l, c.t, c.w, c.h));
        }
    }
    // The marker legend: paced ticks rise above the baseline, sensed ones
    // hang below it; ventricular in black, atrial in magenta.
    struct Line {
        const char* name;
        QPointF from, to;
        QColor colour;
    };
    // Each tick is 240 twips long and meets the baseline at 600: paced ones run from 360 to 600,
    // sensed ones from 600 to 840. A tick shares its x with its label in kColumnControls, such as
    // 960 for VP, so the two must be moved together.
    const Line lines[] = {
        {"Line5", {120, 600}, {1560, 600}, palette().color(QPalette::WindowText)},
        {"Line2", {960, 360}, {960, 600}, Qt::black},
        {"Line4", {1320, 600}, {1320, 840}, Qt::black},
        {"Line6", {240, 360}, {240, 600}, kMagentaColour},
        {"Line8", {600, 600}, {600, 840}, kMagentaColour},
    };
    for (const Line& l : lines) {
        auto* w = new LineControl(frmMrk, QString::fromLatin1(l.name), l.from, l.to, l.colour);
        controls_.insert(w->objectName(), w);
    }

    auto* ecgExt = new QPushButton(QStringLiteral("X"), Frecg);
    registerControl(ecgExt, QStringLiteral("ecgExt"));
    ecgExt->setFont(arial(kDefaultPoints, true));
    ecgExt->setGeometry(twipRect(2760, 120, 255, 255));
    auto* ecgGain = new QSlider(Qt::Horizontal, Frecg);
    registerControl(ecgGain, QStringLiteral("ecgGain"));
    // It ends where the sensitivity slider below it begins.
    ecgGain->setGeometry(twipRect(1200, 240, 975, 480));
    auto* ecgSldr = new QSlider(Qt::Horizontal, Frecg);
    registerControl(ecgSldr, QStringLiteral("ecgSldr"));
    ecgSldr->setToolTip(QStringLiteral(" "));
    ecgSldr->setGeometry(twipRect(1200, 720, 1695, 495));
    // "ECG Sensitivity" runs under the slider's left end where it stands.
    uncoverCaption(control(QStringLiteral("Label15")), ecgSldr);
}

void MainWindow::buildTimers() {
    struct TimerDef {
        QTimer** slot;
        const char* name;
        int interval;
        bool running;
    };
    // Intervals are in milliseconds. Only Timer1 runs from the start; the others wait until
    // something starts them.
    const TimerDef timers[] = {
        {&commandsOffTimer, "Timer1", 100, true},
        {&showAgainTimer, "Timer2", 4000, false},
        {&discoveryTimer, "Timer4", 200, false},
        {&communicationLostTimer, "Timer7", 100, false},
    };
    for (const TimerDef& t : timers) {
        *t.slot = new QTimer(this);
        (*t.slot)->setObjectName(QString::fromLatin1(t.name));
        (*t.slot)->setInterval(t.interval);
        if (t.running) (*t.slot)->start();
    }
    // Stopping first makes this a single event. It cannot fire before the event loop runs, so the
    // controls it switches off have been built by then.
    connect(commandsOffTimer, &QTimer::timeout, this, [this] {
        commandsOffTimer->stop();
        setCommandState(false, false);
    });
    // One start leads to at most one call, about four seconds later. Starting the timer again
    // before that begins the wait anew.
    connect(showAgainTimer, &QTimer::timeout, this, [this] {
        showAgainTimer->stop();
        impedanceTimedOut();
    });
    // Runs the start-up sequence once. The timer is stopped first so that no second timeout can
    // enter the sequence, even if a step lets events through. startUpSearchRuns_ and UrgentKey are
    // told before the search begins, and startUpSearchOver comes only after the records of earlier
    // runs were taken up.
    connect(discoveryTimer, &QTimer::timeout, this, [this] {
        discoveryTimer->stop();
        startUpSearchRuns_ = true;
        UrgentKey::startUpSearchBegins();
        startInterfaceSearch();
        // A temporary program an earlier run of the program left on record
        // stands again before anything reaches the pacemaker.
        resumeTemporaryRecord(this);
        // So do a threshold test's step it left in force and the entries it
        // could not write.
        takeUpWhatAnEarlierRunLeft();
        // F4 pressed while the program started goes now, then what else was pressed.
        UrgentKey::startUpSearchEnded();
        startUpSearchOver();
    });
    // Only made and named here, like Timer7: neither is connected in this method, and the
    // constructor hands both to attachLink.
    watchdog = new LinkWatchdog(this);
    watchdog->setObjectName(QStringLiteral("Timer6"));
}

void MainWindow::dockBars() {
    // The toolbar is aligned to the top and the status bar to the bottom of
    // the client area; they follow its size, everything else stays put.
    const int w = client->width();
    Tb1->setGeometry(0, 0, w, Tb1->sizeHint().height());
    // The status bar is at least 375 twips high, or as high as its hint asks. At 15 twips to the
    // pixel that floor is 25 pixels, so in a client area 600 pixels high the bar starts at 575.
    const int sh = std::max(stbar->sizeHint().height(), ty(375));
    stbar->setGeometry(0, client->height() - sh, w, sh);
}

void MainWindow::adjustToScreen(QSize clientSize, QSize screenSize) {
    // Must be read before layoutClient_ is overwritten below: a valid size there means an earlier
    // layout was made.
    const bool again = layoutClient_.isValid();
    // Noted first: the client area's resize event then finds its layout made.
    layoutClient_ = clientSize;
    layoutScreen_ = screenSize;
    client->resize(clientSize);
    // The bars must lie in their new places before they are measured, because the toolbar's height
    // and the status bar's top go into the layout.
    dockBars();
    // Units are mixed in this record: the client area, the bars and the button row are given in
    // pixels, the screen and its work area in twips.
    LayoutInput in;
    in.clientWidth = clientSize.width();
    in.clientHeight = clientSize.height();
    in.toolbarTop = Tb1->y();
    in.toolbarHeight = Tb1->height();
    in.statusBarTop = stbar->y();
    in.buttonRowTop = ty(600);
    in.buttonRowHeight = ty(375);
    const QScreen* screen = this->screen();
    // With no screen to ask, 800 by 600 pixels is assumed, for the work area as well.
    QRect full = screen ? screen->geometry() : QRect(0, 0, 800, 600);
    QRect work = screen ? screen->availableGeometry() : full;
    // A valid screenSize replaces both the screen and its work area, so nothing is taken off for a
    // desktop's task bar. An invalid one leaves the measured screen in force.
    if (screenSize.isValid()) full = work = QRect(QPoint(0, 0), screenSize);
    in.twipsPerPixel = twipsPerPixelX();
    // Pixels times twips per pixel: a screen 1024 pixels wide at 15 twips gives 15360.
    in.screenWidthTwips = full.width() * in.twipsPerPixel;
    in.screenHeightTwips = full.height() * twipsPerPixelY();
    in.workAreaHeightTwips = work.height() * twipsPerPixelY();
    layout_ = ::layOutScreen(in);
    applyLayout();
    // Laid out again (the window took another size): the frames and buttons
    // the panel places itself go back to their places on the new grid.
    if (again) placePanelAgain();
}

// Works in passes that build on each other: the window's controls, the frames, their contents, and
// then the fonts, since a caption can be fitted only to a control that has its final size. The
// window and frame rectangles are pixels and are just rounded; the contents are twips and go
// through tx and ty.
void MainWindow::applyLayout() {
    PanelLayout& st = panelLayout();
    const LayoutResult& r = layout_;
    // A name with no control behind it arrives as null and is skipped. With size false only the
    // position is taken, and the widget keeps its own width and height.
    auto placePx = [](QWidget* w, const LayoutRect& g, bool size = true) {
        if (!w) return;
        if (size)
            w->setGeometry(QRect(QPoint(std::lround(g.left), std::lround(g.top)),
                                 QSize(std::lround(g.width), std::lround(g.height))));
        else
            w->move(std::lround(g.left), std::lround(g.top));
    };
    // The panel's record learns where the layout put its controls.
    auto placed = [](QWidget* w) {
        // The geometry is read back from the widget, so the record holds the rounded pixels in use
        // and not the layout's fractions. Controls the panel does not manage are left out.
        if (w && panelDisplay().manages(w->objectName())) panelDisplay().noteGeometry(w->objectName(), w->geometry());
    };
    for (const auto& [name, g] : r.window) {
        QWidget* w = control(QString::fromStdString(name));
        // The right column and the strip button keep their own sizes.
        const bool sized = name != "ecgSize" && name != "Frcount" && name != "frmMrk" && name != "Frecg";
        placePx(w, g, sized);
        placed(w);
    }
    if (r.window.count("list1")) list1->setColumnWidth(0, twipsToPixelsX(r.list1Column0Twips));
    // Siblings made later, such as the log and the right column's frames, would otherwise lie over
    // this button.
    ecgSize->raise();
    for (const auto& [name, g] : r.frames) {
        placePx(control(QString::fromStdString(name)), g);
        placed(control(QString::fromStdString(name)));
    }
    // A QRect made from two points includes both, hence the 1 taken off right and bottom. At 15
    // twips to the pixel, 0 to 375 twips covers columns 0 to 24, and a neighbour that begins at
    // 375 starts at column 25.
    for (const auto& [name, g] : r.contents) {
        if (QWidget* w = control(QString::fromStdString(name))) {
            // Edges rounded, not sizes: controls placed edge to edge stay so.
            w->setGeometry(QRect(QPoint(tx(g.left), ty(g.top)), QPoint(tx(g.right()) - 1, ty(g.bottom()) - 1)));
            placed(w);
        }
    }
    // Captions are drawn at the largest size up to the layout's that fits
    // their control; the panel's other controls keep their own size as the
    // largest. The frames' titles come last, once their contents are placed.
    for (const auto& [name, size] : r.fonts) {
        QWidget* w = control(QString::fromStdString(name));
        // A size of 0 or less gives no font to fit. The loop below does not pick such a control up
        // either, as it takes only names absent from the map.
        if (!w || size <= 0) continue;
        setDesignPointSize(w, size);
    }
    // findChildren searches through all levels, so this reaches the frames as well as the controls
    // inside them.
    for (QWidget* w : fpar->findChildren<QWidget*>())
        if (!r.fonts.count(w->objectName().toStdString())) setDesignPointSize(w, w->font().pointSizeF());
    for (QGroupBox* g : fpar->findChildren<QGroupBox*>()) fitCaption(g);
    // Only a complete layout replaces the grid measures the panel works with; after an incomplete
    // one the earlier values stay. They are set before adjustToScreen calls placePanelAgain, which
    // needs the new grid.
    if (r.complete) {
        st.PanelGapX = r.PanelGapX;
        st.PanelGapY = r.PanelGapY;
        st.BtnWidth = r.BtnWidth;
        st.BtnHeight = r.BtnHeight;
        st.BtnFontSize = r.BtnFontSize;
    }
}

void MainWindow::appendLogRow(const QString& text) {
    // The count before the addition is the index of the new row: with three rows present, the new
    // one is row 3.
    const int row = list1->rowCount();
    list1->setRowCount(row + 1);
    auto* item = new QTableWidgetItem(text.trimmed());
    // Leaves out the editable flag, so an entry can be selected but not changed.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // The table takes ownership of the item and deletes it with the row; the pointer is used below
    // only while the row exists.
    list1->setItem(row, 0, item);
    // Has to run before setCurrentCell: after that the current item is the new one, and the
    // earlier row would stay bold. In an empty log there is no current item and nothing to reset.
    if (QTableWidgetItem* current = list1->currentItem()) {
        QFont plain = current->font();
        plain.setBold(false);
        current->setFont(plain);
    }
    list1->setCurrentCell(row, 0);
    QFont bold = list1->font();
    bold.setBold(true);
    item->setFont(bold);
    list1->scrollToItem(item, QAbstractItemView::PositionAtTop);
    list1->setWordWrap(true);
    // One and a half times the bold font's height leaves room around the text: a height of 14
    // pixels gives a row of 21.
    list1->setRowHeight(row, static_cast<int>(std::lround(1.5 * QFontMetrics(bold).height())));
}
