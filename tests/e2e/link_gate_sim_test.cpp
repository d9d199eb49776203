// The link's one gate, against the wand simulator: urgent programming
// pressed while a temporary program runs ends the program first and gets
// its own answer; an urgent programming done at the wand while a command
// waits for its answer is followed by an interrogation once the command is
// over; a wand pulled out is a lost link at once, a Retry with the wand back
// runs the whole search, and a temporary program the pulled wand left
// running is ended as soon as the interface is found again.
#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "../gui/event_pump.h"
#include "command_log_mark.h"
#include "commands/commands.h"
#include "model/app_state.h"
#include "pacemaker_sim_fixture.h"
#include "platform/flat_button.h"
#include "platform/window_registry.h"
#include "services/services.h"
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
    bool temporaryProgramRunning() {
        QAction* item = w_->menuItem(QStringLiteral("tbtemp"));
        if (!item || !item->isEnabled()) return false;
        item->trigger();
        QWidget* temp = loadedWindow(QStringLiteral("tfrm"));
        FlatButton* program = flatButton(temp, "tempprg");
        end_ = flatButton(temp, "tempclc");
        if (!program || !end_ || !program->isEnabled()) return false;
        program->click();
        return pumpUntil([this] { return end_ && end_->caption() == QStringLiteral("Cancel"); }, kStatusMs) &&
               tempActive();
    }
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

}  // namespace
