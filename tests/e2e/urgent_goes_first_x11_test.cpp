// Urgent programming through real key presses (XTest) against the wand
// simulator, where something stands in its way or is cut by it, one row
// each: a press kept at start-up goes before a recorded program's statuses
// are looked into; a reset's reply lets it go at once, its closing text
// holding nothing; a press while its own request fails programs again; a
// notice kept meanwhile is shown only while it holds; and what it cut (a
// printout, the read after it) is said afterwards in one notice.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../gui/event_pump.h"
#include "../gui/program_state.h"
#include "cmdlog/cmdlog_printing.h"
#include "command_log_mark.h"
#include "commands/commands.h"
#include "link/link.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "platform/flat_button.h"
#include "platform/log_root.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "real_keys.h"
#include "services/temporary_record_format.h"
#include "services/temporary_record_keeper.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/program_start.h"
#include "wand_sim_process.h"
#include "window_on_sim.h"
#include "x_server.h"

namespace {

using namespace realkeys;
namespace fs = std::filesystem;

constexpr int kModel = 28;
constexpr int kOlderModel = 12;  // its statistics print line by line on the thermal printer
constexpr int kLoneByte = 0;     // the lone 0xFF ahead of a temporary end: no frame, no type
constexpr int kTypeRead = 1;
constexpr int kTypeIdentify = 2;
constexpr int kTypeReset = 9;
constexpr int kTypeUrgent = 11;
constexpr int kTypeTempEnd = 26;
constexpr int kHeldReplyMs = 1500;
constexpr int kLateRefusalMs = 2000;
// A box the row does not answer is answered with its least committing answer this long after it showed.
constexpr int kUnansweredBoxMs = 2000;

const QString kConfirmReset = QStringLiteral("Press OK to confirm pacemaker reset");
const QString kTempOnPrinting = QStringLiteral("Temporary Programming ON: end it before printing");
const QString kInvalidValue = QStringLiteral("Pacemaker is programmed with Invalid value, Press Urgent button");
const QString kOfferEnd = QStringLiteral("Pacemaker 23807 under the wand runs a temporary program: end it now?");
const QString kCutNotice = QStringLiteral("Urgent Programming: ");
const QString kPrintoutCut = QStringLiteral("the statistics printout stopped before its end, print it again");
const QString kReadNotDone =
    QStringLiteral("the pacemaker was not interrogated after it, interrogate it before anything else");

// No urgent programming waits or runs, and no exchange waits for its answer
// (a temporary program found running may hold the link, as it does until its end).
bool urgentOver() { return !telemetry::urgentProgrammingUnderWay() && !telemetry::replyAwaited(); }

struct Frame {
    int type = 0;
    double seconds = 0;  // when the simulator took it
};

// One scene: the simulator, the program on it, its boxes as the clinician
// sees and answers them, and F4 pressed as a keyboard presses it.
class Scene {
public:
    Scene() : boxes_([this](MessageBox* box, const QString& text, qint64 stoodMs, int) { act(box, text, stoodMs); }) {}
    ~Scene() {
        setWaitTurnHook(nullptr);
        userDialogs().input = savedInput_;
        pumpUntil([] { return urgentOver() && topWorkWaiting() == 0; }, kLoadedMs);
        BusyWindow::unload();
        for (const char* name : {"tfrm", "Fstat", "fStat_N"})
            if (QWidget* w = loadedWindow(QString::fromLatin1(name))) unloadWindow(w);
        if (program_)
            closeStartedProgram(program_);
        else
            closeMainWindowOnSim(window_);
        sim.reset();
        resetProgramState();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    std::unique_ptr<WandSimProcess> sim;

    // The main window on a simulator playing `model`, the pacemaker interrogated.
    bool startInterrogated(int model, const QStringList& simArgs = {}) {
        resetProgramState();
        sim = std::make_unique<WandSimProcess>(QStringList{"--model", QString::number(model)} + simArgs);
        if (!sim->started() || !startMainWindowOnSim(window_, *sim, kLoadedMs)) return false;
        interrogate();
        return pumpUntil([] { return urgentIdle() && topWorkWaiting() == 0; }, kLoadedMs) &&
               appState().ModelCode == model && hasKeyboard(window_.get());
    }
    // The program started as the executable starts it, on a simulator with
    // `simArgs`, its "Code" box answered with real keys: F4, then Return.
    bool startProgramPressingAtCodeBox(const QStringList& simArgs, const std::function<void()>& beforeStart) {
        resetProgramState();
        sim = std::make_unique<WandSimProcess>(simArgs);
        if (!sim->started()) return false;
        beforeStart();
        qputenv("PACER_WAND_PORT", sim->portPath().toUtf8());
        MainWindow::setCodePrompt(nullptr);  // the program's own input box
        CodeBoxKeys codeBox;
        startProgram(program_);
        const bool up = pumpUntil([this] { return program_ && program_->activatedOnce(); }, kLoadedMs);
        codeBox.stop();
        if (program_) program_->setQuitOnExit(false);
        pressed_ = codeBox.answered();
        return up && pressed_;
    }
    MainWindow* window() const { return program_ ? program_.data() : window_.get(); }

    // F4 tapped on the main window now.
    bool pressOnMainWindow() {
        pressed_ = xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), xWindow(window()),
                            QStringLiteral("key"), QStringLiteral("F4")});
        return pressed_;
    }
    // F4 tapped once, from inside a wait: at the first turn of `point`
    // (for an exchange, of a request of `type`) that comes `afterMs` or
    // more after the first turn of such a wait (an exchange waits in
    // several, one after the other).
    void pressInWait(WaitPoint point, int type, int afterMs) {
        setWaitTurnHook([this, point, type, afterMs](WaitPoint at, int) {
            if (pressedInWait_ || at != point) return;
            if ((at == WaitPoint::ExchangeReply || at == WaitPoint::ExchangeTail) && wandLink().TxBuf[0] != type)
                return;
            if (!waitClock_.isValid()) waitClock_.start();
            if (waitClock_.elapsed() < afterMs) return;
            pressedInWait_ = xdotool({QStringLiteral("key"), QStringLiteral("F4")});
        });
    }
    bool pressedInWait() const { return pressedInWait_; }
    // F4 tapped at the box with this text, the keyboard on the box.
    void pressAtBox(const QString& text) { pressAtBox_ = text; }
    bool pressedAtBox() const { return pressedAtBox_; }
    // The box whose text begins so is answered by the clinician with its first (1) or second (2) button.
    void answer(const QString& text, int button) { answers_.push_back({text, button}); }
    // Printer prompts answered "1", the thermal printer.
    void printOnThermalPrinter() {
        userDialogs().input = [](const QString&, const QString&, const QString&) {
            return std::optional<QString>(QStringLiteral("1"));
        };
    }

    // Urgent requests (and what else) are over: `urgent` of them went, no
    // urgent programming waits or runs, nothing waits for the top of the
    // event loop and no box stands, then a moment more for a notice that
    // would come back.
    bool settle(long urgent) {
        const bool over = pumpUntil(
            [&] {
                return urgentOver() && topWorkWaiting() == 0 && !openMessageBox() && !BusyWindow::isShown() &&
                       urgentRequests() >= urgent;
            },
            kLoadedMs);
        pumpFor(300);
        return over && !openMessageBox();
    }

    std::vector<Frame> frames() {
        std::vector<Frame> out;
        for (const auto& f : sim->received(0))
            out.push_back({f.toObject().value("type").toInt(), f.toObject().value("time").toDouble()});
        return out;
    }
    long urgentRequests() {
        const std::vector<Frame> all = frames();
        return std::count_if(all.begin(), all.end(), [](const Frame& f) { return f.type == kTypeUrgent; });
    }
    // A read went after the last urgent request.
    bool readAfterLastUrgent() {
        const std::vector<Frame> all = frames();
        const auto last = std::find_if(all.rbegin(), all.rend(), [](const Frame& f) { return f.type == kTypeUrgent; });
        return last != all.rend() &&
               std::any_of(all.rbegin(), last, [](const Frame& f) { return f.type == kTypeRead; });
    }
    // The boxes shown, in order, as one line.
    std::string shown() const { return boxes_.shown.join(" | ").toStdString(); }

