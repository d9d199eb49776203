// The main window: its controls by name, start-up, command groups, menus,
// toolbar, status bar and the close paths.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

#include "own_log_root.h"
#include "program_state.h"
#include "fake_wand_port.h"
#include "message_double.h"
#include <memory>

#include "cmdlog/cmdlog.h"
#include "link/link_watchdog.h"
#include "platform/bounded_wait.h"
#include "event_pump.h"
#include "platform/flat_button.h"
#include "platform/serial_port.h"
#include "model/app_state.h"
#include "shell/busy_window.h"
#include "shell/close_on_signals.h"
#include "platform/file_writes.h"
#include "platform/log_folders.h"
#include "platform/log_folders_testing.h"
#include "platform/log_root.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "platform/window_registry.h"

namespace {

using fakewand::FakeWandPort;

// The answer to the next message box (1 first, 2 second, 0 close box) and
// its text once it was asked. Watching stops when the answer goes out of scope.
struct BoxAnswer {
    int button = 0;
    QString text;
    bool seen = false;
};

// Each test gets a main window on a fake port, with message boxes answered by script and the
// program state reset before and after. Tests that need several fresh windows call TearDown() and
// SetUp() themselves between passes.
class MainWindowTest : public ::testing::Test {
protected:
    // The state is reset first because it is shared by the whole process. The code prompt must be
    // set before load(), which takes the start-up number from it.
    void SetUp() override {
        resetProgramState();
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
        port_ = new FakeWandPort;
        port_->streaming = false;
        w_ = std::make_unique<MainWindow>(port_);
        // Closing the window must not end the application the remaining tests run in.
        w_->setQuitOnExit(false);
        // No wand is attached: discovery and the watchdog report that, and
        // those reports are cancelled here; other boxes get the answer a test
        // asked for (answerNextBox).
        boxes_ = std::make_unique<ScriptedMessages>(std::vector<int>{}, 0, ScriptedMessages::AfterScript::Close);
        // Decides each box by its text. The two interface reports get button 2 without using up a
        // queued answer, so they may come at any moment between a test's request and the box it
        // waits for. No value returned leaves the box to the empty script.
        boxes_->answerFor = [this](const QString& text) -> std::optional<int> {
            if (text == QLatin1String("Interface not Found") ||
                text == QLatin1String("Interface connection lost, please check connection"))
                return 2;
            // Each entry is taken off the queue before it is used, so it answers one box at most.
            // Entries whose test has let go of its BoxAnswer are skipped: with two queued and the
            // first gone, the next box gets the second.
            while (!pending_.empty()) {
                auto next = pending_.front().lock();
                pending_.erase(pending_.begin());
                if (!next) continue;
                next->seen = true;
                next->text = text;
                return next->button;
            }
            return std::nullopt;
        };
    }
    // Answers the next message box with `button` (1 first, 2 second, 0 close box).
    std::shared_ptr<BoxAnswer> answerNextBox(int button) {
        // The queue keeps only a weak reference, so the caller must hold the returned pointer
        // until the box has come. A discarded result expires at once and answers nothing.
        auto answer = std::make_shared<BoxAnswer>();
        answer->button = button;
        pending_.push_back(answer);
        return answer;
    }
    // The window goes before boxes_, so a box raised while it is taken down still finds its
    // answer. The prompt and the shared state are cleared last, when no window uses them.
    void TearDown() override {
        BusyWindow::unload();
        w_.reset();
        boxes_.reset();
        MainWindow::setCodePrompt(nullptr);
        resetProgramState();
    }
    // Load and first activation. Without `withDiscovery` the search for the
    // interface and the watchdog are stopped again: no wand is attached.
    void start(bool withDiscovery = false) {
        // load() comes before the activation, as for a window being opened. The timers are stopped
        // only after both, because the activation is what starts them.
        w_->load();
        w_->onActivated();
        if (!withDiscovery) {
            w_->discoveryTimer->stop();
            w_->watchdog->stop();
        }
    }
    // Handed to the window in SetUp() and not deleted here. Each SetUp() replaces it, so a copy of
    // the pointer must not be kept across passes.
    FakeWandPort* port_ = nullptr;
    std::unique_ptr<MainWindow> w_;
    std::unique_ptr<ScriptedMessages> boxes_;
    // Answers wait here in the order they were asked for, the oldest first.
    std::vector<std::weak_ptr<BoxAnswer>> pending_;
};

// Looks at the window as constructed: neither load() nor the activation has run, so these are the
// starting values and not those of a model.
TEST_F(MainWindowTest, ControlsExistWithInitialCaptionVisibilityAndState) {
    struct Case {
        const char* name;
        const char* caption;  // nullptr: not checked
        bool visible;
        bool enabled;
    };
    // A null caption is skipped, whereas "" is compared: Frcount must really have an empty title.
    const Case cases[] = {
        {"fpar", nullptr, true, false},
        {"Picture1", nullptr, true, true},
        {"list1", nullptr, true, true},
        {"tbLvint", "Interrogate", true, true},
        {"tbLvprg", "Program", true, true},
        {"tbLvcancel", "Cancel", true, true},
        {"Frcount", "", true, true},
        {"frmMrk", "Marker Annotation", true, true},
        {"Frecg", "ECG Settings", false, true},
        {"sno", "......", true, true},
        {"model", "------", true, true},
        {"bats", "......", true, true},
        {"fpol(1)", "Sens Bipol", true, true},
        {"fpol(2)", "A Bipolar", false, true},
        {"fpol(3)", "V Bipolar", false, true},
        {"lrbpm", "70 BPM", true, true},
        {"lmo", "VVI", true, true},
        {"chkAutoPol", "Auto Pol", false, true},
        {"Hsrch", "Search", false, false},
        {"Label2", "less", true, true},
        {"Label6", "Between", true, true},
        {"Label9", "Greater", true, true},
        {"butRR", "Show", true, true},
        {"butAT", "Show", true, true},
        {"butNight", "Show", true, true},
        {"LRRupr", "Upr Rate(bpm)", true, true},
        {"LRRuptm", "UpTime(S)", true, true},
        {"LRRdntm", "DnTime(m)", true, true},
        {"LRRslp", "Slope", true, true},
        {"chkarc", " ARC", true, true},
        {"Latrigrt", "AT Rate(bpm)", true, true},
        {"Lentrycnt", "AT Entry", true, true},
        {"Lexitcnt", "Exit Counts", true, true},
        {"enatachy", "Enable", true, true},
        {"LNiteRT", "Night Rate", true, true},
        {"LniteTM", "Night Time", true, true},
        {"LdayTM", "Day Time", true, true},
        {"Lcolon1", ":", true, true},
        {"Lcolon2", ":", true, true},
        {"chkNite", "Enable", true, true},
        {"chkSwdayrt", "Auto Day rate", true, true},
        {"chkVSP", "VSP", true, true},
        {"chkNCAP", "NCAP", true, true},
        {"chkPVC", "PVC/PMT", true, true},
        {"chkAF", "AF", true, true},
        {"chkBiv", "Dadeza", true, true},
        {"chkRtDrp", "Rate Drop", true, true},
        {"Frprd", "Interval(ms)", true, true},
        {"Label13", " A               V", true, true},
        {"Label8", "AVI", true, true},
        {"Laprd", "0", true, true},
        {"Lvprd", "0", true, true},
        {"Lavprd", "0", true, true},
        {"Label14", "Heart Rate", true, true},
        {"lblHR", "HR", true, true},
        {"Label5", "VP", true, true},
        {"Label10", "VS", true, true},
        {"Label11", "AP", true, true},
        {"Label12", "AS", true, true},
        {"ecgExt", "X", true, true},
        {"Lgnval", "0", true, true},
        {"Label16", "ECG Gain", true, true},
        {"Label15", "ECG Sensitivity", true, true},
        {"Frame6", "Serial No. and Model", true, true},
        {"Frame9", "Model", false, true},
        {"frmrtdrate", "RD Rate and  Duration ", false, true},
        {"frmNitePara", "Night Rate Parameters", true, true},
    };
    for (const Case& c : cases) {
        QWidget* ctl = w_->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(ctl, nullptr) << c.name;
        // The window is never shown, so isVisible() would be false throughout. isHidden() reads
        // the control's own setting instead.
        EXPECT_EQ(!ctl->isHidden(), c.visible) << c.name;
        // This attribute marks a control that was itself switched off. fpar starts disabled, and
        // isEnabled() would report the controls inside it as disabled too, although their own
        // setting is on.
        EXPECT_EQ(ctl->testAttribute(Qt::WA_ForceDisabled), !c.enabled) << c.name;
        if (!c.caption) continue;
        // The caption is read by the control's type. A control of none of these types leaves the
        // text empty and so fails against any caption that is not empty.
        QString text;
        if (auto* f = qobject_cast<FlatButton*>(ctl))
            text = f->caption();
        else if (auto* g = qobject_cast<QGroupBox*>(ctl))
            text = g->title();
        else if (auto* l = qobject_cast<QLabel*>(ctl))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(ctl))
            text = b->text();
        EXPECT_EQ(text, QString::fromLatin1(c.caption)) << c.name;
    }
    // Every control the panel screens use exists under its name.
    for (const char* name :
         {"lmo",       "lrbpm",     "lrms",     "lam",      "lp",       "lhy",       "lsii",       "lstt",
          "lrpp",      "lbp",       "lurr",     "lur1",     "lvm",      "lvp",       "lpvarp",     "lavi",
          "lav2",      "ldyavi",    "lstv",     "lrvp",     "lbiv",     "btAM",      "dyrt1",      "dyrt2",
          "avi(0)",    "avi(1)",    "avi(2)",   "Lv2a",     "btlvPol",  "lv2pw",     "lalvi",      "btrtdrp",
          "btrtdrate", "btrtdprd",  "btrtdup",  "btrtdlo",  "btrtddt1", "btrtddt2",  "RRupr",      "RRuptm",
          "RRdntm",    "RRslp",     "atrigrt",  "entrycnt", "exitcnt",  "butNiteRT", "butNitehrs", "butNitemin",
          "butDayhrs", "butDaymin", "butLdMon", "FREZ",     "ecgSet"})
        EXPECT_NE(w_->flat(QString::fromLatin1(name)), nullptr) << name;
    // Looked up as QObject, so a name that belongs to something other than a widget is found as
    // well.
    for (const char* name : {"Line1", "Line2", "Line4", "Line5", "Line6", "Line8", "picHR", "ecgGain", "ecgSldr",
                             "ecgSize", "Tb1", "stbar", "MSComm1"})
        EXPECT_NE(w_->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    for (const char* name : {"fpol(1)", "fpol(2)", "fpol(3)"})
        EXPECT_EQ(w_->flat(QString::fromLatin1(name))->tag(), QStringLiteral("0")) << name;
    EXPECT_EQ(w_->control(QStringLiteral("ecgSize"))->toolTip(), QStringLiteral("ECG Frame Adjust"));
    EXPECT_EQ(w_->flat(QStringLiteral("lrms"))->toolTip(), QStringLiteral(" "));
    EXPECT_EQ(w_->windowTitle(), QStringLiteral("QUV"));
    // The watchdog is armed by the first activation, not by the constructor.
    EXPECT_FALSE(w_->watchdog->isArmed());

    struct TimerCase {
        const char* name;
        int interval;
        bool running;
    };
    // Only Timer1 runs from the start. The others must exist with their intervals but stay idle
    // until something starts them.
    for (const TimerCase& t : {TimerCase{"Timer1", 100, true}, TimerCase{"Timer2", 4000, false},
                               TimerCase{"Timer4", 200, false}, TimerCase{"Timer7", 100, false}}) {
        // Restricted to direct children, so a timer of the same name deeper in the window does not
        // count.
        auto* timer = w_->findChild<QTimer*>(QString::fromLatin1(t.name), Qt::FindDirectChildrenOnly);
        ASSERT_NE(timer, nullptr) << t.name;
        EXPECT_EQ(timer->interval(), t.interval) << t.name;
        EXPECT_EQ(timer->isActive(), t.running) << t.name;
    }

    const char* hiddenFrames[] = {"Frame9",   "Frupp",   "Fravd",     "Fbv",        "FrmAM",      "fdyavi",
                                  "FV2PW",    "v2a",     "falv",      "frmrtdrp",   "frmrtdrate", "frmrtdlmt",
                                  "frmrtddt", "fRRPARA", "frmatachy", "frmFeatures"};
    const char* shownFrames[] = {"Frame6", "Frame8", "Fmrr",  "Fpolarity", "Frate",    "Fram",       "Frpw",
                                 "Frhys",  "Frsen",  "Frref", "Frblk",     "frvm",     "Frvpw",      "PVARP",
                                 "Frvsen", "Frvref", "frmRR", "frmAT",     "frmNight", "frmNitePara"};
    // Again the frame's own setting, so a frame counts as shown here even if the one around it is
    // hidden.
    for (const char* f : hiddenFrames) EXPECT_TRUE(w_->frame(QString::fromLatin1(f))->isHidden()) << f;
    for (const char* f : shownFrames) EXPECT_FALSE(w_->frame(QString::fromLatin1(f))->isHidden()) << f;
}

TEST_F(MainWindowTest, StartupNumberFromThePrompt) {
    struct Case {
        std::optional<QString> answer;
        std::int32_t expected;
    };
    // A cancelled prompt, an empty text, a zero and a text without leading digits all fall back to
    // 65535. Spaces around a number are ignored, and reading stops at the first character that is
    // no digit, so "12ab" gives 12.
    const Case cases[] = {
        {QString(""), 65535},    {std::nullopt, 65535},     {QString("0"), 65535},
        {QString("abc"), 65535}, {QString(" 1234 "), 1234}, {QString("12ab"), 12},
    };
    for (const Case& c : cases) {
        const auto answer = c.answer;
        // Replaces the fixture's prompt before this window loads. The lambda holds its own copy of
        // the answer.
        MainWindow::setCodePrompt([answer] { return answer; });
        MainWindow w(new FakeWandPort);
        w.setQuitOnExit(false);
        w.load();
        EXPECT_EQ(appState().CodeNumber, c.expected) << (c.answer ? c.answer->toStdString() : "<cancel>");
        // The label does not follow the number typed in: it reads 65535 even when CodeNumber is
        // 1234.
        EXPECT_EQ(w.label(QStringLiteral("sno"))->text(), QStringLiteral("65535"));
    }
}

TEST_F(MainWindowTest, LoadCreatesLogFoldersDateAndLayout) {
    const std::filesystem::path root = logRoot();
    // Removed first, so that finding the folders afterwards proves start-up made them.
    for (auto family : kFamilyFolders) std::filesystem::remove_all(root / family);
    start();
    for (auto family : kFamilyFolders) {
        EXPECT_TRUE(std::filesystem::is_directory(root / family)) << family;
        // The mask keeps the nine read, write and execute bits, so a set-group bit inherited from
        // a parent folder does not fail the comparison.
        EXPECT_EQ(std::filesystem::status(root / family).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all)
            << family;
    }
    // A lost family folder comes back at the next start.
    std::filesystem::remove_all(root / "Halvor");
    // A second window stands for the next start; load() alone must bring the folder back, without
    // an activation.
    MainWindow again(new FakeWandPort);
    again.setQuitOnExit(false);
    again.load();
    EXPECT_TRUE(std::filesystem::is_directory(root / "Halvor"));

    // The C locale keeps the English day and month names whatever the system's language.
    EXPECT_EQ(w_->panelText(5), QLocale::c().toString(QDate::currentDate(), QStringLiteral("ddd, MMM d, yyyy")));
    EXPECT_EQ(w_->panelText(2), QStringLiteral("Amsel Quvantor Ltd."));
    EXPECT_EQ(w_->panelText(1), QStringLiteral("Ready"));

    // The layout as the window applied it.
    const QWidget* fpar = w_->fpar;
    EXPECT_EQ(fpar->x(), 3);
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the first free row and +
    // 3 the gap. A toolbar at 0 and 40 high has bottom 39, which puts the panel at 43.
    EXPECT_EQ(fpar->y(), w_->Tb1->geometry().bottom() + 1 + 3);
    EXPECT_EQ(w_->shiftedLeft(fpar), 9);
    EXPECT_EQ(w_->Picture1->y(), fpar->geometry().bottom() + 1 + 3);
    // The strip fills what is left between the panel and the status bar, with the same gap of 3 at
    // both ends.
    EXPECT_EQ(w_->Picture1->geometry().bottom() + 1, w_->stbar->y() - 3);
    EXPECT_EQ(w_->list1->geometry().right() + 1, w_->client->width());
    EXPECT_EQ(w_->Frcount->x(), fpar->width() + 9);
    EXPECT_EQ(w_->tbLvprg->x(), w_->tbLvint->geometry().right() + 1 + 5);
    // The layout read through panelLayout() must be the one the window worked out, and it must
    // have been filled in.
    EXPECT_DOUBLE_EQ(panelLayout().BtnWidth, w_->layout().BtnWidth);
    EXPECT_GT(panelLayout().BtnWidth, 0);
}

// A log root and family folders left open to others (by an earlier
// version, or by hand) become their owner's alone at start-up, without a
// word. Folders that cannot (another owner's: refused here as the system
// would, since a test run as root may change any folder) are named at the
// next start, once, in one box, with the system's words.
TEST_F(MainWindowTest, OpenLogFoldersAreClosedAtStartUpOrNamedOnce) {
    namespace fs = std::filesystem;
    // The test changes folder modes and makes them fail, so it works under a log root of its own.
    const OwnLogRoot own(QStringLiteral("LogFiles"));
    const fs::path root = own.path();
    ASSERT_TRUE(createLogFolders(root));
    // Setting the mode on the existing folder gives exactly 0777; a mode given at creation would
    // be cut down by the process's umask.
    fs::permissions(root, static_cast<fs::perms>(0777), fs::perm_options::replace);
    for (auto family : kFamilyFolders)
        fs::permissions(root / family, static_cast<fs::perms>(0755), fs::perm_options::replace);
    const auto modeOf = [](const fs::path& p) { return static_cast<unsigned>(fs::status(p).permissions()); };
    // Picks out the boxes that contain the notice's fixed text, so other start-up boxes do not
    // disturb the count.
    const auto notices = [this] {
        return boxes_->texts.filter(
            QString::fromLatin1(kOpenLogFoldersText.data(), static_cast<qsizetype>(kOpenLogFoldersText.size())));
    };
    start();
    // Folders that could be closed raise no box: the root goes from 0777 and the families from
    // 0755 to 0700 in silence.
    EXPECT_TRUE(notices().isEmpty());
    EXPECT_EQ(modeOf(root), 0700u);
    for (auto family : kFamilyFolders) EXPECT_EQ(modeOf(root / family), 0700u) << family;

    // Only the root and one family are opened again. The other families are still at 0700 and must
    // not appear in the notice.
    fs::permissions(root, static_cast<fs::perms>(0755), fs::perm_options::replace);
    fs::permissions(root / "Trevane", static_cast<fs::perms>(0777), fs::perm_options::replace);
    // The hook returns an error number for the two folders and 0, no refusal, for the rest.
    log_folders_testing::refuseRestricting(
        [&](const fs::path& folder) { return folder == root || folder == root / "Trevane" ? EPERM : 0; });
    MainWindow again(new FakeWandPort);
    again.setQuitOnExit(false);
    again.load();
    // Taken out straight after the load, so a failing check below cannot leave the refusal in
    // force for later tests.
    log_folders_testing::refuseRestricting({});
    // Built with the program's own function, so what is tested is which folders are named, in
    // which order and with which reason. One list entry also means one box for both folders.
    const std::string expected =
        openLogFoldersNotice({{root, std::strerror(EPERM)}, {root / "Trevane", std::strerror(EPERM)}});
    // The box shows each line break as one new line.
    EXPECT_EQ(notices(),
              QStringList{QString::fromStdString(expected).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))})
        << notices().join('|').toStdString();
}

