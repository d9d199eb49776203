// The link's claim is the one gate, against a fake pacemaker on the fake
// wand: a running temporary program holds the link and lets a command
// through only by ending first; the interface's own readings wait for a
// free link; a lost link is handled once, at the top, after the exchange
// that found it, and a Retry searches with the search's own exchanges; a
// temporary program the lost link left running is shown running and ended
// as soon as the interface is back; an urgent result that comes while a
// command runs is followed by its interrogation once the link is free.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "cmdlog/cmdlog_printing.h"
#include "commands/commands.h"
#include "ecg/ecg.h"
#include "ecg/ecg_state.h"
#include "event_pump.h"
#include "fake_pacemaker.h"
#include "link/link.h"
#include "message_double.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "platform/flat_button.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "program_state.h"
#include "services/services.h"
#include "services/temporary_programming.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"

using namespace fakewand;

namespace {

constexpr int kSettleMs = 5000;
const QString kLinkLost = QStringLiteral("Interface connection lost, please check connection");
const QString kTemporaryError = QStringLiteral("Temporary programming Error");

// Frames the search for the interface sends once it sees the stream.
const QByteArray kStopFrame = QByteArray::fromHex("06030c00003432ff");

class LinkGate : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        qputenv("PACER_WAND_PORT", "fake-wand");
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
        boxes_ = std::make_unique<ScriptedMessages>();
        boxes_->answerFor = [this](const QString& text) -> std::optional<int> {
            if (answerFor) return answerFor(text);
            return std::nullopt;
        };
        port_ = new FakeWandPort;
        // The lone end byte takes a moment to leave; the program can be
        // taken off the processor right after writing it for longer than
        // that (a loaded machine), and its wait still turns.
        port_->drainMs = 3;
        port_->onWrite = [this](const QByteArray& bytes) {
            if (bytes == QByteArray(1, '\xFF')) QThread::msleep(2 * port_->drainMs);
        };
        pacemaker_ = std::make_unique<FakePacemaker>(*port_);
        w_ = std::make_unique<MainWindow>(port_);
        w_->setQuitOnExit(false);
        w_->load();
        w_->onActivated();
        w_->show();
        ASSERT_TRUE(pumpUntil([] { return wandLink().interfaceFound && !BusyWindow::isShown(); }, kSettleMs));
        interrogate();
        const int serial = pacemaker_->identity().serial;
        ASSERT_TRUE(
            pumpUntil([serial] { return appState().PacerSerial == serial && !telemetry::linkBusy(); }, kSettleMs));
        settle();
    }
    void TearDown() override {
        setWaitTurnHook(nullptr);
        for (const char* name : {"tfrm", "Fthr"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        BusyWindow::unload();
        // The pacemaker goes before the window that owns the port it answers on.
        pacemaker_.reset();
        if (w_) w_->port->close();
        w_.reset();
        boxes_.reset();
        MainWindow::setCodePrompt(nullptr);
        qunsetenv("PACER_WAND_PORT");
        resetProgramState();
    }

    void settle(int ms = 50) {
        pumpUntil([] { return !telemetry::linkBusy() && topWorkWaiting() == 0; }, kSettleMs);
        pumpFor(ms);
    }
    int asked(const QString& text) const { return static_cast<int>(boxes_->texts.count(text)); }
    int requestsOfType(std::uint8_t type) const {
        int n = 0;
        for (const auto& r : pacemaker_->requests)
            if (!r.bytes.isEmpty() && static_cast<std::uint8_t>(r.bytes[0]) == type) ++n;
        return n;
    }
    // Index in the pacemaker's requests of the first of this type from `from` on; -1: none.
    int firstRequest(std::uint8_t type, std::size_t from = 0) const {
        for (std::size_t k = from; k < pacemaker_->requests.size(); ++k) {
            const QByteArray& b = pacemaker_->requests[k].bytes;
            if (!b.isEmpty() && static_cast<std::uint8_t>(b[0]) == type) return static_cast<int>(k);
        }
        return -1;
    }

    FlatButton* temporaryButton(const char* name) const {
        QWidget* t = loadedWindow(QStringLiteral("tfrm"));
        return t ? t->findChild<FlatButton*>(QLatin1String(name)) : nullptr;
    }
    // Tools/Temporary, Program, until the pacemaker runs it and Cancel shows.
    bool temporaryProgramActive() {
        w_->openTemporaryProgramming();
        FlatButton* program = temporaryButton("tempprg");
        if (!program) return false;
        program->click();
        return pumpUntil(
            [this] {
                FlatButton* end = temporaryButton("tempclc");
                return pacemaker_->temporaryActive && end && end->caption() == QStringLiteral("Cancel");
            },
            kSettleMs);
    }
    bool temporaryShownRunning() const {
        FlatButton* end = temporaryButton("tempclc");
        return end && end->isEnabled() && end->caption() == QStringLiteral("Cancel");
    }
    // `press` runs in the wait of the identification that follows a frame
    // of type `after`, which `send` makes go: the index of that frame among
    // the pacemaker's requests once everything is over (-1: no press).
    int pressDuringTheIdentificationAfter(std::uint8_t after, const std::function<void()>& send,
                                          const std::function<void()>& press) {
        const std::size_t from = pacemaker_->requests.size();
        bool pressed = false;
        setWaitTurnHook([&](WaitPoint point, int) {
            if (pressed || point != WaitPoint::ExchangeReply || wandLink().TxBuf[0] != 0x02 ||
                firstRequest(after, from) < 0)
                return;
            pressed = true;
            press();
        });
        send();
        pumpUntil([] { return !temporaryProgrammingRunning() && !telemetry::urgentProgrammingUnderWay(); }, kSettleMs);
        settle(300);
        setWaitTurnHook(nullptr);
        return pressed ? firstRequest(after, from) : -1;
    }
    // A temporary program runs and its window's Cancel ends it: `press` runs
    // in the wait of the identification after the acknowledged end.
    int pressDuringTheEndsIdentification(const std::function<void()>& press) {
        if (!temporaryProgramActive()) return -1;
        pumpFor(200);
        return pressDuringTheIdentificationAfter(
            0x1A, [this] { temporaryButton("tempclc")->click(); }, press);
    }
    // Marker telemetry on, then off: `press` runs in the wait of the
    // identification after the marker-off frame.
    int pressDuringTheMarkerOffsIdentification(const std::function<void()>& press) {
        switchMarkerTelemetry();
        if (!pumpUntil([] { return ecgState().MarkerOn && !BusyWindow::isShown() && !telemetry::linkBusy(); },
                       kSettleMs))
            return -1;
        return pressDuringTheIdentificationAfter(0x18, switchMarkerTelemetry, press);
    }

    FakeWandPort* port_ = nullptr;
    std::unique_ptr<FakePacemaker> pacemaker_;
    std::unique_ptr<MainWindow> w_;
    std::unique_ptr<ScriptedMessages> boxes_;
    std::function<std::optional<int>(const QString&)> answerFor;
};

// A command started while a temporary program runs ends the program first
// (the lone end byte, the pause, the end frame acknowledged), then gets its
// own answer; nothing is written while another exchange waits.
TEST_F(LinkGate, ACommandDuringATemporaryProgramEndsItFirstAndGetsItsAnswer) {
    const struct {
        const char* name;
        void (*start)();
        std::uint8_t request;
    } rows[] = {
        {"urgent programming", programUrgently, 0x0B},
        {"reset", resetPacemaker, 0x09},
        {"interrogation", interrogate, 0x01},
    };
    answerFor = [](const QString& text) -> std::optional<int> {
        if (text.contains(QLatin1String("reset"), Qt::CaseInsensitive)) return 1;
        return std::nullopt;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(temporaryProgramActive());
        pumpFor(200);
        const std::size_t from = pacemaker_->requests.size();
        row.start();
        settle();
        EXPECT_FALSE(pacemaker_->temporaryActive) << "the temporary program is still running";
        const int end = firstRequest(0x1A, from);
        const int command = firstRequest(row.request, from);
        ASSERT_GE(end, 0) << "no end frame";
        ASSERT_GE(command, 0) << "the command was not sent";
        EXPECT_LT(end, command) << "the command went before the program's end";
        for (qint64 pause : pacemaker_->endPauses) EXPECT_GE(pause, 500);
        for (const QString& t : boxes_->texts) {
            EXPECT_FALSE(t.contains(QLatin1String("Result Unknown"))) << t.toStdString();
            EXPECT_FALSE(t.contains(QLatin1String("Error"))) << t.toStdString();
        }
        EXPECT_TRUE(pacemaker_->intoAnotherExchange.empty());
        EXPECT_FALSE(temporaryProgrammingRunning());
        boxes_->clear();
    }
}

// The interface's own readings and the gain slider do not end a running
// temporary program and do not run beside it: nothing is sent, and the
// program's statuses go on being read (no "Temporary programming Error").
TEST_F(LinkGate, InterfaceReadingsWaitWhileATemporaryProgramRuns) {
    ASSERT_TRUE(temporaryProgramActive());
    const std::size_t from = pacemaker_->requests.size();
    readInterfaceBattery();
    readInterfaceVersion();
    lowerEcgGain();
    raiseEcgGain();
    pumpFor(services::kTempStatusGapMs + 1000);
    EXPECT_EQ(firstRequest(0x0D, from), -1) << "the battery was read beside the temporary program";
    EXPECT_EQ(firstRequest(0x0E, from), -1) << "the version was read beside the temporary program";
    EXPECT_EQ(firstRequest(0x14, from), -1);
    EXPECT_EQ(firstRequest(0x15, from), -1);
    EXPECT_TRUE(pacemaker_->temporaryActive);
    EXPECT_TRUE(temporaryShownRunning());
    EXPECT_EQ(asked(kTemporaryError), 0);
    temporaryButton("tempclc")->click();
    EXPECT_TRUE(pumpUntil([this] { return !pacemaker_->temporaryActive; }, kSettleMs));
}

// A wand pulled while idle, the lost-link box cancelled, the wand back:
// Interrogate finds the port gone, and Retry on the lost-link box runs the
// whole search on the new wand (stop, confirmation, gain down twice).
TEST_F(LinkGate, RetryAfterALostLinkFoundInsideACommandRunsTheWholeSearch) {
    int losses = 0;
    answerFor = [&](const QString& text) -> std::optional<int> {
        if (text != kLinkLost) return std::nullopt;
        return ++losses == 1 ? 2 : 1;  // Cancel, then Retry
    };
    port_->pull();
    ASSERT_TRUE(pumpUntil([&] { return losses == 1; }, kSettleMs));
    settle();
    EXPECT_FALSE(port_->isOpen());
    port_->plugBack();
    port_->written.clear();
    interrogate();
    ASSERT_TRUE(pumpUntil([&] { return losses == 2; }, kSettleMs));
    ASSERT_TRUE(pumpUntil([this] { return wandLink().interfaceFound && port_->isOpen(); }, kSettleMs));
    settle(300);
    EXPECT_EQ(port_->writtenCount(kStopFrame), 1) << "the search sent no stop frame";
    const std::vector<std::uint8_t> types = port_->requestTypes();
    EXPECT_EQ(std::count(types.begin(), types.end(), std::uint8_t{0x15}), 2) << "gain not lowered twice";
    EXPECT_EQ(wandLink().ecgGain, 1);
    EXPECT_EQ(asked(kLinkLost), 2);
}

// The wand pulled while a temporary program runs, or in the pause before its
// end frame: the lost link is told at once, with no "Temporary programming
// Error"; the window goes on showing the program running; once the
// interface is back the end sequence goes first and the end is logged on
// its acknowledgement.
TEST_F(LinkGate, ATemporaryProgramTheLostLinkLeftRunningIsEndedWhenTheInterfaceIsBack) {
    for (const bool inThePause : {false, true}) {
        SCOPED_TRACE(inThePause ? "pulled in the pause after Cancel" : "pulled while active");
        boxes_->clear();
        bool pulled = false;
        // From the pull to the lost-link box (not to the end of what its
        // Retry then runs).
        QElapsedTimer sincePulled;
        qint64 toldAfterMs = -1;
        answerFor = [&](const QString& text) -> std::optional<int> {
            if (text != kLinkLost) return std::nullopt;
            if (toldAfterMs < 0) toldAfterMs = sincePulled.elapsed();
            // The clinician sees the window still running, puts the wand
            // back and retries.
            EXPECT_TRUE(temporaryShownRunning());
            port_->plugBack();
            return 1;
        };
        ASSERT_TRUE(temporaryProgramActive());
        pumpFor(200);
        const std::size_t from = pacemaker_->requests.size();
        if (inThePause) {
            setWaitTurnHook([&](WaitPoint point, int) {
                if (point != WaitPoint::TemporaryEndByte || pulled) return;
                pulled = true;
                pacemaker_->relayTemporary = false;
                sincePulled.start();
                port_->pull();
                // A loaded machine: the program notices the pull before the
                // wait for the end byte ends. The end byte sent again once
                // the wand is back is slow to leave: its wait outlasts the
                // pause the pull cut short.
                pumpFor(60);
                port_->drainMs = 800;
            });
            temporaryButton("tempclc")->click();
        } else {
            pacemaker_->relayTemporary = false;
            sincePulled.start();
            port_->pull();
            pulled = true;
        }
        ASSERT_TRUE(pumpUntil([this] { return asked(kLinkLost) > 0; }, kSettleMs));
        EXPECT_LT(toldAfterMs, 2000) << "the lost link was told late";
        setWaitTurnHook(nullptr);
        ASSERT_TRUE(pumpUntil([this] { return !pacemaker_->temporaryActive; }, kSettleMs))
            << "the temporary program was left running";
        settle();
        EXPECT_EQ(asked(kTemporaryError), 0) << boxes_->texts.join('|').toStdString();
        EXPECT_GE(firstRequest(0x1A, from), 0) << "no end frame";
        port_->drainMs = 3;
        EXPECT_GE(pacemaker_->endPauses.back(), 500);
        EXPECT_FALSE(pacemaker_->loneEndPending);
        EXPECT_FALSE(temporaryProgrammingRunning());
        if (QWidget* t = loadedWindow(QStringLiteral("tfrm"))) t->close();
        settle();
    }
}

// An urgent programming done at the wand while an interrogation waits for
// its answer: once the interrogation is over, another one reads what the
// urgent programming wrote.
TEST_F(LinkGate, AnUrgentResultDuringACommandIsFollowedByItsInterrogation) {
    bool sent = false;
    setWaitTurnHook([&](WaitPoint point, int turn) {
        if (point != WaitPoint::ExchangeReply || turn != 0 || sent) return;
        sent = true;
        pacemaker_->sendEvent({0x4B, 0x10});
    });
    const int readsBefore = requestsOfType(0x01);
    interrogate();
    setWaitTurnHook(nullptr);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(pumpUntil([&] { return requestsOfType(0x01) == readsBefore + 2; }, kSettleMs))
        << "no interrogation followed the urgent result";
    settle(300);
    EXPECT_EQ(requestsOfType(0x01), readsBefore + 2);
}

// A press of a command that runs already starts nothing more: Program
// double-clicked writes once, ten quick Ctrl+I interrogate no more than ten
// times (the presses that came while one ran start nothing).
TEST_F(LinkGate, APressWhileTheCommandRunsStartsNothingMore) {
    const int writesBefore = requestsOfType(0x04);
    QTest::mouseDClick(w_->tbLvprg, Qt::LeftButton);
    settle(300);
    EXPECT_LE(requestsOfType(0x04), writesBefore + 1) << "Program double-clicked wrote twice";

    const int readsBefore = requestsOfType(0x01);
    w_->activateWindow();
    for (int k = 0; k < 10; ++k) QTest::keyClick(w_.get(), Qt::Key_I, Qt::ControlModifier);
    settle(300);
    EXPECT_LE(requestsOfType(0x01), readsBefore + 10);
    EXPECT_GE(requestsOfType(0x01), readsBefore + 1);
}

}  // namespace

