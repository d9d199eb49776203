// The link's one gate, against the wand simulator: urgent programming
// pressed while a temporary program runs ends the program first and gets
// its own answer; an urgent programming done at the wand while a command
// waits for its answer is followed by an interrogation once the command is
// over; a wand pulled out is a lost link at once, a Retry with the wand back
// runs the whole search, and a temporary program the pulled wand left
// running is ended as soon as the interface is found again.
#include <QAction>
#include <QComboBox>
#include <QRadioButton>
#include <QJsonArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <algorithm>
#include <functional>
#include <optional>

#include "../gui/event_pump.h"
#include "command_log_mark.h"
#include "commands/commands.h"
#include "model/app_state.h"
#include "pacemaker_sim_fixture.h"
#include "platform/flat_button.h"
#include "platform/window_registry.h"
#include "services/services.h"
#include "threshold/threshold_window.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "window_on_sim.h"

namespace {

using namespace commandtest;

constexpr int kStatusMs = 6000;
const QString kLinkLostText = QStringLiteral("Interface connection lost, please check connection");
constexpr int kTypeRead = 1;
constexpr int kTypeUrgent = 11;
constexpr int kTypeTempEnd = 26;

class LinkGateOnSim : public PacemakerCommands {
protected:
    void start(int model) {
        ASSERT_NO_FATAL_FAILURE(PacemakerCommands::start(model));
        ASSERT_NO_FATAL_FAILURE(interrogateFresh());
        ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown() && !telemetry::linkBusy(); }, kStatusMs));
        log_.emplace();
    }
    void TearDown() override {
        for (const char* name : {"tfrm", "Fthr"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        interrogate();
        ASSERT_TRUE(pumpUntil([this] { return commandsEnabled() && !telemetry::linkBusy(); }, kStatusMs));
        PacemakerCommands::TearDown();
    }

    int logCount(const std::string& text) const { return log_ ? log_->count(text) : 0; }
    bool tempActive() { return sim_->ask({{"cmd", "temp"}}).value("active").toBool(); }
    // Types of the requests the simulator received since `seq`, in order.
    std::vector<int> typesSince(int seq) {
        std::vector<int> types;
        for (const auto& f : sim_->received(seq)) types.push_back(f.toObject().value("type").toInt());
        return types;
    }
    static int indexOf(const std::vector<int>& types, int type) {
        for (std::size_t k = 0; k < types.size(); ++k)
            if (types[k] == type) return static_cast<int>(k);
        return -1;
    }
    // Tools/Temporary, Program pressed, until the pacemaker runs the program
    // and the window shows Cancel.
    bool temporaryProgramRunning() { return programTemporaryFromMenu(*w_, end_, kStatusMs) && tempActive(); }
    bool failureShown() const {
        for (const QString& t : boxes_.texts)
            if (t.contains(QLatin1String("Error")) || t.contains(QLatin1String("Result Unknown"))) return true;
        return false;
    }

    std::optional<CommandLogMark> log_;
    QPointer<FlatButton> end_;
};

// Model 28: the temporary program running, F4. The program's end (the lone
// FF, the pause, the end frame) goes first and is acknowledged, then the
// urgent programming, which gets its own answer, and its interrogation.
TEST_F(LinkGateOnSim, UrgentProgrammingDuringATemporaryProgramEndsItFirst) {
    constexpr int kRounds = 3;
    ASSERT_NO_FATAL_FAILURE(start(28));
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_TRUE(temporaryProgramRunning()) << boxes_.texts.join('|').toStdString();
        pumpFor(300 + 150 * round);  // F4 at another moment of the status period each round
        const int seq = lastSeq();
        const int urgentOk = logCount("Urgent Programming OK:");
        QAction* f4 = w_->menuItem(QStringLiteral("ugp"));
        ASSERT_NE(f4, nullptr);
        ASSERT_TRUE(f4->isEnabled());
        f4->trigger();
        ASSERT_TRUE(pumpUntil([&] { return logCount("Urgent Programming OK:") == urgentOk + 1; }, kStatusMs))
            << boxes_.texts.join('|').toStdString();
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy() && !BusyWindow::isShown(); }, kStatusMs));
        EXPECT_FALSE(failureShown()) << boxes_.texts.join('|').toStdString();
        EXPECT_FALSE(tempActive()) << "the temporary program is still running";
        EXPECT_FALSE(temporaryProgrammingRunning());
        const std::vector<int> types = typesSince(seq);
        const int end = indexOf(types, kTypeTempEnd);
        const int urgent = indexOf(types, kTypeUrgent);
        ASSERT_GE(end, 0) << "no end frame";
        ASSERT_GE(urgent, 0) << "no urgent programming";
        EXPECT_LT(end, urgent);
        EXPECT_GE(indexOf(std::vector<int>(types.begin() + urgent, types.end()), kTypeRead), 0)
            << "no interrogation after the urgent programming";
        boxes_.clear();
    }
}

