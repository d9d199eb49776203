// The temporary program's record against the fake pacemaker, in-process:
//  - a program whose record cannot be written is not started;
//  - every damaged record found at start-up is kept under a name of its own,
//    and one that cannot be moved is told once;
//  - a second run of the program on the same log root starts nothing;
//  - away from the wand with its pacemaker slid back (still in its program),
//    every command that reaches the pacemaker has it identified and its
//    program ended (acknowledged, logged once) before its own first request;
//  - the wand pulled, Retry with it back, and pulled again as the work that
//    follows the interface's return goes out (the identification, the lone
//    end byte, the end frame): the loss is reported at once, never from the
//    watchdog and never after a question of the end, and the program stays
//    on record;
//  - with the record away, another pacemaker under the wand runs a program
//    of its own: it is told and offered, and ended before a command reaches
//    it; the record stays;
//  - the wand back after a pull over another pacemaker that runs a program
//    of its own: it is told and its end offered, and ended before a command
//    reaches it; the record stays;
//  - an end acknowledged while the statuses go on is no end: nothing is
//    logged as ended and the command that asked does not go on.
#include <QAbstractButton>
#include <QApplication>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "cmdlog/cmdlog.h"
#include "cmdlog/cmdlog_file.h"
#include "command_test_support.h"
#include "commands/commands.h"
#include "ecg/ecg.h"
#include "event_pump.h"
#include "fake_pacemaker.h"
#include "link/link.h"
#include "message_double.h"
#include "own_log_root.h"
#include "model/app_state.h"
#include "platform/log_root.h"
#include "platform/log_root_lock.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "platform/workstation.h"
#include "program_state.h"
#include "services/services.h"
#include "services/temporary_programming.h"
#include "services/temporary_record_format.h"
#include "services/temporary_record_keeper.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "unchangeable_path.h"
#include "unwritable_record.h"

using namespace fakewand;

namespace {

const QString kLinkLost = QStringLiteral("Interface connection lost, please check connection");
const QString kTempError = QStringLiteral("Temporary programming Error");
constexpr std::uint8_t kIdentify = 0x02;
constexpr std::uint8_t kLoneEnd = 0xFF;
constexpr std::uint8_t kEnd = 0x1A;
constexpr int kSettleMs = 8000;

QAbstractButton* button(const char* window, const char* name) {
    QWidget* w = loadedWindow(QString::fromLatin1(window));
    return w ? w->findChild<QAbstractButton*>(QLatin1String(name)) : nullptr;
}
bool click(const char* window, const char* name) {
    QAbstractButton* b = button(window, name);
    if (!b || !b->isEnabled()) return false;
    b->click();
    return true;
}

class RecordInterleaving : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        qputenv("PACER_WAND_PORT", "fake-wand");
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
        boxes_ = std::make_unique<ScriptedMessages>();
        boxes_->answerFor = [this](const QString& text) -> std::optional<int> { return answerBox(text); };
        ASSERT_NO_FATAL_FAILURE(beforeStart());
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(startProgram());
    }
    void TearDown() override {
        // What the clinician was told, to tell a failure's cause.
        if (HasFailure()) {
            for (const QString& t : boxes_->texts) fprintf(stderr, "box: %s\n", qPrintable(t));
            if (port_)
                for (const QByteArray& w : port_->written) fprintf(stderr, "written: %s\n", w.toHex(' ').constData());
        }
        boxes_->answerFor = [](const QString&) -> std::optional<int> { return 2; };
        stopProgram();
        boxes_.reset();
        MainWindow::setCodePrompt(nullptr);
        qunsetenv("PACER_WAND_PORT");
        resetProgramState();
    }

    // The program started on the fake wand: the interface found and the
    // pacemaker under the wand interrogated.
    void startProgram() {
        port_ = new FakeWandPort;
        port_->drainMs = 3;
        pacemaker_ = std::make_unique<FakePacemaker>(*port_);
        w_ = std::make_unique<MainWindow>(port_);
        w_->setQuitOnExit(false);
        QObject::connect(w_->watchdog, &LinkWatchdog::lost, w_.get(), [this](const QString& reason) {
            if (reason.isEmpty()) ++watchdogRanOut_;
        });
        w_->load();
        w_->onActivated();
        w_->show();
        ASSERT_TRUE(pumpUntil([] { return wandLink().interfaceFound && !BusyWindow::isShown(); }, 5000));
        interrogate();
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, 5000));
        ASSERT_EQ(appState().PacerSerial, pacemaker_->identity().serial);
    }
    // The program closed: its windows unloaded, the port closed.
    void stopProgram() {
        for (const char* name : {"tfrm", "Fthr", "Fstat", "frmPinfo", "frmDTTM"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BusyWindow::unload();
        if (w_) w_->port->close();
        pacemaker_.reset();
        w_.reset();
    }

    // What lies in the log root before the program starts.
    virtual void beforeStart() {}

    virtual std::optional<int> answerBox(const QString& text) {
        if (text.contains(QLatin1String("may still run its temporary program"))) return 1;
        if (text == kTempError) return 2;
        if (text.contains(QLatin1String("reset"), Qt::CaseInsensitive)) return 1;
        return 2;
    }

    // Tools/Temporary, Program: the program runs, the window shows Cancel.
    bool programRunning() {
        w_->openTemporaryProgramming();
        if (!click("tfrm", "tempprg")) return false;
        return pumpUntil(
            [this] {
                const QAbstractButton* end = button("tfrm", "tempclc");
                return pacemaker_->temporaryActive && end && end->isEnabled();
            },
            kSettleMs);
    }

    // The wand slides over the other pacemaker: the statuses stop, the
    // question that the program may still run is asked once, and the link
    // is free again with the program on record, away.
    void slideOverTheOther() {
        pacemaker_->otherUnderWand = true;
        ASSERT_TRUE(pumpUntil(
            [this] { return boxes_->texts.filter(QStringLiteral("may still run its temporary program")).size() == 1; },
            services::kTempStatusGapMs + kSettleMs))
            << boxes_->texts.join('|').toStdString();
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kSettleMs));
    }
    // Entries whose text `counts` in the command log of the fake pacemaker
    // (or of the pacemaker with `serialNumber`).
    int logged(const std::function<bool(const std::string&)>& counts, int serialNumber = 0) const {
        int n = 0;
        const std::string serial = std::to_string(serialNumber ? serialNumber : pacemaker_->identity().serial);
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 logRoot(), std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.find(serial) == std::string::npos || it->path().extension() != ".iex") continue;
            for (const auto& rec : readLogFile(it->path(), kCmdLogRecLen).records)
                n += counts(commandtest::entryText(rec)) ? 1 : 0;
        }
        return n;
    }
    // "Temporary Programming End" entries, likewise.
    int endsLogged(int serialNumber = 0) const {
        return logged([](const std::string& text) { return text == "Temporary Programming End"; }, serialNumber);
    }
    std::size_t requestCount() const { return pacemaker_->requests.size(); }
    std::vector<std::uint8_t> requestTypesFrom(std::size_t from) const {
        std::vector<std::uint8_t> types;
        for (std::size_t k = from; k < pacemaker_->requests.size(); ++k)
            types.push_back(pacemaker_->requests[k].bytes.isEmpty()
                                ? 0
                                : static_cast<std::uint8_t>(pacemaker_->requests[k].bytes[0]));
        return types;
    }
    static std::string hexOf(const std::vector<std::uint8_t>& types) {
        std::string out;
        for (const std::uint8_t t : types) {
            char b[4];
            std::snprintf(b, sizeof b, "%02X ", t);
            out += b;
        }
        return out;
    }

    FakeWandPort* port_ = nullptr;
    std::unique_ptr<FakePacemaker> pacemaker_;
    std::unique_ptr<MainWindow> w_;
    std::unique_ptr<ScriptedMessages> boxes_;
    int watchdogRanOut_ = 0;
};