// A command log in the log folder that is a symbolic link to a file
// elsewhere (as another user could plant in a folder left open) is never
// written through: each entry the program logs is refused with a box that
// names the log and why, and the other file keeps its bytes.
TEST_F(MainWindowTest, ACommandLogThatIsALinkIsNeverWrittenThrough) {
    namespace fs = std::filesystem;
    // Made before start(), so the logs the program opens already belong to this root.
    const OwnLogRoot own;
    start();
    QTemporaryDir elsewhere;
    const fs::path other = fs::path(elsewhere.path().toStdString()) / "notes.txt";
    // The stream is a temporary, flushed and closed at the end of this statement; the bytes are on
    // disk before the link exists.
    std::ofstream(other, std::ios::binary) << "my notes 1\n";
    // A pacemaker in hand: its log is where the entries go.
    appState().PacerSerHi = 0x04;
    appState().PacerSerLo = 0xD2;
    // Asked for only after the serial number is set, since the path depends on it.
    const fs::path log = currentLogPath(".iex");
    // A link cannot be created over an existing name, and start-up may have left a log there.
    // Removing a name that does not exist is no error.
    fs::remove(log);
    fs::create_symlink(other, log);
    // Drops the boxes of start-up, so the count below covers the two entries alone.
    boxes_->texts.clear();
    logCommandEvent(QStringLiteral("Interrogation OK"), kRecTypeGeneral, false);
    logCommandEvent(QStringLiteral("Programming OK"), kRecTypeGeneral, false);
    // Two entries give two boxes: the second refusal is reported like the first.
    ASSERT_EQ(boxes_->texts.size(), 2);
    for (const QString& text : boxes_->texts) {
        EXPECT_TRUE(text.contains(QString::fromStdString(log.string()))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(kLinkNotWrittenReason))) << text.toStdString();
    }
    std::ifstream in(other, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "my notes 1\n");
    // The link must also still be a link, so the program has not replaced it with a log of its own
    // either.
    EXPECT_TRUE(fs::is_symlink(log));
}

