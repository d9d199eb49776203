// The lead impedance measurement through the main window against the wand
// simulator: the request the wand receives per model and mode, the result box,
// the command-log entry and the result texts kept for the report; a silent
// wand, marker telemetry switched off around the measurement, and a mode
// without output that sends nothing.
#include <QRegularExpression>
#include <QAction>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../gui/command_test_support.h"
#include "../gui/program_state.h"
#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/cmdlog_record.h"
#include "commands/commands.h"
#include "commands/commands_host.h"
#include "commands/pacer_command.h"
#include "link/exchange.h"
#include "link/link_state.h"
#include "model/app_state.h"
#include "model/model_catalogue.h"
#include "panel/panel.h"
#include "panel/panel_display.h"
#include "platform/bounded_wait.h"
#include "../gui/event_pump.h"
#include "platform/flat_button.h"
#include "platform/serial_port.h"
#include "platform/window_registry.h"
#include "services/impedance_command.h"
#include "services/impedance_measurement.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "wand_sim_process.h"
#include "window_on_sim.h"

namespace {

using namespace commandtest;

constexpr int kStartUpMs = 5000;
constexpr int kImpedanceCode = 100;
constexpr int kMarkerOffCode = 24;
constexpr int kMarkerOnCode = 17;
constexpr int kToolbarImpedance = 7;

// A log entry's stored text.
std::string storedText(const std::vector<std::uint8_t>& rec) {
    return unscrambleText(std::string(rec.begin(), rec.begin() + kLogTextLen));
}

// A log entry's whole text: the channels' lines keep their CR between them,
// the date and time after the last CR are cut off.
std::string wholeEntryText(const std::vector<std::uint8_t>& rec) {
    const std::string t = storedText(rec);
    return t.substr(0, t.rfind('\r'));
}

// The moment the measurements' entries are stamped with.
const LogClock kMeasuredAt{2026, 12, 5, 8, 25, 40};

class ImpedanceOnSim : public ::testing::Test {
protected:
    void start(int model) {
        resetProgramState();
        resetLeadImpedanceResults();
        boxes_.clear();
        commandsHost_ = commands::host();
        sim_ = std::make_unique<WandSimProcess>(QStringList{"--model", QString::number(model)});
        ASSERT_TRUE(sim_->started());
        ASSERT_TRUE(startMainWindowOnSim(w_, *sim_, kStartUpMs));
        interrogate();
        ASSERT_EQ(appState().ModelCode, model);
        ASSERT_TRUE(w_->toolButton(kToolbarImpedance)->isEnabled());
        boxes_.clear();
    }
    void TearDown() override {
        commands::host() = commandsHost_;  // the marker recorder goes
        BusyWindow::unload();
        closeMainWindowOnSim(w_);
        sim_.reset();
        resetProgramState();
        resetLeadImpedanceResults();
    }

    int lastSeq() { return sim_->ask({{"cmd", "received"}, {"since", 1 << 30}}).value("last_seq").toInt(); }
    // The frames of one type the simulator received after `since`.
    QJsonArray received(int type, int since) {
        return sim_->ask({{"cmd", "received"}, {"since", since}, {"type", type}}).value("frames").toArray();
    }
    void fault(QJsonObject f) {
        f["cmd"] = "fault";
        sim_->ask(f);
    }
    // Toolbar button 7, as the user clicks it; returns when the measurement ended.
    void measureFromToolbar() { w_->toolButton(kToolbarImpedance)->trigger(); }

