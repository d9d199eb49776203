// The service commands against the wand simulator hold the link for their
// whole run, boxes included: while one shows its box, a reset from the menu,
// Program and Interrogate from the menus (kept for the link as presses are)
// and the wand's own Program and Interrogate buttons send nothing to the
// wand, and the service then finishes as it would alone. (Urgent programming is never refused: pressed
// during such a box it goes first once the box is answered, and the service
// takes no further step; the interleaving test holds that.) An interrogation the service
// runs itself (the user's Yes to "Interrogate?") still runs.
#include <QAbstractButton>
#include <QComboBox>
#include <QRadioButton>

#include <functional>
#include <string_view>

#include "link/exchange.h"
#include "pacemaker_sim_fixture.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "services/services.h"
#include "threshold/threshold.h"
#include "threshold/threshold_window.h"

namespace {

using namespace commandtest;

// Long enough for the wand's event frames to arrive and be handled while the box is open.
constexpr int kBoxOpenMs = 1000;
constexpr int kWindowMs = 8000;

class ServiceCommandsOneAtATime : public PacemakerCommands {
protected:
    void TearDown() override {
        for (const char* name : {"frmDTTM", "frmPinfo", "tfrm", "Fthr", "Fstat", "fStat_N"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PacemakerCommands::TearDown();
    }

    void wandEvent(const char* name) { sim_->ask({{"cmd", "event"}, {"name", name}}); }

    // While the service's first box is open, every other way of starting a
    // command is tried once; the box stays open long enough for the wand's
    // frames to be handled. Later boxes are answered at once. Program and
    // Interrogate, where their items are on, are presses: kept for the link
    // (carried out once the service is over, as link_gate_test keeps), not
    // started; they are counted and let go here, so that only the service's
    // own requests go.
    void tryOthersDuringFirstBox() {
        tried_ = false;
        boxes_.onAsk = [this] {
            if (tried_) {
                boxes_.holdMs = 0;
                return;
            }
            tried_ = true;
            boxes_.holdMs = kBoxOpenMs;
            const int keptBefore = telemetry::pressesKept();
            pressesOn_ = 0;
            for (const char* item : {"rst", "tbprog", "TBint"}) {
                QAction* a = w_->menuItem(QString::fromLatin1(item));
                if (!a) continue;
                if (a->isEnabled() && std::string_view(item) != "rst") ++pressesOn_;
                a->trigger();
            }
            keptDuringBox_ = telemetry::pressesKept() - keptBefore;
            telemetry::forgetKeptPresses();
            wandEvent("program");
            wandEvent("interrogate");
        };
    }

    template <typename T = QWidget>
    T* window(const char* name) {
        return qobject_cast<T*>(loadedWindow(QString::fromLatin1(name)));
    }
    static void click(QWidget* w, const char* name) {
        auto* b = w ? w->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isEnabled()) << name;
        b->click();
    }
    static QString caption(QWidget* w, const char* name) {
        auto* b = w ? w->findChild<FlatButton*>(QString::fromLatin1(name)) : nullptr;
        return b ? b->caption() : QString();
    }
    bool lastEntryStartsWith(const std::string& text) {
        const auto entries = logEntries();
        return !entries.empty() && entryText(entries.back()).rfind(text, 0) == 0;
    }

    struct Case {
        const char* name;
        int model;
        std::function<void()> before;  // faults, the service's window
        std::function<void()> run;     // the service, to its end
        std::deque<int> answers;
        QStringList boxes;
        QStringList sent;    // by the service alone, from its start on
        std::string logged;  // the start of the service's last entry
    };

    // Runs one service with the other commands tried during its first box.
    void runCase(const Case& c) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(start(c.model));
        interrogateFresh();
        ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown(); }, kWindowMs));
        c.before();
        boxes_.clear();
        boxes_.answers = c.answers;
        tryOthersDuringFirstBox();
        const int seq = lastSeq();
        c.run();

        EXPECT_TRUE(tried_);
        EXPECT_EQ(keptDuringBox_, pressesOn_) << "Program or Interrogate started during the box";
        EXPECT_EQ(joined(boxes_.texts), joined(c.boxes));
        EXPECT_EQ(joined(requests(seq)), joined(c.sent));
        EXPECT_TRUE(lastEntryStartsWith(c.logged)) << entryText(logEntries().back());
        EXPECT_FALSE(telemetry::linkBusy());
        EXPECT_TRUE(pumpUntil([] { return !BusyWindow::isShown(); }, kWindowMs));
        TearDown();
    }

    static std::string joined(const QStringList& list) { return list.join(QLatin1Char('|')).toStdString(); }

    bool tried_ = false;
    int pressesOn_ = 0;      // Program and Interrogate items on during the first box
    int keptDuringBox_ = 0;  // presses kept meanwhile
};