TEST_F(MainWindowTest, FirstActivationSetsCaptionsModelsAndTimersOnce) {
    // Keeps discovery and the watchdog running, because their state is part of what is checked.
    start(true);
    EXPECT_TRUE(w_->activatedOnce());
    // Model 25 is the one set at first activation, and its entry in the Models menu is item 11,
    // which is why that item is ticked below.
    EXPECT_EQ(appState().ModelCode, 25);
    EXPECT_EQ(w_->frame(QStringLiteral("Frame6"))->title(), QStringLiteral("Serial No.  and  Model"));
    EXPECT_EQ(w_->frame(QStringLiteral("Frame8"))->title(), QStringLiteral("Battery"));
    // The first refresh gives the AV delay frame its refresh caption.
    EXPECT_EQ(w_->frame(QStringLiteral("Fravd"))->title(), QStringLiteral("AVI (Pace/Sen)"));
    EXPECT_EQ(w_->frame(QStringLiteral("FrmAM"))->title(), QStringLiteral("AM"));
    EXPECT_EQ(w_->label(QStringLiteral("Label8"))->text(), QStringLiteral("AVI"));
    EXPECT_EQ(w_->flat(QStringLiteral("tbLvcancel"))->caption(), QStringLiteral("Cancel"));
    EXPECT_EQ(w_->models->actions().size(), 21);
    EXPECT_EQ(w_->menuItem(QStringLiteral("mod0(11)"))->text(), QStringLiteral("Trevane SSIR+ 8367"));
    EXPECT_EQ(w_->menuItem(QStringLiteral("mod0(7)"))->text(), QStringLiteral("Parvex CRT "));
    EXPECT_TRUE(w_->menuItem(QStringLiteral("mod0(11)"))->isChecked());
    EXPECT_EQ(appState().CheckedModelItem, 11);
    EXPECT_TRUE(w_->discoveryTimer->isActive());
    EXPECT_EQ(w_->discoveryTimer->interval(), 100);
    EXPECT_TRUE(w_->watchdog->isArmed());
    EXPECT_EQ(w_->watchdog->interval(), 1000);
    // The link must hold the window's own watchdog, not a second one.
    EXPECT_EQ(wandLink().watchdog, w_->watchdog);
    // A second activation does not run the start-up steps again.
    w_->onActivated();
    // A repeated run would add the model entries again, so the count of 21 shows that the steps
    // were skipped.
    EXPECT_EQ(w_->models->actions().size(), 21);
    // The first timer tick switches every command off until the splash goes.
    ASSERT_TRUE(pumpUntil([&] { return !w_->commandsOffTimer->isActive(); }, 1000));
    EXPECT_FALSE(w_->fpar->isEnabled());
    EXPECT_FALSE(w_->tbLvint->isEnabled());
    EXPECT_FALSE(w_->tbLvprg->isEnabled());
}

