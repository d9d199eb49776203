// F4 at the start-up's boxes about the log root, through the X server, with
// the program's own boxes, against the wand simulator over pacemaker 23807
// (model 28, its log "Halvor/C23807.iex"). The emergency never waits for the
// log root: at "The log folder ... is not there" (then mounted and Retry, or
// Cancel and No), at "... is not a full path" and at "Another program is
// using the log folder ..." with the wand itself free, one tap of F4 sends
// the search for the wand and one urgent request at once, the box unanswered,
// and the box stands again while it holds, saying that an urgent programming
// is not yet in any log. The urgent programming is kept meanwhile on the
// workstation's journal in the folder of the user's own, owner-only; it goes into 23807's log once the
// root is there, in the same run or at the next start, and a run that ends
// without its root says so before it ends.
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../gui/event_pump.h"
#include "../gui/program_state.h"
#include "cmdlog/cmdlog_appends.h"
#include "cmdlog/cmdlog_file.h"
#include "cmdlog/cmdlog_path.h"
#include "cmdlog/cmdlog_record.h"
#include "cmdlog/journal_format.h"
#include "link/link.h"
#include "log_root_box_texts.h"
#include "model/app_state.h"
#include "model/model_catalogue.h"
#include "platform/bounded_wait.h"
#include "platform/file_owner.h"
#include "platform/log_root.h"
#include "platform/log_root_lock.h"
#include "platform/workstation.h"
#include "real_keys.h"
#include "shell/busy_window.h"
#include "shell/close_on_signals.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/program_start.h"
#include "shell/splash_window.h"
#include "temporary_record_fixture.h"
#include "wand_sim_process.h"
#include "x_server.h"