namespace {

// A press in a window while a temporary program's end has the pacemaker
// under the wand identified, after the end was acknowledged (the program's
// window's Cancel): it is carried out once the end is over, its first
// request after the end frame. Each of the windows whose presses reach the
// wand, and the command log's thermal printout once its prompt is answered.
TEST_F(LinkGate, APressDuringTheEndsIdentificationIsCarriedOutOnceTheEndIsOver) {
    const auto click = [](const char* window, const char* button) {
        QWidget* w = loadedWindow(QLatin1String(window));
        auto* b = w ? w->findChild<QAbstractButton*>(QLatin1String(button)) : nullptr;
        ASSERT_TRUE(b && b->isEnabled()) << window << "/" << button;
        b->click();
    };
    const struct {
        const char* name;
        std::function<void()> open;
        std::function<void()> press;
        std::uint8_t request;
    } rows[] = {
        {"implant data Write", [this] { w_->openImplantData(); }, [&] { click("frmPinfo", "cmdWRinfo"); }, 0x04},
        {"statistics Read", [this] { w_->openStatistics(); }, [&] { click("Fstat", "Stat_read"); }, 0x07},
        {"threshold Start",
         [this] {
             switchMarkerTelemetry();
             ASSERT_TRUE(pumpUntil([] { return ecgState().MarkerOn && !BusyWindow::isShown(); }, kSettleMs));
             w_->openThresholdWindow();
         },
         [&] { click("Fthr", "thrstart"); }, 0x1B},
        {"command log printout", [] {}, [] { printMainCommandLog(); }, 0xF5},
    };
    // The printer prompt is answered with the thermal printer, the range with its default.
    const auto input = userDialogs().input;
    userDialogs().input = [](const QString& title, const QString&, const QString& dflt) -> std::optional<QString> {
        return title == QLatin1String("Select Printer") ? QStringLiteral("1") : dflt;
    };
    answerFor = [](const QString&) -> std::optional<int> { return 2; };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(row.open());
        ASSERT_TRUE(temporaryProgramActive());
        pumpFor(200);
        const std::size_t from = pacemaker_->requests.size();
        bool pressed = false;
        setWaitTurnHook([&](WaitPoint point, int) {
            if (pressed || point != WaitPoint::ExchangeReply || wandLink().TxBuf[0] != 0x02 ||
                firstRequest(0x1A, from) < 0)
                return;
            pressed = true;
            row.press();
        });
        temporaryButton("tempclc")->click();
        ASSERT_TRUE(pumpUntil([] { return !temporaryProgrammingRunning(); }, kSettleMs));
        settle(300);
        setWaitTurnHook(nullptr);
        EXPECT_TRUE(pressed);
        const int end = firstRequest(0x1A, from);
        ASSERT_GE(end, 0);
        EXPECT_GT(firstRequest(row.request, static_cast<std::size_t>(end)), end) << "the press was not carried out";
        EXPECT_EQ(telemetry::pressesKept(), 0);
        for (const char* name : {"frmPinfo", "Fstat", "Fthr", "tfrm"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        settle();
        boxes_->clear();
    }
    userDialogs().input = input;
}

}  // namespace

namespace {

// What the box says of a press for the fake pacemaker (3389) that was not
// carried out, and why.
QString notCarriedOut(const char* what, const char* why) {
    return QStringLiteral("%1 for pacemaker 3389 was not carried out").arg(QLatin1String(what)) + QLatin1String(why);
}

// Presses kept while a temporary program's end has the pacemaker identified,
// their windows then closed at once: none is carried out, and each says so.
TEST_F(LinkGate, AKeptPressWhoseWindowClosesIsSaidNotCarriedOut) {
    const struct {
        const char* window;
        std::function<void()> open;
        const char* button;
        std::uint8_t request;
        const char* said;
    } rows[] = {
        {"frmPinfo", [this] { w_->openImplantData(); }, "cmdWRinfo", 0x04, "The implant data write"},
        {"frmDTTM", [this] { w_->openPacemakerClock(); }, "btsysDTTM", 0x61, "The clock set"},
        {"Fstat", [this] { w_->openStatistics(); }, "Stat_rst", 0x08, "The statistics reset"},
    };
    answerFor = [](const QString&) -> std::optional<int> { return 1; };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.window);
        row.open();
        QWidget* w = loadedWindow(QLatin1String(row.window));
        auto* button = w ? w->findChild<QAbstractButton*>(QLatin1String(row.button)) : nullptr;
        ASSERT_TRUE(button && button->isEnabled());
        QPointer<QWidget> window = w;
        const int end = pressDuringTheEndsIdentification([&] {
            button->click();
            window->close();
        });
        ASSERT_GE(end, 0);
        EXPECT_EQ(firstRequest(row.request, static_cast<std::size_t>(end)), -1) << "carried out all the same";
        EXPECT_EQ(asked(notCarriedOut(row.said, ": its window was closed before the link was free")), 1)
            << boxes_->texts.join(" | ").toStdString();
        EXPECT_EQ(telemetry::pressesKept(), 0);
        if (window) unloadWindow(window);
        settle();
        boxes_->clear();
    }
}