// ---- Away, its pacemaker back: every command ends the program first.

struct CommandCase {
    const char* name;
    std::function<void(MainWindow&)> press;
    bool sends = true;  // the command has a request for this model (the clock has none: refused)
};

class AwayCommand : public RecordInterleaving, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(AwayCommand, EndsTheRecordsProgramBeforeItReachesThePacemaker) {
    ASSERT_TRUE(programRunning());
    pumpFor(200);
    // The wand slides over another pacemaker: the statuses stop; Cancel on
    // the question identifies it; the program stays on record, away.
    ASSERT_NO_FATAL_FAILURE(slideOverTheOther());
    ASSERT_TRUE(temporaryProgrammingRunning());
    ASSERT_TRUE(pacemaker_->temporaryActive);

    // Back under the wand, still in its program; the command is pressed.
    pacemaker_->otherUnderWand = false;
    const std::size_t from = requestCount();
    const int ends = endsLogged();
    GetParam().press(*w_);
    ASSERT_TRUE(pumpUntil([this, from] { return requestTypesFrom(from).size() > 3 || !pacemaker_->temporaryActive; },
                          kSettleMs));
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy() && topWorkWaiting() == 0; }, 3 * kSettleMs));
    pumpFor(300);
    const auto types = requestTypesFrom(from);
    ASSERT_GE(types.size(), 3u) << hexOf(types);
    EXPECT_EQ(types[0], kIdentify) << hexOf(types);
    EXPECT_EQ(types[1], kLoneEnd) << hexOf(types);
    EXPECT_EQ(types[2], kEnd) << hexOf(types);
    if (GetParam().sends) {
        EXPECT_GT(types.size(), 3u) << "the command never went on: " << hexOf(types);
    }
    EXPECT_FALSE(pacemaker_->temporaryActive);
    EXPECT_EQ(pacemaker_->endsToOther, 0);
    EXPECT_EQ(endsLogged(), ends + 1);
    EXPECT_FALSE(temporaryProgrammingRunning());
    EXPECT_EQ(watchdogRanOut_, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, AwayCommand,
                         ::testing::Values(CommandCase{"Interrogate", [](MainWindow&) { interrogate(); }},
                                           CommandCase{"Program", [](MainWindow&) { program(); }},
                                           CommandCase{"Reset", [](MainWindow&) { resetPacemaker(); }},
                                           CommandCase{"MarkerSwitch", [](MainWindow&) { switchMarkerTelemetry(); }},
                                           CommandCase{"Impedance", [](MainWindow&) { measureImpedance(); }},
                                           CommandCase{"StatisticsRead",
                                                       [](MainWindow& w) {
                                                           w.openStatistics();
                                                           click("Fstat", "Stat_read");
                                                       }},
                                           CommandCase{"ThresholdStart",
                                                       [](MainWindow& w) {
                                                           w.openThresholdWindow();
                                                           click("Fthr", "thrstart");
                                                       }},
                                           CommandCase{"ImplantDataRead",
                                                       [](MainWindow& w) {
                                                           w.menuItem(QStringLiteral("impldt"))->trigger();
                                                           click("frmPinfo", "cmdRDinfo");
                                                       }},
                                           CommandCase{"ClockRead",
                                                       [](MainWindow& w) {
                                                           w.menuItem(QStringLiteral("stDTTM"))->trigger();
                                                           click("frmDTTM", "btpacerDTTM");
                                                       },
                                                       false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A loss in the work that follows the interface's return.

struct LossCase {
    const char* name;
    std::uint8_t pulledOn;  // the request whose write pulls the wand
};

class LossAfterReturn : public RecordInterleaving, public ::testing::WithParamInterface<LossCase> {
protected:
    std::optional<int> answerBox(const QString& text) override {
        if (text == kLinkLost) {
            if (++lostBoxes_ > 1) return 2;
            // The wand back over its pacemaker; Retry. It is pulled again as
            // the chosen request of what follows the return goes out.
            port_->streamBefore.clear();
            port_->plugBack();
            pacemaker_->relayTemporary = false;
            port_->onWrite = [this](const QByteArray& bytes) {
                if (bytes.isEmpty() || static_cast<std::uint8_t>(bytes[0]) != GetParam().pulledOn) return;
                port_->onWrite = nullptr;
                QTimer::singleShot(0, port_, [this] { port_->pull(); });
            };
            return 1;
        }
        return RecordInterleaving::answerBox(text);
    }
    int lostBoxes_ = 0;
};

TEST_P(LossAfterReturn, IsReportedAtOnceAndTheProgramStaysOnRecord) {
    const int ends = endsLogged();
    ASSERT_TRUE(programRunning());
    pumpFor(200);
    pacemaker_->relayTemporary = false;
    port_->pull();
    ASSERT_TRUE(pumpUntil([this] { return lostBoxes_ >= 2; }, kSettleMs)) << boxes_->texts.join('|').toStdString();
    const int secondLoss = static_cast<int>(boxes_->texts.lastIndexOf(kLinkLost));
    const int question = static_cast<int>(boxes_->texts.indexOf(kTempError));
    EXPECT_TRUE(question < 0 || question > secondLoss) << boxes_->texts.join('|').toStdString();
    EXPECT_EQ(watchdogRanOut_, 0) << "the loss was found by the watchdog, not reported";
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kSettleMs));
    // Whether or not the end frame reached the pacemaker, its end was not
    // acknowledged: the program stays on record, nothing is logged as ended.
    EXPECT_TRUE(temporaryProgrammingRunning());
    EXPECT_EQ(endsLogged(), ends);
}

INSTANTIATE_TEST_SUITE_P(EachStep, LossAfterReturn,
                         ::testing::Values(LossCase{"Identification", kIdentify}, LossCase{"LoneEndByte", kLoneEnd},
                                           LossCase{"EndFrame", kEnd}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A program that cannot be recorded is not started.

// The record cannot be written when Program is pressed (each way of the
// table): no start frame goes out, nothing is logged, toolbar button 8 stays
// up and the window offers Program again; one box says why and names the
// log folder. With the record writable again, Program starts the program.
TEST_F(RecordInterleaving, AProgramThatCannotBeRecordedIsNotStarted) {
    constexpr std::uint8_t kStart = 0x19;
    constexpr int kTempToolButton = 8;
    const std::filesystem::path root = logRoot();
    const auto started = [](const std::string& text) { return text.rfind("Temporary Programming ON", 0) == 0; };
    w_->openTemporaryProgramming();
    for (const unwritablerecord::Way& way : unwritablerecord::ways()) {
        SCOPED_TRACE(way.name);
        boxes_->texts.clear();
        const std::size_t from = requestCount();
        const int entries = logged(started);
        std::shared_ptr<void> unwritable = way.make(root);
        ASSERT_TRUE(unwritable) << "cannot be made here";
        boxes_->onAsk = [&unwritable] { unwritable.reset(); };
        const bool clicked = click("tfrm", "tempprg");
        unwritable.reset();
        boxes_->onAsk = nullptr;
        ASSERT_TRUE(clicked);
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kSettleMs));
        pumpFor(300);  // time for a start frame, were one sent

        ASSERT_EQ(boxes_->texts.size(), 1) << boxes_->texts.join('|').toStdString();
        const QString told = boxes_->texts[0];
        EXPECT_TRUE(told.startsWith(QStringLiteral("The record of the temporary program could not be written in the "
                                                   "log folder ") +
                                    QString::fromStdString(root.string()) + QStringLiteral(" (")))
            << told.toStdString();
        EXPECT_TRUE(told.endsWith(QStringLiteral("): the temporary program is not started"))) << told.toStdString();
        const auto types = requestTypesFrom(from);
        EXPECT_EQ(std::count(types.begin(), types.end(), kStart), 0) << hexOf(types);
        EXPECT_FALSE(pacemaker_->temporaryActive);
        EXPECT_EQ(logged(started), entries);
        EXPECT_FALSE(w_->toolButtonPressed(kTempToolButton));
        EXPECT_FALSE(temporaryProgrammingRunning());
        EXPECT_FALSE(std::filesystem::exists(services::thisWorkstationsTempRecord()));
        const QAbstractButton* program = button("tfrm", "tempprg");
        EXPECT_TRUE(program && program->isEnabled());
    }
    boxes_->texts.clear();
    ASSERT_TRUE(click("tfrm", "tempprg"));
    ASSERT_TRUE(pumpUntil([this] { return pacemaker_->temporaryActive; }, kSettleMs));
    EXPECT_TRUE(std::filesystem::exists(services::thisWorkstationsTempRecord()));
    EXPECT_TRUE(boxes_->texts.isEmpty()) << boxes_->texts.join('|').toStdString();
}

// ---- A record found at start-up.

class RecordAtStart : public RecordInterleaving {
protected:
    void beforeStart() override {
        const std::filesystem::path path =
            unnamed_ ? logRoot() / services::kUnnamedTempRecordFileName : services::thisWorkstationsTempRecord();
        std::string reason;
        ASSERT_TRUE(services::writeTempRecordFile(path, {25, {25, 0x0D, 0x3D}, "150 BPM"}, reason)) << reason;
        if (damaged_) {
            // One byte of the serial changed on the disk.
            std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(f)), {});
            text[text.find("3389")] = '4';
            f.seekp(0);
            f << text;
        }
    }
    bool damaged_ = false;
    bool unnamed_ = false;  // kept before records named their workstation
};

