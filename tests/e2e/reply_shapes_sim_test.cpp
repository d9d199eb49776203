// Replies in the shapes the protocol allows besides the ones the interface
// sends by itself, against the wand simulator, through the main window: a
// frame still in progress (03 n <echo> ...) just ahead of every reply in the
// same write never answers a command, and the command goes on to the
// acceptance or refusal behind it; the interface's battery and version are
// taken only in their own length.
#include <QAction>
#include <QJsonArray>
#include <QLabel>
#include <QPointer>
#include <QSlider>

#include <functional>
#include <ostream>
#include <vector>
#include <string>

#include "pacemaker_sim_fixture.h"
#include "platform/window_registry.h"

namespace {

using namespace commandtest;

constexpr int kModel = 28;  // the newer family: the clock and the implant data too

// A frame in progress as the simulator puts it ahead of a reply.
struct ProgressShape {
    const char* name;
    const char* data;  // hex bytes after its echo; empty: 03 01 <echo>
};
void PrintTo(const ProgressShape& shape, std::ostream* os) { *os << shape.name; }

class ReplyShapes : public PacemakerCommands {
protected:
    void TearDown() override {
        for (const char* name : {"frmDTTM", "frmPinfo"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PacemakerCommands::TearDown();
    }
    void trigger(const char* item) {
        QAction* action = w_->menuItem(QString::fromLatin1(item));
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
    }
    static QAbstractButton* button(const char* window, const char* name) {
        QWidget* w = loadedWindow(QString::fromLatin1(window));
        return w ? w->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
    }
    void click(const char* window, const char* name) {
        QAbstractButton* b = button(window, name);
        ASSERT_NE(b, nullptr) << window << "." << name;
        b->click();
    }
    // Closes a window as the user does; it is gone once its deletion has run.
    static void closeWindow(const char* name) {
        QPointer<QWidget> w = loadedWindow(QString::fromLatin1(name));
        if (!w) return;
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(w) << name;
    }
    QString gainShown() const { return w_->findChild<QLabel*>(QStringLiteral("Lgnval"))->text(); }
    std::string lastEntry() const {
        const auto entries = logEntries();
        return entries.empty() ? std::string() : entryText(entries.back());
    }
    static bool startsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }
};

class ProgressAheadOfTheReply : public ReplyShapes, public ::testing::WithParamInterface<ProgressShape> {
protected:
    int seq_ = 0;  // the simulator's last record before the step
};

// Each command of the table runs with the frame in progress ahead of each of
// its replies and ends as it does without it. The search for the interface at
// start-up has it ahead of every reply as well.
TEST_P(ProgressAheadOfTheReply, EachCommandGoesOnToTheReplyBehindIt) {
    const QString data = QString::fromLatin1(GetParam().data);
    const QString everyReply = data.isEmpty() ? QStringLiteral("progress_before") : "progress_before,data=" + data;
    ASSERT_NO_FATAL_FAILURE(start(kModel, QStringLiteral("65535"), {"--fault", everyReply}));
    // The search's two gain steps were read: the label shows the interface's gain.
    EXPECT_EQ(gainShown(), QString::number(sim_->ask({{"cmd", "state"}}).value("gain").toInt()));
    sim_->ask({{"cmd", "clear_faults"}});
    interrogate();
    ASSERT_TRUE(commandsEnabled());
    auto* gain = w_->findChild<QSlider*>(QStringLiteral("ecgGain"));
    ASSERT_NE(gain, nullptr);

    struct Step {
        const char* name;
        std::vector<int> codes;  // the replies the frame in progress goes ahead of; none: every reply
        std::function<void()> run;
        std::function<void()> expect;
    };
    const Step steps[] = {
        {"gain up", {20}, [&] { gain->setValue(2); }, [&] { EXPECT_EQ(gainShown(), QStringLiteral("2")); }},
        {"gain down", {21}, [&] { gain->setValue(1); }, [&] { EXPECT_EQ(gainShown(), QStringLiteral("1")); }},
        {"interrogation of a pacemaker not yet identified: read, identification, stop, confirmation, read",
         {},
         [&] {
             sim_->ask({{"cmd", "set"}, {"identified", false}});
             trigger("TBint");
         },
         [&] {
             EXPECT_EQ(requests(seq_),
                       (QStringList{"cmd_read", "cmd_identify", "cmd_stop", "cmd_stop_confirm", "cmd_read"}));
             EXPECT_EQ(appState().PacerSerial, serial_);
             EXPECT_TRUE(startsWith(lastEntry(), "Interrogation OK")) << lastEntry();
             EXPECT_TRUE(commandsEnabled());
         }},
        {"programming",
         {4},
         [&] {
             AppState& s = appState();
             s.WorkingParams.lrbpm = static_cast<std::int16_t>(s.ProgrammedParams.lrbpm + 1);
             trigger("tbprog");
         },
         [&] {
             EXPECT_EQ(lastEntry(), "Programming OK:");
             EXPECT_EQ(appState().ProgrammedParams.lrbpm, appState().WorkingParams.lrbpm);
         }},
        {"clock read",
         {98},
         [&] {
             trigger("stDTTM");
             click("frmDTTM", "btpacerDTTM");
         },
         [&] {
             EXPECT_TRUE(startsWith(lastEntry(), "Date & Time  Reading OK(")) << lastEntry();
             closeWindow("frmDTTM");
         }},
        {"clock set",
         {97},
         [&] {
             trigger("stDTTM");
             click("frmDTTM", "btsysDTTM");
         },
         [&] {
             EXPECT_EQ(lastEntry(), "Set Date/timeOK");
             EXPECT_EQ(sim_->ask({{"cmd", "clock"}}).value("sets").toInt(), 1);
             closeWindow("frmDTTM");
         }},
        {"implant data read",
         {1},
         [&] {
             trigger("impldt");
             click("frmPinfo", "cmdRDinfo");
         },
         [&] {
             EXPECT_EQ(requests(seq_), (QStringList{"cmd_read", "cmd_read", "cmd_read"}));
             EXPECT_EQ(lastEntry(), "Reading Info OK");
             closeWindow("frmPinfo");
         }},
        {"interface battery",
         {13},
         [&] { trigger("ib"); },
         [&] { EXPECT_EQ(boxes_.texts, QStringList{QStringLiteral("Interface Battery: 3.2 V")}); }},
        {"interface version",
         {14},
         [&] { trigger("iv"); },
         [&] {
             ASSERT_EQ(boxes_.texts.size(), 1);
             EXPECT_TRUE(boxes_.texts[0].endsWith(QStringLiteral("Version= 5,Serial No. 1234")))
                 << boxes_.texts[0].toStdString();
         }},
        {"urgent programming, then its interrogation",
         {11},
         [&] { trigger("ugp"); },
         [&] {
             EXPECT_EQ(requests(seq_), (QStringList{"cmd_urgent", "cmd_read"}));
             const auto entries = logEntries();
             ASSERT_GE(entries.size(), 2u);
             EXPECT_EQ(entryText(entries[entries.size() - 2]), "Urgent Programming OK:");
             EXPECT_TRUE(startsWith(entryText(entries.back()), "Interrogation OK")) << entryText(entries.back());
         }},
        {"write refused",
         {4},
         [&] {
             fault({{"kind", "refuse"}, {"code", 4}, {"reason", 78}, {"times", 1}});
             trigger("tbprog");
         },
         [&] {
             EXPECT_EQ(boxes_.texts, QStringList{QStringLiteral("Programming Error")});
             EXPECT_EQ(lastEntry(), "Programming Error:");
         }},
        {"urgent programming refused",
         {11},
         [&] {
             fault({{"kind", "refuse"}, {"code", 11}, {"reason", 78}, {"times", 1}});
             trigger("ugp");
         },
         [&] {
             EXPECT_EQ(boxes_.texts, QStringList{QStringLiteral("Urgent Programming Error")});
             EXPECT_EQ(lastEntry(), "Urgent Programming Error:");
         }},
        {"read refused (N)",
         {1},
         [&] {
             fault({{"kind", "refuse"}, {"code", 1}, {"reason", 78}, {"times", 1}});
             trigger("TBint");
         },
         [&] {
             EXPECT_EQ(boxes_.texts, QStringList{QStringLiteral("Interrogation Error")});
             EXPECT_EQ(lastEntry(), "Interrogation Error");
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.codes.empty()) fault({{"kind", "progress_before"}, {"data", data}});
        for (int code : step.codes) fault({{"kind", "progress_before"}, {"code", code}, {"data", data}});
        boxes_.clear();
        seq_ = lastSeq();
        step.run();
        // Whatever the command runs after (the urgent programming's
        // interrogation) is over before it is judged.
        EXPECT_TRUE(pumpUntil([] { return !telemetry::linkBusy() && !telemetry::urgentProgrammingUnderWay(); }, 8000));
        EXPECT_FALSE(requests(seq_).isEmpty()) << "the command reached the wand";
        step.expect();
        // Each row stands on its own: the next one starts from an
        // interrogated pacemaker whatever this one came to.
        sim_->ask({{"cmd", "clear_faults"}});
        boxes_.clear();
        if (!commandsEnabled()) interrogate();
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ProgressAheadOfTheReply,
                         ::testing::Values(ProgressShape{"StatusEchoOnly", ""},
                                           ProgressShape{"WithDataBytes", "005CFF"}),
                         [](const ::testing::TestParamInfo<ProgressShape>& info) { return info.param.name; });

// The interface's battery is taken only as 04 02 0D and its version only as
// 04 05 0E; a reply of another length ends the reading without a message.
TEST_F(ReplyShapes, InterfaceReadingsOnlyInTheirOwnLength) {
    ASSERT_NO_FATAL_FAILURE(start(25));
    struct Case {
        const char* what;
        const char* item;
        QJsonObject fault;  // empty: the reply as the interface sends it
        const char* box;    // nullptr: none
    };
    const Case cases[] = {
        {"battery 04 02 0D", "ib", {}, "Interface Battery: 3.2 V"},
        {"battery 04 03 0D", "ib", {{"kind", "resize"}, {"code", 13}, {"add", "00"}, {"times", 1}}, nullptr},
        {"version 04 06 0E", "iv", {{"kind", "resize"}, {"code", 14}, {"add", "00"}, {"times", 1}}, nullptr},
        {"version 04 04 0E", "iv", {{"kind", "resize"}, {"code", 14}, {"drop", 1}, {"times", 1}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.fault.isEmpty()) fault(c.fault);
        boxes_.clear();
        // No pacemaker was read: an entry waits on the journal for the naming.
        const auto entriesMade = [] { return logEntries().size() + commandtest::unnamedEntries().size(); };
        const std::size_t entriesBefore = entriesMade();
        const int seq = lastSeq();
        trigger(c.item);
        EXPECT_EQ(requests(seq).size(), 1) << "one reading went out";
        if (c.box) {
            EXPECT_EQ(boxes_.texts, QStringList{QString::fromLatin1(c.box)});
            EXPECT_EQ(entriesMade(), entriesBefore + 1);
        } else {
            EXPECT_TRUE(boxes_.texts.isEmpty()) << boxes_.texts.join('|').toStdString();
            EXPECT_EQ(entriesMade(), entriesBefore);
        }
        EXPECT_FALSE(telemetry::linkBusy());
    }
}

}  // namespace
