// What runs inside another's wait. Every wait of the program that lets
// events run is named (WaitPoint); at the first turn of each wait of one
// kind an intruder runs, as a click, a menu, a closing window or a frame of
// the wand would run there: a user command, a wand event frame, or the close
// of the window a service runs in. One more point is the receive event: an
// intruder runs as soon as the events of the loop that announced it run,
// while the handler lets the rest of the burst arrive. A session against a fake pacemaker
// reaches the wait, and afterwards nothing may be broken:
//  - a temporary program that started got its end sequence (the lone end
//    byte, at least 500 ms, the end frame);
//  - the watchdog never ran out (the fake wand streams all the time);
//  - no answer the pacemaker gave was reported as an error;
//  - nothing was written to the wand while another exchange waited;
//  - no log entry went into another pacemaker's file;
//  - an urgent press is followed by exactly one urgent request (a press
//    while one waits or runs adds none; one after the closing frame of the
//    program is on its way sends nothing), and nothing is asked while it
//    waits for the link.
// The wand slid over another pacemaker that runs a temporary program: once
// its statuses are in the stream, nothing but identifications, the
// interface's own requests and an end identified first reaches it.
// One more point is a box standing (the reset's confirmation, which the
// reset asks holding the link): F4 pressed there as a key closes it with
// its least committing answer, and the reset goes no further.
#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QThread>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "cmdlog/cmdlog.h"
#include "cmdlog/cmdlog_file.h"
#include "command_test_support.h"
#include "commands/commands.h"
#include "ecg/ecg.h"
#include "ecg/ecg_state.h"
#include "event_pump.h"
#include "fake_pacemaker.h"
#include "interface_not_found.h"
#include "link/link.h"
#include "message_double.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "platform/log_root.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "program_state.h"
#include "services/services.h"
#include "services/temporary_programming.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "statistics/statistics.h"
#include "threshold/threshold.h"
#include "threshold/threshold_window.h"

using namespace fakewand;