// Where the record was kept: as this workstation's, or before records named
// their workstation.
class SoundRecordAtStart : public RecordAtStart, public ::testing::WithParamInterface<bool> {
protected:
    void beforeStart() override {
        unnamed_ = GetParam();
        RecordAtStart::beforeStart();
    }
    OwnLogRoot root_;  // the ends logged are this case's own
};

// A sound record kept by a run of the program that stopped: the record
// stands again, away from the wand; the clinician is told; the window shows
// it running and toolbar button 8 is pressed. The pacemaker under the wand
// is its own: the first command ends its program before anything else. A
// record kept before records named their workstation is this workstation's
// now: it goes once its program has ended.
TEST_P(SoundRecordAtStart, StandsAwayAndIsEndedBeforeTheFirstCommand) {
    EXPECT_EQ(boxes_->texts.filter(QStringLiteral("Pacemaker 3389 may still run its temporary program")).size(), 1)
        << boxes_->texts.join('|').toStdString();
    // (The fixture's interrogation was that first command.)
    const auto types = requestTypesFrom(0);
    const auto read = std::find(types.begin(), types.end(), std::uint8_t{0x01});
    const auto end = std::find(types.begin(), types.end(), kEnd);
    ASSERT_NE(end, types.end()) << hexOf(types);
    EXPECT_LT(end - types.begin(), read - types.begin()) << hexOf(types);
    EXPECT_EQ(endsLogged(), 1);
    EXPECT_FALSE(temporaryProgrammingRunning());
    EXPECT_FALSE(std::filesystem::exists(services::thisWorkstationsTempRecord()));
    EXPECT_FALSE(std::filesystem::exists(logRoot() / services::kUnnamedTempRecordFileName));
}

