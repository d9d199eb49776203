// The threshold test through the main window against the simulated wand:
// stepwise amplitude and automatic sensing tests, the threshold log they
// write, the end that brings the programmed values back, and what happens
// when the program closes, the wand falls silent, a step is refused or the
// wand reports "Communication Lost" in the middle of a test.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "../gui/command_test_support.h"
#include "../gui/program_state.h"
#include "commands/commands.h"
#include "dialogs/dialogs.h"
#include "dialogs/picker_window.h"
#include "platform/flat_button.h"
#include "ecg/ecg.h"
#include "ecg/ecg_log_record.h"
#include "link/link_loss.h"
#include "link/link_state.h"
#include "model/app_state.h"
#include "model/param_codec.h"
#include "panel/panel_display.h"
#include "platform/bounded_wait.h"
#include "platform/log_root.h"
#include "platform/workstation_records.h"
#include "../gui/event_pump.h"
#include "../gui/own_log_root.h"
#include "../gui/unwritable_record.h"
#include "platform/serial_port.h"
#include "platform/window_registry.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "threshold/owed_threshold_ends.h"
#include "threshold/threshold.h"
#include "threshold/threshold_frames.h"
#include "threshold/threshold_window.h"
#include "wand_sim_process.h"
#include "window_on_sim.h"

namespace {

using namespace commandtest;

constexpr int kStartUpMs = 8000;
constexpr int kFrameMs = 3000;
// An exchange with a silent wand gives up after its reply deadline (a little
// over three seconds for these frames); the error box follows at once.
constexpr qint64 kSilentBoundMs = 5000;
constexpr const char* kEndPayload = "0D 10 00";
constexpr const char* kStopPayload = "0C 00 00";

class ThresholdOnSim : public ::testing::Test {
protected:
    // A simulator playing `model`, interrogated through the main window, with
    // a log root of its own: the entries counted are this start's alone,
    // however many tests ran before in this process.
    void start(int model) {
        resetProgramState();
        logs_.emplace();  // the earlier start's root goes first, giving back the one before it
        boxes_.clear();
        sim_ = std::make_unique<WandSimProcess>(QStringList{"--model", QString::number(model)});
        ASSERT_TRUE(sim_->started());
        ASSERT_TRUE(startMainWindowOnSim(w_, *sim_, kStartUpMs));
        interrogate();
        ASSERT_EQ(appState().ModelCode, model);
        ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown(); }, kStartUpMs));
        // The simulated heart beats at the programmed basic rate, so the
        // strip tells paced from sensed beats as it would on a patient.
        // The strip reads the beat period from the basic-rate period button.
        const int periodMs = panelDisplay().caption(QStringLiteral("lrms")).trimmed().split(' ').value(0).toInt();
        const int bpm = periodMs > 0 ? (60000 + periodMs / 2) / periodMs
                                     : panelDisplay().caption(QStringLiteral("lrbpm")).trimmed().toInt();
        if (bpm > 0) sim_->ask({{"cmd", "set"}, {"rate", bpm}});
        imageBefore_ = simState().value("image").toString();
        workingBefore_ = appState().WorkingParams;
        boxes_.clear();
    }
    void TearDown() override {
        BusyWindow::unload();
        closeMainWindowOnSim(w_);
        sim_.reset();
        logs_.reset();
        resetProgramState();
    }

    QJsonObject simState() { return sim_->ask({{"cmd", "state"}}); }
    QJsonArray thrFrames() { return simState().value("thr_frames").toArray(); }
    QStringList frameKinds() {
        QStringList kinds;
        for (const auto& f : thrFrames()) kinds << f.toObject().value("kind").toString();
        return kinds;
    }
    void fault(QJsonObject f) {
        f["cmd"] = "fault";
        sim_->ask(f);
    }

    // Opens the threshold window with `tested` chosen, on the ventricle where
    // a chamber list is shown.
    ThresholdWindow* open(threshold::Tested tested) {
        w_->openThresholdWindow();
        auto* win = qobject_cast<ThresholdWindow*>(loadedWindow(QStringLiteral("Fthr")));
        if (!win) return nullptr;
        if (win->chamberListVisible() && win->cmbChamber->count() > 1) win->cmbChamber->setCurrentIndex(1);
        QRadioButton* option = tested == threshold::Tested::Sensing      ? win->thropsen
                               : tested == threshold::Tested::PulseWidth ? win->thrOPPW
                                                                         : win->thropamp;
        option->click();
        return win;
    }
    // Start (or Next) pressed; true once the simulator has taken `frames` test frames in all.
    bool press(ThresholdWindow* win, int frames) {
        if (!win->thrstart->isEnabled()) return false;
        win->thrstart->click();
        return pumpUntil([&] { return thrFrames().size() >= frames; }, kFrameMs);
    }
    int stepEntries() {
        int n = 0;
        for (const auto& e : logEntries())
            if (e.back() == 8 && entryText(e) == "Threshold  OK:") ++n;
        return n;
    }
    // The requests the simulator received, as "type payload".
    QStringList received() {
        QStringList out;
        const QJsonArray frames = sim_->ask({{"cmd", "received"}, {"since", 0}}).value("frames").toArray();
        for (const auto& f : frames)
            out << QString::number(f.toObject().value("type").toInt()) + " " + f.toObject().value("payload").toString();
        return out;
    }
    // The pacemaker holds its programmed values again and the program its programmed set.
    void expectRestored() {
        const QJsonObject st = simState();
        EXPECT_FALSE(st.value("thr_active").toBool());
        EXPECT_EQ(st.value("thr_in_force").toString(), imageBefore_);
        EXPECT_EQ(st.value("image").toString(), imageBefore_);
        EXPECT_EQ(appState().WorkingParams, workingBefore_);
        EXPECT_FALSE(thresholdTestRunning());
    }

    std::optional<OwnLogRoot> logs_;
    std::unique_ptr<WandSimProcess> sim_;
    std::unique_ptr<MainWindow> w_;
    BoxScript boxes_;
    QString imageBefore_;
    ParamSet workingBefore_;  // the programmed set as the panel holds it after the interrogation
};