namespace {

using namespace realkeys;
namespace fs = std::filesystem;

constexpr int kModel = 28;
constexpr int kSerial = 23807;
constexpr int kTypeRead = 1;
constexpr int kTypeUrgent = 11;
// Press to urgent request, with the search for the wand before it, on a loaded machine.
constexpr double kPressToRequestS = 3.0;

const QString kAnotherRun =
    QStringLiteral("Another program is using the log folder %1 and the wand: this program does not start");
const QString kDoesNotStart = QStringLiteral("This program does not start.");
const QString kNotInAnyLog = QStringLiteral(
    "An urgent programming is not yet in any log: it is kept on this computer in %1 and goes into its pacemaker's "
    "log once the program starts with its log folder:");
const std::string kUrgentOk = "Urgent Programming OK:";

// The entries of 23807's log in `root`.
std::vector<std::string> logOf23807(const fs::path& root) { return temporaryrecord::logOf({kModel, kSerial}, root); }

long countStarting(const std::vector<std::string>& texts, const std::string& begins) {
    return std::count_if(texts.begin(), texts.end(), [&](const std::string& t) { return t.starts_with(begins); });
}

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What the boxes of the run do: for the box whose text begins with `text`
// (the nth time it shows, from 0), tap F4 or press a button.
struct Step {
    QString text;
    int showing = 0;
    enum Do { TapF4, First, Second } act = TapF4;
    std::function<void()> before;  // runs just before (the share mounted ...)
    // Answered only once the splash has gone (its deadline come, see
    // LogRootBoxesOnSim::late), as a box left standing for a while is.
    bool late = false;
};

// One start of the program on the log root PACER_LOG_ROOT names, against the
// simulator, its boxes watched and played as `steps` say, a folder of the
// user's own under a temporary $XDG_STATE_HOME.
class LogRootBoxesOnSim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(XServerForTest::onPath("xdotool").empty()) << "scripts/deps installs xdotool";
        resetProgramState();
        qputenv("XDG_STATE_HOME", stateHome_.path().toUtf8());
        share_ = fs::path(temporary_.path().toStdString()) / "share";
        fs::create_directory(share_);
        root_ = share_ / "LogFiles";
        qputenv("PACER_LOG_ROOT", QByteArray::fromStdString(root_.string()));
        sim_ = std::make_unique<WandSimProcess>(
            QStringList{"--model", QString::number(kModel), "--serial", QString::number(kSerial)});
        ASSERT_TRUE(sim_->started());
    }
    void TearDown() override {
        pumpUntil([] { return urgentIdle() && topWorkWaiting() == 0; }, kLoadedMs);
        endRun();
        letGoOfTheLock();
        if (!savedFolder_.empty()) fs::current_path(savedFolder_);
        sim_.reset();
        qputenv("PACER_LOG_ROOT", savedRoot_);
        qputenv("XDG_STATE_HOME", savedStateHome_);
        resetProgramState();
    }

    // The main window loaded as the program loads it, its boxes played by
    // `steps` from now on. True when it started.
    bool load(std::vector<Step> steps) {
        resetProgramStateKeepingRecords();
        steps_ = std::move(steps);
        showings_.clear();
        qputenv("PACER_WAND_PORT", sim_->portPath().toUtf8());
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
        window_ = std::make_unique<MainWindow>();
        window_->setQuitOnExit(false);
        return window_->load();
    }
    // A box as `steps_` says; any other answered with its least committing
    // answer once it has stood a moment.
    void act(MessageBox* box, const QString& text, qint64 stoodMs, int index) {
        if (handled_.contains(index)) return;
        for (const Step& step : steps_) {
            if (!text.startsWith(messageBoxText(step.text)) || showings_[step.text] != step.showing) continue;
            if (QApplication::activeWindow() != box) {
                box->activateWindow();
                return;
            }
            if (step.late && !timePassed()) return;
            if (step.before) step.before();
            handled_.insert(index);
            ++showings_[step.text];
            if (step.act == Step::TapF4) {
                presses_.push_back(sim_->ask({{"cmd", "state"}}).value("uptime").toDouble());
                if (!xdotool({QStringLiteral("key"), QStringLiteral("F4")})) presses_.back() = -1;
            } else {
                (step.act == Step::First ? box->Cretry : box->Ccncl)->click();
            }
            return;
        }
        if (stoodMs > 300) {
            handled_.insert(index);
            box->answerLeastCommitting();
        }
    }
    // The window that started shown and activated, up once the wand is found
    // and what the start takes up is over.
    bool up() {
        window_->onActivated();
        window_->show();
        return pumpUntil(
            [] {
                return wandLink().interfaceFound && !BusyWindow::isShown() && urgentIdle() && topWorkWaiting() == 0 &&
                       logEntriesWaiting() == 0;
            },
            kLoadedMs);
    }
    // Time passes for the start-up shown by startProgram: the splash's
    // deadline, which F4 set once it found the wand, comes now (or, with
    // `byItself_`, in its own time), and the splash closes and goes while
    // the box stands. True once it has gone; a deadline never set fails.
    bool timePassed() {
        if (!splash_) return true;
        if (!byItself_ && !deadlineCame_) {
            deadlineCame_ = true;
            auto* deadline = splash_->findChild<QTimer*>(QStringLiteral("closeDeadline"));
            deadlineArmed_ = deadline && deadline->isActive();
            if (deadline) deadline->start(0);
        }
        return false;
    }
    void endRun() {
        if (!window_) return;
        if (window_->port) window_->port->close();
        window_.reset();
        BusyWindow::unload();
        MainWindow::setCodePrompt(nullptr);
        qunsetenv("PACER_WAND_PORT");
    }

    long urgentRequests() {
        long n = 0;
        for (const auto& f : sim_->received(0)) n += f.toObject().value("type").toInt() == kTypeUrgent;
        return n;
    }
    // Each tap's time to its urgent request (the simulator's clock), in
    // order; the n-th request taken as the n-th tap's. Whether a read
    // followed each request.
    std::vector<double> pressToRequest(bool& readAfterEach) {
        std::vector<double> times;
        std::vector<int> types;
        std::vector<double> at;
        for (const auto& f : sim_->received(0)) {
            types.push_back(f.toObject().value("type").toInt());
            at.push_back(f.toObject().value("time").toDouble());
        }
        readAfterEach = true;
        std::size_t tap = 0;
        for (std::size_t k = 0; k < types.size(); ++k) {
            if (types[k] != kTypeUrgent) continue;
            times.push_back(tap < presses_.size() ? at[k] - presses_[tap] : -1);
            ++tap;
            const auto next = std::find(types.begin() + static_cast<std::ptrdiff_t>(k) + 1, types.end(), kTypeUrgent);
            readAfterEach = readAfterEach && std::find(types.begin() + static_cast<std::ptrdiff_t>(k) + 1, next,
                                                       kTypeRead) != next;
        }
        return times;
    }
    // One urgent request for each tap, each within the bound, each read after.
    void expectOneRequestPerTap(std::size_t taps) {
        EXPECT_EQ(presses_.size(), taps);
        EXPECT_TRUE(std::none_of(presses_.begin(), presses_.end(), [](double t) { return t < 0; })) << "xdotool";
        bool readAfterEach = false;
        const std::vector<double> times = pressToRequest(readAfterEach);
        EXPECT_EQ(times.size(), taps) << shown();
        EXPECT_TRUE(readAfterEach);
        for (std::size_t k = 0; k < times.size(); ++k) {
            EXPECT_GE(times[k], 0);
            EXPECT_LT(times[k], kPressToRequestS) << "tap " << k;
            RecordProperty("pressToRequestMs" + std::to_string(k), static_cast<int>(times[k] * 1000));
        }
    }

    // The window starts as any start does: no pacemaker in hand or shown.
    void expectNoPacemakerShown() {
        EXPECT_EQ(appState().PacerSerial, 65535);
        EXPECT_EQ(window_->label(QStringLiteral("bats"))->text(), QStringLiteral("......"));
    }
    // Another run of this workstation holds the log root's lock, on a
    // descriptor of its own, until letGoOfTheLock.
    void holdTheLockAsAnotherRun() {
        fs::create_directory(root_);
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::replace);
        otherRun_ = ::open(logRootLockFile(root_, thisWorkstation()).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(otherRun_, 0);
        ASSERT_EQ(::flock(otherRun_, LOCK_EX | LOCK_NB), 0);
    }
    void letGoOfTheLock() {
        if (otherRun_ >= 0) ::close(otherRun_);
        otherRun_ = -1;
    }

    // The folder of the user's own, as the base directory rules place it.
    fs::path localFolder() const { return fs::path(stateHome_.path().toStdString()) / "pacer"; }
    QString notInAnyLog() const { return kNotInAnyLog.arg(QString::fromStdString(localFolder().string())); }
    // The workstation's journal kept there, and the log root's.
    fs::path localJournal() const { return localFolder() / journal::journalFileName(thisWorkstation()); }
    fs::path rootsJournal() const { return root_ / journal::journalFileName(thisWorkstation()); }
    std::string shown() const { return shown_.join(" | ").toStdString(); }
    // The boxes shown, each as its first line (the urgent programming's own notices left out).
    QStringList firstLines() const {
        QStringList lines;
        for (const QString& text : shown_) lines << text.section(u'\n', 0, 0);
        return lines;
    }

    QPointer<SplashWindow> splash_;  // the splash of a start through startProgram
    bool byItself_ = false;          // its deadline comes in its own time
    bool deadlineCame_ = false;
    bool deadlineArmed_ = false;
    QTemporaryDir temporary_;
    QTemporaryDir stateHome_;
    fs::path share_;
    fs::path root_;
    std::unique_ptr<WandSimProcess> sim_;
    std::unique_ptr<MainWindow> window_;
    int otherRun_ = -1;
    std::vector<double> presses_;  // the simulator's uptime at each tap
    std::vector<Step> steps_;
    std::map<QString, int> showings_;
    std::set<int> handled_;
    BoxWatch boxes_{[this](MessageBox* box, const QString& text, qint64 stoodMs, int index) {
        act(box, text, stoodMs, index);
    }};
    const QStringList& shown_ = boxes_.shown;
    fs::path savedFolder_;
    QByteArray savedRoot_ = qgetenv("PACER_LOG_ROOT");
    QByteArray savedStateHome_ = qgetenv("XDG_STATE_HOME");
};