namespace {

// The bound on a wait for an event the session brings about: a failure's
// guard only, generous enough for sixteen cases at a time in the sanitizer
// build on two busy cores. Nothing is judged by the time it took.
constexpr int kEventBoundMs = 30000;

// What runs at the first turn of each wait of the kind under test.
enum class Intruder {
    Interrogate,
    Program,
    Reset,
    TemporaryProgram,
    ThresholdStart,
    StatisticsRead,
    EventInterrogate,
    EventProgram,
    EventCommunicationLost,
    EventMarkerOff,
    EventUrgentResult,
    CloseServiceWindow,
    UrgentProgramming,
    GainSlider,
    PortClosing,
    PortClosingOtherPacemaker,  // the wand pulled and put back over another pacemaker
    NoiseByte,
    OtherProgramUnderWand,  // the wand slides over another pacemaker that runs a temporary program
};

const char* intruderName(Intruder i) {
    switch (i) {
        case Intruder::Interrogate:
            return "Interrogate";
        case Intruder::Program:
            return "Program";
        case Intruder::Reset:
            return "Reset";
        case Intruder::TemporaryProgram:
            return "TemporaryProgram";
        case Intruder::ThresholdStart:
            return "ThresholdStart";
        case Intruder::StatisticsRead:
            return "StatisticsRead";
        case Intruder::EventInterrogate:
            return "EventInterrogate";
        case Intruder::EventProgram:
            return "EventProgram";
        case Intruder::EventCommunicationLost:
            return "EventCommunicationLost";
        case Intruder::EventMarkerOff:
            return "EventMarkerOff";
        case Intruder::EventUrgentResult:
            return "EventUrgentResult";
        case Intruder::CloseServiceWindow:
            return "CloseServiceWindow";
        case Intruder::UrgentProgramming:
            return "UrgentProgramming";
        case Intruder::GainSlider:
            return "GainSlider";
        case Intruder::PortClosing:
            return "PortClosing";
        case Intruder::PortClosingOtherPacemaker:
            return "PortClosingOtherPacemaker";
        case Intruder::NoiseByte:
            return "NoiseByte";
        case Intruder::OtherProgramUnderWand:
            return "OtherProgramUnderWand";
    }
    return "?";
}

// Where an intruder runs: a named wait, the receive event, or a running
// temporary program (active, at the top of the event loop).
constexpr int kReceiveEventPoint = kWaitPointCount;
constexpr int kTemporaryActivePoint = kWaitPointCount + 1;
constexpr int kThresholdBetweenStepsPoint = kWaitPointCount + 2;
constexpr int kBoxUpPoint = kWaitPointCount + 3;

const char* pointName(int point) {
    if (point == kBoxUpPoint) return "BoxUp";
    if (point == kReceiveEventPoint) return "ReceiveEvent";
    if (point == kTemporaryActivePoint) return "TemporaryActive";
    if (point == kThresholdBetweenStepsPoint) return "ThresholdBetweenSteps";
    return waitPointName(static_cast<WaitPoint>(point));
}

// Sessions that reach the waits.
enum class Session {
    StartUp,                     // the search for the interface
    InterrogateAndProgram,       // an interrogation and programming, answers in pieces
    InterrogateWithMarkers,      // markers on, an interrogation
    ThresholdWithLostLink,       // threshold steps, "Communication Lost" twice, each retried, End
    TemporaryProgram,            // a temporary program started and cancelled
    InterrogateDuringTemporary,  // an interrogation ends a running temporary program
    TemporaryWindowOpen,         // the window open and idle, a program run past the watchdog's time
    ThermalPrint,                // the command log on the thermal printer
    SystemPrintAndOpen,          // the command log on the system printer, a report opened
    ResetQuestion,               // a reset, its confirmation standing for a while
    Exit,                        // the program closes
};

// The session that reaches each point.
Session sessionFor(int where) {
    if (where == kBoxUpPoint) return Session::ResetQuestion;
    if (where == kReceiveEventPoint) return Session::TemporaryWindowOpen;
    if (where == kTemporaryActivePoint) return Session::TemporaryProgram;
    if (where == kThresholdBetweenStepsPoint) return Session::ThresholdWithLostLink;
    switch (static_cast<WaitPoint>(where)) {
        case WaitPoint::DiscoveryProof:
            return Session::StartUp;
        case WaitPoint::ExchangeReply:
        case WaitPoint::ExchangeTail:
            return Session::InterrogateAndProgram;
        case WaitPoint::CommandBusyWindow:
            return Session::InterrogateWithMarkers;
        case WaitPoint::ThresholdMarkersOff:
        case WaitPoint::ThresholdInterrogate:
        case WaitPoint::MessageBox:
            return Session::ThresholdWithLostLink;
        case WaitPoint::TemporaryEndByte:
            return Session::TemporaryProgram;
        case WaitPoint::TemporaryEnd:
            return Session::InterrogateDuringTemporary;
        case WaitPoint::PrinterDrain:
        case WaitPoint::PrinterAck:
        case WaitPoint::InputBox:
            return Session::ThermalPrint;
        case WaitPoint::FileDialog:
        case WaitPoint::SystemPrinter:
            return Session::SystemPrintAndOpen;
        case WaitPoint::ExitFlush:
            return Session::Exit;
    }
    return Session::Exit;
}

// Texts that report an answer of the pacemaker as a failure, or a lost link:
// the fake pacemaker answers everything asked of it, and its stream never
// stops. ("Interface not Found" is no failure here: an intruder that keeps
// the event loop busy through the search's first 100 ms leaves the fake
// wand, which sends only when the loop turns, no time to stream; the search
// is retried.)
const QStringList kFailureTexts = {
    "Interrogation Error",
    "Programming Error",
    "Telemetry Error",
    "Threshold Error",
    "Temporary programming Error",
    "Marker Mode Error",
    "Pacemaker Reset Error",
    "Interface connection lost, please check connection",
};
bool isFailure(const QString& text) {
    for (const QString& f : kFailureTexts)
        if (text.startsWith(f)) return true;
    // What urgent programming cut short (a printout) is said, and is no failure.
    if (text.startsWith(QLatin1String("Urgent Programming: "))) return false;
    // Urgent programming always gets its answer.
    return text.startsWith(QLatin1String("Programming Result Unknown")) ||
           text.startsWith(QLatin1String("Urgent Programming"));
}
const QString kLinkLostText = QStringLiteral("Interface connection lost, please check connection");
// The search's stop frame.
const QByteArray kSearchStopFrame = QByteArray::fromHex("06030c00003432ff");

std::map<std::string, std::string> filesUnder(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[it->path().string()] = bytes.str();
    }
    return files;
}

QAbstractButton* button(QWidget* window, const char* name) {
    return window ? window->findChild<QAbstractButton*>(QLatin1String(name)) : nullptr;
}
void click(QWidget* window, const char* name) {
    if (QAbstractButton* b = button(window, name); b && b->isEnabled()) b->click();
}

