// Marker telemetry, ECG recording, the strip's gain slider and the thermal
// printout of a saved ECG log, driven through the main window against the
// wand simulator.
#include <QAction>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QSlider>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "../gui/command_test_support.h"
#include "../gui/program_state.h"
#include "cmdlog/cmdlog.h"
#include "cmdlog/cmdlog_file.h"
#include "commands/commands.h"
#include "ecg/ecg.h"
#include "ecg/ecg_log_record.h"
#include "ecg/ecg_log_viewer.h"
#include "ecg/ecg_log_viewing.h"
#include "link/link.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "../gui/event_pump.h"
#include "platform/busy_indicator.h"
#include "platform/log_root.h"
#include "platform/serial_port.h"
#include "platform/user_dialogs.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "wand_sim_process.h"
#include "window_on_sim.h"

namespace {

using namespace commandtest;

// Upper limit in milliseconds for start-up and for the busy window to go away. The waits end as
// soon as their condition holds, so a larger value costs time only when a test fails.
constexpr int kStartUpMs = 5000;
// Limit for one whole waitFrames call, not for one frame. The longest call asks for 15 frames, so
// the simulator's stream has to keep above three frames a second.
constexpr int kFramesMs = 5000;
constexpr int kMarkerButton = 5;
constexpr int kRecordingButton = 15;
// Bytes in one ECG log record. It has to equal the size toBytes gives for an EcgLogRec: 60 saved
// records make 2700 bytes, which recordsIn turns back into 60.
constexpr std::uintmax_t kEcgRecLen = 45;
// The longest a marker failure may take to reach the user: well inside the
// issue's bound of about ten seconds.
constexpr qint64 kMarkerFailureBoundMs = 10000;

// A file that does not exist yet counts as 0 records instead of throwing, so a test can take a
// count before anything is recorded. The division drops an incomplete last record: 100 bytes give
// 2.
std::uintmax_t recordsIn(const std::filesystem::path& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : size / kEcgRecLen;
}

// The path is asked for on each call because it follows the pacemaker the program currently holds.
// The += appends the extension to the file name, where /= would make a subfolder of it.
std::filesystem::path liveEcgLog() {
    std::filesystem::path p = ecgLogBasePath();
    p += ".mex";
    return p;
}

// Pixels of the marker colours (magenta atrial, black ventricular) in the strip.
int markerPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The mask drops the alpha byte, so opaque black, 0xFF000000, compares equal to
            // 0x000000.
            const QRgb p = image.pixel(x, y) & 0xFFFFFF;
            if (p == 0xFF00FF || p == 0x000000) ++n;
        }
    return n;
}

// Fixture that runs the main window against its own simulator process and wraps two program-wide
// hooks to count frames and collect busy texts. A test calls start itself, as the model differs,
// and may call TearDown and start again for the next model.
class EcgOnSim : public ::testing::Test {
protected:
    void start(int model) {
        resetProgramState();
        sim_ = std::make_unique<WandSimProcess>(QStringList{"--model", QString::number(model)});
        ASSERT_TRUE(sim_->started());
        ASSERT_TRUE(startMainWindowOnSim(w_, *sim_, kStartUpMs));
        // Borrowed from the window and valid only while the window exists, so TearDown closes the
        // port before it destroys the window and then clears the pointer.
        port_ = w_->port;
        // Every busy text and every frame the strip is given are noted.
        savedBusy_ = busyIndicator().show;
        // The wrapper passes each call on to the saved function, so the program behaves as usual
        // while the text is noted. It captures this fixture and has to be taken out before the
        // fixture goes.
        busyIndicator().show = [this](const QString& text, bool soon) {
            busyTexts_ << text;
            savedBusy_(text, soon);
        };
        savedDraw_ = telemetry::host().drawEcgFrame;
        telemetry::host().drawEcgFrame = [this](const telemetry::RxBuffer& rx, int pos) {
            // Counts frames handed to the strip in this process, not frames sent by the simulator,
            // so it can be compared with the records written to the log.
            ++framesDrawn_;
            savedDraw_(rx, pos);
        };
    }
    void TearDown() override {
        // The saved hooks are empty if start stopped before it reached them. Putting an empty
        // function back would replace a working hook with one that throws when called, hence the
        // checks.
        if (savedBusy_) busyIndicator().show = savedBusy_;
        if (savedDraw_) telemetry::host().drawEcgFrame = savedDraw_;
        closeEcgLogViewer();
        BusyWindow::unload();
        if (port_) port_->close();
        w_.reset();
        port_ = nullptr;
        // The environment variable and the code prompt belong to the whole process and would carry
        // over into the next test.
        qunsetenv("PACER_WAND_PORT");
        MainWindow::setCodePrompt(nullptr);
        sim_.reset();
        resetProgramState();
    }