INSTANTIATE_TEST_SUITE_P(Kept, SoundRecordAtStart, ::testing::Bool(), [](const auto& info) {
    return std::string(info.param ? "NamingNoWorkstation" : "ThisWorkstations");
});

class DamagedRecordAtStart : public RecordAtStart {
protected:
    void beforeStart() override {
        damaged_ = true;
        RecordAtStart::beforeStart();
    }
};

// A damaged record is reported, set aside and never trusted; the start goes on.
TEST_F(DamagedRecordAtStart, IsReportedSetAsideAndTheStartGoesOn) {
    const QStringList told =
        boxes_->texts.filter(QStringLiteral("The record of a temporary program could not be read"));
    ASSERT_EQ(told.size(), 1) << boxes_->texts.join('|').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("its check does not match"))) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("a pacemaker may still run a temporary program")));
    EXPECT_FALSE(std::filesystem::exists(services::thisWorkstationsTempRecord()));
    EXPECT_TRUE(std::filesystem::exists(services::thisWorkstationsTempRecord().string() + ".damaged"));
    EXPECT_FALSE(temporaryProgrammingRunning());
    EXPECT_TRUE(wandLink().interfaceFound);
    std::filesystem::remove(services::thisWorkstationsTempRecord().string() + ".damaged");
}