TEST_F(MainWindowTest, ButStatSwitchesExactlyItsGroups) {
    start();
    // These buttons and menus follow the first flag. The second flag has its own group: button 2,
    // TBint, tbLvint and the panel. Everything listed as "other" must follow neither.
    const int enaButtons[] = {3, 5, 6, 7, 8, 9};
    const char* enaMenus[] = {"tbprog", "tbimpd", "tbmark", "tbstat", "tbtemp", "tbthresh", "act"};
    const int otherButtons[] = {10, 12, 14, 15};
    const char* otherMenus[] = {"ugp", "rst", "ib", "ecgrec", "iv", "stDTTM", "OPN", "openlog"};
    struct Case {
        bool ena, inter;
    };
    // The panel hides some of these items by model; a hidden action reads as
    // disabled, so show them all to see what but_stat alone does.
    for (const char* m : enaMenus) w_->menuItem(QString::fromLatin1(m))->setVisible(true);
    for (const char* m : otherMenus) w_->menuItem(QString::fromLatin1(m))->setVisible(true);
    // All four combinations are tried, because the flags must work independently: with true and
    // false, Program is on while Interrogate and the panel are off.
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        // Controls outside both groups are set to the opposite first; they must keep it.
        for (int b : otherButtons) w_->toolButton(b)->setEnabled(!c.ena);
        for (const char* m : otherMenus) w_->menuItem(QString::fromLatin1(m))->setEnabled(!c.ena);
        w_->tbLvcancel->setEnabled(!c.ena);
        // The call under test. The controls outside the groups were set to the opposite of the
        // first flag just before, so one wrongly included there would change and be caught.
        setCommandState(c.ena, c.inter);
        for (int b : enaButtons) EXPECT_EQ(w_->toolButton(b)->isEnabled(), c.ena) << b;
        for (const char* m : enaMenus) EXPECT_EQ(w_->menuItem(QString::fromLatin1(m))->isEnabled(), c.ena) << m;
        EXPECT_EQ(w_->tbLvprg->isEnabled(), c.ena);
        EXPECT_EQ(w_->toolButton(2)->isEnabled(), c.inter);
        EXPECT_EQ(w_->tbLvint->isEnabled(), c.inter);
        EXPECT_EQ(w_->fpar->isEnabled(), c.inter);
        EXPECT_EQ(w_->menuItem(QStringLiteral("TBint"))->isEnabled(), c.inter);
        for (int b : otherButtons) EXPECT_EQ(w_->toolButton(b)->isEnabled(), !c.ena) << b;
        for (const char* m : otherMenus) EXPECT_EQ(w_->menuItem(QString::fromLatin1(m))->isEnabled(), !c.ena) << m;
        EXPECT_EQ(w_->tbLvcancel->isEnabled(), !c.ena);
    }
}