    std::unique_ptr<WandSimProcess> sim_;
    std::unique_ptr<MainWindow> w_;
    BoxScript boxes_;  // every box closed (Cancel) unless scripted
    commands::Host commandsHost_;
};

// One model's measurement with the simulator's default readings.
struct ModelCase {
    int model;
    bool biv;              // bi-ventricular pacing switched on in the working set first
    const char* box;       // as the message box shows it
    const char* log;       // the command-log entry without its date
    std::uint8_t logType;  // entry type
    const char *a, *v, *lv;
};

TEST_F(ImpedanceOnSim, MeasurementShowsLogsAndKeepsTheResultsPerModel) {
    const ModelCase cases[] = {
        {12, false, "AImpedance is 358 ohms\"\n V Impedance is 819 ohms", "AImpedance 358ohms\rVImpedance 819ohms:", 0,
         " 358", " 819", ""},
        {25, false, "Impedance is 274 ohms:", "Impedance 274ohms", 0, "NA", " 274", ""},
        {21, false, "AImpedance is 475 ohms \nVImpedance is 762 ohms ", "AImpedance 475ohms\rVImpedance 762ohms", 4,
         " 475", " 762", "NA"},
        {21, true, "AImpedance is 475 ohms \nVImpedance is 762 ohms \nLVImpedance is 1048 ohms ",
         "AImpedance 475ohms\rVImpedance 762ohms\rLVImpedance 1048ohms", 4, " 475", " 762", " 1048"},
    };
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << (c.biv ? " biv" : ""));
        start(c.model);
        AppState& s = appState();
        if (c.biv) {
            s.WorkingParams.lbiv = kTrue;
            refreshPanel();
        }
        const telemetry::Request expected =
            impedance::impedanceRequest(commands::currentAddress(), s.ModelCode, s.WorkingParams.lmo, c.biv);
        const std::size_t entriesBefore = logEntries().size();
        const int seq = lastSeq();

        {
            const EntriesStampedAt stamped(kMeasuredAt);
            measureFromToolbar();
        }

        EXPECT_EQ(boxes_.texts, QStringList{QString::fromLatin1(c.box)});
        EXPECT_EQ(boxes_.buttons, QStringList{"Retry/Cancel"});
        const QJsonArray frames = received(kImpedanceCode, seq);
        ASSERT_EQ(frames.size(), 1);
        const QJsonObject frame = frames.first().toObject();
        const QByteArray payload = QByteArray::fromHex(frame.value("payload").toString().toLatin1());
        EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.end()),
                  std::vector<std::uint8_t>(expected.frame.begin() + 2, expected.frame.end()));
        if (c.model == 21 && !c.biv) {
            EXPECT_EQ(
                frame.value("wire").toString(),
                "64 1B 27 03 03 05 03 15 08 49 01 01 01 F4 8A 0D 10 8A 0D 10 89 0D 10 89 0D 10 53 02 02 19 E5 FF");
        }

        const auto entries = logEntries();
        ASSERT_EQ(entries.size(), entriesBefore + 1);
        // The stored text is the message whole, CR and the date and time,
        // cut at the field's 60 characters.
        EXPECT_EQ(storedText(entries.back()), (c.log + ("\r" + logStamp(kMeasuredAt, isNewerFamily(c.model))))
                                                  .substr(0, kLogTextLen));
        EXPECT_EQ(wholeEntryText(entries.back()), c.log);
        EXPECT_EQ(entries.back().back(), c.logType);

        const LeadImpedanceResults& r = leadImpedanceResults();
        EXPECT_EQ(r.a, QLatin1String(c.a));
        EXPECT_EQ(r.v, QLatin1String(c.v));
        EXPECT_EQ(r.lv, QLatin1String(c.lv));
        // The report sheet shows them.
        w_->openPatientSheet();
        QWidget* report = loadedWindow(QStringLiteral("Fprin"));
        ASSERT_NE(report, nullptr);
        for (const auto& [box, text] : {std::pair{"aimp", c.a}, std::pair{"vimp", c.v}, std::pair{"lvimp", c.lv}}) {
            auto* edit = report->findChild<QLineEdit*>(QLatin1String(box));
            ASSERT_NE(edit, nullptr) << box;
            EXPECT_EQ(edit->text(), QLatin1String(text)) << box;
        }
        unloadWindow(report);

        // The measurement gives the commands and the link back.
        EXPECT_TRUE(w_->tbLvprg->isEnabled());
        EXPECT_FALSE(w_->toolButton(kToolbarImpedance)->isChecked());
        EXPECT_EQ(wandLink().port->receiveThreshold(), telemetry::kReceiveThresholdIdle);
        TearDown();
    }
}