private:
    void act(MessageBox* box, const QString& text, qint64 stoodMs) {
        if (!pressAtBox_.isEmpty() && !pressedAtBox_ && text == messageBoxText(pressAtBox_)) {
            if (QApplication::activeWindow() == box)
                pressedAtBox_ = xdotool({QStringLiteral("key"), QStringLiteral("F4")});
            return;
        }
        for (const auto& [begins, button] : answers_)
            if (text.startsWith(messageBoxText(begins))) {
                (button == 1 ? box->Cretry : box->Ccncl)->click();
                return;
            }
        if (stoodMs > kUnansweredBoxMs) box->answerLeastCommitting();
    }

    BoxWatch boxes_;
    std::unique_ptr<MainWindow> window_;
    QPointer<MainWindow> program_;
    std::vector<std::pair<QString, int>> answers_;
    QString pressAtBox_;
    bool pressedAtBox_ = false;
    bool pressed_ = false;
    bool pressedInWait_ = false;
    QElapsedTimer waitClock_;
    decltype(UserDialogs::input) savedInput_ = userDialogs().input;
};

struct Row {
    const char* name;
    std::function<void(Scene&)> play;
};
// A row by its name in the test's listing, the same in every build.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// 1. A record of 23807's temporary program on disk and 23807 under the wand
// running it; F4 at the start-up's "Code" box. The urgent request is the
// first to reach the pacemaker once the search is over; the statuses seen
// during the search are looked into after it (its interrogation ends the
// program, then reads), and nothing is shown.
void recordWithStatusesAtStartUp(Scene& s) {
    const fs::path record = services::thisWorkstationsTempRecord();
    ASSERT_TRUE(s.startProgramPressingAtCodeBox({"--model", QString::number(kModel), "--serial", "23807"}, [&] {
        std::string reason;
        ASSERT_TRUE(services::writeTempRecordFile(record, {kModel, {kModel, 0x5C, 0xFF}, "150 BPM"}, reason)) << reason;
        s.sim->ask({{"cmd", "temp_begin"}, {"rate_code", 204}});
    }));
    EXPECT_TRUE(s.settle(1));
    EXPECT_EQ(s.urgentRequests(), 1);
    std::string types;
    int firstToPacemaker = -1;
    const std::vector<Frame> frames = s.frames();
    for (const Frame& f : frames) {
        types += std::to_string(f.type) + " ";
        const bool toPacemaker = f.type == kLoneByte || f.type == kTypeIdentify || f.type == kTypeTempEnd ||
                                 f.type == kTypeUrgent || f.type == kTypeRead;
        if (toPacemaker && firstToPacemaker < 0) firstToPacemaker = f.type;
    }
    EXPECT_EQ(firstToPacemaker, kTypeUrgent) << "frames: " << types;
    EXPECT_TRUE(s.readAfterLastUrgent()) << "frames: " << types;
    EXPECT_FALSE(s.sim->ask({{"cmd", "temp"}}).value("active").toBool());
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(s.shown(), "");
}