class Interleaving : public ::testing::TestWithParam<std::tuple<int, Intruder>> {
protected:
    void SetUp() override {
        resetProgramState();
        logRoot_ = std::filesystem::path(qgetenv("PACER_LOG_ROOT").toStdString());
        qputenv("PACER_WAND_PORT", "fake-wand");
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
        boxes_ = std::make_unique<ScriptedMessages>();
        boxes_->answerFor = [this](const QString& text) -> std::optional<int> { return answerBox(text); };
        dialogs_ = userDialogs();
        userDialogs().input = [this](const QString&, const QString&, const QString& dflt) -> std::optional<QString> {
            return printerChoice_.isEmpty() ? dflt : std::exchange(printerChoice_, QString());
        };
        userDialogs().openFileName = [](const QString&, const QString&, const QString&) { return QString(); };
        userDialogs().printLines = [](const std::vector<std::string>&) {};

        port_ = new FakeWandPort;
        // Connected before the program's receive handler, so it runs first.
        QObject::connect(port_, &SerialPort::receiveEvent, port_, [this] { onReceiveEvent(); });
        // A written frame takes a moment to leave, as on the wire. A loaded
        // machine can take the program off the processor right after it
        // writes the lone end byte, for longer than the byte takes to leave:
        // the wait for it still turns, as the output leaves only when the
        // event loop runs.
        port_->drainMs = 3;
        port_->onWrite = [this](const QByteArray& bytes) {
            if (bytes == QByteArray(1, '\xFF')) QThread::msleep(2 * port_->drainMs);
            // Written while the other pacemaker's program runs under the
            // wand, its statuses in the stream.
            if (slid_ && pacemaker_ && pacemaker_->otherTemporaryActive && pacemaker_->requestsBeforeOtherStatus >= 0)
                toOtherProgram_.push_back({bytes, interfaceSearchRunning() || closing_});
        };
        session_ = sessionFor(std::get<0>(GetParam()));
        // The threshold test's end interrogates in the older dual-chamber family.
        pacemaker_ = std::make_unique<FakePacemaker>(*port_, session_ == Session::ThresholdWithLostLink
                                                                 ? FakePacemaker::olderDual()
                                                                 : FakePacemaker::Identity{});
        pacemaker_->holdPrinterAcknowledgement = true;
        w_ = std::make_unique<MainWindow>(port_);
        w_->setQuitOnExit(false);
        watchdogRanOut_ = 0;
        QObject::connect(w_->watchdog, &LinkWatchdog::lost, w_.get(), [this](const QString& reason) {
            if (reason.isEmpty()) ++watchdogRanOut_;
        });
        setWaitTurnHook([this](WaitPoint point, int turn) { onTurn(point, turn); });
    }
    void TearDown() override {
        setWaitTurnHook(nullptr);
        BusyWindow::unload();
        if (w_) w_->port->close();
        // The pacemaker first: its destructor clears the port's hooks, and
        // the main window owns (and deletes) the port.
        pacemaker_.reset();
        w_.reset();
        userDialogs() = dialogs_;
        boxes_.reset();
        MainWindow::setCodePrompt(nullptr);
        qunsetenv("PACER_WAND_PORT");
        resetProgramState();
    }

    int answerBox(const QString& text) {
        // A failure offered with Retry is cancelled after a few tries, so no
        // session loops; the lost communication is retried once.
        const int asked = ++asked_[text];
        if (telemetry::urgentProgrammingWaits()) askedWhileUrgentWaits_ << text;
        if (text == QLatin1String("Do you want to save parameters ?")) return 2;
        // The standing reset's confirmation is answered OK unless F4 closed it first.
        if (session_ == Session::ResetQuestion && text == QLatin1String("Press OK to confirm pacemaker reset"))
            return 1;
        if (text.contains(QLatin1String("reset"), Qt::CaseInsensitive)) return 2;
        if (text == QLatin1String("Communication Lost")) return asked <= 2 ? 1 : 2;
        if (text == interfaceNotFoundAt(QStringLiteral("fake-wand"), QStringLiteral("which cannot be opened")) &&
            pulled_) {
            plugBackAfresh();
            return 1;
        }
        if (text == kLinkLostText && pulled_) {
            // The wand is put back and the search retried.
            plugBackAfresh();
            writtenAtRetry_ = port_->written.size();
            retried_ = true;
            return 1;
        }
        return asked <= 2 ? 1 : 2;
    }

    // A wand put back starts afresh: it answers at once and whole, whatever
    // slow answers the session had set up before the pull.
    void plugBackAfresh() {
        if (intruder_ == Intruder::PortClosingOtherPacemaker) pacemaker_->otherUnderWand = true;
        port_->streamBefore.clear();
        port_->answerDelayMs = 5;
        port_->firstChunk = port_->chunkBytes = 0;
        port_->chunkGapMs = 2;
        port_->plugBack();
    }

    void onTurn(WaitPoint point, int turn) {
        reached_.insert(static_cast<int>(point));
        // The closing frame leaves once the flush has had its first turn.
        if (point == WaitPoint::ExitFlush) port_->drainMs = 3;
        // The printer acknowledges a line once its wait has begun, however
        // late a loaded machine gets there.
        const bool printerAck = point == WaitPoint::PrinterAck;
        if (armed_ && static_cast<int>(point) == target_ && turn == 0 && !intruding_) runIntruder();
        if (printerAck && !intruding_) pacemaker_->releasePrinterAcknowledgement();
    }
    // The first receive event of the session: the intruder runs from the
    // next turn of whatever loop is running.
    void onReceiveEvent() {
        if (!armed_ || target_ != kReceiveEventPoint || intrudedAtReceive_) return;
        intrudedAtReceive_ = true;
        reached_.insert(kReceiveEventPoint);
        QTimer::singleShot(0, port_, [this] { runIntruder(); });
    }
    void runIntruder() {
        // A pulled wand and an urgent result start work that reaches the same
        // waits again (the search, the urgent programming's interrogation):
        // they come once a case, or the case would feed itself.
        const bool once = intruder_ == Intruder::PortClosing || intruder_ == Intruder::PortClosingOtherPacemaker ||
                          intruder_ == Intruder::EventUrgentResult || intruder_ == Intruder::OtherProgramUnderWand;
        if (once && intrudedOnce_) return;
        intrudedOnce_ = true;
        intruding_ = true;
        intrude(intruder_);
        intruding_ = false;
    }