// Both channels out of range on the older layout (model 6: the atrium below
// 250 ohms, the ventricle above 1500): the entry keeps its words whole, its
// last colon too, and loses the end of its stamp.
TEST_F(ImpedanceOnSim, ALongEntryKeepsItsWordsAndLosesTheEndOfItsStamp) {
    start(6);
    sim_->ask({{"cmd", "impedance"}, {"A", 1}, {"V", 230}});
    const std::size_t entriesBefore = logEntries().size();
    {
        const EntriesStampedAt stamped(kMeasuredAt);
        measureFromToolbar();
    }
    const auto entries = logEntries();
    ASSERT_EQ(entries.size(), entriesBefore + 1);
    EXPECT_EQ(storedText(entries.back()), "AImpedance<250 ohms\rVImpedance>1500 ohms:\r05/12/26-8:25:40 A");
    EXPECT_EQ(leadImpedanceResults().a, QLatin1String("<<250"));
    EXPECT_EQ(leadImpedanceResults().v, QLatin1String(">>1500"));
}

TEST_F(ImpedanceOnSim, RetryMeasuresAgainAndTheMenuItemStartsTheSameMeasurement) {
    start(12);
    const std::size_t entriesBefore = logEntries().size();
    const int seq = lastSeq();
    boxes_.answers = {1, 2};  // Retry, then Cancel
    w_->menuItem(QStringLiteral("tbimpd"))->trigger();
    EXPECT_EQ(boxes_.texts.size(), 2);
    EXPECT_EQ(received(kImpedanceCode, seq).size(), 2);
    // Each pass logs its own measurement.
    const auto entries = logEntries();
    ASSERT_EQ(entries.size(), entriesBefore + 2);
    for (std::size_t k = entriesBefore; k < entries.size(); ++k)
        EXPECT_EQ(wholeEntryText(entries[k]), "AImpedance 358ohms\rVImpedance 819ohms:");
}

TEST_F(ImpedanceOnSim, SilentWandGivesTheTimeoutTextWithinTheDeadlineAndTheProgramStaysUsable) {
    start(21);
    sim_->ask({{"cmd", "silent"}, {"on", true}, {"seconds", 4}});
    QElapsedTimer clock;
    qint64 boxAfterMs = -1;
    boxes_.onAsk = [&] { boxAfterMs = clock.elapsed(); };
    clock.start();
    measureFromToolbar();

    EXPECT_EQ(boxes_.texts, QStringList{"Impedance Error, Timeout"});
    EXPECT_GE(boxAfterMs, 0);
    EXPECT_LT(boxAfterMs, 5000);
    EXPECT_EQ(wholeEntryText(logEntries().back()), "Impedance Error, Timeout");
    EXPECT_EQ(logEntries().back().back(), 0);
    EXPECT_TRUE(w_->tbLvint->isEnabled());

    // Once the wand speaks again, the next command works.
    ASSERT_TRUE(pumpUntil([&] { return !sim_->ask({{"cmd", "state"}}).value("silent").toBool(); }, 4000));
    boxes_.clear();
    const int seq = lastSeq();
    measureFromToolbar();
    EXPECT_EQ(received(kImpedanceCode, seq).size(), 1);
    EXPECT_EQ(boxes_.texts, QStringList{"AImpedance is 475 ohms \nVImpedance is 762 ohms "});
}

// Marker telemetry as the commands see it, switched by a recorder that notes
// the simulator's frame count at each switch.
struct MarkerRecorder {
    bool on = true;
    std::vector<std::pair<bool, int>> switches;  // (on afterwards, simulator's last frame)
};

