// Temporary programming on a noisy line, against the wand simulator: one
// stray byte behind every frame the wand sends in place of its stream, while
// the pacemaker reports its temporary program active every period. The
// program runs on without an error until the user cancels it, and its end
// goes out and is acknowledged as on a clean line.
#include <QAction>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <optional>

#include "command_log_mark.h"
#include "pacemaker_sim_fixture.h"
#include "platform/bounded_wait.h"
#include "../gui/event_pump.h"
#include "platform/flat_button.h"
#include "platform/window_registry.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "window_on_sim.h"

namespace {

using namespace commandtest;

constexpr int kStatusMs = 5000;
const QString kEndFrameModel28 = QStringLiteral("1A 03 0C 00 00 45 BD FF");

class TemporaryOnNoisyLine : public PacemakerCommands {
protected:
    void start(int model) {
        ASSERT_NO_FATAL_FAILURE(PacemakerCommands::start(model));
        ASSERT_NO_FATAL_FAILURE(interrogateFresh());
        ASSERT_EQ(appState().ModelCode, model);
        ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown(); }, kStatusMs));
        log_.emplace();  // the log root is shared by the whole run
    }
    void TearDown() override {
        if (QWidget* open = loadedWindow(QStringLiteral("tfrm"))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PacemakerCommands::TearDown();
    }

    int logCount(const std::string& text) const { return log_ ? log_->count(text) : 0; }

    // Tools / Temporary programming, as the user opens it.
    bool openTemporaryProgramming(FlatButton*& program, FlatButton*& end) {
        return openTemporaryProgrammingFromMenu(*w_, program, end);
    }

    // Stray bytes the simulator has put on the line so far.
    int noiseSent() { return sim_->ask({{"cmd", "state"}}).value("noise").toObject().value("sent").toInt(); }

    std::optional<CommandLogMark> log_;
};

// Model 28, a stray byte A5 behind every status of the running temporary
// program: run after run it stays active for five seconds (longer than the
// wait between two statuses) with no "Temporary programming Error", then
// Cancel ends it with the lone FF, the pause and the end frame, acknowledged
// and logged.
TEST_F(TemporaryOnNoisyLine, StrayByteBehindEveryStatusGivesNoError) {
    constexpr int kRuns = 3;
    constexpr int kActiveMs = 5000;
    ASSERT_NO_FATAL_FAILURE(start(28));
    FlatButton* program = nullptr;
    FlatButton* end = nullptr;
    ASSERT_TRUE(openTemporaryProgramming(program, end));

    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        ASSERT_TRUE(
            pumpUntil([&] { return program->isEnabled() && end->caption() == QStringLiteral("Exit"); }, kStatusMs));
        ASSERT_TRUE(sim_->noiseEveryPeriod(true));
        const int ons = logCount("Temporary Programming ON(150 BPM)");
        program->click();
        ASSERT_TRUE(
            pumpUntil([&] { return end->caption() == QStringLiteral("Cancel") || !boxes_.texts.isEmpty(); }, kStatusMs))
            << "no active status taken";
        ASSERT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
        EXPECT_EQ(logCount("Temporary Programming ON(150 BPM)"), ons + 1);

        const int noiseBefore = noiseSent();
        EXPECT_FALSE(pumpUntil([&] { return end->caption() != QStringLiteral("Cancel") || !boxes_.texts.isEmpty(); },
                               kActiveMs));
        ASSERT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
        ASSERT_EQ(logCount("Temporary programming Error"), 0);
        ASSERT_EQ(end->caption(), QStringLiteral("Cancel")) << "the window dropped to Exit by itself";
        const QJsonObject running = sim_->ask({{"cmd", "temp"}});
        ASSERT_TRUE(running.value("active").toBool());
        // the noise was on the line all along: a stray byte behind every period (about 50)
        EXPECT_GE(noiseSent() - noiseBefore, kActiveMs / 200);

        const int ends = logCount("Temporary Programming End");
        const int seq = lastSeq();
        end->click();
        ASSERT_TRUE(pumpUntil([&] { return logCount("Temporary Programming End") == ends + 1; }, kStatusMs))
            << boxes_.texts.join('|').toStdString();
        const QJsonArray frames = sim_->received(seq);
        // Its pacemaker identified first, then the end sequence.
        ASSERT_GE(frames.size(), 3);
        EXPECT_EQ(frames[0].toObject().value("name").toString(), QStringLiteral("cmd_identify"));
        EXPECT_EQ(frames[1].toObject().value("wire").toString(), QStringLiteral("FF"));
        EXPECT_EQ(frames[2].toObject().value("wire").toString(), kEndFrameModel28);
        EXPECT_FALSE(sim_->ask({{"cmd", "temp"}}).value("active").toBool());
        ASSERT_TRUE(pumpUntil([&] { return !w_->toolButtonPressed(8); }, kStatusMs));
        EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
        EXPECT_EQ(logCount("Temporary programming Error"), 0);
        ASSERT_TRUE(sim_->noiseEveryPeriod(false));
        ASSERT_TRUE(sim_->streamGoesOn(2, kStatusMs));
    }
}

}  // namespace