// The share is not mounted: F4 at "The log folder ... is not there", left
// unanswered: the search and one urgent request at once, read after it; the
// box stands again, saying the urgent programming is not yet in any log,
// which is kept owner-only in the folder of the user's own. The share is
// mounted and Retry pressed: the program starts, and 23807's log holds the
// urgent programming's entry once; nothing is left on this computer.
TEST_F(LogRootBoxesOnSim, F4AtTheMissingRootThenTheShareMounted) {
    const QString notThere = kNotThere.arg(QString::fromStdString(root_.string()));
    // What stood on this computer as the box stood again.
    mode_t folderMode = 0;
    mode_t fileMode = 0;
    const bool started = load({{notThere, 0, Step::TapF4, {}}, {notThere, 1, Step::First, [&] {
                                   folderMode = modeOf(localFolder());
                                   fileMode = modeOf(localJournal());
                                   fs::create_directory(root_);  // the share mounted
                               }}});
    ASSERT_TRUE(started) << shown();
    expectOneRequestPerTap(1);
    ASSERT_GE(shown_.size(), 2) << shown();
    EXPECT_EQ(shown_[0], messageBoxText(notThere));
    EXPECT_TRUE(shown_[1].startsWith(messageBoxText(notThere + QStringLiteral("\n\n") + notInAnyLog())))
        << shown();
    EXPECT_TRUE(shown_[1].contains(QStringLiteral("Urgent Programming OK:"))) << shown();
    EXPECT_EQ(folderMode, 0700u);
    EXPECT_EQ(fileMode, 0600u);
    ASSERT_TRUE(up()) << shown();
    // This run's own entries are written as entries that waited, without a word.
    EXPECT_EQ(shown_.size(), 2) << shown();
    EXPECT_EQ(countStarting(logOf23807(root_), kUrgentOk), 1) << shown();
    EXPECT_FALSE(fs::exists(localJournal()));
    expectNoPacemakerShown();
}