    QWidget* serviceWindow() const {
        if (QWidget* t = loadedWindow(QStringLiteral("tfrm"))) return t;
        return loadedWindow(QStringLiteral("Fthr"));
    }

    void intrude(Intruder x) {
        switch (x) {
            case Intruder::Interrogate:
                interrogate();
                break;
            case Intruder::Program:
                program();
                break;
            case Intruder::Reset:
                resetPacemaker();
                break;
            case Intruder::TemporaryProgram:
                if (QWidget* t = loadedWindow(QStringLiteral("tfrm")))
                    click(t, "tempprg");
                else
                    w_->openTemporaryProgramming();
                break;
            case Intruder::ThresholdStart:
                if (QWidget* t = loadedWindow(QStringLiteral("Fthr")))
                    click(t, "thrstart");
                else
                    w_->openThresholdWindow();
                break;
            case Intruder::StatisticsRead:
                w_->openStatistics();
                if (QWidget* s = loadedWindow(QStringLiteral("Fstat"))) click(s, "Stat_read");
                break;
            case Intruder::EventInterrogate:
                pacemaker_->sendEvent({0x06});
                break;
            case Intruder::EventProgram:
                pacemaker_->sendEvent({0x0C});
                break;
            case Intruder::EventCommunicationLost:
                pacemaker_->sendEvent({0x28, 0x1B});
                break;
            case Intruder::EventMarkerOff:
                pacemaker_->sendEvent({0x28, 0x11});
                break;
            case Intruder::EventUrgentResult:
                pacemaker_->sendEvent({0x4B, 0x10});
                break;
            case Intruder::CloseServiceWindow:
                if (QWidget* s = serviceWindow()) s->close();
                break;
            case Intruder::UrgentProgramming:
                // A press counts when no urgent programming waits or runs
                // and the program is not closing with its last frame out.
                if (!telemetry::urgentProgrammingUnderWay() && !waitRunning(WaitPoint::ExitFlush)) ++urgentPresses_;
                // With a box standing, F4 comes as the key it is.
                if (target_ == kBoxUpPoint)
                    QTest::keyClick(w_.get(), Qt::Key_F4);
                else
                    programUrgently();
                break;
            case Intruder::GainSlider:
                if (auto* gain = w_->findChild<QSlider*>(QStringLiteral("ecgGain")))
                    gain->setValue(gain->value() == gain->minimum() ? gain->value() + 1 : gain->value() - 1);
                break;
            case Intruder::PortClosing:
            case Intruder::PortClosingOtherPacemaker:
                pulled_ = true;
                pacemaker_->relayTemporary = false;
                port_->pull();
                break;
            case Intruder::NoiseByte:
                // Between two frames: noise inside an answer damages that
                // answer, which is then rightly reported as not come.
                pacemaker_->sendNoise();
                break;
            case Intruder::OtherProgramUnderWand:
                // Its statuses take the stream's place from the next slot on.
                slid_ = true;
                pacemaker_->otherUnderWand = true;
                pacemaker_->otherTemporaryActive = true;
                pacemaker_->relayTemporary = true;
                break;
        }
    }

    // The program started on the fake wand, as a clinician starts it.
    bool startProgram() {
        w_->load();
        w_->onActivated();
        w_->show();
        return pumpUntil([] { return wandLink().interfaceFound && !BusyWindow::isShown(); }, kEventBoundMs);
    }
    bool interrogated() {
        interrogate();
        const int serial = pacemaker_->underWand().serial;
        return pumpUntil([serial] { return appState().PacerSerial == serial && !telemetry::linkBusy(); }, kEventBoundMs);
    }
    bool markersOn() {
        switchMarkerTelemetry();
        return pumpUntil([] { return ecgState().MarkerOn && !BusyWindow::isShown(); }, kEventBoundMs);
    }
    // The program is back at the top of the event loop with nothing under way.
    void settle(int ms = 50) {
        pumpUntil([] { return !telemetry::linkBusy() && topWorkWaiting() == 0; }, kEventBoundMs);
        pumpFor(ms);
    }

