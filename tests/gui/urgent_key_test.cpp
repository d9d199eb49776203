// F4 on the fake wand, as the window system delivers it: one press is one
// urgent programming however a held key's repeats come (marked presses,
// release/press pairs marked or not, pairs whose press comes late), a
// press while the first runs starts nothing, and two presses are two. A
// press at any moment of the start-up is kept until the search for the
// interface is over: the request goes out once the interface is found, or
// the clinician is told that urgent programming needs it.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "commands/commands.h"
#include "event_pump.h"
#include "fake_pacemaker.h"
#include "link/link.h"
#include "message_double.h"
#include "platform/bounded_wait.h"
#include "program_state.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/splash_window.h"
#include "shell/urgent_key.h"
#include "platform/window_registry.h"

using namespace fakewand;

namespace {

constexpr int kSettleMs = 8000;
constexpr std::uint8_t kTypeUrgent = 0x0B;
// The keyboard's clock, as X stamps key events: milliseconds, on from any
// earlier row's.
std::uint64_t keyboardNow() {
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return 900000 + static_cast<std::uint64_t>(clock.elapsed());
}
constexpr int kRepeatDelayMs = 660;  // the X server's defaults
constexpr int kRepeatPeriodMs = 40;
const QString kNeedsInterface = QStringLiteral("Urgent Programming needs the interface, please check connection");

// No urgent programming waits or runs, and the link is free.
bool urgentIdle() { return !telemetry::urgentProgrammingUnderWay() && !telemetry::linkBusy(); }

// One F4 event, delivered now to the widget with the keyboard (`fallback`
// when none has it), carrying the keyboard's time and Qt's repeat mark.
void sendF4(QEvent::Type type, std::uint64_t keyboardMs, bool marked, QWidget* fallback,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent key(type, Qt::Key_F4, modifiers, QString(), marked);
    key.setTimestamp(keyboardMs);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : fallback;
    QCoreApplication::sendEvent(target, &key);
}

class UrgentKeyOnFakeWand : public ::testing::Test {
protected:
    void SetUp() override {
        qputenv("PACER_WAND_PORT", "fake-wand");
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
    }
    void TearDown() override {
        dropWindow();
        MainWindow::setCodePrompt(nullptr);
        qunsetenv("PACER_WAND_PORT");
    }

    // A main window on a fake wand (none when the port refuses to open), not yet loaded.
    void makeWindow(bool wandThere = true) {
        resetProgramState();
        boxes_ = std::make_unique<ScriptedMessages>();
        boxes_->answerFor = [](const QString&) -> std::optional<int> { return 2; };  // Cancel
        port_ = new FakeWandPort;
        port_->drainMs = 3;
        port_->refuseOpen = !wandThere;
        pacemaker_ = std::make_unique<FakePacemaker>(*port_);
        w_ = std::make_unique<MainWindow>(port_);
        w_->setQuitOnExit(false);
    }
    void dropWindow() {
        BusyWindow::unload();
        pacemaker_.reset();
        if (w_) w_->port->close();
        w_.reset();
        boxes_.reset();
        resetProgramState();
    }
    // The search for the interface is over and nothing runs.
    bool startedUp() {
        return pumpUntil([this] { return !w_->discoveryTimer->isActive() && urgentIdle() && topWorkWaiting() == 0; },
                         kSettleMs);
    }
    bool settled() {
        const bool idle = pumpUntil([] { return urgentIdle() && topWorkWaiting() == 0; }, kSettleMs);
        pumpFor(300);  // a second urgent request would be on its way by now
        return idle && urgentIdle();
    }
    int urgentRequests() const {
        int n = 0;
        for (const auto& r : pacemaker_->requests)
            if (!r.bytes.isEmpty() && static_cast<std::uint8_t>(r.bytes[0]) == kTypeUrgent) ++n;
        return n;
    }
    void startUpWithWand() {
        makeWindow();
        w_->load();
        w_->onActivated();
        w_->show();
        ASSERT_TRUE(pumpUntil([] { return wandLink().interfaceFound && !BusyWindow::isShown(); }, kSettleMs));
        ASSERT_TRUE(settled());
        boxes_->clear();
    }