// ---- Every damaged record kept.

std::string contentOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}
std::filesystem::path recordPath() { return services::thisWorkstationsTempRecord(); }
std::filesystem::path besideRecord(const char* suffix) { return recordPath().string() + suffix; }
void removeBesideRecord() {
    for (const char* suffix : {".damaged", ".damaged.2", ".reported"}) {
        std::error_code ec;
        std::filesystem::remove_all(besideRecord(suffix), ec);
    }
}

struct DamagedCase {
    const char* name;
    bool recordIsFolder;
};

// A damaged record found at start-up beside one set aside at an earlier
// start: it is set aside under a free name, the earlier one keeps its bytes,
// and the box names where the record is kept.
class DamagedRecordBesideAnEarlierOne : public RecordInterleaving, public ::testing::WithParamInterface<DamagedCase> {
protected:
    void beforeStart() override {
        std::ofstream(besideRecord(".damaged")) << "earlier";
        if (GetParam().recordIsFolder) {
            std::filesystem::create_directories(recordPath() / "inside");
        } else {
            std::ofstream(recordPath()) << "TEMPORARY PROGRAM 1\nmodel 25\n";
        }
    }
    void TearDown() override {
        RecordInterleaving::TearDown();
        removeBesideRecord();
    }
};

TEST_P(DamagedRecordBesideAnEarlierOne, IsKeptUnderANameOfItsOwn) {
    const QStringList told =
        boxes_->texts.filter(QStringLiteral("The record of a temporary program could not be read"));
    ASSERT_EQ(told.size(), 1) << boxes_->texts.join('|').toStdString();
    EXPECT_TRUE(told[0].endsWith(QStringLiteral(". The record is kept as ") +
                                 QString::fromStdString(besideRecord(".damaged.2").string())))
        << told[0].toStdString();
    EXPECT_EQ(contentOf(besideRecord(".damaged")), "earlier");
    if (GetParam().recordIsFolder) {
        EXPECT_TRUE(std::filesystem::is_directory(besideRecord(".damaged.2") / "inside"));
    } else {
        EXPECT_EQ(contentOf(besideRecord(".damaged.2")), "TEMPORARY PROGRAM 1\nmodel 25\n");
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(recordPath())));
    EXPECT_FALSE(temporaryProgrammingRunning());
}