    // The window open and idle when the intruder runs; a program it starts
    // runs past the watchdog's time, then is cancelled.
    void runWithTemporaryWindowOpen() {
        w_->openTemporaryProgramming();
        armed_ = true;
        pumpUntil([this] { return intrudedAtReceive_ && !intruding_; }, kEventBoundMs);
        pumpFor(kWatchdogAfterReceiveMs + 1500);
        if (QWidget* t = loadedWindow(QStringLiteral("tfrm"))) click(t, "tempclc");
        pumpUntil([this] { return !pacemaker_->temporaryActive && !temporaryProgrammingRunning(); }, kEventBoundMs);
        if (QWidget* t = loadedWindow(QStringLiteral("tfrm"))) t->close();
    }

    void runTemporary(bool interrogateWhileActive) {
        w_->openTemporaryProgramming();
        QWidget* tfrm = loadedWindow(QStringLiteral("tfrm"));
        ASSERT_NE(tfrm, nullptr);
        click(tfrm, "tempprg");
        pumpUntil([this] { return pacemaker_->temporaryActive; }, kEventBoundMs);
        pumpFor(200);
        if (armed_ && target_ == kTemporaryActivePoint) {
            // The program runs, nothing is under way: the intruder runs from the top.
            reached_.insert(kTemporaryActivePoint);
            runIntruder();
            pumpFor(services::kTempStatusGapMs + 500);
        }
        if (interrogateWhileActive) {
            interrogate();
        } else if (QWidget* t = loadedWindow(QStringLiteral("tfrm"))) {
            click(t, "tempclc");
        }
        pumpUntil([this] { return !pacemaker_->temporaryActive && !temporaryProgrammingRunning(); }, kEventBoundMs);
        if (QWidget* t = loadedWindow(QStringLiteral("tfrm"))) t->close();
    }

    void runThreshold() {
        ASSERT_TRUE(markersOn());
        w_->openThresholdWindow();
        auto* fthr = qobject_cast<ThresholdWindow*>(loadedWindow(QStringLiteral("Fthr")));
        ASSERT_NE(fthr, nullptr);
        fthr->thropamp->click();
        // The pacemaker answers some 90 ms after a request, and the wand
        // sends two late stream frames in a burst well ahead of each answer:
        // they alone make up a step's awaited count.
        port_->streamBefore = ecgPair() + ecgPair();
        port_->answerDelayMs = 10;
        port_->firstChunk = static_cast<int>(port_->streamBefore.size());
        port_->chunkGapMs = 80;
        fthr->thrstart->click();
        settle();
        if (armed_ && target_ == kThresholdBetweenStepsPoint) {
            // The test runs, its first step taken: the intruder runs from the top.
            reached_.insert(kThresholdBetweenStepsPoint);
            runIntruder();
            settle();
        }
        // The wand reports "Communication Lost" while the test runs; it is
        // retried, and the first step is taken again.
        pacemaker_->sendEvent({0x28, 0x1B});
        pumpUntil([this] { return asked_.count(QStringLiteral("Communication Lost")) > 0; }, kEventBoundMs);
        settle();
        // Once more, right behind a step's acknowledgement.
        pacemaker_->commLostAfterNextStep = true;
        if (QWidget* t = loadedWindow(QStringLiteral("Fthr"))) click(t, "thrstart");
        pumpUntil([this] { return asked_[QStringLiteral("Communication Lost")] > 1; }, kEventBoundMs);
        settle();
        port_->answerDelayMs = 5;
        port_->streamBefore.clear();
        port_->firstChunk = 0;
        port_->chunkGapMs = 2;
        if (QWidget* t = loadedWindow(QStringLiteral("Fthr"))) click(t, "thrend");
        pumpUntil([] { return !thresholdTestOpen(); }, kEventBoundMs);
    }

    void runSession(Session session) {
        armed_ = session != Session::TemporaryWindowOpen;
        intrudedAtReceive_ = false;
        switch (session) {
            case Session::TemporaryWindowOpen:
                runWithTemporaryWindowOpen();
                break;
            case Session::StartUp:
            case Session::Exit:
                break;
            case Session::InterrogateAndProgram:
                // The answers come in pieces. Noise fills the write's
                // awaited count while its answer is still coming: its tail
                // is read on.
                port_->firstChunk = 9;
                port_->chunkBytes = 9;
                port_->chunkGapMs = 4;
                interrogate();
                settle();
                // The write awaits 60 bytes: line noise two bytes short of
                // that, then the answer's first two bytes. The rest leaves
                // the wand once the program has read them, so the program
                // reads the rest on (the wait for the tail) however late a
                // loaded machine lets it read: a program kept off the
                // processor would otherwise find the whole answer at once.
                port_->streamBefore = QByteArray(58, '\0');
                port_->firstChunk = 60;
                port_->chunkBytes = 3;
                port_->restAfterFirstRead = true;
                program();
                settle();
                port_->restAfterFirstRead = false;
                port_->firstChunk = port_->chunkBytes = 0;
                port_->streamBefore.clear();
                break;
            case Session::InterrogateWithMarkers:
                ASSERT_TRUE(markersOn());
                interrogate();
                break;
            case Session::ThresholdWithLostLink:
                runThreshold();
                break;
            case Session::TemporaryProgram:
                runTemporary(false);
                break;
            case Session::InterrogateDuringTemporary:
                runTemporary(true);
                break;
            case Session::ThermalPrint:
                printMainCommandLog();
                break;
            case Session::SystemPrintAndOpen:
                printerChoice_ = QStringLiteral("2");
                printMainCommandLog();
                w_->openSavedReport();
                break;
            case Session::ResetQuestion:
                runResetWithItsQuestionStanding();
                break;
        }
        settle();
    }

