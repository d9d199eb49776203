// Urgent programming through real key presses (XTest) against the wand
// simulator, with the wand gone quiet for longer than the urgent request's
// time (its answer cut, the stream held behind the rest of it), and F4
// pressed again while that request waits: the second press goes once the
// first request has failed, the wand is back by then and answers it and its
// interrogation, and the wand that answered is never said to be lost, nor
// treated as gone afterwards.
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "../gui/event_pump.h"
#include "../gui/program_state.h"
#include "commands/commands.h"
#include "link/link.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "real_keys.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "wand_sim_process.h"
#include "window_on_sim.h"
#include "x_server.h"

namespace {

using namespace realkeys;

constexpr int kModel = 28;
constexpr int kTypeRead = 1;
constexpr int kTypeUrgent = 11;
// Longer than the urgent request's time: the first request fails for it.
constexpr int kQuietMs = 5000;
// A press into the first request's wait, this long after it began.
constexpr int kSecondPressMs = 1000;
const QString kLinkLost = QStringLiteral("Interface connection lost, please check connection");

class UrgentLinkReturn : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(XServerForTest::onPath("xdotool").empty()) << "scripts/deps installs xdotool";
    }
    void TearDown() override {
        setWaitTurnHook(nullptr);
        pumpUntil([] { return urgentIdle() && topWorkWaiting() == 0; }, kLoadedMs);
        BusyWindow::unload();
        closeMainWindowOnSim(window_);
        sim_.reset();
        resetProgramState();
    }

    bool startInterrogated() {
        resetProgramState();
        sim_ = std::make_unique<WandSimProcess>(QStringList{"--model", QString::number(kModel)});
        if (!sim_->started() || !startMainWindowOnSim(window_, *sim_, kLoadedMs)) return false;
        interrogate();
        return pumpUntil([] { return urgentIdle() && topWorkWaiting() == 0; }, kLoadedMs) &&
               appState().ModelCode == kModel && hasKeyboard(window_.get());
    }
    int countOf(int type) {
        int n = 0;
        for (const auto& f : sim_->received(0)) n += f.toObject().value("type").toInt() == type ? 1 : 0;
        return n;
    }
    // F4 once more, into the wait of the urgent request's exchange, once it
    // has waited kSecondPressMs.
    void pressAgainInTheRequestsWait() {
        setWaitTurnHook([this](WaitPoint at, int) {
            if (pressedAgain_ || at != WaitPoint::ExchangeReply || wandLink().TxBuf[0] != kTypeUrgent) return;
            if (!waitClock_.isValid()) waitClock_.start();
            if (waitClock_.elapsed() < kSecondPressMs) return;
            pressedAgain_ = xdotool({QStringLiteral("key"), QStringLiteral("F4")});
        });
    }

    std::unique_ptr<WandSimProcess> sim_;
    std::unique_ptr<MainWindow> window_;
    bool pressedAgain_ = false;
    QElapsedTimer waitClock_;
};

// The urgent request's answer is cut: its first bytes come, the rest (and
// the stream behind it) 5 s later.
TEST_F(UrgentLinkReturn, NoLostLinkIsToldOnceTheWandHasAnswered) {
    ASSERT_TRUE(startInterrogated());
    QStringList shown;
    const BoxWatch boxes([&shown](MessageBox* box, const QString& text, qint64 stoodMs, int) {
        if (!shown.contains(text)) shown << text;
        // The clinician reads a notice and closes it; a lost-link box is cancelled.
        if (stoodMs > 300) box->answerLeastCommitting();
    });
    sim_->ask(
        {{"cmd", "fault"}, {"kind", "split"}, {"code", kTypeUrgent}, {"at", 3}, {"delay_ms", kQuietMs}, {"times", 1}});
    pressAgainInTheRequestsWait();
    const int readsBefore = countOf(kTypeRead);
    ASSERT_TRUE(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), xWindow(window_.get()),
                         QStringLiteral("key"), QStringLiteral("F4")}));
    // Both urgent requests went, the second answered and read after.
    ASSERT_TRUE(pumpUntil([&] { return countOf(kTypeUrgent) == 2 && countOf(kTypeRead) > readsBefore && urgentIdle(); },
                          kLoadedMs))
        << shown.join(" | ").toStdString();
    EXPECT_TRUE(pressedAgain_);
    ASSERT_TRUE(pumpUntil([] { return urgentIdle() && topWorkWaiting() == 0 && !openMessageBox(); }, kLoadedMs));
    // A moment more: nothing said of the wand afterwards.
    pumpFor(1500);
    EXPECT_FALSE(shown.contains(kLinkLost)) << shown.join(" | ").toStdString();
    EXPECT_TRUE(window_->port->isOpen());
    // The wand is there for the next command: Interrogate reads it.
    const int readsThen = countOf(kTypeRead);
    interrogate();
    EXPECT_TRUE(pumpUntil([&] { return countOf(kTypeRead) > readsThen && urgentIdle(); }, kLoadedMs));
    pumpFor(300);
    EXPECT_FALSE(shown.contains(kLinkLost)) << shown.join(" | ").toStdString();
}

}  // namespace