TEST_F(ThresholdOnSim, StepwiseAmplitudeTestLowersStepByStepAndEndRestoresTheProgrammedValues) {
    for (int model : {12, 21, 25, 28}) {
        SCOPED_TRACE(model);
        ASSERT_NO_FATAL_FAILURE(start(model));
        ThresholdWindow* win = open(threshold::Tested::Amplitude);
        ASSERT_NE(win, nullptr);

        ASSERT_TRUE(press(win, 1));
        EXPECT_TRUE(simState().value("thr_active").toBool());
        EXPECT_EQ(win->thrstart->text(), "Next");
        ASSERT_TRUE(press(win, 3));
        ASSERT_TRUE(press(win, 5));
        EXPECT_EQ(frameKinds(), (QStringList{"first", "stop", "step", "stop", "step"}));
        // Each step lowered the value under test by one.
        const QJsonObject registers = simState().value("thr_registers").toObject();
        EXPECT_EQ(registers.size(), 1);
        EXPECT_EQ(stepEntries(), 3);
        EXPECT_TRUE(thresholdTestRunning());
        EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();

        win->thrend->click();
        ASSERT_TRUE(pumpUntil([&] { return frameKinds().size() == 6; }, kFrameMs));
        EXPECT_EQ(frameKinds().back(), "end");
        EXPECT_TRUE(pumpUntil([] { return !isWindowLoaded(QStringLiteral("Fthr")); }, kFrameMs));
        expectRestored();
        EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
        TearDown();
    }
}