    // A reset: its check goes out and its confirmation stands; the intruder
    // runs while it stands, and what it leaves standing is answered OK.
    void runResetWithItsQuestionStanding() {
        boxes_->onAsk = [this] {
            if (!armed_ || target_ != kBoxUpPoint || intruding_) return;
            reached_.insert(kBoxUpPoint);
            runIntruder();
        };
        resetPacemaker();
        boxes_->onAsk = nullptr;
    }

    // After the session (and the program's close): nothing broken.
    void expectNothingBroken(const std::map<std::string, std::string>& before) {
        const std::string what =
            std::string(pointName(std::get<0>(GetParam()))) + " x " + intruderName(std::get<1>(GetParam()));
        EXPECT_EQ(watchdogRanOut_, 0) << what << ": the watchdog ran out while the wand streamed";
        // A pulled wand fails what was under way, and says so; what it
        // must not do is checked below (the search, the temporary program).
        // So does a wand slid over another pacemaker, which refuses and
        // stops what was meant for the first.
        if (!pulled_ && !slid_) {
            for (const QString& t : boxes_->texts) EXPECT_FALSE(isFailure(t)) << what << ": box " << t.toStdString();
        }
        if (slid_) expectNothingReachedTheOtherProgramUnasked(what);

        EXPECT_TRUE(askedWhileUrgentWaits_.isEmpty())
            << what
            << ": asked while an urgent programming waited: " << askedWhileUrgentWaits_.join(" | ").toStdString();
        if (target_ == kBoxUpPoint && intruder_ == Intruder::UrgentProgramming) {
            // The press closed the reset's confirmation with Cancel.
            for (const auto& r : pacemaker_->requests)
                EXPECT_FALSE(!r.bytes.isEmpty() && static_cast<std::uint8_t>(r.bytes[0]) == 0x09)
                    << what << ": the reset went out";
        }
        for (const auto& r : pacemaker_->intoAnotherExchange)
            ADD_FAILURE() << what << ": written into another exchange at " << r.atMs
                          << " ms: " << r.bytes.toHex(' ').toStdString();
        if (retried_) {
            // A Retry after the lost link searched with its own exchanges.
            EXPECT_GE(port_->written.mid(writtenAtRetry_).count(kSearchStopFrame), 1)
                << what << ": the search after the lost link sent no stop frame";
        }
        // A temporary program's record is cleared only by its own
        // pacemaker's acknowledged end: the pacemaker under the wand is
        // identified before an end goes out after a pull, no other pacemaker
        // gets one, and no end is logged that the pacemaker did not
        // acknowledge. A program whose pacemaker never came back under the
        // wand is still running when the program closes, which logs its end
        // as not confirmed.
        if (!slid_) {
            EXPECT_EQ(pacemaker_->endsToOther, 0) << what << ": another pacemaker got the end frame";
        }
        const auto entries = ownLogEntries();
        const auto added = [&](const char* text) {
            return static_cast<int>(std::count(entries.begin(), entries.end(), text) -
                                    std::count(entriesBefore_.begin(), entriesBefore_.end(), text));
        };
        const int endsLogged = added("Temporary Programming End");
        const int unconfirmed = added("Temporary Programming End not confirmed");
        EXPECT_LE(endsLogged, pacemaker_->endsAcknowledged) << what << ": an end logged that nobody acknowledged";
        if (pacemaker_->temporaryStarts > 0) {
            if (pacemaker_->temporaryActive) {
                EXPECT_TRUE(pacemaker_->otherUnderWand) << what << ": a temporary program was left running";
                EXPECT_EQ(unconfirmed, 1) << what << ": a program left running closed without a word";
            } else {
                EXPECT_EQ(unconfirmed, 0) << what;
                EXPECT_GE(pacemaker_->temporaryEnds, 1) << what;
            }
            EXPECT_FALSE(pacemaker_->loneEndPending && !pacemaker_->otherUnderWand)
                << what << ": a lone end byte without its end frame";
        }
        if (intruder_ == Intruder::UrgentProgramming) {
            int urgentRequests = 0;
            for (const auto& r : pacemaker_->requests)
                if (!r.bytes.isEmpty() && static_cast<std::uint8_t>(r.bytes[0]) == 0x0B) ++urgentRequests;
            EXPECT_EQ(urgentRequests, urgentPresses_) << what << ": urgent requests for the presses taken";
            EXPECT_FALSE(telemetry::urgentProgrammingUnderWay()) << what << ": an urgent programming still waits";
        }
        for (qint64 pause : pacemaker_->endPauses) EXPECT_GE(pause, 500) << what << ": end frame after " << pause;
        // The pacemaker's own files carry its serial in their names; so do
        // those of another pacemaker the wand was put back over.
        const auto own = [this](const std::string& path) {
            const std::string name = std::filesystem::path(path).filename().string();
            return name.find(std::to_string(pacemaker_->identity().serial)) != std::string::npos ||
                   (pacemaker_->otherUnderWand &&
                    name.find(std::to_string(pacemaker_->other.serial)) != std::string::npos);
        };
        const auto after = filesUnder(logRoot_);
        for (const auto& [path, bytes] : before) {
            if (own(path)) continue;
            const auto now = after.find(path);
            EXPECT_TRUE(now != after.end() && now->second == bytes) << what << ": " << path << " changed";
        }
        for (const auto& [path, bytes] : after)
            if (!own(path) && !before.count(path) && path.size() > 4 && path.substr(path.size() - 4) == ".iex")
                ADD_FAILURE() << what << ": a command log came new: " << path;
        if (HasFailure()) {
            for (const QString& t : boxes_->texts) fprintf(stderr, "box: %s\n", qPrintable(t));
            for (const auto& r : pacemaker_->requests)
                fprintf(stderr, "%6lld ms: %s\n", r.atMs, r.bytes.toHex(' ').constData());
        }
    }