INSTANTIATE_TEST_SUITE_P(Records, DamagedRecordBesideAnEarlierOne,
                         ::testing::Values(DamagedCase{"File", false}, DamagedCase{"Folder", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A damaged record that cannot be moved (the file system's immutable flag,
// which holds for root too): told with why, once; the next start finds the
// same file and tells nothing; the start goes on each time.
class UnmovableDamagedRecordAtStart : public RecordInterleaving {
protected:
    void beforeStart() override {
        if (!Unchangeable::filesToo()) GTEST_SKIP() << "only root can make a file that cannot be moved";
        std::ofstream(recordPath()) << "TEMPORARY PROGRAM 1\nmodel 25\n";
        unmovable_.emplace(recordPath());
        if (!unmovable_->ok()) GTEST_SKIP() << "the file system has no immutable flag";
    }
    void TearDown() override {
        unmovable_.reset();
        RecordInterleaving::TearDown();
        removeBesideRecord();
    }
    std::optional<Unchangeable> unmovable_;
};

TEST_F(UnmovableDamagedRecordAtStart, IsToldOnceWithWhyAndNotAgainAtTheNextStart) {
    const QString heading = QStringLiteral("The record of a temporary program could not be read");
    const QStringList told = boxes_->texts.filter(heading);
    ASSERT_EQ(told.size(), 1) << boxes_->texts.join('|').toStdString();
    EXPECT_TRUE(told[0].endsWith(QStringLiteral(". The record could not be set aside (") +
                                 QString::fromLocal8Bit(std::strerror(EPERM)) + QStringLiteral(") and stays as ") +
                                 QString::fromStdString(recordPath().string()) +
                                 QStringLiteral(": it is told this once")))
        << told[0].toStdString();

    stopProgram();
    boxes_->texts.clear();
    ASSERT_NO_FATAL_FAILURE(startProgram());
    EXPECT_TRUE(boxes_->texts.filter(heading).isEmpty()) << boxes_->texts.join('|').toStdString();
    EXPECT_TRUE(std::filesystem::exists(recordPath()));
    EXPECT_FALSE(temporaryProgrammingRunning());
}

// ---- One run of the program on a log root.

// Another run of the program holds the log root: the main window's load says
// so, naming the folder, asks nothing else (not even the start-up number)
// and starts nothing: the wand's port stays closed, and the record that run
// keeps is neither read, set aside nor adopted. Once that run has gone (its
// lock goes with it), the next start adopts the record.
TEST(OneRunOnALogRoot, ASecondRunSaysSoAndStartsNothing) {
    resetProgramState();
    const std::filesystem::path root = logRoot();
    std::string reason;
    ASSERT_TRUE(services::writeTempRecordFile(recordPath(), {25, {25, 0x0D, 0x3D}, "150 BPM"}, reason)) << reason;
    const std::string kept = contentOf(recordPath());
    // The other run's lock (a run on this workstation), on a descriptor of its own.
    int other = ::open(logRootLockFile(root, thisWorkstation()).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);

    ScriptedMessages boxes;
    int prompted = 0;
    MainWindow::setCodePrompt([&prompted] {
        ++prompted;
        return std::optional<QString>(QStringLiteral("65535"));
    });
    qputenv("PACER_WAND_PORT", "fake-wand");
    {
        auto* port = new FakeWandPort;
        auto pacemaker = std::make_unique<FakePacemaker>(*port);
        auto w = std::make_unique<MainWindow>(port);
        w->setQuitOnExit(false);
        EXPECT_FALSE(w->load());
        pumpFor(200);
        EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Another program is using the log folder ") +
                                           QString::fromStdString(root.string()) +
                                           QStringLiteral(" and the wand: this program does not start")});
        EXPECT_EQ(prompted, 0);
        EXPECT_FALSE(port->isOpen());
        EXPECT_EQ(contentOf(recordPath()), kept);
        EXPECT_FALSE(std::filesystem::exists(besideRecord(".damaged")));
        EXPECT_FALSE(temporaryProgrammingRunning());
        pacemaker.reset();
    }
    ::close(other);

    boxes.texts.clear();
    {
        auto* port = new FakeWandPort;
        auto pacemaker = std::make_unique<FakePacemaker>(*port);
        auto w = std::make_unique<MainWindow>(port);
        w->setQuitOnExit(false);
        EXPECT_TRUE(w->load());
        w->onActivated();
        w->show();
        EXPECT_TRUE(pumpUntil([] { return temporaryProgrammingRunning(); }, kSettleMs));
        EXPECT_EQ(boxes.texts.filter(QStringLiteral("Pacemaker 3389 may still run its temporary program")).size(), 1)
            << boxes.texts.join('|').toStdString();
        EXPECT_EQ(prompted, 1);
        if (QWidget* open = loadedWindow(QStringLiteral("tfrm"))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BusyWindow::unload();
        w->port->close();
        pacemaker.reset();
    }
    MainWindow::setCodePrompt(nullptr);
    qunsetenv("PACER_WAND_PORT");
    resetProgramState();
}

// ---- Another pacemaker's program under the wand while the record is away.

// The record stands away (the wand slid over the other pacemaker, which was
// identified); the other pacemaker then runs a program of its own, its
// statuses (of each length) in the stream: it is told and its end offered
// (No). An interrogation ends that program first, logged in its own log, and
// reads it only after; the record of the first stays.
class AnotherProgramWhileAway : public RecordInterleaving, public ::testing::WithParamInterface<int> {
protected:
    std::optional<int> answerBox(const QString& text) override {
        if (text == QStringLiteral("Pacemaker 779 under the wand runs a temporary program: end it now?")) {
            ++offers_;
            return 2;
        }
        return RecordInterleaving::answerBox(text);
    }
    int offers_ = 0;
};

TEST_P(AnotherProgramWhileAway, IsToldAndEndedBeforeACommandReachesIt) {
    pacemaker_->activeStatusLength = GetParam();
    pacemaker_->other.serial = 779;  // a log of its own in the process's log root
    ASSERT_TRUE(programRunning());
    pumpFor(200);
    ASSERT_NO_FATAL_FAILURE(slideOverTheOther());
    const int ownEnds = endsLogged();
    const int otherEnds = endsLogged(pacemaker_->other.serial);

    pacemaker_->otherTemporaryActive = true;
    ASSERT_TRUE(pumpUntil([this] { return offers_ == 1; }, kSettleMs)) << boxes_->texts.join('|').toStdString();
    ASSERT_TRUE(pumpUntil([] { return topWorkWaiting() == 0 && !telemetry::replyAwaited(); }, kSettleMs));
    const std::size_t from = requestCount();
    interrogate();
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy() && topWorkWaiting() == 0; }, 3 * kSettleMs));
    const auto types = requestTypesFrom(from);
    const auto end = std::find(types.begin(), types.end(), kEnd);
    const auto read = std::find(types.begin(), types.end(), std::uint8_t{0x01});
    ASSERT_NE(end, types.end()) << hexOf(types);
    ASSERT_NE(read, types.end()) << hexOf(types);
    EXPECT_LT(end - types.begin(), read - types.begin()) << "read while its program ran: " << hexOf(types);
    EXPECT_FALSE(pacemaker_->otherTemporaryActive);
    EXPECT_EQ(pacemaker_->endsToOther, 1);
    EXPECT_EQ(endsLogged(pacemaker_->other.serial), otherEnds + 1);
    EXPECT_EQ(endsLogged(), ownEnds);
    EXPECT_EQ(appState().PacerSerial, pacemaker_->other.serial);
    // The first pacemaker's program runs on, on record, away from the wand.
    EXPECT_TRUE(pacemaker_->temporaryActive);
    EXPECT_TRUE(temporaryProgrammingRunning());
    EXPECT_EQ(offers_, 1);
    EXPECT_EQ(watchdogRanOut_, 0);
}