TEST_F(MainWindowTest, MenusCarryCaptionsIndexesAndShortcuts) {
    start();
    struct Case {
        const char* name;
        const char* caption;
        int index;
        const char* shortcut;
    };
    // Index 0 means the entry's index is not checked. The numbers are not unique: 41, 42 and 43
    // each occur twice, as with act and openlog, so code must not tell entries apart by index
    // alone.
    const Case cases[] = {
        {"file", "Files", 0, ""},
        {"tbtool", "Tools", 0, ""},
        {"Slog", "Log Browser", 0, ""},
        {"life", "Life", 0, ""},
        {"ab", "About", 0, ""},
        {"OPN", "Open", 12, ""},
        {"impldt", "Implant Data", 13, ""},
        {"pInfo", "Patient Info", 14, ""},
        {"TBint", "Interrogate", 31, "Ctrl+I"},
        {"tbprog", "Program", 32, "Ctrl+P"},
        {"ugp", "Urgent Programming", 40, "F4"},
        {"tbimpd", "Impedance", 33, "Ctrl+D"},
        {"tbmark", "Marker", 34, "Ctrl+M"},
        {"tbstat", "Statistics", 35, ""},
        {"tbtemp", "Temporary", 36, ""},
        {"tbthresh", "Threshold", 37, ""},
        {"act", "Activity", 41, "Ctrl+A"},
        {"rst", "Reset", 42, ""},
        {"ib", "Interface Battery", 38, ""},
        {"ecgrec", "ECG Recording", 43, ""},
        {"MRI", "MRI Safe", 0, ""},
        {"iv", "Interface Version", 39, ""},
        {"stDTTM", "Set Date/time", 44, ""},
        {"AFCNT", "AF COUNTS", 0, ""},
        {"openlog", "Open Command Log", 41, ""},
        {"prtlog", "Print Command Log", 42, ""},
        {"eclog", "Open ECG Log", 43, ""},
        {"thrlog", "Open Threshold Log", 0, ""},
    };
    for (const Case& c : cases) {
        QAction* a = w_->menuItem(QString::fromLatin1(c.name));
        ASSERT_NE(a, nullptr) << c.name;
        EXPECT_EQ(a->text(), QString::fromLatin1(c.caption)) << c.name;
        if (c.index) {
            EXPECT_EQ(a->property("Index").toInt(), c.index) << c.name;
        }
        // An empty text makes an empty key sequence, so the entries without a shortcut are checked
        // to have none.
        EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromLatin1(c.shortcut))) << c.name;
    }
    // The Models pop-up is never on the menu bar.
    for (QAction* top : w_->menuBar()->actions()) EXPECT_NE(top->menu(), w_->models);
}