// The share is not mounted: F4 at its box, then SIGTERM while the box stands
// again. The program ends asking nothing, and says on its error output,
// with nobody to answer a box, that the urgent programming is not yet in any
// log and is kept on this computer, where it stays for the next start.
TEST_F(LogRootBoxesOnSim, ASignalAtTheBoxSaysWhatItLeaves) {
    const QString notThere = kNotThere.arg(QString::fromStdString(root_.string()));
    const CloseOnSignals closeOnSignals;
    std::fflush(stderr);
    const int savedError = ::dup(STDERR_FILENO);
    const fs::path said = fs::path(temporary_.path().toStdString()) / "stderr";
    std::FILE* capture = std::fopen(said.c_str(), "w");
    ASSERT_TRUE(capture);
    ::dup2(::fileno(capture), STDERR_FILENO);
    const bool started =
        load({{notThere, 0, Step::TapF4, {}}, {notThere, 1, Step::First, [] { ::raise(SIGTERM); }}});
    std::fflush(stderr);
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    std::fclose(capture);
    EXPECT_FALSE(started);
    expectOneRequestPerTap(1);
    std::ifstream in(said);
    const std::string error((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(error.find(notInAnyLog().toStdString() + "\nUrgent Programming OK: "), std::string::npos) << error;
    EXPECT_EQ(shown_.size(), 2) << shown();
    EXPECT_TRUE(fs::exists(localJournal()));
    EXPECT_FALSE(fs::exists(root_));
}

// F4 on the splash, the share not mounted: the press, kept since the start,
// goes at once when the start judges its log root, before its first box,
// which says what is not yet in any log. Cancel and No: the run says so
// before it ends.
TEST_F(LogRootBoxesOnSim, APressOnTheSplashGoesBeforeTheFirstBox) {
    const QString notThere = kNotThere.arg(QString::fromStdString(root_.string()));
    const QString create = kCreate.arg(QString::fromStdString(root_.string()));
    steps_ = {{notThere, 0, Step::Second, {}}, {create, 0, Step::Second, {}}, {kDoesNotStart, 0, Step::First, {}}};
    qputenv("PACER_WAND_PORT", sim_->portPath().toUtf8());
    MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
    QPointer<MainWindow> program;
    QPointer<SplashWindow> splash = startProgram(program);
    ASSERT_TRUE(pumpUntil([&] { return splash && splash->isVisible(); }, kLoadedMs));
    presses_.push_back(sim_->ask({{"cmd", "state"}}).value("uptime").toDouble());
    const bool tapped = xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), xWindow(splash.data()),
                                 QStringLiteral("key"), QStringLiteral("F4")});
    const bool beforeTheWindow = !program;
    const bool ended = pumpUntil([&] { return shown_.size() >= 3 && !program && !openMessageBox(); }, kLoadedMs);
    EXPECT_TRUE(tapped && beforeTheWindow);
    EXPECT_TRUE(ended) << shown();
    expectOneRequestPerTap(1);
    EXPECT_EQ(firstLines().join(" | ").toStdString(),
              (QStringList{notThere, create, kDoesNotStart}).join(" | ").toStdString());
    EXPECT_TRUE(shown_.value(0).startsWith(messageBoxText(notThere + QStringLiteral("\n\n") + notInAnyLog())))
        << shown();
    EXPECT_TRUE(fs::exists(localJournal()));
    closeStartedProgram(program);
}