TEST_F(ServiceCommandsOneAtATime, NothingElseStartsWhileAServiceShowsItsBox) {
    auto refuseOnce = [this](int code) { fault({{"kind", "refuse"}, {"code", code}, {"reason", 69}, {"times", 1}}); };
    const Case cases[] = {
        {"impedance: result box, Retry, Cancel",
         12,
         [] {},
         [] { measureImpedance(); },
         {1, 2},
         {"AImpedance is 358 ohms\"\n V Impedance is 819 ohms", "AImpedance is 358 ohms\"\n V Impedance is 819 ohms"},
         {"cmd_impedance", "cmd_impedance"},
         "AImpedance 358ohms"},
        {"statistics reset: confirmation",
         3,
         [this] { w_->openStatistics(); },
         [this] { click(window("Fstat"), "Stat_rst"); },
         {1},
         {"Please confirm to reset internal counters!!"},
         {"cmd_reset_stat"},
         "Statistics Reset OK:"},
        {"statistics read: refused, Retry",
         3,
         [this, refuseOnce] {
             w_->openStatistics();
             refuseOnce(7);
         },
         [this] { click(window("Fstat"), "Stat_read"); },
         {1},
         {"Reading Statistics Error"},
         {"cmd_read_stat", "cmd_read_stat"},
         "Statistics"},
        {"clock read: refused, Retry",
         28,
         [this, refuseOnce] {
             w_->menuItem(QStringLiteral("stDTTM"))->trigger();
             refuseOnce(98);
         },
         [this] { click(window("frmDTTM"), "btpacerDTTM"); },
         {1},
         {"Date & Time Read Error"},
         {"cmd_read_clock", "cmd_read_clock"},
         "Date & Time  Reading OK("},
        {"temporary start: refused, Retry, then ended",
         12,
         [this, refuseOnce] {
             w_->openTemporaryProgramming();
             refuseOnce(25);
         },
         [this] {
             QWidget* temp = window("tfrm");
             click(temp, "tempprg");
             ASSERT_TRUE(pumpUntil([&] { return caption(temp, "tempclc") == QStringLiteral("Cancel"); }, kWindowMs));
             click(temp, "tempclc");
             // The end sequence: its pacemaker identified, the lone end byte,
             // the pause, the end frame, its acknowledgement, the identification
             // that names the pacemaker that took it.
             ASSERT_TRUE(pumpUntil([&] { return lastEntryStartsWith("Temporary Programming End"); }, kWindowMs));
             // The run ends with the pacemaker's ended status, which follows the acknowledgement.
             ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kWindowMs));
         },
         {1},
         {"Temporary programming Error"},
         {"cmd_temp_start", "cmd_temp_start", "cmd_identify", "cmd_identify", "", "cmd_temp_end", "cmd_identify"},
         "Temporary Programming End"},
        {"marker telemetry on: refused, Retry",
         25,
         [refuseOnce] { refuseOnce(17); },
         [this] { w_->toolButton(5)->trigger(); },
         {1},
         {"Marker Mode Error"},
         {"cmd_marker_on", "cmd_marker_off", "cmd_identify"},
         "Marker Off OK:"},
        {"threshold step: refused, Retry, then ended",
         28,
         [this, refuseOnce] {
             ASSERT_NE(startAmplitudeThresholdTest(w_.get()), nullptr);
             ASSERT_TRUE(pumpUntil([] { return thresholdTestRunning(); }, kWindowMs));
             refuseOnce(27);
         },
         [this] {
             auto* win = window<ThresholdWindow>("Fthr");
             win->thrstart->click();
             ASSERT_TRUE(pumpUntil([&] { return win->thrend->isEnabled(); }, kWindowMs));
             win->thrend->click();
             ASSERT_TRUE(pumpUntil([] { return !isWindowLoaded(QStringLiteral("Fthr")); }, kWindowMs));
         },
         {1},
         {"Threshold Error"},
         // The stop before a later step and the end frame carry no address:
         // each goes only after an identification, and the end is judged by
         // the identification after it.
         {"cmd_identify", "cmd_stop", "cmd_thr_step", "cmd_thr_step", "cmd_identify", "cmd_stop", "cmd_identify"},
         "Threshold  OK:"},
    };
    for (const Case& c : cases) EXPECT_NO_FATAL_FAILURE(runCase(c));
}

// A pacemaker that has not been identified refuses the service; the user's
// Yes to "Interrogate?" runs the interrogation inside the service's hold of
// the link, while nothing else could start during that question.
TEST_F(ServiceCommandsOneAtATime, InterrogationTheServiceRunsItselfStillRuns) {
    auto notIdentified = [this] { sim_->ask({{"cmd", "set"}, {"identified", false}}); };
    // After the service's refused request: the identification the refusal
    // leads to (it names the pacemaker in hand, which it leaves identified),
    // then the interrogation's read.
    const QStringList interrogation{"cmd_identify", "cmd_read"};
    const Case cases[] = {
        {"impedance",
         25,
         notIdentified,
         [] { measureImpedance(); },
         {1},
         {"Pacemaker is not Interrogated, Interrogate?"},
         QStringList{"cmd_impedance"} + interrogation,
         "Interrogation OK:"},
        {"statistics read",
         3,
         [this, notIdentified] {
             w_->openStatistics();
             notIdentified();
         },
         [this] { click(window("Fstat"), "Stat_read"); },
         {1},
         {"Pacemaker is not Interrogated, Interrogate?"},
         QStringList{"cmd_read_stat"} + interrogation,
         "Interrogation OK:"},
    };
    for (const Case& c : cases) EXPECT_NO_FATAL_FAILURE(runCase(c));
}

}  // namespace