TEST_F(MainWindowTest, ToolbarTooltipsAndHoverTexts) {
    start();
    struct Tool {
        int position;
        const char* tooltip;  // "" for separators
    };
    // Positions count from 1 and include the separators at 1, 4, 11 and 13, so adding one shifts
    // the number of each button after it.
    const Tool tools[] = {
        {1, ""},          {2, "Interrogate"},  {3, "Program"},       {4, ""},        {5, "Marker"}, {6, "Statistics"},
        {7, "Impedance"}, {8, "Temporary"},    {9, "Threshold"},     {10, "Models"}, {11, ""},      {12, "Urgent"},
        {13, ""},         {14, "Longitivity"}, {15, "ECG Recording"}};
    // The buttons get their real sizes only once the window is shown, and the hover point is taken
    // from the middle of each.
    w_->show();
    // Sends the move straight to the widget, so the result is there when the call returns and no
    // real pointer is needed.
    auto hover = [&](QWidget* target, QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
    };
    for (const Tool& t : tools) {
        QAction* a = w_->toolButton(t.position);
        ASSERT_NE(a, nullptr) << t.position;
        EXPECT_EQ(a->isSeparator(), *t.tooltip == '\0') << t.position;
        if (!a->isSeparator()) {
            EXPECT_EQ(a->toolTip(), QString::fromLatin1(t.tooltip)) << t.position;
        }
        QWidget* tw = w_->Tb1->widgetForAction(a);
        ASSERT_NE(tw, nullptr) << t.position;
        // A known text first, to tell a cleared panel from an untouched one: a separator must
        // empty it, while button 15 must leave "before" standing.
        w_->setPanelText(1, QStringLiteral("before"));
        hover(tw, QPoint(tw->width() / 2, tw->height() / 2));
        const QString expected = t.position == 15 ? QStringLiteral("before") : QString::fromLatin1(t.tooltip);
        EXPECT_EQ(w_->panelText(1), expected) << t.position;
    }
    // From button 14 onto button 15 panel 1 keeps "Longitivity".
    QWidget* b14 = w_->Tb1->widgetForAction(w_->toolButton(14));
    QWidget* b15 = w_->Tb1->widgetForAction(w_->toolButton(15));
    hover(b14, QPoint(2, 2));
    hover(b15, QPoint(2, 2));
    EXPECT_EQ(w_->panelText(1), QStringLiteral("Longitivity"));

    // A disabled widget drops mouse events, and the panel is disabled after start-up, so its
    // frames would give no text.
    w_->fpar->setEnabled(true);
    struct Frame {
        const char* name;
        const char* text;
    };
    for (const Frame& f :
         {Frame{"fpar", "Ready"}, Frame{"Fmrr", "Mode"}, Frame{"Frate", "Rate"}, Frame{"Fram", "Amplitude"},
          Frame{"Frpw", "Pulse Width"}, Frame{"Frsen", "Sensing"}, Frame{"Frref", "Refrectory"}}) {
        // Emptied before each frame, so a text left by the previous one cannot pass for this
        // one's.
        w_->setPanelText(1, QString());
        hover(w_->control(QString::fromLatin1(f.name)), QPoint(1, 1));
        EXPECT_EQ(w_->panelText(1), QString::fromLatin1(f.text)) << f.name;
    }
    // Frames outside the table leave the text alone.
    w_->setPanelText(1, QStringLiteral("kept"));
    hover(w_->control(QStringLiteral("Frblk")), QPoint(1, 1));
    EXPECT_EQ(w_->panelText(1), QStringLiteral("kept"));
}

TEST_F(MainWindowTest, ModelsPopupChecksTheCurrentModel) {
    start();
    struct Case {
        std::int16_t modelCode;
        int item;
    };
    // Codes 0, 1 and 99 all tick item 0, so it also serves codes without an entry of their own.
    // Otherwise item and code differ: model 6 is item 7, model 24 is item 20.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{6, 7}, Case{8, 9}, Case{25, 11}, Case{99, 0}, Case{24, 20}}) {
        appState().ModelCode = c.modelCode;
        // Opening the menu is what updates the tick. It is hidden again at once so that no pop-up
        // stays open for the next case.
        w_->showModelsMenu();
        w_->models->hide();
        EXPECT_EQ(appState().CheckedModelItem, c.item) << c.modelCode;
        // Goes through all the items, so the tick of the previous model must be gone as well.
        for (int i = 0; i < MainWindow::kModelItems; ++i)
            EXPECT_EQ(w_->menuItem(QStringLiteral("mod0(%1)").arg(i))->isChecked(), i == c.item)
                << c.modelCode << " " << i;
    }
}

TEST_F(MainWindowTest, TemporaryOpensAtRateIndex14AndAutoModeRefusal) {
    start();
    // The window sets the temporary rate to index 14 of its model's table as
    // it opens (60 bpm single rate-responsive, 150 bpm the others); a refusal
    // leaves the rate as it was.
    struct Case {
        std::int16_t modelCode;
        bool autoMode;
        int tempRateBefore;
        int tempRateAfter;
        bool opened;  // button 8 pressed, window shown
        bool refused;
    };
    // The stored number is the table's value at index 14, so it differs by model: 14 for model 25,
    // 48 for model 2, 204 for model 12. Auto mode stops models 2, 16 and 24 but not 13 and 6.
    const Case cases[] = {
        {25, false, 77, 14, true, false}, {13, true, 5, 14, true, false},   {2, true, 77, 77, false, true},
        {2, false, 0, 48, true, false},   {12, false, 0, 204, true, false}, {24, true, 0, 0, false, true},
        {28, false, 0, 204, true, false}, {16, true, 0, 0, false, true},    {6, true, 0, 25, true, false},
    };
    for (const Case& c : cases) {
        // Released first, so a pressed button after the call can only come from this case.
        w_->setToolButtonPressed(8, false);
        appState().ModelCode = c.modelCode;
        appState().TempRate = c.tempRateBefore;
        w_->flat(QStringLiteral("btAM"))->setState(FlatButton::kPressed, c.autoMode);
        // Queued for the cases without a refusal too. There it stays unseen and expires at the end
        // of the pass, so it cannot answer a box of the next case.
        auto box = answerNextBox(1);
        w_->openTemporaryProgramming();
        EXPECT_EQ(appState().TempRate, c.tempRateAfter) << c.modelCode;
        EXPECT_EQ(w_->toolButtonPressed(8), c.opened) << c.modelCode;
        EXPECT_EQ(isWindowLoaded(QStringLiteral("tfrm")), c.opened) << c.modelCode;
        EXPECT_EQ(box->seen, c.refused) << c.modelCode;
        if (c.refused) {
            EXPECT_EQ(box->text, QStringLiteral("Switch off Auto Mode")) << c.modelCode;
        }
        if (QWidget* t = loadedWindow(QStringLiteral("tfrm"))) {
            EXPECT_TRUE(t->close()) << "an idle window closes at once";
        }
        // Deletes the closed window now, as the event loop would, so the next case starts without
        // a "tfrm".
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(isWindowLoaded(QStringLiteral("tfrm")));
        // Closing the window must also release the toolbar button; after a refusal it was never
        // pressed.
        EXPECT_FALSE(w_->toolButtonPressed(8)) << c.modelCode;
    }
}