// 2. A reset whose reply the wand holds 1.5 s; F4 while the reset waits for
// it. The urgent request goes before the reset's "pacemaker reset OK" has
// closed by itself: the closing text holds no link.
void resetReplyHeld(Scene& s) {
    ASSERT_TRUE(s.startInterrogated(kModel));
    const CommandLogMark log;
    s.answer(kConfirmReset, 1);
    s.sim->ask({{"cmd", "fault"}, {"kind", "late"}, {"code", kTypeReset}, {"delay_ms", kHeldReplyMs}, {"times", 1}});
    s.pressInWait(WaitPoint::ExchangeReply, kTypeReset, 0);
    QTimer::singleShot(0, s.window(), [] { resetPacemaker(); });
    EXPECT_TRUE(s.settle(1));
    EXPECT_TRUE(s.pressedInWait());
    EXPECT_EQ(s.urgentRequests(), 1);
    std::optional<double> reset;
    std::optional<double> urgent;
    for (const Frame& f : s.frames()) {
        if (f.type == kTypeReset) reset = f.seconds;
        if (f.type == kTypeUrgent) urgent = f.seconds;
    }
    ASSERT_TRUE(reset && urgent);
    const double afterReplyMs = (*urgent - *reset) * 1000.0 - kHeldReplyMs;
    std::printf("  the urgent request %.0f ms after the reset's reply\n", afterReplyMs);
    // As soon as the reset's exchange has ended (tens of ms), never once its
    // closing text has stood for a while.
    EXPECT_LT(afterReplyMs, BusyWindow::kCloseAfterMs / 2) << "held by the reset's closing text";
    EXPECT_EQ(log.count("pacemaker reset OK:"), 1);
    EXPECT_EQ(log.count("Urgent Programming OK:"), 1);
    EXPECT_TRUE(s.readAfterLastUrgent());
    EXPECT_EQ(s.shown(), messageBoxText(kConfirmReset).toStdString());
}

