// A write to the pacemaker whose answer the lost link cut off, against the
// wand simulator: the pacemaker carries the write out and holds its answer
// back, and the wand is pulled (its pseudo-terminal closes) while the program
// waits for that answer. Whether the pacemaker took the write is unknown, so
// the pacemaker's own command log gets one entry saying so before the
// lost-link box comes.
#include <QAbstractButton>
#include <QComboBox>
#include <QRadioButton>
#include <QJsonArray>
#include <QJsonObject>

#include <functional>

#include "cmdlog/cmdlog.h"
#include "pacemaker_sim_fixture.h"
#include "platform/log_root.h"
#include "platform/window_registry.h"
#include "services/implant_data_window.h"
#include "services/services.h"
#include "threshold/threshold.h"
#include "threshold/threshold_window.h"

namespace {

using namespace commandtest;

constexpr int kModel = 28;
constexpr int kSerial = 23807;
constexpr int kWindowMs = 8000;
const QString kLinkLostText = QStringLiteral("Interface connection lost, please check connection");

// Command codes of the writes.
constexpr int kCodeWrite = 4;  // programming, an implant-data block
constexpr int kCodeStop = 6;   // the threshold test's end
constexpr int kCodeResetStat = 8;
constexpr int kCodeReset = 9;
constexpr int kCodeUrgent = 11;
constexpr int kCodeSetClock = 97;

class LostLinkWritesOnSim : public PacemakerCommands {
protected:
    void TearDown() override {
        setWaitTurnHook(nullptr);
        for (const char* name : {"frmDTTM", "frmPinfo", "Fthr", "Fstat", "fStat_N"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PacemakerCommands::TearDown();
    }

    template <typename T = QWidget>
    static T* window(const char* name) {
        return qobject_cast<T*>(loadedWindow(QString::fromLatin1(name)));
    }
    static QAbstractButton* button(QWidget* w, const char* name) {
        return w ? w->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
    }
    void openFromMenu(const char* item) {
        QAction* action = w_->menuItem(QString::fromLatin1(item));
        ASSERT_NE(action, nullptr) << item;
        ASSERT_TRUE(action->isEnabled()) << item;
        action->trigger();
    }

    // The texts of the entries in the command log file of the pacemaker
    // this test talks to, read from the file itself.
    static std::vector<std::string> ownLogTexts() {
        const std::filesystem::path own =
            withExtension(logFileBase(logRoot(), *logNameFor(kModel, static_cast<std::uint16_t>(kSerial))), kExtCmdLog);
        std::vector<std::string> texts;
        for (const auto& rec : readLogFile(own, kCmdLogRecNLen).records) texts.push_back(entryText(rec));
        return texts;
    }

    bool simReceived(int since, int code) {
        for (const auto& f : sim_->received(since))
            if (f.toObject().value("type").toInt() == code) return true;
        return false;
    }

    struct Case {
        const char* name;
        std::function<void()> prepare;  // the window and state the write starts from
        int code;                       // the write's command code
        int skip;                       // requests of that code let through first (within `write`)
        std::function<void()> write;    // starts the write, as the user does
        std::string logged;             // the entry of unknown result
        QStringList boxesBefore;        // boxes (their start) before the lost-link box
    };

    void runCase(const Case& c) {
        SCOPED_TRACE(c.name);
        // The hook and the answers below see this case's locals: both go
        // with them, however the case ends.
        struct Unhook {
            BoxScript& boxes;
            ~Unhook() {
                setWaitTurnHook(nullptr);
                boxes.answerFor = nullptr;
            }
        } unhook{boxes_};
        ASSERT_NO_FATAL_FAILURE(start(kModel, QStringLiteral("65535"), {"--serial", QString::number(kSerial)}));
        ASSERT_NO_FATAL_FAILURE(interrogateFresh());
        ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown() && !telemetry::linkBusy(); }, kWindowMs));
        ASSERT_NO_FATAL_FAILURE(c.prepare());
        ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown() && !telemetry::linkBusy(); }, kWindowMs));

        // The pacemaker carries the write out and never answers it.
        fault({{"kind", "withhold"}, {"code", c.code}, {"skip", c.skip}, {"times", 1}});
        const std::size_t before = ownLogTexts().size();
        const int seq = lastSeq();
        bool pulled = false;
        // The wand goes while the program waits for the write's answer.
        setWaitTurnHook([&](WaitPoint point, int turn) {
            if (pulled || point != WaitPoint::ExchangeReply || turn % 5 != 0) return;
            int seen = 0;
            for (const auto& f : sim_->received(seq)) seen += f.toObject().value("type").toInt() == c.code ? 1 : 0;
            if (seen > c.skip) pulled = sim_->pull();
        });
        int lostLinkBoxes = 0;
        std::vector<std::string> loggedWhenTold;
        boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
            if (text != kLinkLostText) return 1;
            ++lostLinkBoxes;
            const std::vector<std::string> all = ownLogTexts();
            loggedWhenTold.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
            return 2;  // Cancel: no search for the interface
        };
        c.write();
        ASSERT_TRUE(pumpUntil([&] { return lostLinkBoxes > 0; }, kWindowMs)) << boxes_.texts.join('|').toStdString();
        setWaitTurnHook(nullptr);
        ASSERT_TRUE(pulled) << "the write's answer was not awaited";
        EXPECT_TRUE(simReceived(seq, c.code));

        // One entry of unknown result, in the pacemaker's own log, before
        // the lost-link box; nothing more after it.
        EXPECT_EQ(loggedWhenTold, std::vector<std::string>{c.logged});
        const std::vector<std::string> all = ownLogTexts();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())),
                                           all.end()),
                  std::vector<std::string>{c.logged});
        // The boxes: the write's own first, then the lost link once.
        ASSERT_EQ(boxes_.texts.size(), c.boxesBefore.size() + 1) << boxes_.texts.join('|').toStdString();
        for (qsizetype k = 0; k < c.boxesBefore.size(); ++k)
            EXPECT_TRUE(boxes_.texts[k].startsWith(c.boxesBefore[k])) << boxes_.texts[k].toStdString();
        EXPECT_EQ(boxes_.texts.back(), kLinkLostText);
        EXPECT_EQ(lostLinkBoxes, 1);
        EXPECT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kWindowMs));
        TearDown();
    }
};