INSTANTIATE_TEST_SUITE_P(StatusLengths, AnotherProgramWhileAway, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return "N" + std::to_string(info.param); });

// ---- The wand back over another pacemaker's running program after a pull.

// The first pacemaker's program runs; the wand is pulled and comes back over
// pacemaker 9945, which runs a program of its own (its statuses relayed);
// Retry on the lost-link box. The interface's return identifies 9945, whose
// statuses stood since the search: it is told and its end offered (No: it is
// followed). An interrogation and a programming then reach 9945 only after
// its end, which goes to it alone; the first pacemaker's record stays.
class BackOverAnotherProgram : public RecordInterleaving {
protected:
    std::optional<int> answerBox(const QString& text) override {
        if (text == kLinkLost) {
            if (++lostBoxes_ > 1) return 2;
            pacemaker_->otherUnderWand = true;
            pacemaker_->otherTemporaryActive = true;
            pacemaker_->relayTemporary = true;
            port_->plugBack();
            return 1;
        }
        if (text == QStringLiteral("Pacemaker 9945 under the wand runs a temporary program: end it now?")) {
            ++offers_;
            return 2;
        }
        return RecordInterleaving::answerBox(text);
    }
    int lostBoxes_ = 0;
    int offers_ = 0;
};

TEST_F(BackOverAnotherProgram, ItIsToldAndEndedBeforeACommandReachesIt) {
    pacemaker_->other.serial = 9945;  // a log of its own in the process's log root
    ASSERT_TRUE(programRunning());
    pumpFor(200);
    const int ownEnds = endsLogged();
    const int otherEnds = endsLogged(pacemaker_->other.serial);
    const std::size_t from = requestCount();
    port_->pull();
    ASSERT_TRUE(pumpUntil([this] { return offers_ == 1; }, kSettleMs)) << boxes_->texts.join('|').toStdString();
    // Followed as running: its program holds the link until a command ends it.
    ASSERT_TRUE(pumpUntil([] { return topWorkWaiting() == 0 && !telemetry::replyAwaited(); }, kSettleMs));
    EXPECT_TRUE(pacemaker_->otherTemporaryActive);
    interrogate();
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy() && topWorkWaiting() == 0; }, 3 * kSettleMs));
    program();
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy() && topWorkWaiting() == 0; }, 3 * kSettleMs));

    const auto types = requestTypesFrom(from);
    const auto at = [&types](std::uint8_t type) { return std::find(types.begin(), types.end(), type) - types.begin(); };
    const auto end = at(kEnd);
    ASSERT_LT(end, static_cast<std::ptrdiff_t>(types.size())) << "no end was sent: " << hexOf(types);
    EXPECT_LT(at(kIdentify), end) << hexOf(types);
    EXPECT_LT(end, at(0x01)) << "read while its program ran: " << hexOf(types);
    EXPECT_LT(end, at(0x04)) << "written while its program ran: " << hexOf(types);
    EXPECT_LT(at(0x04), static_cast<std::ptrdiff_t>(types.size())) << "the programming never went on: " << hexOf(types);
    EXPECT_EQ(pacemaker_->endsToOther, 1);
    EXPECT_FALSE(pacemaker_->otherTemporaryActive);
    EXPECT_EQ(endsLogged(pacemaker_->other.serial), otherEnds + 1);
    // The first pacemaker's program runs on, on record, away from the wand.
    EXPECT_TRUE(pacemaker_->temporaryActive);
    EXPECT_EQ(endsLogged(), ownEnds);
    EXPECT_TRUE(temporaryProgrammingRunning());
    EXPECT_EQ(offers_, 1);
}

// ---- What the clinician is told once another pacemaker's program has ended,
// and when the pacemaker under the wand answers no identification.

// The record stands away (the wand slid over pacemaker 779); 779 then runs a
// program of its own, told and its end offered (Yes). Once it has ended, the
// record's own pacemaker is named again, as when the record first stood away.
class OtherProgramEndedWhileAway : public RecordInterleaving {
protected:
    std::optional<int> answerBox(const QString& text) override {
        if (text == QStringLiteral("Pacemaker 779 under the wand runs a temporary program: end it now?")) return 1;
        return RecordInterleaving::answerBox(text);
    }
};