// Model 21: the wand's urgent programming reports its result (08 02 4B ..)
// while an interrogation waits for its late answer: "Urgent Programming OK"
// is logged and, once that interrogation is over, another one reads what the
// urgent programming wrote.
TEST_F(LinkGateOnSim, UrgentResultDuringACommandIsFollowedByItsInterrogation) {
    constexpr int kRounds = 3;
    ASSERT_NO_FATAL_FAILURE(start(21));
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const int urgentOk = logCount("Urgent Programming OK:");
        fault({{"kind", "late"}, {"code", kTypeRead}, {"delay_ms", 600}, {"times", 1}});
        const int seq = lastSeq();
        bool sent = false;
        setWaitTurnHook([&](WaitPoint point, int turn) {
            if (point != WaitPoint::ExchangeReply || turn != 20 || sent) return;
            sent = true;
            sim_->ask({{"cmd", "event"}, {"name", "urgent_ok"}});
        });
        interrogate();
        setWaitTurnHook(nullptr);
        ASSERT_TRUE(sent);
        ASSERT_TRUE(pumpUntil(
            [&] {
                const std::vector<int> types = typesSince(seq);
                return std::count(types.begin(), types.end(), kTypeRead) >= 2;
            },
            kStatusMs))
            << "no interrogation followed the urgent result";
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy() && !BusyWindow::isShown(); }, kStatusMs));
        EXPECT_EQ(logCount("Urgent Programming OK:"), urgentOk + 1);
        EXPECT_FALSE(failureShown()) << boxes_.texts.join('|').toStdString();
        boxes_.clear();
    }
}