    // Asks the simulator for its own view, so a test can check what really reached the pacemaker's
    // side and not only what the program believes.
    QJsonObject simState() { return sim_->ask({{"cmd", "state"}}); }
    void press(int button) { w_->toolButton(button)->trigger(); }
    // Counts from the moment of the call: with 40 frames drawn, waitFrames(3) waits for 43. More
    // may arrive in the same pump, so exact comparisons have to use framesDrawn_ and not the
    // number asked for.
    bool waitFrames(int count) {
        const int until = framesDrawn_ + count;
        return pumpUntil([&] { return framesDrawn_ >= until; }, kFramesMs);
    }
    std::vector<std::string> entries() {
        std::vector<std::string> texts;
        for (const auto& rec : logEntries()) texts.push_back(entryText(rec));
        return texts;
    }
    void interrogatePacemaker() {
        interrogate();
        ASSERT_EQ(appState().PacerSerial, simState().value("serial").toInt());
        ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown(); }, kStartUpMs));
    }

    std::unique_ptr<WandSimProcess> sim_;
    std::unique_ptr<MainWindow> w_;
    SerialPort* port_ = nullptr;
    BoxScript boxes_;
    QStringList busyTexts_;
    // Runs on across a second start in the same test; waitFrames and the record comparisons use
    // differences only.
    int framesDrawn_ = 0;
    std::function<void(const QString&, bool)> savedBusy_;
    std::function<void(const telemetry::RxBuffer&, int)> savedDraw_;
};

TEST_F(EcgOnSim, MarkersOnDrawMarkersAndLogEveryFrameThenMarkersOff) {
    for (int model : {25, 12}) {
        SCOPED_TRACE(model);
        start(model);
        interrogatePacemaker();
        ASSERT_TRUE(waitFrames(3));
        // This baseline shows that the strip itself has no pixel in either marker colour, so
        // pixels found later can come only from markers.
        const QImage before = ecgState().strip->drawBuffer();
        EXPECT_EQ(markerPixels(before), 0) << "no markers drawn while marker telemetry is off";

        press(kMarkerButton);
        EXPECT_TRUE(simState().value("marker_on").toBool());
        EXPECT_TRUE(markerTelemetryOn());
        EXPECT_TRUE(w_->toolButtonPressed(kMarkerButton));
        EXPECT_TRUE(busyTexts_.contains(QStringLiteral("Marker On OK")));
        EXPECT_EQ(entries().back(), "Marker On OK:");
        EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join(" | ").toStdString();

        // One record in the pacemaker's ECG log for every frame drawn.
        ASSERT_TRUE(waitFrames(3));
        // Both counts are taken with no event handling between them, so no frame can slip in and
        // the two differences cover the same stretch of the stream.
        const std::uintmax_t records0 = recordsIn(liveEcgLog());
        const int frames0 = framesDrawn_;
        ASSERT_TRUE(waitFrames(15));
        // If 16 frames were drawn while waiting for 15, 16 new records are expected: a frame
        // logged twice or left out breaks the equality.
        EXPECT_EQ(recordsIn(liveEcgLog()) - records0, static_cast<std::uintmax_t>(framesDrawn_ - frames0));
        EXPECT_GT(markerPixels(ecgState().strip->drawBuffer()), 0) << "markers on the strip";

        ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown(); }, kStartUpMs));
        press(kMarkerButton);
        EXPECT_FALSE(simState().value("marker_on").toBool());
        EXPECT_FALSE(markerTelemetryOn());
        EXPECT_FALSE(w_->toolButtonPressed(kMarkerButton));
        EXPECT_EQ(entries().back(), "Marker Off OK:");
        const std::uintmax_t after = recordsIn(liveEcgLog());
        // Five more frames prove that the stream still runs, so an unchanged count means recording
        // has stopped and not that nothing arrived.
        ASSERT_TRUE(waitFrames(5));
        EXPECT_EQ(recordsIn(liveEcgLog()), after) << "nothing recorded with markers off";
        // Ends this model's simulator and window so the loop can start the next. The framework
        // calls TearDown once more after the last model, so each step in it has to bear being run
        // twice.
        TearDown();
    }
}