TEST_F(OtherProgramEndedWhileAway, TheRecordsPacemakerIsNamedAgain) {
    const QString away = QStringLiteral(
        "Pacemaker 3389 may still run its temporary program: place the wand over it and press Cancel to end it");
    pacemaker_->other.serial = 779;  // a log of its own in the process's log root
    ASSERT_TRUE(programRunning());
    pumpFor(200);
    ASSERT_NO_FATAL_FAILURE(slideOverTheOther());
    ASSERT_EQ(boxes_->texts.count(away), 1) << boxes_->texts.join('|').toStdString();
    const int otherEnds = endsLogged(pacemaker_->other.serial);

    pacemaker_->otherTemporaryActive = true;
    ASSERT_TRUE(pumpUntil([this] { return !pacemaker_->otherTemporaryActive; }, kSettleMs))
        << boxes_->texts.join('|').toStdString();
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy() && topWorkWaiting() == 0; }, kSettleMs));
    EXPECT_EQ(endsLogged(pacemaker_->other.serial), otherEnds + 1);
    EXPECT_EQ(boxes_->texts.count(away), 2) << boxes_->texts.join('|').toStdString();
    EXPECT_EQ(boxes_->texts.last(), away) << boxes_->texts.join('|').toStdString();
    EXPECT_TRUE(pacemaker_->temporaryActive);
    EXPECT_TRUE(temporaryProgrammingRunning());
}

// A program's statuses in the stream, and the pacemaker under the wand
// leaves the identification unanswered: the clinician is told where to put
// the wand and offered Retry, which identifies it again; then its program is
// told and its end offered (No: followed on).
class UnansweredIdentification : public RecordInterleaving {
protected:
    std::optional<int> answerBox(const QString& text) override {
        if (text == kUnanswered) return 1;
        if (text == kOffer) return 2;
        return RecordInterleaving::answerBox(text);
    }
    const QString kUnanswered = QStringLiteral(
        "A temporary program runs in the pacemaker under the wand, which did not answer its identification: place "
        "the wand over the pacemaker and press Retry to identify it again");
    const QString kOffer = QStringLiteral("Pacemaker 3389 under the wand runs a temporary program: end it now?");
};

TEST_F(UnansweredIdentification, OffersRetryWhichIdentifiesAgain) {
    pacemaker_->identificationsUnanswered = 1;
    const std::size_t from = requestCount();
    pacemaker_->temporaryActive = true;  // begun by no program here
    ASSERT_TRUE(pumpUntil([this] { return boxes_->texts.contains(kOffer); }, kSettleMs))
        << boxes_->texts.join('|').toStdString();
    ASSERT_TRUE(pumpUntil([] { return topWorkWaiting() == 0 && !telemetry::replyAwaited(); }, kSettleMs));
    EXPECT_EQ(boxes_->texts, (QStringList{kUnanswered, kOffer}));
    EXPECT_EQ(boxes_->buttons.value(0), QStringLiteral("Retry/Cancel"));
    EXPECT_EQ(requestTypesFrom(from), (std::vector<std::uint8_t>{kIdentify, kIdentify}));
    EXPECT_TRUE(temporaryProgrammingRunning());
    EXPECT_TRUE(pacemaker_->temporaryActive);
}

// ---- An end acknowledged while the statuses go on.

struct AckCase {
    const char* name;
    std::function<void(MainWindow&)> end;  // asks for the program's end
    friend void PrintTo(const AckCase& c, std::ostream* os) { *os << c.name; }
};

class AcknowledgedRunningOn : public RecordInterleaving, public ::testing::WithParamInterface<AckCase> {};

TEST_P(AcknowledgedRunningOn, IsNoEndAndTheCommandDoesNotGoOn) {
    ASSERT_TRUE(programRunning());
    pumpFor(200);
    pacemaker_->acknowledgedAndRunningOn = 1;
    const int ends = endsLogged();
    const std::size_t from = requestCount();
    GetParam().end(*w_);
    ASSERT_TRUE(pumpUntil([this] { return boxes_->texts.contains(kTempError); }, kSettleMs))
        << boxes_->texts.join('|').toStdString();
    ASSERT_TRUE(pumpUntil([] { return topWorkWaiting() == 0 && !telemetry::replyAwaited(); }, kSettleMs));
    pumpFor(300);
    const auto types = requestTypesFrom(from);
    EXPECT_EQ(std::count(types.begin(), types.end(), kEnd), 1) << hexOf(types);
    EXPECT_EQ(std::count(types.begin(), types.end(), std::uint8_t{0x01}), 0) << "the command went on: " << hexOf(types);
    EXPECT_TRUE(pacemaker_->temporaryActive);
    EXPECT_EQ(endsLogged(), ends);
    EXPECT_TRUE(temporaryProgrammingRunning());
    const QAbstractButton* cancel = button("tfrm", "tempclc");
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isEnabled());

    // The next end is taken: logged once.
    ASSERT_TRUE(click("tfrm", "tempclc"));
    ASSERT_TRUE(
        pumpUntil([this] { return !pacemaker_->temporaryActive && !temporaryProgrammingRunning(); }, kSettleMs));
    pumpFor(300);
    EXPECT_EQ(endsLogged(), ends + 1);
}

INSTANTIATE_TEST_SUITE_P(EndAskedBy, AcknowledgedRunningOn,
                         ::testing::Values(AckCase{"WindowsCancel", [](MainWindow&) { click("tfrm", "tempclc"); }},
                                           AckCase{"Interrogation", [](MainWindow&) { interrogate(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