// 3. The urgent request finds no answer, or is refused 2 s late; F4 again a
// second into its wait. Once it has failed, the press is carried out as a
// press at its box: the box closes unseen and one new urgent request goes,
// which is accepted and read; nothing is shown (the notice that the result
// is unknown no longer holds once the read is done).
void pressWhileRequestFails(Scene& s, const std::vector<QJsonObject>& faults) {
    ASSERT_TRUE(s.startInterrogated(kModel));
    for (QJsonObject fault : faults) {
        fault.insert("cmd", "fault");
        fault.insert("code", kTypeUrgent);
        fault.insert("times", 1);
        s.sim->ask(fault);
    }
    s.pressInWait(WaitPoint::ExchangeReply, kTypeUrgent, 1000);
    ASSERT_TRUE(s.pressOnMainWindow());
    EXPECT_TRUE(s.settle(2));
    EXPECT_TRUE(s.pressedInWait());
    EXPECT_EQ(s.urgentRequests(), 2);
    EXPECT_TRUE(s.readAfterLastUrgent());
    EXPECT_EQ(s.shown(), "");
}

// 4a. A temporary program runs; the command log's thermal printout tells
// "Temporary Programming ON: end it before printing"; F4 at it. Urgent
// programming ends the program and reads the pacemaker; the notice, kept
// meanwhile, no longer holds and is not shown again.
void printerNoticeOfAProgramEnded(Scene& s) {
    ASSERT_TRUE(s.startInterrogated(kModel));
    QPointer<FlatButton> end;
    ASSERT_TRUE(programTemporaryFromMenu(*s.window(), end, kLoadedMs));
    const CommandLogMark log;
    s.printOnThermalPrinter();
    s.pressAtBox(kTempOnPrinting);
    QTimer::singleShot(0, s.window(), [] { printMainCommandLog(); });
    EXPECT_TRUE(s.settle(1));
    EXPECT_TRUE(s.pressedAtBox());
    EXPECT_EQ(s.urgentRequests(), 1);
    EXPECT_FALSE(s.sim->ask({{"cmd", "temp"}}).value("active").toBool());
    EXPECT_EQ(log.count("Urgent Programming OK:"), 1);
    EXPECT_TRUE(s.readAfterLastUrgent());
    EXPECT_EQ(s.shown(), messageBoxText(kTempOnPrinting).toStdString());
}