// F4 at the box with the wand unplugged: the search finds nothing, and the
// clinician is told that urgent programming needs the interface (Cancel);
// the box stands again as it was, nothing said to be kept, and a run that
// ends says nothing of an urgent programming.
TEST_F(LogRootBoxesOnSim, WithoutTheWandNothingIsSaidToBeKept) {
    const QString notThere = kNotThere.arg(QString::fromStdString(root_.string()));
    const QString create = kCreate.arg(QString::fromStdString(root_.string()));
    const QString needsInterface = QStringLiteral("Urgent Programming needs the interface, please check connection");
    ASSERT_TRUE(sim_->pull());
    EXPECT_FALSE(load({{notThere, 0, Step::TapF4, {}},
                       {needsInterface, 0, Step::Second, {}},
                       {notThere, 1, Step::Second, {}},
                       {create, 0, Step::Second, {}}}));
    EXPECT_EQ(shown_.join(" | ").toStdString(),
              (QStringList{notThere, needsInterface, notThere, create}).join(" | ").toStdString());
    EXPECT_EQ(urgentRequests(), 0);
    EXPECT_FALSE(fs::exists(localJournal()));
}

// The first start on the default log root (nothing configured, nothing at
// $HOME/LogFiles): F4 at its question, unanswered, programs at once and the
// question stands again; Yes makes the root, and the urgent programming's
// entry is in 23807's log there.
TEST_F(LogRootBoxesOnSim, F4AtTheDefaultRootsFirstStart) {
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(share_.string()));
    qunsetenv("PACER_LOG_ROOT");
    const fs::path root = share_ / "LogFiles";
    const QString firstStart = kFirstStart.arg(QString::fromStdString(root.string()));
    const bool started = load({{firstStart, 0, Step::TapF4, {}}, {firstStart, 1, Step::First, {}}});
    const bool up = started && this->up();
    qputenv("HOME", savedHome);
    ASSERT_TRUE(up) << shown();
    expectOneRequestPerTap(1);
    EXPECT_EQ(firstLines().join(" | ").toStdString(), (QStringList{firstStart, firstStart}).join(" | ").toStdString());
    EXPECT_TRUE(shown_.value(1).startsWith(messageBoxText(firstStart + QStringLiteral("\n\n") + notInAnyLog())))
        << shown();
    EXPECT_EQ(countStarting(logOf23807(root), kUrgentOk), 1) << shown();
    EXPECT_FALSE(fs::exists(localJournal()));
}