// Model 28, the pacemaker slow to answer one request of a command: F4
// pressed while that command waits for the answer is taken at once (the
// busy window says so) and a second press adds nothing. The command stops
// once its answer is in, a threshold test with its end and its window
// closed; then exactly one urgent request goes out, its success is logged
// and its interrogation follows.
TEST_F(LinkGateOnSim, UrgentProgrammingPressedWhileAnAnswerIsAwaitedGoesOutAfterIt) {
    constexpr int kTypeThresholdStep = 27;
    constexpr int kTypeReadStatistics = 7;
    constexpr int kTypeImpedance = 100;
    constexpr int kLateMs = 1500;
    const struct {
        const char* state;
        int lateType;
        std::function<void()> run;  // starts the command; returns once it is over
    } rows[] = {
        {"threshold test, its first step awaited", kTypeThresholdStep,
         [this] { ASSERT_NE(startAmplitudeThresholdTest(w_.get()), nullptr); }},
        {"statistics Read awaited", kTypeReadStatistics,
         [this] {
             w_->openStatistics();
             QWidget* stat = loadedWindow(QStringLiteral("fStat_N"));
             ASSERT_NE(stat, nullptr);
             auto* read = stat->findChild<QAbstractButton*>(QStringLiteral("Stat_NRead"));
             ASSERT_TRUE(read && read->isEnabled());
             read->click();
         }},
        {"impedance measurement awaited", kTypeImpedance, [] { measureImpedance(); }},
    };
    ASSERT_NO_FATAL_FAILURE(start(28));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        const int urgentOk = logCount("Urgent Programming OK:");
        fault({{"kind", "late"}, {"code", row.lateType}, {"delay_ms", kLateMs}, {"times", 1}});
        const int seq = lastSeq();
        QAction* f4 = w_->menuItem(QStringLiteral("ugp"));
        ASSERT_NE(f4, nullptr);
        bool pressed = false;
        QString busyAtPress;
        setWaitTurnHook([&](WaitPoint point, int turn) {
            if (pressed || point != WaitPoint::ExchangeReply || turn < 20 || wandLink().TxBuf[0] != row.lateType)
                return;
            pressed = true;
            f4->trigger();
            if (BusyWindow* busy = BusyWindow::loaded(); busy && BusyWindow::isShown())
                busyAtPress = busy->bbord->text();
            f4->trigger();  // a second press while the first waits
        });
        ASSERT_NO_FATAL_FAILURE(row.run());
        setWaitTurnHook(nullptr);
        ASSERT_TRUE(pressed) << "the awaited answer was not reached";
        EXPECT_EQ(busyAtPress, QStringLiteral("Urgent Programming"));
        ASSERT_TRUE(pumpUntil([&] { return logCount("Urgent Programming OK:") == urgentOk + 1; }, kStatusMs))
            << boxes_.texts.join('|').toStdString();
        ASSERT_TRUE(pumpUntil(
            [&] {
                const std::vector<int> t = typesSince(seq);
                const int urgent = indexOf(t, kTypeUrgent);
                return urgent >= 0 && indexOf(std::vector<int>(t.begin() + urgent, t.end()), kTypeRead) >= 0;
            },
            kStatusMs))
            << "no interrogation after the urgent programming";
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy() && !BusyWindow::isShown(); }, kStatusMs));
        pumpFor(300);  // a second urgent request would go out in this time
        const std::vector<int> types = typesSince(seq);
        EXPECT_EQ(std::count(types.begin(), types.end(), kTypeUrgent), 1);
        EXPECT_EQ(std::count(types.begin(), types.end(), row.lateType), 1) << "the command went on after its answer";
        EXPECT_LT(indexOf(types, row.lateType), indexOf(types, kTypeUrgent));
        EXPECT_EQ(logCount("Urgent Programming OK:"), urgentOk + 1);
        EXPECT_FALSE(failureShown()) << boxes_.texts.join('|').toStdString();
        EXPECT_EQ(loadedWindow(QStringLiteral("Fthr")), nullptr) << "the threshold window stayed";
        EXPECT_FALSE(sim_->ask({{"cmd", "state"}}).value("thr_active").toBool()) << "the threshold test was not ended";
        for (const char* name : {"fStat_N", "Fthr"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy() && !BusyWindow::isShown(); }, kStatusMs));
        boxes_.clear();
    }
}

// The wand pulled (its pseudo-terminal closes) at one moment or another,
// the lost-link box answered Cancel, the wand plugged in again, then a
// command: the command finds the port gone, and Retry on the lost-link box
// runs the whole search on the wand that is back (stop, its confirmation,
// the gain lowered twice), whose gain label then shows what it reports.
TEST_F(LinkGateOnSim, RetryAfterAPulledWandRunsTheWholeSearch) {
    constexpr int kTypeStop = 6;
    constexpr int kTypeStopConfirm = 18;
    constexpr int kTypeGainDown = 21;
    const struct {
        const char* pulled;
        int lateType;  // the reply of this request is late, and the wand is pulled while it is awaited; 0: idle
    } rows[] = {
        {"while idle", 0},
        {"during an interrogation", kTypeRead},
    };
    ASSERT_NO_FATAL_FAILURE(start(25));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pulled);
        int losses = 0;
        boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
            if (text != kLinkLostText) return std::nullopt;
            return ++losses == 1 ? 2 : 1;  // Cancel, then Retry with the wand back
        };
        if (row.lateType != 0) {
            fault({{"kind", "late"}, {"code", row.lateType}, {"delay_ms", 1500}, {"times", 1}});
            bool pulled = false;
            setWaitTurnHook([&](WaitPoint point, int turn) {
                if (point != WaitPoint::ExchangeReply || turn != 20 || pulled) return;
                pulled = true;
                sim_->pull();
            });
            interrogate();
            setWaitTurnHook(nullptr);
            ASSERT_TRUE(pulled);
        } else {
            ASSERT_TRUE(sim_->pull());
        }
        ASSERT_TRUE(pumpUntil([&] { return losses == 1; }, kStatusMs)) << "the pulled wand was not told";
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
        ASSERT_TRUE(sim_->plug());
        const int seq = lastSeq();
        interrogate();
        ASSERT_TRUE(pumpUntil([&] { return losses == 2; }, kStatusMs)) << boxes_.texts.join('|').toStdString();
        ASSERT_TRUE(pumpUntil(
            [&] {
                const std::vector<int> t = typesSince(seq);
                return std::count(t.begin(), t.end(), kTypeGainDown) >= 2;
            },
            kStatusMs))
            << "the search after Retry did not run its exchanges";
        const std::vector<int> types = typesSince(seq);
        EXPECT_GE(indexOf(types, kTypeStop), 0);
        EXPECT_GE(indexOf(types, kTypeStopConfirm), 0);
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy() && !BusyWindow::isShown(); }, kStatusMs));
        const int gain = sim_->ask({{"cmd", "state"}}).value("gain").toInt();
        EXPECT_EQ(wandLink().ecgGain, gain);
        if (auto* label = w_->findChild<QLabel*>(QStringLiteral("lgnval"))) {
            EXPECT_EQ(label->text().trimmed(), QString::number(gain));
        }
        boxes_.answerFor = nullptr;
        boxes_.clear();
        ASSERT_NO_FATAL_FAILURE(interrogate());
    }
}