TEST_F(ImpedanceOnSim, MarkerTelemetryIsOffForTheMeasurementAndOnAgainUnlessRefused) {
    struct RefusalCase {
        bool refused;
        const char* box;
    };
    for (const RefusalCase& c : {RefusalCase{false, "AImpedance is 358 ohms\"\n V Impedance is 819 ohms"},
                                 RefusalCase{true, "Impedance Error"}}) {
        SCOPED_TRACE(c.refused ? "refused" : "accepted");
        start(12);
        MarkerRecorder markers;
        commands::host().markerTelemetryOn = [&] { return markers.on; };
        commands::host().switchMarkerTelemetry = [&] {
            markers.on = !markers.on;
            markers.switches.emplace_back(markers.on, lastSeq());
        };
        if (c.refused) fault({{"kind", "refuse"}, {"code", kImpedanceCode}, {"reason", 69}, {"times", 1}});
        const int seq = lastSeq();

        measureFromToolbar();

        EXPECT_EQ(boxes_.texts, QStringList{QString::fromLatin1(c.box)});
        const QJsonArray frames = received(kImpedanceCode, seq);
        ASSERT_EQ(frames.size(), 1);
        const int sent = frames.first().toObject().value("seq").toInt();
        ASSERT_GE(markers.switches.size(), 1u);
        EXPECT_FALSE(markers.switches[0].first);
        EXPECT_LT(markers.switches[0].second, sent);  // off before the request went out
        if (c.refused) {
            EXPECT_EQ(markers.switches.size(), 1u);
            EXPECT_FALSE(markers.on);
            EXPECT_EQ(wholeEntryText(logEntries().back()), "Impedance Error");
        } else {
            ASSERT_EQ(markers.switches.size(), 2u);
            EXPECT_TRUE(markers.switches[1].first);
            EXPECT_GE(markers.switches[1].second, sent);  // on again after the answer
            EXPECT_TRUE(markers.on);
        }
        TearDown();
    }
}

TEST_F(ImpedanceOnSim, ModeWithoutOutputSendsNothingAndSaysSo) {
    start(12);
    constexpr std::int16_t kModeOdo = 12;
    appState().WorkingParams.lmo = kModeOdo;
    refreshPanel();
    ASSERT_EQ(panelDisplay().caption(QStringLiteral("lmo")), "ODO");
    const std::size_t entriesBefore = logEntries().size();
    const int seq = lastSeq();

    measureFromToolbar();

    EXPECT_EQ(boxes_.texts, QStringList{"Can not measure impedance in this mode"});
    EXPECT_EQ(boxes_.buttons, QStringList{"OK"});
    EXPECT_TRUE(received(kImpedanceCode, seq).isEmpty());
    EXPECT_EQ(logEntries().size(), entriesBefore);
    EXPECT_TRUE(w_->tbLvint->isEnabled());
}

TEST_F(ImpedanceOnSim, NotInterrogatedRefusalAsksAndYesInterrogatesInsideTheMeasurement) {
    start(25);
    sim_->ask({{"cmd", "set"}, {"identified", false}});
    const std::size_t entriesBefore = logEntries().size();
    const int seq = lastSeq();
    boxes_.answers = {1};  // Yes, then every later box closed

    measureFromToolbar();

    ASSERT_GE(boxes_.texts.size(), 1);
    EXPECT_EQ(boxes_.texts.first(), "Pacemaker is not Interrogated, Interrogate?");
    EXPECT_EQ(boxes_.buttons.first(), "Yes/No");
    EXPECT_EQ(boxes_.icons.first(), "crit");
    EXPECT_EQ(received(kImpedanceCode, seq).size(), 1);
    // The refusal has the pacemaker under the wand identified (it names the
    // one in hand); the interrogation then reads its image at once.
    EXPECT_EQ(received(2, seq).size(), 1);
    EXPECT_EQ(received(1, seq).size(), 1);
    // Nothing of the measurement is logged; the interrogation logs itself.
    const auto entries = logEntries();
    ASSERT_EQ(entries.size(), entriesBefore + 1);
    EXPECT_EQ(wholeEntryText(entries.back()).rfind("Interrogation OK:", 0), 0u);
    EXPECT_TRUE(w_->tbLvprg->isEnabled());
    EXPECT_TRUE(pumpUntil([&] { return w_->isVisible(); }, 12000));
}

}  // namespace