TEST_F(ThresholdOnSim, AutomaticSensingTestStepsByItselfFindsTheThresholdAndLogsTheStrip) {
    for (int model : {12, 21, 25, 28}) {
        if (qEnvironmentVariableIsSet("THR_MODEL") && qEnvironmentVariableIntValue("THR_MODEL") != model) continue;
        SCOPED_TRACE(model);
        ASSERT_NO_FATAL_FAILURE(start(model));
        sim_->ask({{"cmd", "thr_config"}, {"sense_after", 2}});
        ThresholdWindow* win = open(threshold::Tested::Sensing);
        ASSERT_NE(win, nullptr);
        ASSERT_TRUE(win->chkAuto->isVisible());
        win->chkAuto->click();
        const std::filesystem::path thx = std::filesystem::path(ecgLogBasePath()).concat(kThrLogExt);
        const auto sizeBefore = std::filesystem::exists(thx) ? std::filesystem::file_size(thx) : 0;

        ASSERT_TRUE(press(win, 1));
        // Three beats per step, two steps, then sensed beats: about ten seconds.
        ASSERT_TRUE(pumpUntil([&] { return !boxes_.texts.isEmpty(); }, 40000)) << frameKinds().join(',').toStdString();
        ASSERT_EQ(boxes_.texts.size(), 1);
        EXPECT_TRUE(boxes_.texts[0].startsWith("Threshold Found(")) << boxes_.texts[0].toStdString();
        EXPECT_EQ(frameKinds(), (QStringList{"first", "stop", "step", "stop", "step", "end"}))
            << boxes_.texts.join('|').toStdString() << " rate " << simState().value("rate").toInt() << " lrms "
            << panelDisplay().caption(QStringLiteral("lrms")).toStdString();
        EXPECT_TRUE(pumpUntil([] { return !isWindowLoaded(QStringLiteral("Fthr")); }, kFrameMs));
        expectRestored();

        // The threshold log: whole records, one "STAR" for each accepted step
        // on its first event, the value under test beside each event.
        ASSERT_TRUE(std::filesystem::exists(thx));
        std::ifstream in(thx, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        ASSERT_EQ(bytes.size() % kThrLogRecLen, 0u);
        int starts = 0, valued = 0;
        for (std::size_t at = sizeBefore; at + kThrLogRecLen <= bytes.size(); at += kThrLogRecLen) {
            const std::string txtA(bytes.begin() + static_cast<long>(at + kOffTxtA),
                                   bytes.begin() + static_cast<long>(at + kOffTxtA + kTxtLen));
            const std::string txtV(bytes.begin() + static_cast<long>(at + kOffTxtV),
                                   bytes.begin() + static_cast<long>(at + kOffTxtV + kTxtLen));
            if (txtA == "STAR" || txtV == "STAR") ++starts;
            const std::string val(bytes.begin() + static_cast<long>(at + kThrLogRecLen - kThrValLen),
                                  bytes.begin() + static_cast<long>(at + kThrLogRecLen));
            if (val.find_first_not_of(' ') != std::string::npos) ++valued;
        }
        EXPECT_EQ(starts, 3);
        EXPECT_GT(valued, 0);
        TearDown();
    }
}

TEST_F(ThresholdOnSim, OlderDualChamberStepsByWritesAndEndWritesTheProgrammedSetBack) {
    for (int model : {5, 6}) {
        SCOPED_TRACE(model);
        ASSERT_NO_FATAL_FAILURE(start(model));
        ThresholdWindow* win = open(threshold::Tested::PulseWidth);
        ASSERT_NE(win, nullptr);
        ASSERT_TRUE(press(win, 1));
        ASSERT_TRUE(press(win, 2));
        EXPECT_EQ(frameKinds(), (QStringList{"write", "write"}));
        EXPECT_NE(simState().value("image").toString(), imageBefore_);  // the lowered pulse width is in force
        EXPECT_EQ(stepEntries(), 2);

        int interrogationsBefore = 0;
        for (const QString& r : received()) interrogationsBefore += r.startsWith("1 ") ? 1 : 0;
        win->thrend->click();
        ASSERT_TRUE(pumpUntil([&] { return frameKinds().size() == 3; }, kFrameMs));
        EXPECT_TRUE(pumpUntil([] { return !isWindowLoaded(QStringLiteral("Fthr")); }, kFrameMs));
        // The programmed set is written back, then the pacemaker is read again.
        EXPECT_EQ(simState().value("image").toString(), imageBefore_);
        EXPECT_TRUE(pumpUntil(
            [&] {
                int reads = 0;
                for (const QString& r : received()) reads += r.startsWith("1 ") ? 1 : 0;
                return reads > interrogationsBefore;
            },
            2 * kFrameMs));
        EXPECT_EQ(appState().WorkingParams, workingBefore_);
        EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
        TearDown();
    }
}

// What a step puts in force is on record from before the first step's frame
// until the test's end is acknowledged: which pacemaker, which test, and for
// the Dual group the values its end writes back and the writes it may hold. A step whose record cannot
// be written (the disk full, a folder in the way of its new file) is not
// sent, and the clinician is told why; nor is one in a log folder that
// cannot be written at all, which keeps no command's record.
TEST_F(ThresholdOnSim, WhatAStepPutsInForceIsOnRecordUntilTheEnd) {
    for (int model : {28, 6}) {
        SCOPED_TRACE(model);
        ASSERT_NO_FATAL_FAILURE(start(model));
        const std::filesystem::path record = threshold::thisWorkstationsThresholdRecord();
        const ParamImage programmed = appState().ParaImage;
        ThresholdWindow* win = open(threshold::Tested::PulseWidth);
        ASSERT_NE(win, nullptr);
        EXPECT_FALSE(std::filesystem::exists(record));

        const auto unwritableWays =
            [&]() -> std::vector<std::pair<const char*, std::function<std::shared_ptr<void>()>>> {
            return {{"log folder read-only", [] { return std::make_shared<Unchangeable>(logRoot()); }},
                    {"disk full", [] { return std::make_shared<unwritablerecord::FullDisk>(); }},
                    {"a folder named like the new file", [&record] {
                         const std::filesystem::path fresh = record.string() + ".new";
                         std::filesystem::create_directories(fresh / "inside");
                         return std::shared_ptr<void>(nullptr, [fresh](void*) { std::filesystem::remove_all(fresh); });
                     }}};
        };
        for (const auto& [name, make] : unwritableWays()) {
            SCOPED_TRACE(name);
            boxes_.clear();
            std::shared_ptr<void> unwritable = make();
            boxes_.onAsk = [&unwritable] { unwritable.reset(); };
            win->thrstart->click();
            ASSERT_TRUE(pumpUntil([&] { return !boxes_.texts.isEmpty() && !telemetry::linkBusy(); }, kFrameMs));
            unwritable.reset();
            boxes_.onAsk = nullptr;
            pumpFor(300);  // time for a step frame to reach the wand, were one sent
            if (std::string_view(name) == "log folder read-only") {
                // A folder that cannot be written keeps no record of any
                // command: none claims the link.
                EXPECT_TRUE(boxes_.texts.value(0).startsWith(
                    QStringLiteral("Nothing was sent to the pacemaker: no command goes without its record on this "
                                   "workstation's journal in the log folder ") +
                    QString::fromStdString(logRoot().string()) + QStringLiteral(", which cannot be written (")))
                    << boxes_.texts.join('|').toStdString();
            } else {
                EXPECT_TRUE(boxes_.texts.value(0).startsWith(
                    QStringLiteral("The record of the threshold test could not be written in the log folder ")))
                    << boxes_.texts.join('|').toStdString();
                EXPECT_TRUE(boxes_.texts.value(0).endsWith(QStringLiteral("): the threshold test is not started")));
            }
            EXPECT_EQ(thrFrames().size(), 0);
            EXPECT_FALSE(std::filesystem::exists(record));
            EXPECT_TRUE(win->thrstart->isEnabled());
        }
        boxes_.clear();

        ASSERT_TRUE(press(win, 1));
        const RecordFileRead file = readRecordFile(record, threshold::kThresholdRecordMaxBytes);
        const threshold::OwedThresholdEndsRead read = threshold::decodeOwedThresholdEnds(file.bytes);
        ASSERT_TRUE(read.ends.has_value()) << read.damage;
        ASSERT_EQ(read.ends->size(), 1u);
        const threshold::OwedThresholdEnd& owed = read.ends->front();
        EXPECT_EQ(owed.pacer, commands::currentAddress());
        EXPECT_EQ(owed.modelCode, model);
        EXPECT_EQ(owed.tested, threshold::Tested::PulseWidth);
        if (model == 6) {
            EXPECT_EQ(owed.restore, std::vector<std::uint8_t>(
                                        programmed.begin() + kImageFirstParamByte,
                                        programmed.begin() + kImageFirstParamByte + threshold::kDualWriteCount));
        }
        ASSERT_TRUE(press(win, model == 6 ? 2 : 3));
        EXPECT_TRUE(std::filesystem::exists(record));
        if (model == 6) {
            // Each write goes on record before it goes: the one the pacemaker took is named.
            const threshold::OwedThresholdEndsRead again = threshold::decodeOwedThresholdEnds(
                readRecordFile(record, threshold::kThresholdRecordMaxBytes).bytes);
            ASSERT_TRUE(again.ends.has_value() && again.ends->size() == 1u) << again.damage;
            const QByteArray inForce = QByteArray::fromHex(simState().value("image").toString().toLatin1()).left(11);
            const std::vector<std::vector<std::uint8_t>>& steps = again.ends->front().steps;
            EXPECT_NE(std::find(steps.begin(), steps.end(), std::vector<std::uint8_t>(inForce.begin(), inForce.end())),
                      steps.end());
        }

        win->thrend->click();
        EXPECT_TRUE(
            pumpUntil([] { return !isWindowLoaded(QStringLiteral("Fthr")) && !telemetry::linkBusy(); }, 2 * kFrameMs));
        EXPECT_FALSE(simState().value("thr_active").toBool());
        EXPECT_FALSE(std::filesystem::exists(record));
        EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
        TearDown();
    }
}

TEST_F(ThresholdOnSim, StripButtonOpensItsPickerAndThePickShowsOnTheStrip) {
    ASSERT_NO_FATAL_FAILURE(start(25));
    ThresholdWindow* win = open(threshold::Tested::Amplitude);
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(win->thrampl->isVisible());
    QTest::mouseClick(win->thrampl, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(pumpUntil([] { return openPickerWindow() != nullptr; }, 2000));
    PickerWindow* picker = openPickerWindow();
    EXPECT_EQ(picker->pickerId(), PickerId::Amplitude);
    EXPECT_EQ(picker->origin(), PickerOrigin::Threshold);
    int pressed = -1;
    for (int i = 0; i < picker->buttonCount(); ++i)
        if (picker->valueButton(i) && picker->valueButton(i)->pressedState()) pressed = i;
    ASSERT_GT(pressed, 0);
    const ParamSet before = appState().WorkingParams;
    QTest::mouseClick(picker->valueButton(pressed - 1), Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_TRUE(pumpUntil([&] { return !(appState().WorkingParams == before); }, 2000));
    // The strip shows the panel's new caption.
    EXPECT_TRUE(pumpUntil([&] { return openPickerWindow() == nullptr; }, 2000));
    const QString shown = win->thrampl->text();
    EXPECT_TRUE(shown == panelDisplay().caption(QStringLiteral("lvm")) ||
                shown == panelDisplay().caption(QStringLiteral("lam")))
        << shown.toStdString();
    EXPECT_NE(shown, QString());
}

TEST_F(ThresholdOnSim, ClosingTheProgramMidTestSendsTheEndBeforeThePortCloses) {
    ASSERT_NO_FATAL_FAILURE(start(25));
    ThresholdWindow* win = open(threshold::Tested::Amplitude);
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(press(win, 1));
    ASSERT_TRUE(press(win, 3));
    w_->close();
    ASSERT_TRUE(pumpUntil([&] { return !w_->port->isOpen(); }, 10000));
    // The stop was written before the port closed; the simulator reads it
    // from the terminal in its own time.
    QStringList got;
    qsizetype end = -1;
    qsizetype stop = -1;
    pumpUntil(
        [&] {
            got = received();
            end = got.lastIndexOf("6 " + QString::fromLatin1(kEndPayload));
            stop = got.lastIndexOf("6 " + QString::fromLatin1(kStopPayload));
            return end >= 0 && stop > end;
        },
        5000);
    ASSERT_GE(end, 0) << got.join('|').toStdString();
    EXPECT_GT(stop, end) << got.join('|').toStdString();
    EXPECT_FALSE(simState().value("thr_active").toBool());
    EXPECT_FALSE(boxes_.texts.contains("Threshold Error")) << boxes_.texts.join('|').toStdString();
}

TEST_F(ThresholdOnSim, ClosingTheWindowMidTestEndsTheTestFirst) {
    ASSERT_NO_FATAL_FAILURE(start(28));
    ThresholdWindow* win = open(threshold::Tested::Amplitude);
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(press(win, 1));
    ASSERT_TRUE(press(win, 3));
    win->close();
    EXPECT_EQ(frameKinds(), (QStringList{"first", "stop", "step", "end"}));
    EXPECT_TRUE(pumpUntil([] { return !isWindowLoaded(QStringLiteral("Fthr")); }, kFrameMs));
    expectRestored();
    EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
}

TEST_F(ThresholdOnSim, LinkLostMidTestEndsTheTestBeforeThePortCloses) {
    ASSERT_NO_FATAL_FAILURE(start(12));
    ThresholdWindow* win = open(threshold::Tested::Amplitude);
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(press(win, 1));
    ASSERT_TRUE(simState().value("thr_active").toBool());
    boxes_.answers = {2};  // the link-loss box: Cancel
    handleLinkLoss();
    EXPECT_EQ(frameKinds(), (QStringList{"first", "end"}));
    EXPECT_FALSE(simState().value("thr_active").toBool());
    EXPECT_FALSE(isWindowLoaded(QStringLiteral("Fthr")));
    EXPECT_FALSE(w_->port->isOpen());
    EXPECT_FALSE(thresholdTestRunning());
}

TEST_F(ThresholdOnSim, SilentWandMidTestIsAnErrorWithinTheBoundAndTheEndWarnsWhenItCannotBeSent) {
    ASSERT_NO_FATAL_FAILURE(start(21));
    ThresholdWindow* win = open(threshold::Tested::Amplitude);
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(press(win, 1));
    sim_->ask({{"cmd", "silent"}, {"on", true}});
    boxes_.answers = {2, 2, 1};  // Cancel, Cancel, OK
    QElapsedTimer t;
    t.start();
    win->thrstart->click();
    EXPECT_LT(t.elapsed(), kSilentBoundMs);
    EXPECT_EQ(boxes_.texts, QStringList{"Threshold Error"});
    EXPECT_TRUE(win->thrend->isEnabled());

    t.restart();
    win->thrend->click();
    EXPECT_LT(t.elapsed(), kSilentBoundMs);
    EXPECT_EQ(boxes_.texts, (QStringList{"Threshold Error", "Threshold Error",
                                         "Initial values Programming Error, Please check parameters"}));
    EXPECT_TRUE(pumpUntil([] { return !isWindowLoaded(QStringLiteral("Fthr")); }, kFrameMs));
    sim_->ask({{"cmd", "silent"}, {"on", false}});
    // Nothing was taken while the wand was silent: the first step is still in force.
    EXPECT_EQ(frameKinds(), QStringList{"first"});
    EXPECT_TRUE(simState().value("thr_active").toBool());
}

TEST_F(ThresholdOnSim, RefusedStepRetriesWithTheFirstStepFrameAndCommunicationLostOffersRetryOrEnd) {
    ASSERT_NO_FATAL_FAILURE(start(28));
    ThresholdWindow* win = open(threshold::Tested::Amplitude);
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(press(win, 1));
    const QString firstData = thrFrames()[0].toObject().value("data").toString();

    // A refused step: "Threshold Error", Retry sends the first-step frame with the lowered value.
    fault({{"kind", "refuse"}, {"code", 27}, {"reason", 69}, {"times", 1}});
    boxes_.answers = {1};
    win->thrstart->click();
    ASSERT_TRUE(pumpUntil([&] { return frameKinds().size() >= 3; }, kFrameMs)) << frameKinds().join(',').toStdString();
    EXPECT_EQ(boxes_.texts, QStringList{"Threshold Error"});
    EXPECT_EQ(frameKinds(), (QStringList{"first", "stop", "first"}));
    const QString retried = thrFrames().last().toObject().value("data").toString();
    EXPECT_NE(retried, firstData);
    EXPECT_TRUE(thresholdTestRunning());

    // "Communication Lost" reported by the wand: Retry sends a first-step frame again.
    boxes_.clear();
    sim_->ask({{"cmd", "thr_clear"}});
    boxes_.answers = {1, 2};  // Retry, then Cancel on the next report
    sim_->ask({{"cmd", "event"}, {"name", "comm_lost"}});
    ASSERT_TRUE(pumpUntil([&] { return boxes_.texts.contains("Communication Lost"); }, 2 * kFrameMs));
    ASSERT_TRUE(pumpUntil([&] { return frameKinds().contains("first"); }, kFrameMs))
        << frameKinds().join(',').toStdString();
    ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown(); }, kFrameMs));
    // Cancel on a second report ends the test with the end frame.
    sim_->ask({{"cmd", "event"}, {"name", "comm_lost"}});
    ASSERT_TRUE(pumpUntil([&] { return frameKinds().contains("end"); }, 2 * kFrameMs))
        << frameKinds().join(',').toStdString();
    EXPECT_TRUE(pumpUntil([] { return !isWindowLoaded(QStringLiteral("Fthr")); }, kFrameMs));
    expectRestored();
}