// The main window's Program and Interrogate pressed while marker
// telemetry's end has the pacemaker identified are kept like any press and
// carried out once it is over, in order. Program kept there, or the
// threshold test's Start kept while a temporary program's end has it
// identified, and then F4: urgent programming goes first, and the press is
// said not to be carried out.
TEST_F(LinkGate, MainWindowPressesAreKeptAndUrgentProgrammingVoidsThem) {
    answerFor = [](const QString&) -> std::optional<int> { return 1; };
    bool enabled = false;
    int end = pressDuringTheMarkerOffsIdentification([this, &enabled] {
        enabled = w_->tbLvprg->isEnabled() && w_->tbLvint->isEnabled();
        w_->tbLvprg->click();
        w_->tbLvint->click();
    });
    EXPECT_TRUE(enabled);
    ASSERT_GE(end, 0);
    const int written = firstRequest(0x04, static_cast<std::size_t>(end));
    EXPECT_GT(written, end) << "Program was not carried out";
    EXPECT_GT(firstRequest(0x01, static_cast<std::size_t>(written + 1)), written) << "Interrogate was not carried out";
    EXPECT_EQ(boxes_->texts.size(), 0) << boxes_->texts.join(" | ").toStdString();
    boxes_->clear();

    const QString again = QStringLiteral(":\npress again once pacemaker 3389 is under the wand and interrogated");
    const struct {
        const char* name;
        std::function<int(const std::function<void()>&)> during;
        std::function<void()> press;
        std::uint8_t request;
        const char* what;
    } rows[] = {
        {"Program", [this](const auto& press) { return pressDuringTheMarkerOffsIdentification(press); },
         [this] { w_->tbLvprg->click(); }, 0x04, "the programming"},
        {"threshold Start",
         [this](const auto& press) {
             switchMarkerTelemetry();
             if (!pumpUntil([] { return ecgState().MarkerOn && !BusyWindow::isShown(); }, kSettleMs)) return -1;
             w_->openThresholdWindow();
             return pressDuringTheEndsIdentification(press);
         },
         [] {
             if (QWidget* thr = loadedWindow(QStringLiteral("Fthr")))
                 thr->findChild<QAbstractButton*>(QStringLiteral("thrstart"))->click();
         },
         0x1B, "the threshold test's start"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        end = row.during([&row] {
            row.press();
            programUrgently();
        });
        ASSERT_GE(end, 0);
        const int urgent = firstRequest(0x0B, static_cast<std::size_t>(end));
        EXPECT_GT(urgent, end);
        EXPECT_EQ(firstRequest(row.request, static_cast<std::size_t>(end)), -1)
            << "carried out after urgent programming";
        EXPECT_EQ(asked(QStringLiteral("Urgent programming went first: ") + notCarriedOut(row.what, "") + again), 1)
            << boxes_->texts.join(" | ").toStdString();
        for (const char* name : {"Fthr", "tfrm"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        settle();
        boxes_->clear();
    }
}

// Program pressed while marker telemetry's end has the pacemaker
// identified, the rate changed on the panel, and Program pressed again: the
// press for the values before is not carried out, and said; the later one
// programs the values shown then, once, and the panel keeps them.
TEST_F(LinkGate, ProgramPressedAgainAfterAChangeProgramsTheValuesShownThen) {
    answerFor = [](const QString&) -> std::optional<int> { return 1; };
    ParamSet changed{};
    const int end = pressDuringTheMarkerOffsIdentification([this, &changed] {
        w_->tbLvprg->click();
        ParamSet& working = appState().WorkingParams;
        working.lrbpm = static_cast<decltype(working.lrbpm)>(working.lrbpm + (working.lrbpm > 0 ? -1 : 1));
        changed = working;
        w_->tbLvprg->click();
    });
    ASSERT_GE(end, 0);
    EXPECT_EQ(asked(notCarriedOut("The programming",
                                  " with the values shown at its press:\nthey were changed, and "
                                  "the press made after the change is carried out in its place")),
              1)
        << boxes_->texts.join(" | ").toStdString();
    const int written = firstRequest(0x04, static_cast<std::size_t>(end));
    EXPECT_GT(written, end) << "the later press was not carried out";
    EXPECT_EQ(firstRequest(0x04, static_cast<std::size_t>(written + 1)), -1) << "programmed twice";
    EXPECT_EQ(appState().WorkingParams, changed);
}

// The threshold test's Start double-clicked on a free link: its first step
// is over before the second click comes, which makes no second step.
TEST_F(LinkGate, StartDoubleClickedIsOneStep) {
    switchMarkerTelemetry();
    ASSERT_TRUE(pumpUntil([] { return ecgState().MarkerOn && !BusyWindow::isShown(); }, kSettleMs));
    settle();
    w_->openThresholdWindow();
    QWidget* thr = loadedWindow(QStringLiteral("Fthr"));
    auto* start = thr ? thr->findChild<QAbstractButton*>(QStringLiteral("thrstart")) : nullptr;
    ASSERT_TRUE(start && start->isEnabled());
    const std::size_t from = pacemaker_->requests.size();
    // Through the window, as the windowing system gives it: press, release,
    // and the second press, which Qt makes a double-click, then its release.
    QTest::mouseDClick(thr->windowHandle(), Qt::LeftButton, {}, start->mapTo(thr, start->rect().center()));
    settle(300);
    const int first = firstRequest(0x1B, from);
    EXPECT_GE(first, 0);
    EXPECT_EQ(firstRequest(0x1B, static_cast<std::size_t>(first + 1)), -1) << "a second step";
    unloadWindow(thr);
    settle();
}

// A press whose command the temporary program's record does not let go on
// (it offered another pacemaker's program under the wand its end, and the
// clinician declined) says so once the record has decided, naming whose
// program runs there.
TEST(KeptPressAtTheGate, ACommandTheRecordDidNotLetGoOnIsSaidNotCarriedOut) {
    resetProgramState();
    const telemetry::PacerAddress meant{25, 0x0D, 0x3D};    // 3389
    const telemetry::PacerAddress running{25, 0x10, 0x92};  // 4242
    AppState& s = appState();
    s.PacerType = meant.type;
    s.PacerSerHi = meant.serHi;
    s.PacerSerLo = meant.serLo;
    s.PacerSerial = 3389;
    bool away = true;
    std::optional<telemetry::PacerAddress> followed;
    telemetry::StandingRunOwner owner;
    owner.standsAway = [&away] { return away; };
    owner.followedPacer = [&followed] { return followed; };
    owner.clearFor = [&](telemetry::LinkClaim::Kind) {
        away = false;
        followed = running;
        return false;
    };
    telemetry::setStandingRun(owner);
    ScriptedMessages boxes;
    bool granted = false;
    telemetry::runPressWhenLinkTakeable(nullptr, telemetry::PressIntent{"the clock read", meant, {}, true}, [&] {
        const telemetry::LinkClaim claim;
        granted = claim.granted();
    });
    EXPECT_FALSE(granted);
    EXPECT_EQ(boxes.texts,
              QStringList{QString::fromStdString(telemetry::programLeftRunningText("the clock read", meant, running))});
    EXPECT_TRUE(boxes.texts.value(0).startsWith(
        QStringLiteral("Pacemaker 4242 under the wand runs a temporary program: the clock read for pacemaker 3389")));
    telemetry::setStandingRun({});
    resetProgramState();
}

// Interrogate (Ctrl+I) pressed as the main window appears, before the
// start-up's search for the interface has run: the interrogation waits for
// the search and reads the pacemaker, and no lost link is said.
TEST(LinkGateAtStart, InterrogatePressedBeforeTheSearchWaitsForIt) {
    resetProgramState();
    qputenv("PACER_WAND_PORT", "fake-wand");
    MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
    ScriptedMessages boxes;
    auto* port = new FakeWandPort;
    auto pacemaker = std::make_unique<FakePacemaker>(*port);
    auto w = std::make_unique<MainWindow>(port);
    w->setQuitOnExit(false);
    w->load();
    w->onActivated();
    w->show();
    w->activateWindow();
    // Its shortcut's menu item (Ctrl+I), before the search's timer has run.
    ASSERT_TRUE(w->discoveryTimer->isActive());
    w->menuItem(QStringLiteral("TBint"))->trigger();
    EXPECT_TRUE(pumpUntil(
        [&] {
            return appState().PacerSerial == pacemaker->identity().serial && !telemetry::linkBusy() &&
                   topWorkWaiting() == 0;
        },
        kSettleMs))
        << boxes.texts.join(" | ").toStdString();
    EXPECT_FALSE(boxes.texts.contains(kLinkLost)) << boxes.texts.join(" | ").toStdString();
    pacemaker.reset();
    w->port->close();
    w.reset();
    MainWindow::setCodePrompt(nullptr);
    qunsetenv("PACER_WAND_PORT");
    resetProgramState();
}

}  // namespace