TEST_F(MainWindowTest, AboutTextAndStatisticsButton) {
    start();
    auto box = answerNextBox(1);
    w_->showAbout();
    EXPECT_TRUE(box->seen);
    EXPECT_EQ(box->text, QStringLiteral("Rovavovir OrurevavVersion5.8.70"));
    w_->openStatistics();
    // The button stays pressed after the call, and the trigger below must not flip it: the state
    // is set by the program, not by the click.
    EXPECT_TRUE(w_->toolButtonPressed(6));
    // A click on a toolbar button does not toggle its pressed state by itself.
    w_->toolButton(6)->trigger();
    EXPECT_TRUE(w_->toolButtonPressed(6));
}

TEST_F(MainWindowTest, MriToggleSetsWorkingFlag) {
    start();
    QAction* mri = w_->menuItem(QStringLiteral("MRI"));
    mri->trigger();
    EXPECT_TRUE(mri->isChecked());
    // The flag is stored as -1 for on and 0 for off, so code that compares it with 1 would miss
    // it.
    EXPECT_EQ(appState().WorkingParams.MRI, -1);
    mri->trigger();
    EXPECT_FALSE(mri->isChecked());
    EXPECT_EQ(appState().WorkingParams.MRI, 0);
}

TEST_F(MainWindowTest, BlankShowsDashesAndDisablesPanel) {
    start();
    // Switched on first, because the panel is off after start-up and the last check would hold
    // without blankPanel() doing anything.
    w_->fpar->setEnabled(true);
    w_->blankPanel();
    EXPECT_EQ(w_->windowTitle(), QStringLiteral("Pacemaker Programmer for"));
    EXPECT_EQ(w_->label(QStringLiteral("model"))->text(), QStringLiteral("--"));
    for (const char* n : {"lmo", "fpol(3)", "lav2", "avi(2)", "btAM", "lbp"})
        EXPECT_EQ(w_->flat(QString::fromLatin1(n))->caption(), QStringLiteral("--")) << n;
    EXPECT_EQ(w_->check(QStringLiteral("Hsrch"))->text(), QStringLiteral("--"));
    EXPECT_FALSE(w_->fpar->isEnabled());
}

TEST_F(MainWindowTest, ExitAfterAnIdleOrPressedTemporaryButtonSendsNoEndFrame) {
    // Toolbar button 8 pressed by hand, or the temporary window open and
    // idle: no temporary program runs, so the exit sends no end frame and
    // shows no "Temporary Programming End"; it asks to save straight away.
    for (const bool windowOpen : {false, true}) {
        SCOPED_TRACE(windowOpen);
        start();
        w_->show();
        port_->open();
        // Forgets what opening the port may have sent, so the check below sees only the bytes of
        // the exit.
        port_->written.clear();
        appState().ModelCode = 25;
        // With no interface found the exit sends no closing frame, so a single byte on the port
        // would have to come from an end frame.
        wandLink().interfaceFound = false;
        if (windowOpen)
            w_->openTemporaryProgramming();
        else
            w_->setToolButtonPressed(8, true);
        ASSERT_TRUE(w_->toolButtonPressed(8));
        // The second button lets the exit go on; the first would keep the window open.
        auto box = answerNextBox(2);
        w_->close();
        EXPECT_TRUE(box->seen);
        EXPECT_EQ(box->text, QStringLiteral("Do you want to save parameters ?"));
        EXPECT_FALSE(w_->isVisible());
        EXPECT_TRUE(port_->allWritten().isEmpty()) << port_->allWritten().toHex(' ').toStdString();
        // loaded() may give no window at all, so it is tested before its text is read.
        EXPECT_FALSE(BusyWindow::loaded() && BusyWindow::loaded()->isVisible() &&
                     BusyWindow::loaded()->bbord->text() == QStringLiteral("Temporary Programming End"));
        EXPECT_FALSE(isWindowLoaded(QStringLiteral("tfrm")));
        // The closed window cannot serve another pass. The last pass also leaves a fresh fixture,
        // which the framework's own TearDown() then takes down.
        TearDown();
        SetUp();
    }
}

TEST_F(MainWindowTest, ExitSendsStopFrameOnlyWhenInterfaceFound) {
    for (bool found : {true, false}) {
        start();
        w_->show();
        port_->open();
        port_->written.clear();
        // The only difference between the passes: the frame goes out when the interface was found,
        // and nothing at all is written otherwise. The port is closed in both.
        wandLink().interfaceFound = found;
        // The exit unloads the windows of its list; the others end with the process.
        auto* picker = new QWidget(w_.get(), Qt::Window);
        picker->setObjectName(QStringLiteral("Fam"));
        // Not on the exit's list, so it must still be loaded afterwards, unlike "Fam".
        auto* clock = new QWidget(w_.get(), Qt::Window);
        clock->setObjectName(QStringLiteral("frmDTTM"));
        auto box = answerNextBox(0);  // closing the question goes on too
        w_->close();
        EXPECT_FALSE(isWindowLoaded(QStringLiteral("Fam")));
        EXPECT_TRUE(isWindowLoaded(QStringLiteral("frmDTTM")));
        EXPECT_TRUE(box->seen);
        EXPECT_FALSE(w_->isVisible()) << found;
        EXPECT_EQ(port_->allWritten(), found ? QByteArray::fromHex("06030C00003432FF") : QByteArray()) << found;
        EXPECT_FALSE(port_->isOpen());
        TearDown();
        SetUp();
    }
}

// SIGTERM, SIGHUP or SIGINT while a box stands: the box closes with its
// least committing answer at once, and the program closes as its close
// does, asking nothing (no "save parameters" question): the closing frame
// goes out and the port is closed.
TEST_F(MainWindowTest, ASignalClosesTheStandingBoxAndTheProgramAskingNothing) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        // Must exist before the signal is raised: the default action of these three signals would
        // end the test process.
        const CloseOnSignals closeOnSignals;
        start();
        w_->show();
        port_->open();
        port_->written.clear();
        wandLink().interfaceFound = true;
        // Left alone, the box would stand for a minute. Returning within five seconds therefore
        // shows that the signal closed it.
        boxes_->holdMs = 60000;
        // Raises the signal while the box is being asked, which is the moment under test.
        boxes_->onAsk = [signal] { ::raise(signal); };
        QElapsedTimer shown;
        shown.start();
        // The answer 2 is the second button, Cancel, and not the Retry that would carry on.
        EXPECT_EQ(showMessage(QStringLiteral("Standing"), QStringLiteral("Retry"), QStringLiteral("Cancel")), 2);
        EXPECT_LT(shown.elapsed(), 5000);
        // Cleared so that a further box during the close would not raise the signal a second time.
        boxes_->onAsk = nullptr;
        // The box returns first and the program closes afterwards from the event loop, so the test
        // has to wait for it.
        ASSERT_TRUE(pumpUntil([this] { return w_->closed(); }, 5000));
        // The standing box is the only one recorded, which proves that the save question was left
        // out.
        EXPECT_EQ(boxes_->texts, QStringList{QStringLiteral("Standing")});
        EXPECT_EQ(port_->allWritten(), QByteArray::fromHex("06030C00003432FF"));
        EXPECT_FALSE(port_->isOpen());
        TearDown();
        SetUp();
    }
}