TEST_F(EcgOnSim, CommandsSwitchMarkersOffAndInterrogationSwitchesThemOnAgain) {
    start(25);
    interrogatePacemaker();
    press(kMarkerButton);
    ASSERT_TRUE(simState().value("marker_on").toBool());
    ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown(); }, kStartUpMs));
    const int offsBefore = simState().value("marker_offs").toInt();

    interrogate();
    // Off before the interrogation's own exchange, on again at its end.
    const QJsonObject s = simState();
    // Without this count the checks below would also pass if the interrogation had left the
    // markers on throughout. Exactly one more Off shows that they were switched off and then on
    // again.
    EXPECT_EQ(s.value("marker_offs").toInt(), offsBefore + 1);
    EXPECT_TRUE(s.value("marker_on").toBool());
    EXPECT_TRUE(markerTelemetryOn());
    EXPECT_TRUE(w_->toolButtonPressed(kMarkerButton));
    EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join(" | ").toStdString();
}

TEST_F(EcgOnSim, SilentWandDuringMarkerOnEndsInItsErrorAndLeavesTheProgramUsable) {
    start(25);
    interrogatePacemaker();
    sim_->ask({{"cmd", "silent"}, {"on", true}, {"seconds", 8}});
    boxes_.answers = {2};  // Cancel
    QElapsedTimer clock;
    qint64 askedAfter = -1;
    boxes_.onAsk = [&] {
        // Keeps the time of the first box only; -1 stands for not asked yet.
        if (askedAfter < 0) askedAfter = clock.elapsed();
    };
    clock.start();
    press(kMarkerButton);

    // Has to stop the test on failure: with no box shown, askedAfter would still be -1 and would
    // pass the time limit below.
    ASSERT_EQ(boxes_.texts, QStringList{"Marker Mode Error"});
    EXPECT_EQ(boxes_.buttons, QStringList{"Retry/Cancel"});
    EXPECT_LT(askedAfter, kMarkerFailureBoundMs);
    EXPECT_FALSE(markerTelemetryOn());
    EXPECT_FALSE(w_->toolButtonPressed(kMarkerButton));
    // The failed command has to give reception back to the ECG stream, with the watchdog armed and
    // the receive threshold at its idle value, as after a successful one.
    EXPECT_TRUE(w_->watchdog->isArmed());
    EXPECT_EQ(port_->receiveThreshold(), telemetry::kReceiveThresholdIdle);
    EXPECT_EQ(entries().back(), "Marker Mode Error:");

    // The wand speaks again: the program works as before.
    sim_->ask({{"cmd", "silent"}, {"on", false}});
    ASSERT_TRUE(waitFrames(3));
    boxes_.clear();
    interrogate();
    EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join(" | ").toStdString();
    EXPECT_TRUE(w_->isVisible());
    // An interrogation switches markers on again if they were on before it. The failed attempt
    // must not count as such, so they stay off here.
    EXPECT_FALSE(markerTelemetryOn());
}

TEST_F(EcgOnSim, RecordingWithATypedSerialWritesThatSerialsLogs) {
    // No interrogation follows, so the serial number has to come from the prompt.
    start(25);
    const UserDialogs saved = userDialogs();
    QStringList prompts;
    userDialogs().input = [&](const QString& title, const QString& prompt, const QString&) {
        prompts << title + ": " + prompt;
        // The leading letter is not part of the number: C501 has to end up as serial 501.
        return std::optional<QString>(QStringLiteral("C501"));
    };

    press(kRecordingButton);
    userDialogs().input = saved.input;
    EXPECT_EQ(prompts, QStringList{"ECG Recording: Please check Serial No. and then press OK"});
    EXPECT_TRUE(ecgState().EcgRecOn);
    EXPECT_TRUE(w_->toolButtonPressed(kRecordingButton));
    EXPECT_TRUE(w_->menuItem(QStringLiteral("ecgrec"))->isChecked());
    EXPECT_EQ(appState().PacerSerial, 501);
    EXPECT_TRUE(busyTexts_.contains(QStringLiteral("ECG Recording ON")));

    // The name is built here from the model and the typed serial, independently of the program's
    // current log path, so finding the files under it shows that the serial was taken over.
    const std::filesystem::path base = logFileBase(logRoot(), *logNameFor(appState().ModelCode, 501));
    std::filesystem::path iex = base;
    iex += ".iex";
    std::ifstream head(iex, std::ios::binary);
    // Zeroed, so if the file is missing the read leaves zeros and the checks for 1 and 245 fail
    // cleanly.
    char header[3] = {};
    head.read(header, 3);
    EXPECT_EQ(static_cast<std::uint8_t>(header[0]), appState().PacerTypeByte);
    // The serial is stored high byte first: 501 is 1 * 256 + 245.
    EXPECT_EQ(static_cast<std::uint8_t>(header[1]), 1);
    EXPECT_EQ(static_cast<std::uint8_t>(header[2]), 245);
    EXPECT_EQ(entries().back(), "ECG Recording ON");

    std::filesystem::path mex = base;
    mex += ".mex";
    ASSERT_TRUE(waitFrames(3));
    const std::uintmax_t records0 = recordsIn(mex);
    ASSERT_TRUE(waitFrames(10));
    // At least ten, since more frames than asked for may be drawn during the wait.
    EXPECT_GE(recordsIn(mex), records0 + 10);

    press(kRecordingButton);
    EXPECT_FALSE(ecgState().EcgRecOn);
    EXPECT_FALSE(w_->toolButtonPressed(kRecordingButton));
    EXPECT_FALSE(w_->menuItem(QStringLiteral("ecgrec"))->isChecked());
    EXPECT_EQ(entries().back(), "ECG Recording OFF");
    const std::uintmax_t stopped = recordsIn(mex);
    ASSERT_TRUE(waitFrames(5));
    EXPECT_EQ(recordsIn(mex), stopped);
}