    // Once the other pacemaker's statuses are in the stream, no request goes
    // to the wand but identifications, urgent programming's own, the
    // interface's own, a temporary end (identified first) and, last, the
    // program's closing frame: what else was under way stopped.
    void expectNothingReachedTheOtherProgramUnasked(const std::string& what) {
        bool identified = false;
        for (const WrittenToOther& w : toOtherProgram_) {
            const QByteArray& bytes = w.bytes;
            const std::uint8_t type = bytes.isEmpty() ? 0 : static_cast<std::uint8_t>(bytes[0]);
            // The search's stop exchange, and the program's closing frame.
            const bool closing = w.searchOrClose && (bytes == kSearchStopFrame || type == 0x12);
            if (type == 0x02) identified = true;
            if (type == 0x1A) {
                EXPECT_TRUE(identified) << what << ": an end frame with no identification before it";
                identified = false;
            }
            const bool allowed = type == 0x02 || type == 0x0B || type == 0xFF || type == 0x1A || type == 0x14 ||
                                 type == 0x15 || type == 0x0D || type == 0x0E || type >= 0xF5 || closing;
            EXPECT_TRUE(allowed) << what << ": went to the other pacemaker while its program ran: "
                                 << bytes.toHex(' ').toStdString();
        }
    }

    // Texts of the entries of the fake pacemaker's own command logs.
    std::vector<std::string> ownLogEntries() const {
        std::vector<std::string> texts;
        const std::string serial = std::to_string(pacemaker_->identity().serial);
        for (const auto& [path, bytes] : filesUnder(logRoot_)) {
            const std::string name = std::filesystem::path(path).filename().string();
            if (name.find(serial) == std::string::npos || name.size() < 4 || name.substr(name.size() - 4) != ".iex")
                continue;
            for (const auto& rec : readLogFile(path, kCmdLogRecLen).records)
                texts.push_back(commandtest::entryText(rec));
        }
        return texts;
    }

    std::vector<std::string> entriesBefore_;
    std::filesystem::path logRoot_;
    FakeWandPort* port_ = nullptr;
    std::unique_ptr<FakePacemaker> pacemaker_;
    std::unique_ptr<MainWindow> w_;
    std::unique_ptr<ScriptedMessages> boxes_;
    UserDialogs dialogs_;
    QString printerChoice_;
    std::map<QString, int> asked_;
    QStringList askedWhileUrgentWaits_;
    int watchdogRanOut_ = 0;
    int urgentPresses_ = 0;  // urgent presses made while none waited or ran
    Session session_ = Session::Exit;
    int target_ = -1;
    bool armed_ = false;
    Intruder intruder_ = Intruder::Interrogate;
    bool intruding_ = false;
    bool intrudedAtReceive_ = false;
    bool intrudedOnce_ = false;
    bool pulled_ = false;   // the wand was pulled
    bool slid_ = false;     // the wand slid over another pacemaker running a program
    bool closing_ = false;  // the program closes
    struct WrittenToOther {
        QByteArray bytes;
        bool searchOrClose;  // written by the search for the interface or the program's close
    };
    std::vector<WrittenToOther> toOtherProgram_;
    bool retried_ = false;  // and the lost link's box answered Retry with the wand back
    qsizetype writtenAtRetry_ = 0;
    std::set<int> reached_;
};