TEST_F(LostLinkWritesOnSim, AWriteCutOffByAPulledWandIsLoggedAsOfUnknownResult) {
    const Case cases[] = {
        {"programming",
         [] {
             AppState& s = appState();
             s.WorkingParams.lrbpm = static_cast<std::int16_t>(s.ProgrammedParams.lrbpm + 1);
         },
         kCodeWrite,
         0,
         [] { program(); },
         "Programming Result Unknown:",
         {"Programming Result Unknown:"}},
        {"urgent programming",
         [] {},
         kCodeUrgent,
         0,
         [] { programUrgently(); },
         "Urgent Programming Result Unknown:",
         {"Urgent Programming Result Unknown:"}},
        {"pacemaker reset",
         [] {},
         kCodeReset,
         0,
         [] { resetPacemaker(); },
         "Pacemaker Reset Result Unknown:",
         {"Press OK to confirm pacemaker reset"}},
        {"statistics reset",
         [this] {
             w_->openStatistics();
             ASSERT_NE(window("fStat_N"), nullptr);
         },
         kCodeResetStat,
         0,
         [] { button(window("fStat_N"), "Stat_NRst")->click(); },
         "Statistics Reset Result Unknown:",
         {"Please confirm to reset internal counters"}},
        {"clock set",
         [this] {
             openFromMenu("stDTTM");
             ASSERT_NE(window("frmDTTM"), nullptr);
         },
         kCodeSetClock,
         0,
         [] { button(window("frmDTTM"), "btsysDTTM")->click(); },
         "Set Date/time Result Unknown:",
         {}},
        {"implant data write",
         [this] {
             openFromMenu("impldt");
             auto* implant = window<ImplantDataWindow>("frmPinfo");
             ASSERT_NE(implant, nullptr);
             services::ImplantFields f;
             f.pname = "ANNA";
             implant->showFields(f);
         },
         kCodeWrite,
         1,  // the first block is answered, the second is cut off
         [] { button(window("frmPinfo"), "cmdWRinfo")->click(); },
         "Writing Info Result Unknown:",
         {"The link to the wand was lost: the implant data write stops after the patient block;\nthe doctor block "
          "may or may not have been written"}},
        {"threshold test's end",
         [this] {
             ASSERT_NE(startAmplitudeThresholdTest(w_.get()), nullptr);
             ASSERT_TRUE(pumpUntil([] { return thresholdTestRunning(); }, kWindowMs));
         },
         kCodeStop,
         0,
         [] { window<ThresholdWindow>("Fthr")->thrend->click(); },
         "Threshold End Result Unknown:",
         {"Initial values Programming Error"}},
    };
    for (const Case& c : cases) EXPECT_NO_FATAL_FAILURE(runCase(c));
}

}  // namespace