TEST_F(ThresholdOnSim, CommunicationLostRightBehindAStepsAcknowledgementIsReported) {
    ASSERT_NO_FATAL_FAILURE(start(28));
    ThresholdWindow* win = open(threshold::Tested::Amplitude);
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(press(win, 1));

    // The wand reports "Communication Lost" in the very write that acknowledges the next step.
    fault({{"kind", "trailing_event"}, {"code", 27}, {"name", "comm_lost"}, {"times", 1}});
    boxes_.answers = {2};  // Cancel ends the test
    win->thrstart->click();
    ASSERT_TRUE(pumpUntil([&] { return boxes_.texts.contains("Communication Lost"); }, 2 * kFrameMs))
        << boxes_.texts.join(',').toStdString();
    ASSERT_TRUE(pumpUntil([&] { return frameKinds().contains("end"); }, 2 * kFrameMs))
        << frameKinds().join(',').toStdString();
    EXPECT_TRUE(pumpUntil([] { return !isWindowLoaded(QStringLiteral("Fthr")); }, kFrameMs));
    // The event went out in the acknowledgement's own write.
    int behind = 0;
    for (const auto& f : sim_->ask({{"cmd", "received"}, {"since", 0}}).value("frames").toArray())
        if (f.toObject().value("note").toString().contains("fault: event behind reply")) ++behind;
    EXPECT_EQ(behind, 1);
    // Reported once, and logged.
    EXPECT_EQ(boxes_.texts, QStringList{"Communication Lost"});
    int logged = 0;
    for (const auto& e : logEntries())
        if (entryText(e) == "Communication Lost:") ++logged;
    EXPECT_EQ(logged, 1);
    expectRestored();
}

}  // namespace