TEST_F(EcgOnSim, GainSliderSendsOneGainCommandPerStep) {
    start(25);
    auto* gain = w_->findChild<QSlider*>(QStringLiteral("ecgGain"));
    ASSERT_NE(gain, nullptr);
    const int since = sim_->ask({{"cmd", "clear_received"}}).value("last_seq").toInt();
    // Returns all frames since the mark, not just the newest, so the second expectation repeats
    // the two steps up before the step down.
    auto names = [&] {
        QStringList n;
        for (const auto& f : sim_->ask({{"cmd", "received"}, {"since", since}}).value("frames").toArray())
            n << f.toObject().value("name").toString();
        return n;
    };
    // A jump of two positions gives a single valueChanged signal, yet the interface has to receive
    // one command for each step.
    gain->setValue(2);
    EXPECT_EQ(names(), (QStringList{"cmd_gain_up", "cmd_gain_up"}));
    EXPECT_EQ(simState().value("gain").toInt(), 2);
    EXPECT_EQ(w_->findChild<QLabel*>(QStringLiteral("Lgnval"))->text(), QStringLiteral("2"));
    EXPECT_EQ(ecgState().EcgSens, 80);
    gain->setValue(1);
    EXPECT_EQ(names(), (QStringList{"cmd_gain_up", "cmd_gain_up", "cmd_gain_down"}));
    EXPECT_EQ(ecgState().EcgSens, 50);
}