TEST_F(MainWindowTest, AnsweringYesKeepsTheWindowOpen) {
    start();
    w_->show();
    auto box = answerNextBox(1);
    w_->close();
    EXPECT_TRUE(box->seen);
    EXPECT_TRUE(w_->isVisible());
    // The flag stays set although the window remains open, so it tells that a close was asked for,
    // not that it was carried out.
    EXPECT_TRUE(appState().AppClosing);
}

TEST_F(MainWindowTest, LoadedWindowsByExactName) {
    start();
    // Has no parent and is never shown, yet it counts as loaded under its name. The comparison
    // minds upper and lower case.
    QWidget probe;
    probe.setObjectName(QStringLiteral("Fam"));
    EXPECT_TRUE(isWindowLoaded(QStringLiteral("Fam")));
    EXPECT_FALSE(isWindowLoaded(QStringLiteral("fam")));
    EXPECT_TRUE(isWindowLoaded(QStringLiteral("auto1")));
    // A window owned by the main window counts as loaded too, shown or not.
    auto* owned = new QWidget(w_.get(), Qt::Window);
    owned->setObjectName(QStringLiteral("Fstat"));
    EXPECT_TRUE(isWindowLoaded(QStringLiteral("Fstat")));
    // Unloaded, it no longer counts, even before Qt has deleted it.
    unloadWindow(owned);
    EXPECT_FALSE(isWindowLoaded(QStringLiteral("Fstat")));
    EXPECT_EQ(loadedWindow(QStringLiteral("Fstat")), nullptr);
}

TEST_F(MainWindowTest, OnlyReportsAndPicturesAreOpened) {
    struct Case {
        const char* name;
        bool opens;
    };
    // Names only; the viewer is not started for names that are refused.
    for (const Case& c :
         {Case{"strip.jpeg", false}, Case{"x.pdf.exe", false}, Case{"notes.txt", false}, Case{"", false}})
        EXPECT_EQ(MainWindow::openSavedFile(QString::fromLatin1(c.name)), c.opens) << c.name;
}

}  // namespace

namespace {

TEST_F(MainWindowTest, LogRowsOnePerEntryTheLastBoldAndOnTop) {
    start();
    // The first entry has spaces at both ends, which the row must lose.
    const QStringList entries = {QStringLiteral("  12/11/2026 10:01 Interrogation OK  "),
                                 QStringLiteral("12/11/2026 10:05 Programming OK"),
                                 QStringLiteral("12/11/2026 10:09 Marker Off OK")};
    for (const QString& e : entries) w_->appendLogRow(e);
    QTableWidget* grid = w_->list1;
    ASSERT_EQ(grid->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(grid->item(r, 0)->text(), entries[r].trimmed()) << r;
        // Only the newest row is bold, so each new entry must also take the bold away from the row
        // before it.
        EXPECT_EQ(grid->item(r, 0)->font().bold(), r == 2) << r;
        // A row must be taller than one line of its text, or the entry would be cut off.
        EXPECT_GT(grid->rowHeight(r), QFontMetrics(grid->font()).height()) << r;
    }
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_TRUE(grid->wordWrap());
}

}  // namespace

namespace {

// The panel, the strip and the right column laid out for the client area
// the window has now: the strip ends 3 pixels above the status bar.
bool laidOutFor(const MainWindow& w) {
    const QSize client = w.client->size();
    // The strip, the panel, the toolbar and the status bar must all fit the same client size, so a
    // layout that is half done does not pass. The panel takes three quarters of the width,
    // rounded: 525 of 700.
    return w.Picture1->geometry().bottom() + 1 + 3 == w.stbar->y() &&
           w.fpar->width() == std::lround(client.width() * 0.75) && w.Tb1->width() == client.width() &&
           w.stbar->geometry().bottom() + 1 == client.height();
}

TEST_F(MainWindowTest, TheLayoutFollowsEverySizeTheWindowTakesLater) {
    start();
    w_->resize(700, 500);
    w_->show();
    // Waits for the first layout, so that each step below starts from a finished one.
    ASSERT_TRUE(pumpUntil([&] { return w_->client->width() == 700 && laidOutFor(*w_); }, 3000));
    // A window manager that maximises the window late, the user restoring
    // it, and resizing it later still: each size gets its layout.
    const struct {
        const char* step;
        std::function<void(MainWindow&)> act;
    } steps[] = {
        {"maximised", [](MainWindow& w) { w.showMaximized(); }},
        {"restored", [](MainWindow& w) { w.showNormal(); }},
        {"resized", [](MainWindow& w) { w.resize(760, 540); }},
    };
    for (const auto& step : steps) {
        // The old layout still fits the old size, so without this comparison the wait would end at
        // once, before the new size has arrived.
        const QSize before = w_->client->size();
        step.act(*w_);
        // Polls because a window system may deliver the new size some time after the call. On
        // failure the message gives the sizes reached.
        EXPECT_TRUE(pumpUntil([&] { return w_->client->size() != before && laidOutFor(*w_); }, 3000))
            << step.step << ": client " << w_->client->width() << "x" << w_->client->height() << ", strip bottom "
            << w_->Picture1->geometry().bottom() << ", status bar top " << w_->stbar->y();
    }
}

}  // namespace

TEST_F(MainWindowTest, ShowAgainTimerShowsAHiddenMainWindowOnceAndStops) {
    start();
    w_->show();
    w_->hide();
    // Shortened to 20 milliseconds so that the test need not wait for the timer's usual interval.
    w_->showAgainTimer->setInterval(20);
    w_->showAgainTimer->start();
    EXPECT_TRUE(pumpUntil([this] { return w_->isVisible(); }, 2000));
    // The timer must stop itself once the window is back, or it would go on firing with nothing
    // left to do.
    EXPECT_FALSE(w_->showAgainTimer->isActive());
}