    FakeWandPort* port_ = nullptr;
    std::unique_ptr<FakePacemaker> pacemaker_;
    std::unique_ptr<MainWindow> w_;
    std::unique_ptr<ScriptedMessages> boxes_;
};

// How a held key's repeats arrive.
enum class Repeats {
    MarkedPresses,  // presses marked as repeats, no releases between
    MarkedPairs,    // release/press pairs, both marked
    MixedPairs,     // pairs, every other one unmarked (Qt did not see its press queued in time)
    LatePairs       // unmarked pairs whose press comes 60 ms after its release
};

// F4 held down as a keyboard holds it, played from the event loop (so its
// repeats also come while the urgent programming runs in its waits): the
// press, repeats after the keyboard's delay, for at least `minHoldMs` and
// until the urgent programming has ended and a few more repeats came, then
// the release. For the first `modifiedForMs` the presses carry Shift.
class HeldF4 {
public:
    HeldF4(Repeats repeats, QWidget* window, int minHoldMs, int modifiedForMs = 0)
        : repeats_(repeats), window_(window), minHoldMs_(minHoldMs), modifiedForMs_(modifiedForMs) {
        period_ = repeats == Repeats::LatePairs ? 100 : kRepeatPeriodMs;
        nextRepeatMs_ = kRepeatDelayMs;
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    // Presses the key; returns once the press has been handled (the urgent
    // programming it starts runs inside it).
    void press() {
        clock_.start();
        pressedAt_ = keyboardNow();
        timer_.start();
        sendF4(QEvent::KeyPress, pressedAt_, false, window_, modifiersNow());
    }
    bool released() const { return released_; }
    // An urgent programming ran and had ended while the key was still down.
    bool runEndedWhileHeld() const { return runSeen_ && endedAtMs_ >= 0; }

private:
    Qt::KeyboardModifiers modifiersNow() const {
        return clock_.elapsed() < modifiedForMs_ ? Qt::ShiftModifier : Qt::NoModifier;
    }
    // The state moves on before each event goes out: a press wrongly taken
    // runs a second urgent programming inside sendF4.
    void tick() {
        if (released_) return;
        const qint64 now = clock_.elapsed();
        if (telemetry::urgentProgrammingUnderWay()) runSeen_ = true;
        if (endedAtMs_ < 0 && now >= minHoldMs_ && urgentIdle()) endedAtMs_ = now;
        if (latePressAtMs_ >= 0) {
            if (now < latePressAtMs_) return;
            latePressAtMs_ = -1;
            sendF4(QEvent::KeyPress, latePressStamp_, false, window_, modifiersNow());
        } else if (endedAtMs_ >= 0 && now >= endedAtMs_ + 400) {
            released_ = true;
            timer_.stop();
            sendF4(QEvent::KeyRelease, pressedAt_ + static_cast<std::uint64_t>(now), false, window_);
        } else if (now >= nextRepeatMs_) {
            const std::uint64_t stamp = pressedAt_ + static_cast<std::uint64_t>(nextRepeatMs_);
            nextRepeatMs_ += period_;
            repeat(stamp, now, repeatsSent_++);
        }
    }
    void repeat(std::uint64_t stamp, qint64 now, int k) {
        const Qt::KeyboardModifiers mods = modifiersNow();
        switch (repeats_) {
            case Repeats::MarkedPresses:
                sendF4(QEvent::KeyPress, stamp, true, window_, mods);
                break;
            case Repeats::MarkedPairs:
            case Repeats::MixedPairs: {
                const bool marked = repeats_ == Repeats::MarkedPairs || k % 2 == 0;
                sendF4(QEvent::KeyRelease, stamp, marked, window_, mods);
                sendF4(QEvent::KeyPress, stamp, marked, window_, mods);
                break;
            }
            case Repeats::LatePairs:
                latePressAtMs_ = now + 60;
                latePressStamp_ = stamp;
                sendF4(QEvent::KeyRelease, stamp, false, window_, mods);
                break;
        }
    }

    Repeats repeats_;
    QWidget* window_;
    int minHoldMs_;
    int modifiedForMs_;
    int period_;
    qint64 nextRepeatMs_;
    std::uint64_t pressedAt_ = 0;
    int repeatsSent_ = 0;
    qint64 latePressAtMs_ = -1;
    std::uint64_t latePressStamp_ = 0;
    qint64 endedAtMs_ = -1;
    bool runSeen_ = false;
    bool released_ = false;
    QElapsedTimer clock_;
    QTimer timer_;
};

// F4 held for as long as its urgent programming runs and a while after it,
// however the repeats come: one urgent request. With Shift down at the
// press, none, also once Shift has gone up with F4 still held.
TEST_F(UrgentKeyOnFakeWand, HeldF4ProgramsOnceHoweverItsRepeatsCome) {
    ASSERT_NO_FATAL_FAILURE(startUpWithWand());
    const struct {
        const char* how;
        Repeats repeats;
        int modifiedForMs;
        int expected;
    } rows[] = {
        {"repeats as marked presses", Repeats::MarkedPresses, 0, 1},
        {"repeats as marked release/press pairs", Repeats::MarkedPairs, 0, 1},
        {"repeats as pairs, every other one unmarked", Repeats::MixedPairs, 0, 1},
        {"repeats as unmarked pairs, each press 60 ms after its release", Repeats::LatePairs, 0, 1},
        {"Shift+F4, Shift let go while F4 is held", Repeats::MixedPairs, 1000, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        const int before = urgentRequests();
        HeldF4 key(row.repeats, w_.get(), 1600, row.modifiedForMs);
        key.press();
        ASSERT_TRUE(pumpUntil([&] { return key.released(); }, 15000));
        ASSERT_TRUE(settled());
        if (row.expected > 0) {
            EXPECT_TRUE(key.runEndedWhileHeld()) << "the key went up before the run ended";
        }
        EXPECT_EQ(urgentRequests() - before, row.expected);
        EXPECT_TRUE(boxes_->texts.isEmpty()) << boxes_->texts.join(" | ").toStdString();
    }
}

// Presses with the key up between them: each is an urgent programming,
// unless one still runs. A release the program never saw (the keyboard was
// with another application) does not swallow the next press.
TEST_F(UrgentKeyOnFakeWand, EachPressWithTheKeyUpBeforeItCountsUnlessOneRuns) {
    ASSERT_NO_FATAL_FAILURE(startUpWithWand());
    using Act = std::function<void(std::uint64_t keyboardMs)>;
    QWidget* window = w_.get();
    const Act press = [window](std::uint64_t t) { sendF4(QEvent::KeyPress, t, false, window); };
    const Act release = [window](std::uint64_t t) { sendF4(QEvent::KeyRelease, t, false, window); };
    const Act keyboardGone = [](std::uint64_t) { emit qGuiApp->focusWindowChanged(nullptr); };
    struct Step {
        int afterMs;    // after the step before it
        bool afterRun;  // and once no urgent programming waits or runs
        Act act;
    };
    const struct {
        const char* how;
        std::vector<Step> steps;
        int expected;
    } rows[] = {
        {"pressed, let go; pressed again after the run",
         {{0, false, press}, {120, false, release}, {200, true, press}, {100, false, release}},
         2},
        {"pressed, let go; pressed again while the run goes",
         {{0, false, press}, {120, false, release}, {300, false, press}, {100, false, release}},
         1},
        {"pressed; let go while the keyboard was elsewhere; pressed again after the run",
         {{0, false, press}, {300, false, keyboardGone}, {200, true, press}, {100, false, release}},
         2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.how);
        const int before = urgentRequests();
        QElapsedTimer clock;
        clock.start();
        std::size_t next = 0;
        qint64 lastAt = 0;
        int unfinished = 0;  // steps handed out and not yet over (a press runs its urgent programming inside)
        bool secondPressWhileRunning = false;
        QTimer player;
        player.setInterval(5);
        QObject::connect(&player, &QTimer::timeout, [&] {
            if (next >= row.steps.size()) return;
            const Step& s = row.steps[next];
            if (clock.elapsed() < lastAt + s.afterMs || (s.afterRun && !urgentIdle())) return;
            const std::size_t index = next++;
            lastAt = clock.elapsed();
            ++unfinished;
            // Each step from a timer of its own: Qt never fires a timer again
            // inside its own handler, and the player must go on meanwhile.
            QTimer::singleShot(0, [&, index] {
                if (index == 2 && telemetry::urgentProgrammingUnderWay()) secondPressWhileRunning = true;
                row.steps[index].act(keyboardNow());
                --unfinished;
            });
        });
        player.start();
        ASSERT_TRUE(pumpUntil([&] { return next >= row.steps.size() && unfinished == 0; }, 15000));
        player.stop();
        ASSERT_TRUE(settled());
        EXPECT_EQ(urgentRequests() - before, row.expected);
        if (row.expected == 1) {
            EXPECT_TRUE(secondPressWhileRunning) << "the second press came after the run";
        }
    }
}

// F4 at each moment of the start-up, with the wand there and without it:
// the press is kept; once the search is over the request goes out, or
// (without the interface) the clinician is told, and nothing else is asked.
TEST_F(UrgentKeyOnFakeWand, APressAtStartUpIsKeptUntilTheSearchIsOver) {
    enum class When { Splash, CodeBox, LoadedNotShown, ShownNotSearching };
    const struct {
        const char* when;
        When at;
    } moments[] = {
        {"the splash, before the main window is made", When::Splash},
        {"the Code input box", When::CodeBox},
        {"loaded, not yet shown", When::LoadedNotShown},
        {"shown, the search not begun", When::ShownNotSearching},
    };
    for (const bool wandThere : {true, false}) {
        for (const auto& moment : moments) {
            SCOPED_TRACE(std::string(moment.when) + (wandThere ? ", wand there" : ", no wand"));
            MainWindow* made = nullptr;
            const auto pressF4 = [&made] {
                sendF4(QEvent::KeyPress, 0, false, made);
                sendF4(QEvent::KeyRelease, 0, false, made);
            };
            if (moment.at == When::Splash) {
                UrgentKey::programStarts();
                auto* splash = new SplashWindow(nullptr);
                splash->showMainTimer->stop();
                splash->show();
                sendF4(QEvent::KeyPress, 0, false, splash);
                sendF4(QEvent::KeyRelease, 0, false, splash);
            }
            makeWindow(wandThere);
            made = w_.get();
            if (moment.at == When::CodeBox)
                MainWindow::setCodePrompt([&pressF4] {
                    pressF4();
                    return std::optional<QString>(QStringLiteral("65535"));
                });
            w_->load();
            MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
            if (moment.at == When::LoadedNotShown) pressF4();
            w_->onActivated();
            w_->show();
            if (moment.at == When::ShownNotSearching) {
                ASSERT_TRUE(w_->discoveryTimer->isActive());
                pressF4();
            }
            ASSERT_TRUE(startedUp());
            ASSERT_TRUE(settled());
            if (QWidget* splash = loadedWindow(QStringLiteral("Fautosplash"))) unloadWindow(splash);
            EXPECT_EQ(urgentRequests(), wandThere ? 1 : 0);
            EXPECT_EQ(boxes_->texts.join(" | ").toStdString(),
                      wandThere ? std::string() : messageBoxText(kNeedsInterface).toStdString());
            dropWindow();
        }
    }
}

// F4 at the Code box while the wand's stream comes a moment late: the frame
// that came as the port opened went with the emptied input, and the next
// one reaches the port just after the search's first 100 ms. The search
// still finds the wand, and the kept press programs urgently; the clinician
// is not told that urgent programming needs the interface.
TEST_F(UrgentKeyOnFakeWand, APressKeptWhileTheStreamComesAMomentLateStillPrograms) {
    makeWindow();
    port_->streaming = false;
    const auto pacemakersOwn = port_->onInputTaken;
    int taken = 0;  // the input emptied as the port opens, then read for the proof
    port_->onInputTaken = [this, pacemakersOwn, &taken] {
        pacemakersOwn();
        if (++taken != 2) return;
        QTimer::singleShot(0, port_, [this] {
            port_->deliver(ecgPair());
            port_->streaming = true;
        });
    };
    MainWindow::setCodePrompt([this] {
        sendF4(QEvent::KeyPress, 0, false, w_.get());
        sendF4(QEvent::KeyRelease, 0, false, w_.get());
        return std::optional<QString>(QStringLiteral("65535"));
    });
    w_->load();
    MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
    w_->onActivated();
    w_->show();
    ASSERT_TRUE(startedUp());
    ASSERT_TRUE(settled());
    EXPECT_EQ(urgentRequests(), 1);
    EXPECT_EQ(boxes_->texts.join(" | ").toStdString(), std::string());
    port_->onInputTaken = pacemakersOwn;
}

}  // namespace