// Another run of this program holds the log root and the wand (its lock on
// the wand's device, as a run that has the wand open holds it): F4 at the
// refusal sends nothing and says that another run of this program, of this
// user, holds the wand and what to do, never to check the connection; the
// refusal stands again and the run ends saying nothing of an urgent
// programming.
TEST_F(LogRootBoxesOnSim, F4WhileAnotherRunHoldsTheWandSaysSo) {
    ASSERT_NO_FATAL_FAILURE(holdTheLockAsAnotherRun());
    const int wand = ::open(sim_->portPath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(wand, 0);
    ASSERT_EQ(::flock(wand, LOCK_EX | LOCK_NB), 0);
    const QString anotherRun = kAnotherRun.arg(QString::fromStdString(root_.string()));
    const QString wandHeld =
        QStringLiteral("Urgent Programming cannot reach the wand: another run of this program, of user %1 on this "
                       "computer, holds it:\nprogram urgently in that run, or end it and press Retry")
            .arg(QString::fromStdString(userName(::geteuid())));
    const bool started =
        load({{anotherRun, 0, Step::TapF4, {}}, {wandHeld, 0, Step::Second, {}}, {anotherRun, 1, Step::First, {}}});
    ::close(wand);
    EXPECT_FALSE(started);
    EXPECT_EQ(shown_.join(" | ").toStdString(),
              (QStringList{anotherRun, messageBoxText(wandHeld), anotherRun}).join(" | ").toStdString());
    EXPECT_EQ(urgentRequests(), 0);
    EXPECT_FALSE(fs::exists(localJournal()));
}

// ---- Runs that end without their log root, and the next start

struct EndsCase {
    const char* name;
    enum class Root : std::uint8_t {
        Missing,        // the share not mounted: F4 at its box, Cancel, F4 at "Create ...?", No
        Relative,       // PACER_LOG_ROOT names no full path: F4 at its box, OK
        AnotherRuns,    // another run of the workstation holds the log root, the wand free: F4 there, OK
        AnotherEnded,   // the same, the other run ending as F4 is tapped: the start goes on
    } root;
};

void PrintTo(const EndsCase& c, std::ostream* os) { *os << c.name; }

class RunWithoutItsRoot : public LogRootBoxesOnSim, public ::testing::WithParamInterface<EndsCase> {};

// F4 at each box (unanswered): one urgent request per tap, read after it,
// at once; the box stands again while it holds, with the urgent programming
// said to be in no log yet; the run that ends without its root says so in a
// box of its own before it ends, and leaves what it did on this computer.
// The next start with the root there writes it into 23807's log, once each,
// and nothing is left on this computer. A run whose other run ended as F4
// went judges the lock again and starts, writing the entry itself.
TEST_P(RunWithoutItsRoot, SaysWhatItLeavesAndTheNextStartLogsIt) {
    using Root = EndsCase::Root;
    const EndsCase& c = GetParam();
    const QString rootText = QString::fromStdString(root_.string());
    std::vector<Step> steps;
    QStringList expected;  // the first line of each box, in order
    std::size_t taps = 1;
    switch (c.root) {
        case Root::Missing:
            steps = {{kNotThere.arg(rootText), 0, Step::TapF4, {}},
                     {kNotThere.arg(rootText), 1, Step::Second, {}},
                     {kCreate.arg(rootText), 0, Step::TapF4, {}},
                     {kCreate.arg(rootText), 1, Step::Second, {}}};
            expected = {kNotThere.arg(rootText), kNotThere.arg(rootText), kCreate.arg(rootText),
                        kCreate.arg(rootText), kDoesNotStart};
            taps = 2;
            break;
        case Root::Relative:
            savedFolder_ = fs::current_path();
            fs::current_path(share_);
            qputenv("PACER_LOG_ROOT", "LogFiles");
            steps = {{kNotAFullPath.arg(QStringLiteral("LogFiles")), 0, Step::TapF4, {}},
                     {kNotAFullPath.arg(QStringLiteral("LogFiles")), 1, Step::First, {}}};
            expected = {kNotAFullPath.arg(QStringLiteral("LogFiles")), kNotAFullPath.arg(QStringLiteral("LogFiles")),
                        kDoesNotStart};
            break;
        case Root::AnotherRuns:
        case Root::AnotherEnded:
            ASSERT_NO_FATAL_FAILURE(holdTheLockAsAnotherRun());
            steps = {{kAnotherRun.arg(rootText), 0, Step::TapF4,
                      [&] {
                          if (c.root == Root::AnotherEnded) letGoOfTheLock();
                      }},
                     {kAnotherRun.arg(rootText), 1, Step::First, {}}};
            expected = {kAnotherRun.arg(rootText), kAnotherRun.arg(rootText), kDoesNotStart};
            if (c.root == Root::AnotherEnded) expected = {kAnotherRun.arg(rootText)};
            break;
    }
    steps.push_back({kDoesNotStart, 0, Step::First, {}});
    const bool started = load(steps);
    EXPECT_EQ(started, c.root == Root::AnotherEnded) << shown();
    expectOneRequestPerTap(taps);
    EXPECT_EQ(firstLines().join(" | ").toStdString(), expected.join(" | ").toStdString());
    // Every box after the first tap says what is in no log yet, the last one
    // (the run's end) of every tap.
    const QString kept = QStringLiteral(" not yet in any log: ");
    for (qsizetype k = 1; k < shown_.size(); ++k)
        EXPECT_TRUE(shown_[k].contains(QStringLiteral("\n\nAn urgent programming is") + kept) ||
                    shown_[k].contains(QStringLiteral("\n\n2 urgent programmings are") + kept))
            << shown_[k].toStdString();
    if (c.root != Root::AnotherEnded) {
        EXPECT_TRUE(shown_.back().startsWith(kDoesNotStart + QStringLiteral("\n\n") +
                                             (taps == 1 ? notInAnyLog() : QStringLiteral("2 urgent programmings"))))
            << shown();
        EXPECT_EQ(shown_.back().count(QStringLiteral("Urgent Programming OK: ")), static_cast<qsizetype>(taps)) << shown();
    }
    if (c.root == Root::AnotherEnded) {
        ASSERT_TRUE(up()) << shown();
    } else {
        EXPECT_TRUE(fs::exists(localJournal()));
        EXPECT_FALSE(fs::exists(rootsJournal()));
        EXPECT_EQ(countStarting(logOf23807(root_), kUrgentOk), 0);
        // The next start, the root there.
        endRun();
        letGoOfTheLock();
        if (!savedFolder_.empty()) fs::current_path(std::exchange(savedFolder_, {}));
        qputenv("PACER_LOG_ROOT", QByteArray::fromStdString(root_.string()));
        fs::create_directory(root_);
        const qsizetype before = shown_.size();
        ASSERT_TRUE(load({})) << shown();
        ASSERT_TRUE(up()) << shown();
        EXPECT_EQ(shown_.size(), before + 1) << shown();
        EXPECT_TRUE(shown_.back().startsWith(QStringLiteral("Entries an earlier run could not write were written"))) << shown();
        EXPECT_EQ(urgentRequests(), static_cast<long>(taps));
    }
    expectNoPacemakerShown();
    EXPECT_EQ(countStarting(logOf23807(root_), kUrgentOk), static_cast<long>(taps)) << shown();
    EXPECT_FALSE(fs::exists(localJournal()));
}

INSTANTIATE_TEST_SUITE_P(LogRoot, RunWithoutItsRoot,
                         ::testing::Values(EndsCase{"CancelAndNo", EndsCase::Root::Missing},
                                           EndsCase{"NotAFullPath", EndsCase::Root::Relative},
                                           EndsCase{"AnotherRunHoldsIt", EndsCase::Root::AnotherRuns},
                                           EndsCase{"AnotherRunEndedMeanwhile", EndsCase::Root::AnotherEnded}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The start goes on however late after F4

struct LateCase {
    const char* name;
    enum class Box : std::uint8_t {
        NotThereRetry,  // "... is not there": F4, then the share mounted and Retry
        CreateYes,      // "... is not there": F4, Cancel; "Create ...?" Yes
        CreateNo,       // the same, No: the run ends
        FirstStartYes,  // the default root's first start: F4, then Yes
        FirstStartNo,   // the same, No: the run ends
        AnotherRunOk,   // another run holds the log root, the wand free: F4, then OK: the run ends
        NotAFullPath,   // "... is not a full path": F4, then OK: the run ends
    } box;
    enum class When : std::uint8_t {
        AtOnce,         // the answer while the splash still stands
        AfterDeadline,  // the splash's deadline come and gone (12 s, 30 s ...) before the answer
        AtTheCodeBox,   // answered at once, the deadline come while the Code box stands
        ByItself,       // as AfterDeadline, the deadline left to come in its own time
    } when;
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

class StartGoesOnLate : public LogRootBoxesOnSim, public ::testing::WithParamInterface<LateCase> {};

// The real start (the splash, its timer's step, the main window's load),
// F4 at a box about the log root: one urgent request, the wand found, and
// the splash's deadline set. Then the box is answered at once, or only
// once the splash has closed and gone, or the splash goes while the Code
// box stands. Whenever it is answered the start goes on without touching
// what has gone: a run that starts shows its window and has the urgent
// programming in 23807's log once; one that ends says it is in no log yet
// and leaves it on this computer.
TEST_P(StartGoesOnLate, NeverTouchesWhatHasGone) {
    using Box = LateCase::Box;
    using When = LateCase::When;
    const LateCase& c = GetParam();
    const QByteArray savedHome = qgetenv("HOME");
    fs::path root = root_;
    if (c.box == Box::FirstStartYes || c.box == Box::FirstStartNo) {
        qputenv("HOME", QByteArray::fromStdString(share_.string()));
        qunsetenv("PACER_LOG_ROOT");
        root = share_ / "LogFiles";
    }
    const QString rootText = QString::fromStdString(root.string());
    const bool lateAtBox = c.when == When::AfterDeadline || c.when == When::ByItself;
    byItself_ = c.when == When::ByItself;
    bool starts = false;
    switch (c.box) {
        case Box::NotThereRetry:
            steps_ = {{kNotThere.arg(rootText), 0, Step::TapF4, {}},
                      {kNotThere.arg(rootText), 1, Step::First, [&] { fs::create_directory(root_); }, lateAtBox}};
            starts = true;
            break;
        case Box::CreateYes:
        case Box::CreateNo:
            steps_ = {{kNotThere.arg(rootText), 0, Step::TapF4, {}},
                      {kNotThere.arg(rootText), 1, Step::Second, {}},
                      {kCreate.arg(rootText), 0, c.box == Box::CreateYes ? Step::First : Step::Second, {}, lateAtBox}};
            starts = c.box == Box::CreateYes;
            break;
        case Box::FirstStartYes:
        case Box::FirstStartNo:
            steps_ = {{kFirstStart.arg(rootText), 0, Step::TapF4, {}},
                      {kFirstStart.arg(rootText), 1, c.box == Box::FirstStartYes ? Step::First : Step::Second, {},
                       lateAtBox}};
            starts = c.box == Box::FirstStartYes;
            break;
        case Box::AnotherRunOk:
            ASSERT_NO_FATAL_FAILURE(holdTheLockAsAnotherRun());
            steps_ = {{kAnotherRun.arg(rootText), 0, Step::TapF4, {}},
                      {kAnotherRun.arg(rootText), 1, Step::First, {}, lateAtBox}};
            break;
        case Box::NotAFullPath:
            savedFolder_ = fs::current_path();
            fs::current_path(share_);
            qputenv("PACER_LOG_ROOT", "LogFiles");
            steps_ = {{kNotAFullPath.arg(QStringLiteral("LogFiles")), 0, Step::TapF4, {}},
                      {kNotAFullPath.arg(QStringLiteral("LogFiles")), 1, Step::First, {}, lateAtBox}};
            break;
    }
    steps_.push_back({kDoesNotStart, 0, Step::First, {}});
    qputenv("PACER_WAND_PORT", sim_->portPath().toUtf8());
    // The Code box: answered at once, or once the splash has gone meanwhile
    // (its own event loop runs as the real box's does).
    MainWindow::setCodePrompt([this, &c] {
        if (c.when == When::AtTheCodeBox && !timePassed()) {
            QEventLoop standing;
            QTimer bound;
            bound.setSingleShot(true);
            QObject::connect(&bound, &QTimer::timeout, &standing, &QEventLoop::quit);
            QObject::connect(splash_.data(), &QObject::destroyed, &standing, &QEventLoop::quit);
            bound.start(kLoadedMs);
            standing.exec();
        }
        return std::optional<QString>(QStringLiteral("65535"));
    });
    QPointer<MainWindow> program;
    splash_ = startProgram(program);
    // The start is over: its window up and searching done, or the run ended.
    const bool over = pumpUntil(
        [&] {
            if (starts)
                return program && program->isVisible() && wandLink().interfaceFound && !BusyWindow::isShown() &&
                       urgentIdle() && topWorkWaiting() == 0 && logEntriesWaiting() == 0;
            return !program && !openMessageBox() && !firstLines().empty() && firstLines().back() == kDoesNotStart;
        },
        kLoadedMs);
    qputenv("HOME", savedHome);
    EXPECT_TRUE(over) << shown();
    expectOneRequestPerTap(1);
    if (c.when != When::AtOnce) {
        EXPECT_FALSE(splash_) << "the splash stood through the start";
        if (c.when != When::ByItself) EXPECT_TRUE(deadlineArmed_) << "F4 found the wand: the splash's deadline runs";
    }
    if (starts) {
        EXPECT_EQ(countStarting(logOf23807(root), kUrgentOk), 1) << shown();
        EXPECT_FALSE(fs::exists(localJournal()));
    } else {
        EXPECT_TRUE(shown_.back().startsWith(kDoesNotStart + QStringLiteral("\n\n") + notInAnyLog())) << shown();
        EXPECT_EQ(shown_.back().count(QStringLiteral("Urgent Programming OK: ")), 1) << shown();
        EXPECT_TRUE(fs::exists(localJournal()));
    }
    closeStartedProgram(program);
}

INSTANTIATE_TEST_SUITE_P(
    LogRoot, StartGoesOnLate,
    ::testing::Values(
        LateCase{"RetryAtOnce", LateCase::Box::NotThereRetry, LateCase::When::AtOnce},
        LateCase{"RetryLate", LateCase::Box::NotThereRetry, LateCase::When::AfterDeadline},
        LateCase{"RetryLateInItsOwnTime", LateCase::Box::NotThereRetry, LateCase::When::ByItself},
        LateCase{"RetryCodeBoxLate", LateCase::Box::NotThereRetry, LateCase::When::AtTheCodeBox},
        LateCase{"CreateYesAtOnce", LateCase::Box::CreateYes, LateCase::When::AtOnce},
        LateCase{"CreateYesLate", LateCase::Box::CreateYes, LateCase::When::AfterDeadline},
        LateCase{"CreateYesCodeBoxLate", LateCase::Box::CreateYes, LateCase::When::AtTheCodeBox},
        LateCase{"CreateNoLate", LateCase::Box::CreateNo, LateCase::When::AfterDeadline},
        LateCase{"FirstStartYesLate", LateCase::Box::FirstStartYes, LateCase::When::AfterDeadline},
        LateCase{"FirstStartYesCodeBoxLate", LateCase::Box::FirstStartYes, LateCase::When::AtTheCodeBox},
        LateCase{"FirstStartNoLate", LateCase::Box::FirstStartNo, LateCase::When::AfterDeadline},
        LateCase{"AnotherRunOkLate", LateCase::Box::AnotherRunOk, LateCase::When::AfterDeadline},
        LateCase{"NotAFullPathLate", LateCase::Box::NotAFullPath, LateCase::When::AfterDeadline}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