// Model 28: the wand pulled while a temporary program runs, or in the half
// second after Cancel before the end frame. The lost link is told at once,
// with no "Temporary programming Error"; the window goes on showing the
// program running; with the wand back, Retry finds the interface and the end
// sequence (the lone FF, the pause, the end frame) goes to the pacemaker
// first; its acknowledgement logs the end.
TEST_F(LinkGateOnSim, TemporaryProgramLeftRunningByAPulledWandIsEndedWhenItIsBack) {
    const bool inThePause[] = {false, true};
    ASSERT_NO_FATAL_FAILURE(start(28));
    for (const bool pause : inThePause) {
        SCOPED_TRACE(pause ? "pulled in the pause after Cancel" : "pulled while active");
        bool shownRunning = false;
        bool pulled = false;
        boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
            if (text != kLinkLostText) return std::nullopt;
            shownRunning = end_ && end_->isEnabled() && end_->caption() == QStringLiteral("Cancel");
            sim_->plug();
            return 1;
        };
        ASSERT_TRUE(temporaryProgramRunning()) << boxes_.texts.join('|').toStdString();
        pumpFor(400);
        const int ends = logCount("Temporary Programming End");
        QElapsedTimer sincePulled;
        if (pause) {
            setWaitTurnHook([&](WaitPoint point, int) {
                if (point != WaitPoint::TemporaryEndByte || pulled) return;
                pulled = true;
                sim_->pull();
                sincePulled.start();
            });
            end_->click();
        } else {
            ASSERT_TRUE(sim_->pull());
            pulled = true;
            sincePulled.start();
        }
        ASSERT_TRUE(pumpUntil([&] { return boxes_.texts.contains(kLinkLostText); }, kStatusMs))
            << boxes_.texts.join('|').toStdString();
        setWaitTurnHook(nullptr);
        EXPECT_LT(sincePulled.elapsed(), 2000) << "the lost link was told late";
        EXPECT_TRUE(shownRunning) << "the window did not show the program running";
        ASSERT_TRUE(pumpUntil([&] { return !tempActive(); }, kStatusMs)) << "the temporary program was left running";
        ASSERT_TRUE(pumpUntil([&] { return logCount("Temporary Programming End") == ends + 1; }, kStatusMs));
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy() && !temporaryProgrammingRunning(); }, kStatusMs));
        EXPECT_FALSE(boxes_.texts.contains(QStringLiteral("Temporary programming Error")))
            << boxes_.texts.join('|').toStdString();
        EXPECT_EQ(logCount("Temporary programming Error"), 0);
        boxes_.answerFor = nullptr;
        boxes_.clear();
        // The window closes with Exit, as after any end.
        ASSERT_TRUE(end_ && end_->caption() == QStringLiteral("Exit"));
        end_->click();
        ASSERT_TRUE(pumpUntil(
            [] {
                QWidget* t = loadedWindow(QStringLiteral("tfrm"));
                return !t || !t->isVisible();
            },
            kStatusMs));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        interrogate();
        ASSERT_TRUE(pumpUntil([this] { return commandsEnabled() && !telemetry::linkBusy(); }, kStatusMs));
    }
}

}  // namespace