// 4b. The pacemaker holds a mode of no mode: the interrogation tells
// "Pacemaker is programmed with Invalid value, Press Urgent button"; F4 at
// it. Urgent programming's own read finds valid values: the notice, kept
// meanwhile, is not shown again.
void invalidValueNoticeAfterAValidRead(Scene& s) {
    ASSERT_TRUE(s.startInterrogated(kModel));
    QByteArray image = QByteArray::fromHex(s.sim->ask({{"cmd", "state"}}).value("image").toString().toLatin1());
    image[0] = static_cast<char>(0x08);
    s.sim->ask({{"cmd", "set"}, {"image", QString::fromLatin1(image.toHex(' '))}});
    s.pressAtBox(kInvalidValue);
    QTimer::singleShot(0, s.window(), [] { interrogate(); });
    EXPECT_TRUE(s.settle(1));
    EXPECT_TRUE(s.pressedAtBox());
    EXPECT_EQ(s.urgentRequests(), 1);
    EXPECT_TRUE(s.readAfterLastUrgent());
    EXPECT_EQ(s.shown(), messageBoxText(kInvalidValue).toStdString());
}

// 5a. Pacemaker 23807 begins a temporary program nobody here started; F4
// while the program identifies it, before its end is offered. The urgent
// request goes; its interrogation finds the program running and offers its
// end, which the clinician declines: the read is not done, and that is said.
void readNotDoneAfterTheOfferDeclined(Scene& s) {
    ASSERT_TRUE(s.startInterrogated(kModel, {"--serial", "23807"}));
    s.answer(kOfferEnd, 2);
    s.answer(kCutNotice, 1);
    s.pressInWait(WaitPoint::ExchangeReply, kTypeIdentify, 0);
    s.sim->ask({{"cmd", "temp_begin"}, {"rate_code", 204}});
    EXPECT_TRUE(s.settle(1));
    EXPECT_TRUE(s.pressedInWait());
    EXPECT_EQ(s.urgentRequests(), 1);
    EXPECT_EQ(s.shown(), (messageBoxText(kOfferEnd) + " | " + messageBoxText(kCutNotice + kReadNotDone)).toStdString());
}

// 5b. The older statistics' thermal printout; F4 while its first line waits
// for the printer's acknowledgement. The printout stops there, urgent
// programming goes, and afterwards the printout's cut is said.
void statisticsPrintoutCut(Scene& s) {
    ASSERT_TRUE(s.startInterrogated(kOlderModel));
    s.window()->openStatistics();
    QWidget* stat = loadedWindow(QStringLiteral("Fstat"));
    ASSERT_NE(stat, nullptr);
    QWidget* read = stat->findChild<QWidget*>(QStringLiteral("Stat_read"));
    QWidget* print = stat->findChild<QWidget*>(QStringLiteral("Stat_print"));
    ASSERT_TRUE(read && print);
    QTest::mouseClick(read, Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([] { return urgentIdle() && topWorkWaiting() == 0; }, kLoadedMs));
    s.printOnThermalPrinter();
    s.answer(kCutNotice, 1);
    s.pressInWait(WaitPoint::PrinterAck, 0, 0);
    QTimer::singleShot(0, print, [print] {
        QTest::mousePress(print, Qt::LeftButton);
        QTest::mouseRelease(print, Qt::LeftButton);
    });
    EXPECT_TRUE(s.settle(1));
    EXPECT_TRUE(s.pressedInWait());
    EXPECT_EQ(s.urgentRequests(), 1);
    EXPECT_TRUE(s.readAfterLastUrgent());
    EXPECT_EQ(s.shown(), messageBoxText(kCutNotice + kPrintoutCut).toStdString());
}

