// The live link against a fake wand: the receive handler's drawing and event
// frames, the link-loss handling, interface discovery, the interface's own
// commands and the thermal printer's lines.
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "command_test_support.h"
#include "commands/commands.h"
#include "ecg/ecg.h"
#include "fake_wand_port.h"
#include "interface_not_found.h"
#include "link/link.h"
#include "link/receive_dispatch.h"
#include "message_double.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "event_pump.h"
#include "platform/busy_indicator.h"
#include "platform/window_registry.h"
#include "program_state.h"
#include "shell/wiring.h"

using namespace fakewand;

namespace {

const QByteArray kStopFrame = QByteArray::fromHex("06030C00003432FF");
const QByteArray kStopConfirm = QByteArray::fromHex("12010BC563FF");
const QByteArray kGainDown = QByteArray::fromHex("15022CF294C1FF");
const QByteArray kPrinterEnd = QByteArray::fromHex("F701014E89FF");

QByteArray event(Bytes payload) {
    Bytes f = {telemetry::kEventType, static_cast<std::uint8_t>(payload.size())};
    f.insert(f.end(), payload.begin(), payload.end());
    return wire(f);
}
QByteArray padded(QByteArray b, int to) { return b + QByteArray(std::max<qsizetype>(0, to - b.size()), '\0'); }

struct Seen {
    std::vector<int> draws;  // position of the frame Draw_ECG would take
    QStringList logs;
    std::vector<bool> logSkipsHeader;
    int interrogations = 0;
    int programs = 0;
    int retrySteps = 0;
    std::vector<std::optional<int>> sens;
};

class LiveLink : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        // What the link asks of the windows is recorded.
        telemetry::Host& c = telemetry::host();
        c.drawEcgFrame = [this](const telemetry::RxBuffer&, int pos) { seen.draws.push_back(pos); };
        c.afterEcgFrame = [] {};
        c.afterCommunicationLost = [this](bool retry) {
            if (retry) ++seen.retrySteps;
        };
        c.interrogate = [this] { ++seen.interrogations; };
        c.program = [this] { ++seen.programs; };
        c.ecgGainChanged = [this](std::optional<int> s) { seen.sens.push_back(s); };
        c.logEvent = [this](const QString& t, std::uint8_t, bool skip) {
            seen.logs.append(t);
            seen.logSkipsHeader.push_back(skip);
        };
        main_.setObjectName(QStringLiteral("auto1"));
        lgnval_ = new QLabel(QStringLiteral("1"), &main_);
        lgnval_->setObjectName(QStringLiteral("Lgnval"));
        setMainWindow(&main_);
        qputenv("PACER_WAND_PORT", "fake-wand");
        attachLiveLink(&port, &dog);
    }
    void TearDown() override {
        communicationLostTimer()->stop();
        closeBusy();
        setMainWindow(nullptr);
        wireProgram();
        qunsetenv("PACER_WAND_PORT");
        resetProgramState();
    }
    // The port open and streaming as after a successful discovery.
    void streamingLink(bool stream = false) {
        port.open();
        port.streaming = stream;
        port.setReceiveThreshold(46);
    }
    // Runs the event loop until the receive events under way have been read
    // and what they handed on has run.
    static void settle() {
        pumpUntil([] { return !receiveEventSettling() && topWorkWaiting() == 0; }, 1000);
    }
    void deliverSettled(const QByteArray& bytes) {
        port.deliver(bytes);
        settle();
    }
    bool rxBufClear() const {
        const auto& rx = wandLink().RxBuf;
        return std::all_of(rx.begin(), rx.end(), [](std::uint8_t b) { return b == 0; });
    }

    FakeWandPort port;
    LinkWatchdog dog;
    Seen seen;
    QWidget main_;
    QLabel* lgnval_;
};

TEST_F(LiveLink, ReceiveEventsDrawEachEcgFrameWithItsMarker) {
    const struct {
        const char* name;
        QByteArray bytes;
        std::vector<int> draws;
    } rows[] = {
        {"one frame and one byte", ecgPair() + QByteArray(1, '\0'), {0}},
        {"two frames", ecgPair() + ecgPair(), {45, 45}},  // the first one's type byte is cleared
        {"program bytes inside samples", ecgPair(), {0}},
    };
    streamingLink();
    for (const auto& r : rows) {
        seen = {};
        deliverSettled(r.bytes);
        EXPECT_EQ(seen.draws.size(), r.draws.size()) << r.name;
        EXPECT_EQ(seen.programs, 0) << r.name;
        EXPECT_TRUE(rxBufClear()) << r.name;
        EXPECT_TRUE(dog.isArmed()) << r.name;
        EXPECT_EQ(dog.interval(), kWatchdogAfterReceiveMs) << r.name;
        EXPECT_EQ(port.receiveThreshold(), 46) << r.name;
    }
    EXPECT_TRUE(wandLink().interfaceFound);
}

TEST_F(LiveLink, SecondFrameIsTheOneDrawnSecond) {
    streamingLink();
    deliverSettled(ecgPair() + ecgPair());
    ASSERT_EQ(seen.draws.size(), 2u);
    EXPECT_EQ(seen.draws[0], 0);
    EXPECT_EQ(seen.draws[1], 45);
}

TEST_F(LiveLink, FrameCutBetweenTwoEventsIsDrawnOnce) {
    streamingLink();
    const QByteArray two = ecgPair() + ecgPair();
    deliverSettled(two.left(70));
    deliverSettled(two.mid(70) + QByteArray(30, '\0'));
    EXPECT_EQ(seen.draws.size(), 2u);
}

TEST_F(LiveLink, LinkLostEventReportsCommunicationLostOnce) {
    streamingLink();
    ScriptedMessages answer({2});
    deliverSettled(padded(ecgPair() + event({0x28, 0x1B}), 60));
    EXPECT_TRUE(seen.draws.empty());
    EXPECT_TRUE(communicationLostTimer()->isActive());
    ASSERT_TRUE(pumpUntil([&] { return !answer.texts.isEmpty(); }, 2000));
    EXPECT_EQ(answer.texts, QStringList{"Communication Lost"});
    EXPECT_EQ(seen.logs, QStringList{"Communication Lost:"});
    EXPECT_EQ(seen.logSkipsHeader, std::vector<bool>{true});
    EXPECT_EQ(dog.interval(), kWatchdogAfterCommandMs);
    EXPECT_TRUE(dog.isArmed());
    EXPECT_EQ(seen.retrySteps, 0);
}

TEST_F(LiveLink, RetryAfterCommunicationLostRepeatsTheStep) {
    streamingLink();
    ScriptedMessages answer({1});
    port.deliver(padded(event({0x28, 0x1B}), 46));
    ASSERT_TRUE(pumpUntil([&] { return seen.retrySteps > 0; }, 2000));
    EXPECT_EQ(seen.retrySteps, 1);
}

TEST_F(LiveLink, EventFramesAnswerTheOpenMessageBox) {
    const struct {
        const char* name;
        Bytes payload;
        bool buttonEnabled;
        int boxResult;
        int interrogations, programs;
    } rows[] = {
        {"interrogate, enabled", {0x06}, true, 1, 1, 0}, {"interrogate, disabled", {0x06}, false, 1, 0, 0},
        {"interrogate again", {0x0D}, true, 1, 1, 0},    {"program, enabled", {0x0C}, true, 0, 0, 1},
        {"program, disabled", {0x0C}, false, 0, 0, 0},   {"damaged frame", {}, true, 2, 0, 0},
    };
    port.open();
    port.streaming = false;
    for (const auto& r : rows) {
        seen = {};
        setCommandState(r.buttonEnabled, r.buttonEnabled);
        QByteArray frame = r.payload.empty() ? padded(QByteArray::fromHex("080106000000FF"), 46) : event(r.payload);
        QTimer::singleShot(20, &port, [&, frame] { port.deliver(padded(frame, 46)); });
        ScriptedMessages cancelLater({2}, 300);
        const int result = showRetryAfterFailure(QStringLiteral("Interrogation Error"), QStringLiteral("info"));
        settle();
        EXPECT_EQ(result, r.boxResult) << r.name;
        EXPECT_EQ(seen.interrogations, r.interrogations) << r.name;
        EXPECT_EQ(seen.programs, r.programs) << r.name;
    }
}

TEST_F(LiveLink, EventFramesLeaveEveryOtherBoxToTheUser) {
    port.open();
    port.streaming = false;
    setCommandState(false, false);
    for (const Bytes& payload : {Bytes{0x06}, Bytes{0x0D}, Bytes{0x0C}}) {
        const QByteArray frame = event(payload);
        QTimer::singleShot(20, &port, [&, frame] { port.deliver(padded(frame, 46)); });
        ScriptedMessages userAnswers({2}, 300);
        EXPECT_EQ(showMessage(QStringLiteral("Press OK to confirm pacemaker reset"), QStringLiteral("Ok"),
                              QStringLiteral("Cancel"), QStringLiteral("info")),
                  2);
        EXPECT_EQ(userAnswers.texts.size(), 1);
    }
}

TEST_F(LiveLink, UrgentResultAndMarkerOffAreLogged) {
    const struct {
        Bytes payload;
        const char* log;
        bool skipHeader;
        int interrogations;
    } rows[] = {
        {{0x4B, 0x10}, "Urgent Programming OK:", false, 1},
        {{0x4B, 0x2A}, "Urgent Programming Error:", true, 1},
        {{0x28, 0x11}, "Marker Off OK:", false, 0},
    };
    streamingLink();
    setCommandState(false, false);  // the result interrogates whatever the button's state
    for (const auto& r : rows) {
        seen = {};
        ecgState().MarkerOn = true;
        deliverSettled(padded(event(r.payload), 46));
        EXPECT_EQ(ecgState().MarkerOn, r.log != std::string_view("Marker Off OK:"));
        EXPECT_EQ(seen.logs, QStringList{r.log});
        EXPECT_EQ(seen.logSkipsHeader, std::vector<bool>{r.skipHeader});
        EXPECT_EQ(seen.interrogations, r.interrogations);
    }
    EXPECT_TRUE(busyShown());
}

TEST_F(LiveLink, LinkLossIsHandledOnceAndClosesThePort) {
    streamingLink(true);
    ecgState().MarkerOn = true;
    ecgState().EcgRecOn = true;
    ScriptedMessages answer({2}, 100);
    QTimer::singleShot(30, &dog, [this] { dog.linkLost(QStringLiteral("again")); });
    dog.linkLost(QStringLiteral("gone"));
    // Handled from the top of the event loop, once.
    EXPECT_TRUE(answer.texts.isEmpty());
    pumpUntil([&] { return !answer.texts.isEmpty() && topWorkWaiting() == 0; }, 1000);
    pumpFor(100);
    EXPECT_EQ(answer.texts, QStringList{"Interface connection lost, please check connection"});
    EXPECT_FALSE(ecgState().MarkerOn);
    EXPECT_FALSE(ecgState().EcgRecOn);
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(dog.isArmed());
}

TEST_F(LiveLink, WatchdogRunsOutWhenTheStreamStops) {
    QElapsedTimer sinceLastEvent;
    telemetry::host().drawEcgFrame = [&](const telemetry::RxBuffer&, int) { sinceLastEvent.restart(); };
    streamingLink(true);
    dog.arm(kWatchdogAfterCommandMs);
    pumpUntil([&] { return dog.interval() == kWatchdogAfterReceiveMs; }, 1000);
    EXPECT_EQ(dog.interval(), kWatchdogAfterReceiveMs);  // each receive event re-armed it
    ScriptedMessages answer({2});
    port.streaming = false;
    ASSERT_TRUE(pumpUntil([&] { return !answer.texts.isEmpty(); }, kWatchdogAfterReceiveMs + 1500));
    EXPECT_GE(sinceLastEvent.elapsed(), kWatchdogAfterReceiveMs - 50);
    EXPECT_EQ(answer.texts, QStringList{"Interface connection lost, please check connection"});
    // Reported once: no second report follows.
    EXPECT_FALSE(pumpUntil([&] { return answer.texts.size() > 1; }, 100));
    EXPECT_EQ(answer.texts.size(), 1);
}

// Event frames the wand sends while an exchange waits, also right behind its
// answer in the same read, are handled after the exchange as if they had
// arrived on an idle link: once each, in the order they came, never while
// another exchange polls, never taken as an answer; the stream bytes read
// with them are not drawn afterwards.
TEST_F(LiveLink, EventsReadDuringAnExchangeAreHandledOnceAfterIt) {
    using telemetry::ExchangeResult;
    const QByteArray damaged = QByteArray::fromHex("08010C0000FF");
    const struct {
        const char* name;
        QByteArray behindAnswer;
        int interrogations, programs;
    } rows[] = {
        {"program right behind the answer", event({0x0C}), 0, 1},
        {"behind stream frames", ecgPair() + ecgPair() + event({0x0C}), 0, 1},
        {"two events, in the order they came", event({0x06}) + ecgPair() + event({0x0C}), 1, 1},
        {"a damaged event", ecgPair() + damaged, 0, 0},
        {"an event cut off", event({0x0C}).left(4), 0, 0},
    };
    streamingLink();
    setCommandState(true, true);
    const telemetry::Request stop = telemetry::fixedRequest(telemetry::Command::Stop);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        seen = {};
        port.queued[0x06] = {accepted(0x06) + r.behindAnswer, accepted(0x06)};
        // A second command at once: it runs before the events are handled and
        // its wait hands nothing on.
        const ExchangeResult first = telemetry::exchange(stop);
        const ExchangeResult second = telemetry::exchange(stop);
        EXPECT_EQ(first.outcome, ExchangeResult::Outcome::Accepted);
        EXPECT_EQ(second.outcome, ExchangeResult::Outcome::Accepted);
        EXPECT_EQ(seen.interrogations + seen.programs, 0);
        const int expected = r.interrogations + r.programs;
        EXPECT_TRUE(pumpUntil([&] { return seen.interrogations + seen.programs == expected; }, 1000));
        EXPECT_FALSE(pumpUntil([&] { return seen.interrogations + seen.programs > expected; }, 150));
        EXPECT_EQ(seen.interrogations, r.interrogations);
        EXPECT_EQ(seen.programs, r.programs);
        EXPECT_TRUE(seen.draws.empty());  // stream frames read by the exchange are not drawn later
        EXPECT_TRUE(wandLink().heldEvents.empty());
        EXPECT_EQ(port.receiveThreshold(), 46);
    }

    // Events that came while a command held the link ask for nothing, also
    // once it has ended: no command is queued. What they report still counts:
    // an urgent programming done at the wand is followed by its interrogation
    // once the link is free, and by one only.
    seen = {};
    {
        const telemetry::LinkClaim command;
        ASSERT_TRUE(command.granted());
        port.queued[0x06] = {accepted(0x06) + event({0x4B, 0x10}) + event({0x0C}) + event({0x06})};
        EXPECT_EQ(telemetry::exchange(stop).outcome, ExchangeResult::Outcome::Accepted);
    }
    EXPECT_TRUE(pumpUntil([&] { return wandLink().heldEvents.empty() && !seen.logs.isEmpty(); }, 1000));
    EXPECT_TRUE(pumpUntil([&] { return seen.interrogations > 0; }, 1000));
    EXPECT_FALSE(pumpUntil([&] { return seen.interrogations > 1 || seen.programs > 0; }, 150));
    EXPECT_EQ(seen.interrogations, 1);
    EXPECT_EQ(seen.programs, 0);
    EXPECT_EQ(seen.logs, QStringList{"Urgent Programming OK:"});

    // A port closed before their turn: the events are dropped, nothing is read.
    seen = {};
    port.queued[0x06] = {accepted(0x06) + event({0x0C})};
    EXPECT_EQ(telemetry::exchange(stop).outcome, ExchangeResult::Outcome::Accepted);
    port.close();
    EXPECT_FALSE(pumpUntil([&] { return seen.programs > 0; }, 150));
    EXPECT_TRUE(wandLink().heldEvents.empty());
}

class Discovery : public LiveLink {
protected:
    void SetUp() override {
        LiveLink::SetUp();
        // Each answer comes with stream bytes behind it, as from a wand that streams.
        port.replies = {{0x06, accepted(0x06) + ecgPair()},
                        {0x12, accepted(0x12) + ecgPair()},
                        {0x15, accepted(0x15, {0}) + ecgPair()}};
    }
};

TEST_F(Discovery, FindsTheInterfaceAndLowersTheGainTwice) {
    dog.arm(500);
    startInterfaceSearch();
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.portName(), QStringLiteral("fake-wand"));
    EXPECT_EQ(port.writtenCount(kStopFrame), 1);
    EXPECT_EQ(port.writtenCount(kStopConfirm), 1);
    EXPECT_EQ(port.writtenCount(kGainDown), 2);
    EXPECT_EQ(port.receiveThreshold(), 46);
    EXPECT_TRUE(dog.isArmed());
    EXPECT_EQ(dog.interval(), kWatchdogAfterCommandMs);
    EXPECT_TRUE(wandLink().interfaceFound);
    EXPECT_FALSE(busyShown());
    EXPECT_EQ(lgnval_->text(), QStringLiteral("0"));
    EXPECT_EQ(seen.sens.back(), 20);
}

TEST_F(Discovery, StopNotAcceptedSendsNoConfirmation) {
    port.replies.erase(0x06);
    EXPECT_TRUE(searchForInterface());
    EXPECT_EQ(port.writtenCount(kStopFrame), 1);
    EXPECT_EQ(port.writtenCount(kStopConfirm), 0);
    EXPECT_EQ(port.writtenCount(kGainDown), 2);
}

TEST_F(Discovery, StopAcceptedAsTheLastBytesReadCounts) {
    port.replies[0x06] = accepted(0x06);  // lands behind a stream frame or before one
    for (int run = 0; run < 3; ++run) {
        port.written.clear();
        EXPECT_TRUE(searchForInterface());
        EXPECT_EQ(port.writtenCount(kStopConfirm), 1) << run;
    }
}

// The interface sends a frame every 99 ms. One that came as the port opened
// goes with the emptied input, and the next reaches the port just after the
// first 100 ms (the proof's first read finds nothing): the search waits on
// for it and finds the interface at once, with no "Interface not Found" (an
// F4 kept at start-up answers that box unseen, so the search would miss the
// wand and urgent programming say it needs the interface).
TEST_F(Discovery, AFrameJustAfterTheFirstHundredMillisecondsIsProofEnough) {
    port.streaming = false;
    int taken = 0;  // the input emptied as the port opens, then read for the proof
    port.onInputTaken = [&] {
        if (++taken != 2) return;
        QTimer::singleShot(0, &port, [&] {
            port.deliver(ecgPair());
            port.streaming = true;
        });
    };
    ScriptedMessages answer({2});
    EXPECT_TRUE(searchForInterface());
    EXPECT_TRUE(answer.texts.isEmpty()) << answer.texts.join('|').toStdString();
    EXPECT_EQ(port.opens, 1);
    EXPECT_EQ(port.writtenCount(kStopFrame), 1);
}

TEST_F(Discovery, NoEcgMeansNotFoundAndRetrySearchesAgain) {
    port.streaming = false;
    ScriptedMessages answer({1, 2});
    dog.arm(500);
    startInterfaceSearch();
    const QString notFound = interfaceNotFoundAt(QStringLiteral("fake-wand"), QStringLiteral("from which no ECG came"));
    EXPECT_EQ(answer.texts, (QStringList{notFound, notFound}));
    EXPECT_EQ(port.opens, 2);
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(dog.isArmed());
    EXPECT_TRUE(port.written.isEmpty());
    EXPECT_FALSE(wandLink().interfaceFound);
}

TEST_F(Discovery, PortLostDuringDiscoveryMeansNotFound) {
    for (std::uint8_t vanishOn : {0x06, 0x15}) {
        port.vanishOn = vanishOn;
        ScriptedMessages answer({2});
        EXPECT_FALSE(searchForInterface());
        EXPECT_EQ(answer.texts,
                  QStringList{interfaceNotFoundAt(QStringLiteral("fake-wand"),
                                                  QStringLiteral("which stopped answering during the search"))})
            << int(vanishOn);
        EXPECT_FALSE(dog.isArmed());
    }
}

TEST_F(Discovery, NoDeviceMeansNotFound) {
    qunsetenv("PACER_WAND_PORT");
    ScriptedMessages answer({2});
    EXPECT_FALSE(searchForInterface());
    EXPECT_EQ(answer.texts, QStringList{"Interface not Found"});
    EXPECT_EQ(port.opens, 0);
}

TEST_F(Discovery, RetryAfterLinkLossFindsTheInterfaceAgain) {
    streamingLink(true);
    ScriptedMessages answer({1});
    dog.linkLost(QString());
    pumpUntil([&] { return !answer.texts.isEmpty() && !interfaceSearchRunning() && topWorkWaiting() == 0; }, 3000);
    EXPECT_EQ(answer.texts, QStringList{"Interface connection lost, please check connection"});
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.opens, 2);
    EXPECT_EQ(port.writtenCount(kStopFrame), 1);
}

TEST_F(LiveLink, InterfaceReadingsAreShownAndLogged) {
    const struct {
        std::uint8_t type;
        QByteArray reply;
        void (*read)();
        const char* text;
    } rows[] = {
        {0x0D, accepted(0x0D, {0x9F}), readInterfaceBattery, "Interface Battery: 3.2 V"},
        {0x0D, accepted(0x0D, {0xF3}), readInterfaceBattery, "Interface Battery: 26 V"},
        {0x0D, accepted(0x0D, {0xFF}), readInterfaceBattery, "Interface Battery: invalid reading"},
        {0x0E, accepted(0x0E, {0x02, 0x05, 0x04, 0xD2}), readInterfaceVersion,
         "Interface Model= 2\rVersion= 5,Serial No. 1234"},
    };
    streamingLink(true);
    dog.arm(kWatchdogAfterReceiveMs);
    for (const auto& r : rows) {
        seen = {};
        port.replies = {{r.type, r.reply}};
        ScriptedMessages answer({1});
        r.read();
        // The box shows the carriage return as a line break.
        EXPECT_EQ(answer.texts, QStringList{QString::fromLatin1(r.text).replace('\r', '\n')});
        EXPECT_EQ(seen.logs, QStringList{r.text});
        EXPECT_EQ(seen.logSkipsHeader, std::vector<bool>{true});
        EXPECT_TRUE(dog.isArmed());  // left running
    }
}

TEST_F(LiveLink, ReadingWithoutAnswerShowsNothing) {
    streamingLink(true);
    ScriptedMessages answer({1});
    port.replies = {{0x0D, accepted(0x0E, {0x01, 0x02, 0x03, 0x04})}};
    readInterfaceBattery();
    EXPECT_TRUE(answer.texts.isEmpty());
    EXPECT_TRUE(seen.logs.isEmpty());
}

TEST_F(LiveLink, GainRepliesSetTheLabelAndTheBeatThreshold) {
    const struct {
        QByteArray reply;
        void (*click)();
        const char* label;
        std::optional<int> sens;
    } rows[] = {
        {accepted(0x15, {0}), lowerEcgGain, "0", 20},
        {accepted(0x15, {2}), lowerEcgGain, "2", 80},
        {accepted(0x14, {1}), raiseEcgGain, "1", 50},
        {QByteArray(), raiseEcgGain, "1", 50},  // no answer: the label stays
    };
    streamingLink(true);
    for (const auto& r : rows) {
        seen = {};
        port.replies.clear();
        if (!r.reply.isEmpty()) port.replies[static_cast<std::uint8_t>(r.reply[2])] = r.reply;
        r.click();
        EXPECT_EQ(lgnval_->text(), QString::fromLatin1(r.label));
        ASSERT_EQ(seen.sens.size(), 1u);
        EXPECT_EQ(seen.sens[0], r.sens);
    }
}

TEST_F(LiveLink, GainSetsTheStripsBeatThreshold) {
    for (int sens : {20, 50, 80}) {
        ecgGainChanged(sens);
        EXPECT_EQ(ecgState().EcgSens, sens);
    }
    ecgGainChanged(std::nullopt);  // a gain without a threshold leaves it
    EXPECT_EQ(ecgState().EcgSens, 80);
}

TEST_F(LiveLink, ActivityReadShowsLogsAndOffersRetry) {
    const QByteArray damaged = [] {
        QByteArray r = accepted(0x65, {57});
        r[3] = static_cast<char>(r[3] ^ 0x01);
        return r;
    }();
    const QString error = QStringLiteral("Activity Read Error");
    const struct {
        const char* name;
        QByteArray reply;
        QList<int> buttons;
        QStringList boxes;
        QStringList logs;
    } rows[] = {
        {"value", accepted(0x65, {57}), {2}, {"         Activity =  57         "}, {"Activity =  57"}},
        {"value read twice",
         accepted(0x65, {57}),
         {1, 2},
         {"         Activity =  57         ", "         Activity =  57         "},
         {"Activity =  57", "Activity =  57"}},
        {"refused", wire({0x05, 0x02, 0x65, 0x4F}), {1, 2}, {error, error}, {}},
        {"damaged, cancelled", damaged, {2}, {error}, {}},
        {"damaged, retried", damaged, {1, 2}, {error, error}, {error}},
    };
    streamingLink(true);
    appState().ModelCode = 12;
    appState().PacerSerHi = 0x04;
    appState().PacerSerLo = 0xD2;
    for (const auto& r : rows) {
        seen = {};
        port.written.clear();
        port.replies = {{0x65, r.reply + ecgPair()}};
        ScriptedMessages answer(r.buttons);
        // The activity read is a pacemaker command: it logs to the command log itself.
        const std::size_t entriesBefore = commandtest::logEntries().size();
        readActivity();
        QStringList logged;
        const auto entries = commandtest::logEntries();
        for (std::size_t k = entriesBefore; k < entries.size(); ++k)
            logged << QString::fromStdString(commandtest::entryText(entries[k]));
        seen.logs = logged;
        EXPECT_EQ(answer.texts, r.boxes) << r.name;
        EXPECT_EQ(seen.logs, r.logs) << r.name;
        ASSERT_FALSE(port.written.isEmpty()) << r.name;
        EXPECT_EQ(port.written[0].left(3), QByteArray::fromHex("650C27")) << r.name;
        EXPECT_EQ(dog.interval(), kWatchdogAfterCommandMs) << r.name;
        EXPECT_TRUE(dog.isArmed()) << r.name;
    }
}

TEST_F(LiveLink, PrinterLineIsAcknowledgedWithinSixDeliveries) {
    const struct {
        const char* name;
        QList<QByteArray> deliveries;
        bool ack;
    } rows[] = {
        {"second delivery", {QByteArray::fromHex("0622404142434445"), QByteArray::fromHex("F5F5F5F5F5F5")}, true},
        {"split acknowledgement", {QByteArray::fromHex("0000000000F5"), QByteArray::fromHex("00F5000000")}, false},
        {"six deliveries of stream", QList<QByteArray>(7, ecgPair()), false},
        {"seventh delivery", QList<QByteArray>(6, ecgPair()) << QByteArray::fromHex("F500F5000000"), false},
    };
    streamingLink();
    for (const auto& r : rows) {
        port.written.clear();
        int k = 0;
        int delivered = 0;
        for (const QByteArray& d : r.deliveries)
            QTimer::singleShot(10 + 10 * k++, &port, [this, d, &delivered] {
                port.deliver(d);
                ++delivered;
            });
        EXPECT_EQ(sendPrinterLine("ABC"), r.ack) << r.name;
        ASSERT_EQ(port.written.size(), 1) << r.name;
        EXPECT_EQ(port.written[0], QByteArray::fromHex("F50341424345AFFF"));
        // No receive event from the line's write on: the handler never takes the acknowledgement.
        EXPECT_EQ(port.thresholdAtWrite, telemetry::kReceiveThresholdPolling) << r.name;
        EXPECT_TRUE(wandLink().PrnLine.empty());
        EXPECT_EQ(port.receiveThreshold(), 46);
        // The row's deliveries are all made before the next row starts.
        pumpUntil([&] { return delivered == static_cast<int>(r.deliveries.size()); }, 2000);
    }
}

TEST_F(LiveLink, PrinterLineAndExchangeNeverShareTheLine) {
    streamingLink();
    const telemetry::Request stop = telemetry::fixedRequest(telemetry::Command::Stop);
    // An exchange or a command asked for while a printer line awaits its
    // acknowledgement (a menu or a wand event handled in that wait) sends nothing.
    std::optional<telemetry::ExchangeResult::Outcome> during;
    bool claimed = true;
    QTimer::singleShot(20, &port, [&] {
        during = telemetry::exchange(stop).outcome;
        claimed = telemetry::LinkClaim().granted();
    });
    port.written.clear();
    EXPECT_FALSE(sendPrinterLine("ABC"));  // the interface stays silent
    EXPECT_EQ(during, telemetry::ExchangeResult::Outcome::Busy);
    EXPECT_FALSE(claimed);
    EXPECT_EQ(port.written, QList<QByteArray>{QByteArray::fromHex("F50341424345AFFF")});

    // A printer line asked for while an exchange waits sends nothing either.
    port.written.clear();
    bool printed = true;
    QTimer::singleShot(20, &port, [&] { printed = sendPrinterLine("ABC"); });
    EXPECT_NE(telemetry::exchange(stop).outcome, telemetry::ExchangeResult::Outcome::Busy);
    EXPECT_FALSE(printed);
    ASSERT_EQ(port.written.size(), 1);
    EXPECT_EQ(static_cast<std::uint8_t>(port.written[0].at(0)), 0x06);  // the exchange's request only
    EXPECT_FALSE(telemetry::linkBusy());
}

TEST_F(LiveLink, SilentInterfaceGivesNoAcknowledgementInBoundedTime) {
    streamingLink();
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(sendPrinterLine("ABC"));
    EXPECT_LT(clock.elapsed(), kPrinterDeliveryMs + 1000);
}

TEST_F(LiveLink, PrintJobEndsWithTheEndFrame) {
    streamingLink();
    sendPrinterEnd();
    EXPECT_EQ(port.written, QList<QByteArray>{kPrinterEnd});
    port.close();
    sendPrinterEnd();  // no port: nothing sent
    EXPECT_EQ(port.written.size(), 1);
}

}  // namespace