TEST_P(Interleaving, NothingStartedInsideAWaitBreaksIt) {
    const auto [point, intruder] = GetParam();
    target_ = point;
    intruder_ = intruder;
    const Session session = session_;
    // Intruders run from the start for the search; the others once the
    // pacemaker is interrogated.
    armed_ = session == Session::StartUp;
    ASSERT_TRUE(startProgram());
    ASSERT_TRUE(interrogated());
    settle();
    const auto before = filesUnder(logRoot_);
    entriesBefore_ = ownLogEntries();
    if (session != Session::StartUp) reached_.clear();
    runSession(session);
    if (session == Session::Exit) {
        // The closing frame stays in the port's output until the flush
        // waiting for it has turned once, however late the program gets to
        // that wait on a loaded machine: the wait is reached every time.
        port_->drainMs = 60000;
        closing_ = true;
        w_->close();
        settle();
    } else {
        // The program closes: a temporary program or a test still running ends first.
        armed_ = false;
        closing_ = true;
        w_->close();
        pumpUntil([] { return !temporaryProgrammingRunning() && !thresholdTestOpen(); }, kEventBoundMs);
        settle();
    }
    EXPECT_TRUE(reached_.count(point)) << pointName(point) << " was not reached by its session";
    expectNothingBroken(before);
}

// Every named wait, and the receive event.
constexpr int kPoints[] = {
    static_cast<int>(WaitPoint::ExchangeReply),
    static_cast<int>(WaitPoint::ExchangeTail),
    static_cast<int>(WaitPoint::DiscoveryProof),
    static_cast<int>(WaitPoint::PrinterDrain),
    static_cast<int>(WaitPoint::PrinterAck),
    static_cast<int>(WaitPoint::TemporaryEnd),
    static_cast<int>(WaitPoint::TemporaryEndByte),
    static_cast<int>(WaitPoint::CommandBusyWindow),
    static_cast<int>(WaitPoint::ThresholdMarkersOff),
    static_cast<int>(WaitPoint::ThresholdInterrogate),
    static_cast<int>(WaitPoint::ExitFlush),
    static_cast<int>(WaitPoint::MessageBox),
    static_cast<int>(WaitPoint::InputBox),
    static_cast<int>(WaitPoint::FileDialog),
    static_cast<int>(WaitPoint::SystemPrinter),
    kReceiveEventPoint,
    kTemporaryActivePoint,
    kThresholdBetweenStepsPoint,
};
static_assert(std::size(kPoints) == kWaitPointCount + 3, "every named wait is in the table");

constexpr Intruder kIntruders[] = {
    Intruder::Interrogate,
    Intruder::Program,
    Intruder::Reset,
    Intruder::TemporaryProgram,
    Intruder::ThresholdStart,
    Intruder::StatisticsRead,
    Intruder::EventInterrogate,
    Intruder::EventProgram,
    Intruder::EventCommunicationLost,
    Intruder::EventMarkerOff,
    Intruder::EventUrgentResult,
    Intruder::CloseServiceWindow,
    Intruder::UrgentProgramming,
    Intruder::GainSlider,
    Intruder::PortClosing,
    Intruder::PortClosingOtherPacemaker,
    Intruder::NoiseByte,
    Intruder::OtherProgramUnderWand,
};

// A box standing, for the urgent press as a key.
INSTANTIATE_TEST_SUITE_P(BoxUp, Interleaving,
                         ::testing::Combine(::testing::Values(kBoxUpPoint),
                                            ::testing::Values(Intruder::UrgentProgramming)),
                         [](const ::testing::TestParamInfo<std::tuple<int, Intruder>>& info) {
                             return std::string(pointName(std::get<0>(info.param))) + "_" +
                                    intruderName(std::get<1>(info.param));
                         });

// Every wait with every intruder, but one pair: the wand slid over another
// pacemaker while an end's own frames go out (its identification made, the
// end byte leaving or the pause before the end frame under way) is the one
// slide no program can see, as the end's frames follow its identification
// whole and an acknowledgement does not name its pacemaker.
std::vector<std::tuple<int, Intruder>> waitsAndIntruders() {
    std::vector<std::tuple<int, Intruder>> cases;
    for (const int point : kPoints)
        for (const Intruder intruder : kIntruders) {
            const bool insideAnEnd = point == static_cast<int>(WaitPoint::TemporaryEnd) ||
                                     point == static_cast<int>(WaitPoint::TemporaryEndByte);
            if (intruder == Intruder::OtherProgramUnderWand && insideAnEnd) continue;
            cases.emplace_back(point, intruder);
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(WaitsAndIntruders, Interleaving, ::testing::ValuesIn(waitsAndIntruders()),
                         [](const ::testing::TestParamInfo<std::tuple<int, Intruder>>& info) {
                             return std::string(pointName(std::get<0>(info.param))) + "_" +
                                    intruderName(std::get<1>(info.param));
                         });

}  // namespace