// 6. A temporary program runs on 23807, the log root there or gone away (a
// share dropping out); F4 on the main window. The program yields: no box
// about a log file stands before the urgent request (its end cannot write
// the program's log: that is said once the urgent programming is over);
// with the root there the request goes within the bound; the urgent
// programming is read after.
constexpr double kTemporaryYieldsS = 2.5;  // the program's end and the urgent request, on a loaded machine
void temporaryProgramYields(Scene& s, bool rootAway) {
    ASSERT_TRUE(s.startInterrogated(kModel));
    QPointer<FlatButton> end;
    ASSERT_TRUE(programTemporaryFromMenu(*s.window(), end, kLoadedMs));
    const fs::path root = logRoot();
    const fs::path away = root.string() + ".away";
    // The root comes back once the row is over, for the next rows.
    const struct Back {
        const fs::path& root;
        const fs::path& away;
        ~Back() {
            std::error_code ec;
            if (fs::exists(away, ec)) fs::rename(away, root, ec);
        }
    } back{root, away};
    if (rootAway) fs::rename(root, away);
    // Each box as it first shows, with whether the urgent request had gone
    // by then (its nested event loop runs this watch).
    QStringList beforeTheRequest;
    QString standing;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const MessageBox* box = openMessageBox();
        const QString text = box ? box->Label1->text() : QString();
        if (text == standing) return;
        standing = text;
        if (!text.isEmpty() && s.urgentRequests() == 0) beforeTheRequest << text;
    });
    watch.start();
    const double pressedAt = s.sim->ask({{"cmd", "state"}}).value("uptime").toDouble();
    ASSERT_TRUE(s.pressOnMainWindow());
    EXPECT_TRUE(s.settle(1)) << s.shown();
    watch.stop();
    const std::vector<Frame> all = s.frames();
    const auto urgent = std::find_if(all.begin(), all.end(), [](const Frame& f) { return f.type == kTypeUrgent; });
    ASSERT_NE(urgent, all.end());
    ::testing::Test::RecordProperty("pressToRequestMs", static_cast<int>((urgent->seconds - pressedAt) * 1000));
    // With the root away the program's end goes on the journal kept on this
    // computer, so the urgent request is no later than with the root there.
    EXPECT_LT(urgent->seconds - pressedAt, kTemporaryYieldsS) << s.shown();
    EXPECT_EQ(beforeTheRequest.join(" | ").toStdString(), "");
    EXPECT_EQ(s.urgentRequests(), 1);
}

const Row kRows[] = {
    {"StartUpRecordWithStatuses", recordWithStatusesAtStartUp},
    {"ResetReplyHeld", resetReplyHeld},
    {"RequestUnanswered",
     [](Scene& s) {
         pressWhileRequestFails(s, {{{"kind", "ignore"}}});
     }},
    {"RequestRefusedLate",
     [](Scene& s) {
         pressWhileRequestFails(
             s, {{{"kind", "refuse"}, {"reason", 78}}, {{"kind", "late"}, {"delay_ms", kLateRefusalMs}}});
     }},
    {"PrinterNoticeOfAProgramEnded", printerNoticeOfAProgramEnded},
    {"InvalidValueNoticeAfterAValidRead", invalidValueNoticeAfterAValidRead},
    {"ReadNotDoneIsSaid", readNotDoneAfterTheOfferDeclined},
    {"PrintoutCutIsSaid", statisticsPrintoutCut},
    {"TemporaryProgramYields", [](Scene& s) { temporaryProgramYields(s, false); }},
    {"TemporaryProgramYieldsWithTheRootAway", [](Scene& s) { temporaryProgramYields(s, true); }},
};

class UrgentGoesFirst : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override {
        ASSERT_FALSE(XServerForTest::onPath("xdotool").empty()) << "scripts/deps installs xdotool";
    }
};

TEST_P(UrgentGoesFirst, AndLeavesOnlyTrueNotices) {
    Scene scene;
    GetParam().play(scene);
}

INSTANTIATE_TEST_SUITE_P(RealKeys, UrgentGoesFirst, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace
