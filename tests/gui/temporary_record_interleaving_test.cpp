// The temporary program's record against the fake pacemaker, in-process:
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
//  - an end acknowledged while the statuses go on is no end: nothing is
//    logged as ended and the command that asked does not go on.
#include <QAbstractButton>
#include <QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "cmdlog/cmdlog.h"
#include "cmdlog/cmdlog_file.h"
#include "command_test_support.h"
#include "commands/commands.h"
#include "ecg/ecg.h"
#include "event_pump.h"
#include "fake_pacemaker.h"
#include "link/link.h"
#include "message_double.h"
#include "model/app_state.h"
#include "platform/log_root.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "program_state.h"
#include "services/services.h"
#include "services/temporary_programming.h"
#include "services/temporary_record_format.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"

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
        port_ = new FakeWandPort;
        port_->drainMs = 3;
        pacemaker_ = std::make_unique<FakePacemaker>(*port_);
        beforeStart();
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
    void TearDown() override {
        boxes_->answerFor = [](const QString&) -> std::optional<int> { return 2; };
        for (const char* name : {"tfrm", "Fthr", "Fstat", "frmPinfo", "frmDTTM"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BusyWindow::unload();
        if (w_) w_->port->close();
        pacemaker_.reset();
        w_.reset();
        boxes_.reset();
        MainWindow::setCodePrompt(nullptr);
        qunsetenv("PACER_WAND_PORT");
        resetProgramState();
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

    // "Temporary Programming End" entries in the command log of the fake
    // pacemaker (or of the pacemaker with `serial`).
    int endsLogged(int serialNumber = 0) const {
        int n = 0;
        const std::string serial = std::to_string(serialNumber ? serialNumber : pacemaker_->identity().serial);
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 logRoot(), std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.find(serial) == std::string::npos || it->path().extension() != ".iex") continue;
            for (const auto& rec : readLogFile(it->path(), kCmdLogRecLen).records)
                n += commandtest::entryText(rec) == "Temporary Programming End" ? 1 : 0;
        }
        return n;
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
    pacemaker_->otherUnderWand = true;
    ASSERT_TRUE(pumpUntil(
        [this] { return boxes_->texts.filter(QStringLiteral("may still run its temporary program")).size() == 1; },
        services::kTempStatusGapMs + kSettleMs))
        << boxes_->texts.join('|').toStdString();
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kSettleMs));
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

// ---- A record found at start-up.

class RecordAtStart : public RecordInterleaving {
protected:
    void beforeStart() override {
        const std::filesystem::path path = logRoot() / services::kTempRecordFileName;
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
};

// A sound record kept by a run of the program that stopped: the record
// stands again, away from the wand; the clinician is told; the window shows
// it running and toolbar button 8 is pressed. The pacemaker under the wand
// is its own: the first command ends its program before anything else.
TEST_F(RecordAtStart, ASoundRecordStandsAwayAndIsEndedBeforeTheFirstCommand) {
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
    EXPECT_FALSE(std::filesystem::exists(logRoot() / services::kTempRecordFileName));
}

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
    EXPECT_FALSE(std::filesystem::exists(logRoot() / services::kTempRecordFileName));
    EXPECT_TRUE(std::filesystem::exists(logRoot() / (std::string(services::kTempRecordFileName) + ".damaged")));
    EXPECT_FALSE(temporaryProgrammingRunning());
    EXPECT_TRUE(wandLink().interfaceFound);
    std::filesystem::remove(logRoot() / (std::string(services::kTempRecordFileName) + ".damaged"));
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
    pacemaker_->otherUnderWand = true;
    ASSERT_TRUE(pumpUntil(
        [this] { return boxes_->texts.filter(QStringLiteral("may still run its temporary program")).size() == 1; },
        services::kTempStatusGapMs + kSettleMs))
        << boxes_->texts.join('|').toStdString();
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kSettleMs));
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