TEST_F(EcgOnSim, ThermalPrintoutOfASavedLogWithAnUnansweredFrame) {
    start(25);
    // A saved log of 60 records, opened from the log browser.
    const std::filesystem::path saved = std::filesystem::path(logRoot()) / "saved.mex";
    {
        // The enclosing block closes the stream, so the whole file is on disk before the viewer
        // opens it.
        std::ofstream out(saved, std::ios::binary);
        for (int k = 1; k <= 60; ++k) {
            EcgLogRec r;
            // Values stay between 100 and 139 and shift by 7 from one record to the next, so
            // stripes differ and a misplaced one shows. The first sample is 107 in record 1 and
            // 102 in record 6, as 42 % 40 is 2.
            for (std::size_t s = 0; s < r.Samples.size(); ++s)
                r.Samples[s] = static_cast<std::uint8_t>(100 + (k * 7 + static_cast<int>(s)) % 40);
            const auto b = toBytes(r);
            out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        }
    }
    const UserDialogs savedDialogs = userDialogs();
    userDialogs().openFileName = [&](const QString&, const QString&, const QString&) {
        return QString::fromStdString(saved.string());
    };
    openEcgLog();
    userDialogs().openFileName = savedDialogs.openFileName;
    EcgLogViewer* viewer = shownEcgLogViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->recordCount(), 60);

    // The interface leaves one frame unanswered once a few have gone through.
    const int since = sim_->ask({{"cmd", "clear_received"}}).value("last_seq").toInt();
    bool faultSet = false;
    QTimer watch;
    watch.setInterval(30);
    // printEcgLog returns only when the printout is over, so the fault has to be set from a timer
    // that fires while it handles events. After six frames the printout is in its second stripe,
    // and faultSet keeps the fault to a single frame.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (faultSet) return;
        const auto frames = sim_->ask({{"cmd", "received"}, {"since", since}, {"type", 246}}).value("frames");
        if (frames.toArray().size() >= 6) {
            sim_->ask({{"cmd", "fault"}, {"kind", "ignore"}, {"code", 246}, {"times", 1}});
            faultSet = true;
        }
    });
    watch.start();
    userDialogs().input = [](const QString&, const QString&, const QString&) {
        return std::optional<QString>(QStringLiteral("1"));  // the thermal printer
    };
    printEcgLog(*viewer);
    userDialogs().input = savedDialogs.input;
    watch.stop();

    // If the printout had ended before the timer saw six frames, no frame would go unanswered and
    // the checks below would mean nothing.
    ASSERT_TRUE(faultSet) << boxes_.texts.join(" | ").toStdString();
    ASSERT_EQ(boxes_.texts.size(), 1);
    EXPECT_TRUE(boxes_.texts[0].startsWith(QStringLiteral("No Reply "))) << boxes_.texts[0].toStdString();
    const QJsonObject end = sim_->ask({{"cmd", "wait_received"}, {"since", since}, {"type", 247}, {"timeout", 2.0}});
    EXPECT_FALSE(end.value("frames").toArray().isEmpty()) << "the end frame closes the printout";
    const QJsonArray jobs = sim_->ask({{"cmd", "graphic_prints"}}).value("jobs").toArray();
    ASSERT_FALSE(jobs.isEmpty());
    const QJsonObject job = jobs.last().toObject();
    EXPECT_GE(job.value("frames").toInt(), 6);
    // A stripe takes four frames, so fewer than four per stripe shows that the printout stopped
    // early.
    EXPECT_LT(job.value("frames").toInt(), viewer->stripes() * 4);
    // The frame left unanswered is the one the notice names.
    const int unanswered = boxes_.texts[0].mid(9).toInt();
    // The job counts only accepted frames. With 6 accepted, one stripe is complete and two frames
    // of the next are in, so the unanswered one is 6 % 4 + 1 = 3.
    EXPECT_EQ(job.value("frames").toInt() % 4 + 1, unanswered);
    EXPECT_TRUE(w_->watchdog->isArmed());
    EXPECT_EQ(port_->receiveThreshold(), telemetry::kReceiveThresholdIdle);

    // Answered throughout, the printout holds every stripe of the picture.
    boxes_.clear();
    // A new mark, so that the wait below cannot be satisfied by the first printout's end frame.
    const int beforeWhole = sim_->ask({{"cmd", "clear_received"}}).value("last_seq").toInt();
    userDialogs().input = [](const QString&, const QString&, const QString&) {
        return std::optional<QString>(QStringLiteral("1"));
    };
    printEcgLog(*viewer);
    userDialogs().input = savedDialogs.input;
    EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join(" | ").toStdString();
    // The job is finished once the simulator has read its end frame, which on
    // a loaded machine can come after the program has already sent it.
    const QJsonObject wholeEnd =
        sim_->ask({{"cmd", "wait_received"}, {"since", beforeWhole}, {"type", 247}, {"timeout", 5.0}});
    ASSERT_FALSE(wholeEnd.value("frames").toArray().isEmpty()) << "the end frame closes the second printout";
    const QJsonObject whole = sim_->ask({{"cmd", "graphic_prints"}}).value("jobs").toArray().last().toObject();
    EXPECT_TRUE(whole.value("whole_stripes").toBool());
    const QJsonArray stripes = whole.value("stripes").toArray();
    // Also guards the indexing below, which needs as many printed stripes as the viewer has.
    ASSERT_EQ(stripes.size(), viewer->stripes());
    // First, middle and last stripe: with 10 stripes these are 0, 5 and 9. A shift or a loss
    // anywhere before the end would show in the last one.
    for (int k : {0, viewer->stripes() / 2, viewer->stripes() - 1}) {
        const Stripe expected = viewer->stripe(k);
        const QByteArray printed = QByteArray::fromHex(stripes[k].toString().toLatin1());
        EXPECT_EQ(printed, QByteArray(reinterpret_cast<const char*>(expected.data()), expected.size())) << k;
    }
    // The saved log received nothing meanwhile.
    EXPECT_EQ(recordsIn(saved), 60u);
}

}  // namespace
