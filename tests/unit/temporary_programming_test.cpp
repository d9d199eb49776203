// Temporary programming: the rate tables and codes, the mode rules, the start
// and end frames byte for byte, the frames taken from the raw input, and the
// state machine from Program to the acknowledged end.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dialogs/picker_models.h"
#include "link/link_frame.h"
#include "services/temporary_programming.h"
#include "services/temporary_record_format.h"
#include "services/temporary_rate.h"
#include "services/temporary_status.h"

using namespace services;
using Kind = TempAction::Kind;
using Bytes = std::vector<std::uint8_t>;

namespace {

std::string hexOf(const std::string& wire) {
    std::string out;
    for (unsigned char c : wire) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

std::string wireOf(const telemetry::Request& r) { return hexOf(telemetry::wireForm(r.frame)); }

Bytes wireBytes(const Bytes& logical) {
    const std::string w = telemetry::wireForm(logical);
    return Bytes(w.begin(), w.end());
}

// A frame as the machine gets it from the scanner.
SoundFrame frameOf(std::uint8_t type, Bytes payload) { return SoundFrame{type, std::move(payload)}; }
const SoundFrame kActive = frameOf(3, {25, 204});
const SoundFrame kStartAccepted = frameOf(4, {25});
const SoundFrame kNormalEnd = frameOf(5, {25, 0, 36});
const SoundFrame kEndAck = frameOf(4, {26});
const SoundFrame kEndAckDual = frameOf(4, {29});

const telemetry::PacerAddress kPacer{0x21, 0x04, 0xD2};       // telemetry code 0x21, serial 1234
const telemetry::PacerAddress kOtherPacer{0x21, 0x03, 0x09};  // the same model, serial 777

std::vector<Kind> kindsOf(const std::vector<TempAction>& actions) {
    std::vector<Kind> k;
    for (const TempAction& a : actions) k.push_back(a.kind);
    return k;
}

bool has(const std::vector<TempAction>& actions, Kind kind) {
    return std::any_of(actions.begin(), actions.end(), [&](const TempAction& a) { return a.kind == kind; });
}

const TempAction* first(const std::vector<TempAction>& actions, Kind kind) {
    for (const TempAction& a : actions)
        if (a.kind == kind) return &a;
    return nullptr;
}

std::vector<std::string> logsOf(const std::vector<TempAction>& actions) {
    std::vector<std::string> logs;
    for (const TempAction& a : actions)
        if (a.kind == Kind::Log) logs.push_back(a.log.text);
    return logs;
}

std::string sentOf(const std::vector<TempAction>& actions) {
    const TempAction* s = first(actions, Kind::Send);
    return s ? wireOf(s->request) : "";
}

TempStartInput startInput(std::int16_t model, int modeIndex = mode::DDD, std::string caption = "DDD") {
    TempStartInput in;
    in.modelCode = model;
    in.pacer = kPacer;
    in.modeIndex = modeIndex;
    in.modeCaption = std::move(caption);
    in.rate = defaultTemporaryRate(model);
    return in;
}

// Who took the start or the end an identification follows, as the stream
// tells it where nothing but that identification orders the move: the
// record's pacemaker when it is the one named, else unknown.
telemetry::TakerVerdict takenAsNamed(const std::optional<telemetry::PacerAddress>& who) {
    telemetry::TakerVerdict v;
    v.meant = kPacer;
    if (who == kPacer) {
        v.told = telemetry::TakerVerdict::Told::Taken;
        v.taker = who;
    } else {
        v.told = telemetry::TakerVerdict::Told::Unknown;
        v.why = who ? telemetry::TakerVerdict::Why::AnotherNamedAfter : telemetry::TakerVerdict::Why::NobodyNamedAfter;
        v.namedAfter = who;
    }
    return v;
}
// The pacemaker an identification named (none: nobody answered), with who
// took what it follows as the stream tells it (by default: as named).
std::vector<TempAction> identifiedBy(TemporaryProgramming& m, const std::optional<telemetry::PacerAddress>& who,
                              bool statusesStood = false, bool runsThere = false,
                              std::optional<telemetry::TakerVerdict> taken = std::nullopt) {
    return m.identified(who, statusesStood, runsThere, taken ? *taken : takenAsNamed(who));
}

// An end begins with the identification of the pacemaker under the wand, and
// the start's statuses and the end's acknowledgement are followed by one:
// `who` answers each, and what follows comes with the actions asked.
std::vector<TempAction> identifiedAs(TemporaryProgramming& m, std::vector<TempAction> asked,
                                     const telemetry::PacerAddress& who = kPacer) {
    std::vector<TempAction> next = asked;
    while (has(next, Kind::Identify)) {
        next = identifiedBy(m, who);
        asked.insert(asked.end(), next.begin(), next.end());
    }
    return asked;
}

// A machine whose temporary program runs.
TemporaryProgramming activeMachine(std::int16_t model = 28) {
    TemporaryProgramming m;
    m.start(startInput(model));
    identifiedAs(m, m.frame(kActive));
    return m;
}

}  // namespace

TEST(TemporaryRates, CodesPerFamily) {
    const int indexes[] = {0, 4, 14, 24, 44};
    const struct {
        std::int16_t model;
        int codes[5];
    } rows[] = {
        {2, {93, 73, 48, 35, 22}},                                         // single-chamber
        {11, {93, 73, 48, 35, 22}},      {12, {159, 179, 204, 217, 230}},  // dual-chamber rate-responsive
        {28, {159, 179, 204, 217, 230}},                                   // newer
        {16, {159, 179, 204, 217, 230}}, {6, {48, 38, 25, 19, 12}},        // older dual-chamber
        {10, {48, 38, 25, 19, 12}},
    };
    for (const auto& row : rows) {
        for (int k = 0; k < 5; ++k) {
            const auto r = temporaryRate(row.model, indexes[k]);
            ASSERT_TRUE(r) << row.model;
            EXPECT_EQ(r->TempRate, row.codes[k]) << "model " << row.model << " index " << indexes[k];
            EXPECT_EQ(r->caption, std::to_string(80 + 5 * indexes[k]) + " BPM");
        }
        EXPECT_EQ(temporaryRateCount(row.model), 45);
        EXPECT_FALSE(temporaryRate(row.model, 45));
        EXPECT_FALSE(temporaryRate(row.model, -1));
        EXPECT_EQ(defaultTemporaryRate(row.model).TempRateIdx, 14);
        EXPECT_EQ(defaultTemporaryRate(row.model).caption, "150 BPM");
    }
}

TEST(TemporaryRates, SingleChamberRateResponsiveSendsTheIndex) {
    const struct {
        int index;
        int bpm;
    } rates[] = {{0, 32}, {14, 60}, {74, 180}, {75, 185}, {87, 245}, {88, 255}, {93, 305}, {94, 320}, {98, 380}};
    for (std::int16_t model : {13, 25, 27, 29, 30}) {
        EXPECT_EQ(temporaryRateCount(model), 99);
        for (const auto& r : rates) {
            const auto rate = temporaryRate(model, r.index);
            ASSERT_TRUE(rate);
            EXPECT_EQ(rate->TempRate, r.index);
            EXPECT_EQ(rate->caption, std::to_string(r.bpm) + " BPM");
        }
        EXPECT_FALSE(temporaryRate(model, 99));
        EXPECT_EQ(defaultTemporaryRate(model).caption, "60 BPM");
        EXPECT_EQ(defaultTemporaryRate(model).TempRate, 14);
    }
}

TEST(TemporaryRates, PickerShowsTheModelsRates) {
    const PickerLayout wide = temporaryRatePicker(25, 20);
    ASSERT_EQ(wide.buttons.size(), 99u);
    EXPECT_EQ(wide.outerHeightTwips.value_or(0), 4425);
    EXPECT_EQ(wide.buttons[0].caption, "32");
    EXPECT_EQ(wide.buttons[98].caption, "380");
    EXPECT_TRUE(wide.buttons[98].visible);
    for (std::size_t i = 0; i < wide.buttons.size(); ++i) EXPECT_EQ(wide.buttons[i].pressed, i == 20);

    const PickerLayout pacing = temporaryRatePicker(28, 14);
    EXPECT_FALSE(pacing.outerHeightTwips);
    EXPECT_EQ(pacing.buttons[0].caption, " 80");
    EXPECT_EQ(pacing.buttons[44].caption, " 300");
    EXPECT_TRUE(pacing.buttons[44].visible);
    EXPECT_FALSE(pacing.buttons[45].visible);
    EXPECT_TRUE(pacing.buttons[14].pressed);
    EXPECT_EQ(
        std::count_if(pacing.buttons.begin(), pacing.buttons.end(), [](const ButtonView& b) { return b.pressed; }), 1);
}

TEST(TemporaryModes, NewerFamilyByModeIndex) {
    using namespace mode;
    const struct {
        int mode;
        bool allowed, atrium, ventricle, atriumChosen;
    } rows[] = {
        {VVI, true, false, true, false},    {VOO, true, false, true, false},   {VDD, true, false, true, false},
        {AAI, true, true, false, true},     {AOO, true, true, false, true},    {DDD, true, true, true, false},
        {DOO, true, true, true, false},     {DDI, true, true, true, false},    {DVI, true, true, true, false},
        {VVT, false, false, false, false},  {OVO, false, false, false, false}, {AAT, false, false, false, false},
        {OAO, false, false, false, false},  {ODO, false, false, false, false}, {DDDR, false, false, false, false},
        {AATR, false, false, false, false}, {OFF, false, false, false, false},
    };
    for (const auto& r : rows) {
        const TemporaryModeRule rule = temporaryModeRule(21, r.mode, "ignored");
        EXPECT_EQ(rule, (TemporaryModeRule{r.allowed, r.atrium, r.ventricle, r.atriumChosen})) << "mode " << r.mode;
    }
}

TEST(TemporaryModes, OtherFamiliesByModeCaption) {
    for (const char* refused : {"OVO", "OAO", "AOOR", "AATR", "AAIR", "ODO", "AOO", "AAT", "AAI"}) {
        EXPECT_FALSE(temporaryModeRule(12, mode::DDD, refused).allowed) << refused;
    }
    for (const char* allowed : {"VVI", "DDD", "VDDR", "DDDR", "OFF", "OOO"}) {
        const TemporaryModeRule rule = temporaryModeRule(12, mode::AAI, allowed);
        EXPECT_TRUE(rule.allowed) << allowed;
        EXPECT_FALSE(rule.atriumShown || rule.ventricleShown) << allowed;
    }
}

TEST(TemporaryFrames, StartFrameByteForByte) {
    const TemporaryModeRule ddi = temporaryModeRule(21, mode::DDI, "DDI");
    ASSERT_TRUE(temporaryAtrium(21, ddi, true));
    EXPECT_EQ(wireOf(temporaryStartRequest(kPacer, temporaryRate(21, 14)->TempRate, true)),
              "19 2E 27 03 03 05 03 21 04 D2 01 02 01 F4 A4 CC 03 01 05 01 CC 01 01 01 F4 36 03 01 05 01 06 10 36 "
              "03 01 05 01 06 10 36 03 01 05 01 06 0D 06 24 1F A8 FF");
    // Ventricle, and every family outside the newer one: 0xA5 at offset 14.
    EXPECT_FALSE(temporaryAtrium(21, ddi, false));
    EXPECT_FALSE(temporaryAtrium(12, temporaryModeRule(12, mode::DDD, "DDD"), true));
    const telemetry::Request ventricle = temporaryStartRequest(kPacer, 204, false);
    EXPECT_EQ(ventricle.frame.size(), 48u);
    EXPECT_EQ(ventricle.frame[14], 0xA5);
    EXPECT_EQ(ventricle.frame[15], 204);
    EXPECT_EQ(ventricle.frame[20], 204);
    // A mode that offers the atrium alone paces it; one without it never does.
    EXPECT_TRUE(temporaryAtrium(28, temporaryModeRule(28, mode::AAI, ""), false));
    EXPECT_FALSE(temporaryAtrium(28, temporaryModeRule(28, mode::VVI, ""), true));
}

TEST(TemporaryFrames, EndFramePerFamily) {
    for (std::int16_t model : {0, 1, 2, 3, 4, 9, 11, 12, 13, 16, 19, 21, 24, 25, 27, 28, 29, 30})
        EXPECT_EQ(wireOf(temporaryEndRequest(model)), "1A 03 0C 00 00 45 BD FF") << model;
    for (std::int16_t model : {5, 6, 7, 8, 10})
        EXPECT_EQ(wireOf(temporaryEndRequest(model)), "1D 03 0C 00 00 91 DA FF") << model;
}

TEST(TemporaryStatusFrames, OnlyCompleteSoundFramesCount) {
    const Bytes active = wireBytes({3, 2, 25, 204});
    // An ECG-like frame whose samples hold status patterns.
    const Bytes ecg = wireBytes(Bytes{6, 10, 3, 2, 25, 0xCC, 0xAA, 0xFF, 0x5C, 5, 3, 25});
    Bytes damaged = wireBytes({5, 3, 25, 0, 36});
    damaged[damaged.size() - 2] ^= 0x55;

    SoundFrameScanner scanner;
    // Starting inside a frame: its tail is no frame.
    EXPECT_TRUE(scanner.feed(Bytes{0x19, 0xCC, 0x12, 0xFF}).empty());
    Bytes input = ecg;
    input.insert(input.end(), damaged.begin(), damaged.end());
    input.insert(input.end(), active.begin(), active.end() - 3);  // cut by the end of the read
    const auto none = scanner.feed(input);
    ASSERT_EQ(none.size(), 1u);  // the ECG frame, sound but no status
    EXPECT_EQ(temporaryStatus(none[0]).kind, TemporaryStatus::Kind::Other);
    const auto rest = scanner.feed(Bytes(active.end() - 3, active.end()));
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0], frameOf(3, {25, 204}));
    EXPECT_EQ(temporaryStatus(rest[0]).kind, TemporaryStatus::Kind::Active);

    // Escaped bytes in the payload and the CRC are taken as data.
    const auto escaped = SoundFrameScanner().feed(wireBytes({5, 3, 25, 0x5C, 0xFF}));
    ASSERT_EQ(escaped.size(), 1u);
    EXPECT_EQ(escaped[0].payload, (Bytes{25, 0x5C, 0xFF}));

    // A run without an end byte longer than any frame is dropped whole.
    SoundFrameScanner overlong;
    EXPECT_TRUE(overlong.feed(Bytes(600, 0x03)).empty());
    EXPECT_EQ(overlong.feed(Bytes{0xFF}).size(), 0u);
    EXPECT_EQ(overlong.feed(active).size(), 1u);
}

// A stray byte on the line or a damaged frame costs that frame alone: the
// frames behind it are found, read in one piece or cut into reads anywhere,
// and a frame with a wrong CRC is never taken.
TEST(TemporaryStatusFrames, StrayByteOrDamagedFrameCostsOnlyThatFrame) {
    const Bytes active = wireBytes({3, 2, 25, 204});
    const Bytes ended = wireBytes({5, 3, 25, 0, 36});
    const Bytes escaped = wireBytes({5, 3, 25, 0x5C, 0xFF});  // escapes in the payload and the CRC
    const Bytes ecg = wireBytes(Bytes{6, 10, 3, 2, 25, 0xCC, 0xAA, 0xFF, 0x5C, 5, 3, 25});
    Bytes badCrc = ended;
    badCrc[badCrc.size() - 2] ^= 0x55;
    Bytes strayInside = active;
    strayInside.insert(strayInside.begin() + 3, 0xA5);
    Bytes strayInsideEcg = ecg;  // its samples hold a status pattern
    strayInsideEcg.insert(strayInsideEcg.begin() + 1, 0xA5);
    Bytes endEscaped = active;  // a stray escape takes the end byte of the frame
    endEscaped.insert(endEscaped.end() - 1, 0x5C);
    const Bytes garbage(700, 0x19);
    const SoundFrame a = frameOf(3, {25, 204});
    const SoundFrame e = frameOf(5, {25, 0, 36});
    const SoundFrame x = frameOf(5, {25, 0x5C, 0xFF});
    const SoundFrame g = frameOf(6, {3, 2, 25, 0xCC, 0xAA, 0xFF, 0x5C, 5, 3, 25});
    const Bytes stray = {0xA5};

    struct Case {
        const char* name;
        std::vector<Bytes> parts;  // joined into the input
        std::vector<SoundFrame> frames;
    };
    const std::vector<Case> cases = {
        {"clean line", {active, ended, ecg, escaped}, {a, e, g, x}},
        {"stray byte behind every frame", {active, stray, active, stray, ended, stray, ecg, stray}, {a, a, e, g}},
        {"stray byte before the first frame", {stray, active}, {a}},
        {"stray escape byte between frames", {active, {0x5C}, active}, {a, a}},
        {"stray end byte between frames", {active, {0xFF}, ended}, {a, e}},
        {"stray bytes before escaped bytes", {active, {0xA5, 0x5C}, escaped, stray, escaped}, {a, x, x}},
        {"stray byte inside a frame", {active, strayInside, ended}, {a, e}},
        {"stray byte inside an ECG frame with a status pattern", {strayInsideEcg, active}, {a}},
        {"damaged CRC", {active, badCrc, active}, {a, a}},
        {"damaged CRC behind a stray byte", {stray, badCrc, stray, ended}, {e}},
        {"stray escape before the end byte", {endEscaped, stray, ended}, {e}},
        {"run longer than any frame without an end byte", {garbage, active}, {a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes input;
        for (const Bytes& part : c.parts) input.insert(input.end(), part.begin(), part.end());
        EXPECT_EQ(SoundFrameScanner().feed(input), c.frames);
        // Cut into two reads at every place, escapes and end bytes included.
        for (std::size_t cut = 1; cut < input.size(); ++cut) {
            SoundFrameScanner scanner;
            std::vector<SoundFrame> got = scanner.feed(std::span(input.data(), cut));
            const std::vector<SoundFrame> rest = scanner.feed(std::span(input.data() + cut, input.size() - cut));
            got.insert(got.end(), rest.begin(), rest.end());
            EXPECT_EQ(got, c.frames) << "cut at " << cut;
        }
    }
}

TEST(TemporaryStatusFrames, Meanings) {
    using K = TemporaryStatus::Kind;
    EXPECT_EQ(temporaryStatus(kActive), (TemporaryStatus{K::Active, 0, false}));
    EXPECT_EQ(temporaryStatus(kStartAccepted).kind, K::StartAccepted);
    EXPECT_EQ(temporaryStatus(kNormalEnd), (TemporaryStatus{K::Ended, 0, true}));
    EXPECT_EQ(temporaryStatus(frameOf(5, {25, 79})), (TemporaryStatus{K::Ended, 79, false}));
    EXPECT_EQ(temporaryStatus(frameOf(5, {25})), (TemporaryStatus{K::Ended, 0, false}));
    EXPECT_EQ(temporaryStatus(kEndAck).kind, K::EndAcknowledged);
    EXPECT_EQ(temporaryStatus(kEndAckDual).kind, K::EndAcknowledged);
    EXPECT_EQ(temporaryStatus(frameOf(5, {26, 0})).kind, K::Other);
    EXPECT_EQ(temporaryStatus(frameOf(3, {})).kind, K::Other);
    EXPECT_EQ(temporaryStatus(frameOf(6, {25})).kind, K::Other);
}

TEST(TemporaryProgrammingRun, StartActiveEndAcknowledged) {
    TemporaryProgramming m;
    EXPECT_EQ(m.view(true), (TempView{TempState::Idle, true, true, true, "Exit"}));
    EXPECT_FALSE(m.view(false).programEnabled);  // no pacemaker identified

    TempStartInput in = startInput(21, mode::DDI, "DDI");
    in.atriumChosen = true;
    const auto started = m.start(in);
    EXPECT_EQ(kindsOf(started), (std::vector<Kind>{Kind::StopMarkers, Kind::HoldLink, Kind::CommandsOff,
                                                   Kind::PressToolbar, Kind::Busy, Kind::Send, Kind::ArmDeadline}));
    EXPECT_EQ(first(started, Kind::Busy)->text, "Temporary Programming ON");
    EXPECT_EQ(sentOf(started),
              "19 2E 27 03 03 05 03 21 04 D2 01 02 01 F4 A4 CC 03 01 05 01 CC 01 01 01 F4 36 03 01 05 01 06 10 36 "
              "03 01 05 01 06 10 36 03 01 05 01 06 0D 06 24 1F A8 FF");
    EXPECT_EQ(first(started, Kind::ArmDeadline)->ms, kTempFirstStatusMs);
    EXPECT_EQ(m.view(true), (TempView{TempState::Starting, false, false, false, "Exit"}));

    // An acceptance of the start is not its status: the wait goes on.
    EXPECT_TRUE(m.frame(kStartAccepted).empty());
    EXPECT_EQ(m.state(), TempState::Starting);

    // The first status is followed by an identification: ON is logged once
    // it names the program's pacemaker.
    EXPECT_EQ(kindsOf(m.frame(kActive)), (std::vector<Kind>{Kind::StopDeadline, Kind::HoldLink, Kind::Identify}));
    EXPECT_TRUE(m.frame(kActive).empty());  // nothing decided while it is identified
    const auto active = identifiedBy(m, kPacer);
    ASSERT_EQ(logsOf(active), std::vector<std::string>{"Temporary Programming ON(150 BPM)"});
    const TempAction* on = first(active, Kind::Log);
    EXPECT_EQ(on->log.recType, kEntryTemporaryNewer);
    EXPECT_TRUE(on->newerLog);
    EXPECT_FALSE(on->log.skipHeader);
    EXPECT_TRUE(has(active, Kind::Flash));
    EXPECT_TRUE(has(active, Kind::Raise));
    EXPECT_EQ(m.view(true), (TempView{TempState::Active, false, false, true, "Cancel"}));

    // Every later status only keeps the run followed; the ON entry is written once.
    for (int i = 0; i < 5; ++i) {
        const auto again = identifiedAs(m, m.frame(kActive));
        EXPECT_EQ(kindsOf(again), (std::vector<Kind>{Kind::Flash, Kind::ArmDeadline}));
    }
    // Anything else in the stream leaves it active.
    EXPECT_TRUE(m.frame(kStartAccepted).empty());
    EXPECT_TRUE(m.frame(frameOf(6, {1, 2, 3})).empty());
    EXPECT_EQ(m.state(), TempState::Active);

    // The pacemaker under the wand is identified first; the end's frames
    // follow once it is the program's own.
    EXPECT_EQ(kindsOf(m.userEnd()), (std::vector<Kind>{Kind::StopDeadline, Kind::HoldLink, Kind::Identify}));
    EXPECT_EQ(m.view(true), (TempView{TempState::Active, false, false, false, "Cancel"}));
    const auto ending = identifiedBy(m, kPacer);
    EXPECT_EQ(kindsOf(ending), (std::vector<Kind>{Kind::StopDeadline, Kind::SendLoneEnd, Kind::Pause}));
    EXPECT_EQ(first(ending, Kind::Pause)->ms, 500);
    EXPECT_EQ(m.view(true), (TempView{TempState::Ending, false, false, false, "Exit"}));
    EXPECT_TRUE(identifiedAs(m, m.frame(kActive)).empty());  // still running until the end frame is acknowledged
    const auto endSent = m.pauseOver();
    EXPECT_EQ(sentOf(endSent), "1A 03 0C 00 00 45 BD FF");
    EXPECT_EQ(first(endSent, Kind::ArmDeadline)->ms, kTempEndAckMs);
    EXPECT_TRUE(m.pauseOver().empty());  // the end frame goes once

    // Acknowledged is not yet ended: the link stays held for the program's
    // ended status, which follows.
    const auto acknowledged = m.frame(kEndAck);
    EXPECT_EQ(kindsOf(acknowledged), std::vector<Kind>{Kind::ArmDeadline});
    EXPECT_EQ(first(acknowledged, Kind::ArmDeadline)->ms, kTempEndedStatusMs);
    EXPECT_EQ(m.state(), TempState::Ending);
    EXPECT_TRUE(m.frame(kEndAck).empty());  // a second acknowledgement changes nothing

    // The ended status is followed by an identification: End is logged once
    // it names the program's pacemaker.
    EXPECT_EQ(kindsOf(m.frame(kNormalEnd)), (std::vector<Kind>{Kind::StopDeadline, Kind::HoldLink, Kind::Identify}));
    const auto done = identifiedBy(m, kPacer);
    EXPECT_EQ(logsOf(done), std::vector<std::string>{"Temporary Programming End"});
    EXPECT_EQ(first(done, Kind::Log)->log.recType, kEntryTemporaryNewer);
    EXPECT_EQ(first(done, Kind::Log)->program.pacer, kPacer);
    EXPECT_EQ(first(done, Kind::Busy)->text, "Temporary Programming End");
    for (Kind k : {Kind::ReleaseToolbar, Kind::CommandsBack, Kind::ReleaseLink}) EXPECT_TRUE(has(done, k));
    EXPECT_FALSE(has(done, Kind::CloseWindow));
    EXPECT_EQ(m.view(true), (TempView{TempState::Idle, true, true, true, "Exit"}));
    // The ended status was this program's: a new start does not take it.
    EXPECT_TRUE(identifiedAs(m, m.frame(kNormalEnd)).empty());
}

// After the end's acknowledgement the statuses decide: the ended status, or
// no status until the short deadline, closes the run, the end logged once
// then; a stream frame decides nothing; an active status is an end not
// taken: an error, the end not logged, the program followed on and a
// command that asked for the end not let through.
TEST(TemporaryProgrammingRun, AnAcknowledgedEndIsWhatTheStatusesThenShow) {
    const struct {
        const char* what;
        std::function<std::vector<TempAction>(TemporaryProgramming&)> next;
        bool ended;
    } rows[] = {
        {"ended status", [](TemporaryProgramming& m) { return identifiedAs(m, m.frame(kNormalEnd)); }, true},
        {"ended status with an error",
         [](TemporaryProgramming& m) {
             return identifiedAs(m, m.frame(frameOf(5, {25, 0x45, 0})));
         },
         true},
        {"deadline", [](TemporaryProgramming& m) { return identifiedAs(m, m.deadlinePassed()); }, true},
        {"stream frame, then the deadline",
         [](TemporaryProgramming& m) {
             EXPECT_TRUE(m.frame(frameOf(6, {1, 2, 3})).empty());
             return identifiedAs(m, m.deadlinePassed());
         },
         true},
        {"active status", [](TemporaryProgramming& m) { return identifiedAs(m, m.frame(kActive)); }, false},
        {"ECG frame, then an active status",
         [](TemporaryProgramming& m) {
             m.frame(frameOf(6, {1, 2, 3}));
             return identifiedAs(m, m.frame(frameOf(3, {25})));
         },
         false},
    };
    for (const TempCloser closer : {TempCloser::Window, TempCloser::Command}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.what) + (closer == TempCloser::Command ? ", for a command" : ""));
            TemporaryProgramming m = activeMachine();
            identifiedAs(m, m.closeRequested(closer));
            m.pauseOver();
            EXPECT_TRUE(logsOf(m.frame(kEndAck)).empty());
            const auto next = row.next(m);
            if (row.ended) {
                EXPECT_EQ(logsOf(next), std::vector<std::string>{"Temporary Programming End"});
                EXPECT_FALSE(has(next, Kind::Ask));
                EXPECT_TRUE(has(next, Kind::ReleaseLink));
                EXPECT_EQ(m.state(), TempState::Idle);
                if (closer == TempCloser::Command) {
                    EXPECT_EQ(m.commandVerdict(), std::optional<bool>(true));
                }
                continue;
            }
            EXPECT_EQ(logsOf(next), std::vector<std::string>{"Temporary programming Error"});
            EXPECT_EQ(first(next, Kind::Ask)->question,
                      (Question{"Temporary programming Error", "Retry", "Cancel", "crit"}));
            EXPECT_FALSE(has(next, Kind::ReleaseLink));
            // Cancel: followed on as running, nothing logged as ended.
            const auto cancel = m.answer(kAnswerSecond);
            EXPECT_TRUE(logsOf(cancel).empty());
            EXPECT_FALSE(has(cancel, Kind::CloseWindow));
            EXPECT_EQ(m.state(), TempState::Active);
            EXPECT_EQ(m.view(true).endCaption, "Cancel");
            if (closer == TempCloser::Command) {
                EXPECT_EQ(m.commandVerdict(), std::optional<bool>(false));
            }
            // The next end, taken, is logged once.
            identifiedAs(m, m.userEnd());
            m.pauseOver();
            m.frame(kEndAck);
            EXPECT_EQ(logsOf(identifiedAs(m, m.frame(kNormalEnd))),
                      std::vector<std::string>{"Temporary Programming End"});
            EXPECT_FALSE(m.record().has_value());
        }
    }
    // Urgent programming's end acknowledged while the program runs on: the
    // emergency goes on, nothing asked, the program stays on record.
    TemporaryProgramming urgent = activeMachine();
    identifiedAs(urgent, urgent.closeRequested(TempCloser::Urgent));
    urgent.pauseOver();
    urgent.frame(kEndAck);
    const auto runsOn = identifiedAs(urgent, urgent.frame(kActive));
    EXPECT_FALSE(has(runsOn, Kind::Ask));
    EXPECT_EQ(urgent.commandVerdict(), std::optional<bool>(true));
    ASSERT_TRUE(urgent.record().has_value());
    EXPECT_EQ(urgent.record()->state, TempState::Away);

    // What followed the acknowledgement is decided by the identification
    // after it: logged only for the pacemaker it names, or, another named
    // with nothing to say whether the wand moved before or after the end,
    // said to be unknown.
    const telemetry::PacerAddress other{28, 0x03, 0x09};  // model 28, serial 777
    const struct {
        const char* what;
        std::function<std::vector<TempAction>(TemporaryProgramming&)> next;
        bool runsOn;
    } followed[] = {
        {"ended status", [](TemporaryProgramming& m) { return m.frame(kNormalEnd); }, false},
        {"deadline", [](TemporaryProgramming& m) { return m.deadlinePassed(); }, false},
        {"active status", [](TemporaryProgramming& m) { return m.frame(kActive); }, true},
    };
    for (const auto& row : followed) {
        SCOPED_TRACE(row.what);
        const auto acknowledged = [&] {
            TemporaryProgramming m = activeMachine();
            identifiedAs(m, m.userEnd());
            m.pauseOver();
            m.frame(kEndAck);
            EXPECT_EQ(kindsOf(row.next(m)), (std::vector<Kind>{Kind::StopDeadline, Kind::HoldLink, Kind::Identify}));
            return m;
        };
        // No answer: nothing logged, Retry identifies again and decides as
        // the first would have; Cancel keeps the record.
        TemporaryProgramming retried = acknowledged();
        const auto silent = identifiedBy(retried, std::nullopt);
        EXPECT_TRUE(logsOf(silent).empty());
        ASSERT_TRUE(first(silent, Kind::Ask));
        const std::string unanswered =
            row.runsOn ? runningUnidentifiedText() : endAcknowledgedUnansweredText(kPacer);
        EXPECT_EQ(first(silent, Kind::Ask)->question, (Question{unanswered, "Retry", "Cancel", "crit"}));
        EXPECT_EQ(kindsOf(retried.answer(kAnswerFirst)), (std::vector<Kind>{Kind::HoldLink, Kind::Identify}));
        const auto again = identifiedBy(retried, kPacer);
        EXPECT_EQ(logsOf(again),
                  std::vector<std::string>{row.runsOn ? "Temporary programming Error" : "Temporary Programming End"});
        EXPECT_EQ(retried.record().has_value(), row.runsOn);

        TemporaryProgramming cancelled = acknowledged();
        identifiedBy(cancelled, std::nullopt);
        EXPECT_TRUE(logsOf(cancelled.answer(kAnswerSecond)).empty());
        ASSERT_TRUE(cancelled.record().has_value());
        EXPECT_EQ(cancelled.record()->state, TempState::Away);
        EXPECT_EQ(cancelled.view(true).endCaption, "Cancel");

        if (!row.runsOn) {
            // Another pacemaker named, running nothing: who took the end is
            // unknown, logged and said so; the record stays away.
            TemporaryProgramming idle = acknowledged();
            const auto unknown = identifiedBy(idle, other);
            EXPECT_EQ(logsOf(unknown), std::vector<std::string>{"Temporary Programming Result Unknown:"});
            EXPECT_EQ(first(unknown, Kind::Log)->program.pacer, kPacer);
            ASSERT_TRUE(first(unknown, Kind::Ask));
            EXPECT_EQ(first(unknown, Kind::Ask)->question.text, endUnknownText(other, kPacer));
            ASSERT_TRUE(idle.record().has_value());
            EXPECT_EQ(idle.record()->state, TempState::Away);
            // Running a program once the record's ended status came: the end
            // was the record's (its program found under the wand comes from
            // its statuses). Without that status, still unknown.
            TemporaryProgramming running = acknowledged();
            const bool endedStatus = row.what == std::string("ended status");
            // The stream gives the end to the record's pacemaker where its
            // ended status came before the other's program showed running.
            EXPECT_EQ(logsOf(identifiedBy(running, other, false, true, endedStatus ? takenAsNamed(kPacer) : takenAsNamed(other))),
                      std::vector<std::string>{endedStatus ? "Temporary Programming End"
                                                           : "Temporary Programming Result Unknown:"});
            EXPECT_EQ(running.record().has_value(), !endedStatus);
            continue;
        }
        // Another pacemaker's statuses: no error for the record's, the one
        // named is told and its end offered; once it has ended, the
        // record's pacemaker is named again.
        TemporaryProgramming slid = acknowledged();
        const auto named = identifiedBy(slid, other);
        EXPECT_TRUE(logsOf(named).empty());
        EXPECT_FALSE(has(named, Kind::Ask));
        const auto offered = slid.frame(kActive);
        EXPECT_TRUE(logsOf(offered).empty());
        ASSERT_TRUE(first(offered, Kind::Ask));
        EXPECT_EQ(first(offered, Kind::Ask)->question.text, runningFoundText(other));
        ASSERT_TRUE(slid.recordToKeep().has_value());
        EXPECT_EQ(slid.recordToKeep()->pacer, kPacer);
        EXPECT_EQ(slid.recordToKeep()->state, TempState::Away);
        EXPECT_TRUE(has(identifiedAs(slid, slid.answer(kAnswerFirst), other), Kind::SendLoneEnd));
        slid.pauseOver();
        slid.frame(kEndAck);
        const auto done = identifiedAs(slid, slid.frame(kNormalEnd), other);
        ASSERT_EQ(logsOf(done), std::vector<std::string>{"Temporary Programming End"});
        EXPECT_EQ(first(done, Kind::Log)->program.pacer, other);
        ASSERT_TRUE(first(done, Kind::Ask));
        EXPECT_EQ(first(done, Kind::Ask)->question.text, awayText(kPacer));
        ASSERT_TRUE(slid.record().has_value());
        EXPECT_EQ(slid.record()->pacer, kPacer);
        EXPECT_EQ(slid.record()->state, TempState::Away);
    }
    // The record's ended status, then another pacemaker named: the stream
    // gives the end to the record's pacemaker (another program's status
    // came after the ended one), its End and the record cleared, or leaves
    // it unknown, said so and the record kept. Either way, also where the
    // program named runs: the stream's word goes.
    const auto endAcknowledged = [] {
        TemporaryProgramming m = activeMachine();
        identifiedAs(m, m.userEnd());
        m.pauseOver();
        m.frame(kEndAck);
        return m;
    };
    for (const bool givenToTheRecord : {true, false})
        for (const bool runsThere : {true, false}) {
            SCOPED_TRACE(givenToTheRecord ? "the record's" : "unknown");
            TemporaryProgramming m = endAcknowledged();
            m.frame(kNormalEnd);
            const auto told =
                identifiedBy(m, other, false, runsThere, givenToTheRecord ? takenAsNamed(kPacer) : takenAsNamed(other));
            EXPECT_EQ(logsOf(told), std::vector<std::string>{givenToTheRecord ? "Temporary Programming End"
                                                                              : "Temporary Programming Result Unknown:"});
            EXPECT_EQ(m.record().has_value(), !givenToTheRecord);
        }
    // Acknowledged, then the other program's statuses (the machine sees them
    // running on): the stream gives the end to the record's pacemaker (the
    // wand over none first), its End; unknown, the program found is followed.
    for (const bool givenToTheRecord : {true, false}) {
        SCOPED_TRACE(givenToTheRecord ? "statuses after a gap" : "statuses at once");
        TemporaryProgramming m = endAcknowledged();
        m.frame(kActive);
        const auto told = identifiedBy(m, other, false, true, givenToTheRecord ? takenAsNamed(kPacer) : takenAsNamed(other));
        EXPECT_EQ(logsOf(told), givenToTheRecord ? std::vector<std::string>{"Temporary Programming End"}
                                                 : std::vector<std::string>{});
        EXPECT_EQ(m.record().has_value(), !givenToTheRecord);
    }
}

TEST(TemporaryProgrammingRun, OlderFamiliesLogInTheirOwnLayoutAndEndWithTheirFrame) {
    TemporaryProgramming m;
    m.start(startInput(6, mode::DDD, "DDD"));
    const auto active = identifiedAs(m, m.frame(kActive));
    const TempAction* on = first(active, Kind::Log);
    ASSERT_TRUE(on);
    EXPECT_EQ(on->log.recType, 0);
    EXPECT_FALSE(on->newerLog);
    identifiedAs(m, m.userEnd());
    EXPECT_EQ(sentOf(m.pauseOver()), "1D 03 0C 00 00 91 DA FF");
    m.frame(kEndAckDual);
    const auto done = identifiedAs(m, m.frame(kNormalEnd));
    EXPECT_EQ(first(done, Kind::Log)->log.recType, 0);
    EXPECT_EQ(m.state(), TempState::Idle);
}

TEST(TemporaryProgrammingRun, RefusedModeSendsNothing) {
    for (const auto& in : {startInput(28, mode::DDDR, "DDDR"), startInput(12, mode::DDD, "AAI")}) {
        TemporaryProgramming m;
        const auto refused = m.start(in);
        EXPECT_FALSE(has(refused, Kind::Send));
        EXPECT_FALSE(has(refused, Kind::CommandsOff));
        const TempAction* ask = first(refused, Kind::Ask);
        ASSERT_TRUE(ask);
        EXPECT_EQ(ask->question, (Question{"Temporary programming is not allowed in current Mode", "OK", "", "info"}));
        const auto after = m.answer(kAnswerFirst);
        EXPECT_FALSE(has(after, Kind::Send));
        EXPECT_TRUE(has(after, Kind::ReleaseLink));
        EXPECT_EQ(m.state(), TempState::Idle);
    }
}

TEST(TemporaryProgrammingRun, EndedByThePacemaker) {
    // A normal end: busy text, no log entry, idle.
    TemporaryProgramming normal = activeMachine();
    const auto ended = identifiedAs(normal, normal.frame(kNormalEnd));
    EXPECT_TRUE(logsOf(ended).empty());
    EXPECT_EQ(first(ended, Kind::Busy)->text, "Temporary Programming End");
    EXPECT_EQ(normal.state(), TempState::Idle);
    EXPECT_FALSE(has(ended, Kind::Send));

    // Not interrogated: kept a moment for statuses that may come with it;
    // alone, the pacemaker under the wand is identified. Its own pacemaker
    // (or nobody answering): the question, then the interrogation after the
    // tidy-up.
    for (const std::optional<telemetry::PacerAddress>& named :
         {std::optional(kPacer), std::optional<telemetry::PacerAddress>()}) {
        TemporaryProgramming refused;
        refused.start(startInput(28));
        const auto held = refused.frame(frameOf(5, {25, 79}));
        EXPECT_EQ(kindsOf(held), std::vector<Kind>{Kind::ArmDeadline});
        EXPECT_EQ(first(held, Kind::ArmDeadline)->ms, kTempRefusalStatusMs);
        EXPECT_EQ(kindsOf(refused.deadlinePassed()),
                  (std::vector<Kind>{Kind::StopDeadline, Kind::HoldLink, Kind::Identify}));
        const auto asked = identifiedBy(refused, named);
        EXPECT_TRUE(logsOf(asked).empty());
        ASSERT_TRUE(first(asked, Kind::Ask));
        EXPECT_EQ(first(asked, Kind::Ask)->question,
                  (Question{"Pacemaker is not Interrogated, Interrogate?", "Yes", "No", "crit"}));
        const auto yes = refused.answer(kAnswerFirst);
        ASSERT_FALSE(yes.empty());
        EXPECT_EQ(yes.back().kind, Kind::Interrogate);
        EXPECT_TRUE(has(yes, Kind::CommandsBack));
    }

    // Another pacemaker named, which runs nothing, refused a start that was
    // not its own: the program's log takes the error, nothing stays on
    // record, and that pacemaker's interrogation is offered.
    TemporaryProgramming notItsOwn;
    notItsOwn.start(startInput(28));
    notItsOwn.frame(frameOf(5, {25, 79}));
    notItsOwn.deadlinePassed();
    const auto told = identifiedBy(notItsOwn, kOtherPacer);
    EXPECT_EQ(logsOf(told), std::vector<std::string>{"Temporary programming Error"});
    ASSERT_TRUE(first(told, Kind::Ask));
    EXPECT_EQ(first(told, Kind::Ask)->question,
              (Question{"Pacemaker 777 is under the wand, not pacemaker 1234: temporary programming stops:\nplace the "
                        "wand over pacemaker 1234 and start it again, or press Interrogate to read pacemaker 777",
                        "Interrogate", "Cancel", "crit"}));
    EXPECT_FALSE(notItsOwn.record().has_value());
    const auto interrogated = notItsOwn.answer(kAnswerFirst);
    ASSERT_FALSE(interrogated.empty());
    EXPECT_EQ(interrogated.back().kind, Kind::Interrogate);
    EXPECT_EQ(notItsOwn.state(), TempState::Idle);

    // With a running program's statuses: an identification, never the
    // question. Another pacemaker named refused the start as not its own:
    // the program's log takes the error and the clinician is told that the
    // start did not come about; only then is the program found followed and
    // its end offered, nothing more logged; its late refusal of the start
    // ends nothing; nothing of the refused start stays on record.
    const telemetry::PacerAddress other{28, 0x03, 0x09};  // model 28, serial 777
    TemporaryProgramming withStatuses;
    withStatuses.start(startInput(28));
    withStatuses.frame(frameOf(5, {25, 79}));
    EXPECT_EQ(kindsOf(withStatuses.frame(kActive)),
              (std::vector<Kind>{Kind::StopDeadline, Kind::HoldLink, Kind::Identify}));
    const auto refusedTold = identifiedBy(withStatuses, other);
    EXPECT_EQ(logsOf(refusedTold), std::vector<std::string>{"Temporary programming Error"});
    EXPECT_EQ(first(refusedTold, Kind::Log)->program.pacer, kPacer);
    ASSERT_TRUE(first(refusedTold, Kind::Ask));
    EXPECT_EQ(first(refusedTold, Kind::Ask)->question,
              (Question{"Pacemaker 777 is under the wand, not pacemaker 1234, and refused the start as not its own: "
                        "temporary programming stops:\nplace the wand over pacemaker 1234 and start it again",
                        "OK", "", "crit"}));
    EXPECT_FALSE(withStatuses.record().has_value());
    EXPECT_TRUE(withStatuses.frame(kActive).empty());  // told first
    withStatuses.answer(kAnswerFirst);
    const auto offered = withStatuses.frame(kActive);
    EXPECT_TRUE(logsOf(offered).empty());
    ASSERT_TRUE(first(offered, Kind::Ask));
    EXPECT_EQ(first(offered, Kind::Ask)->question.text, runningFoundText(other));
    EXPECT_TRUE(withStatuses.frame(frameOf(5, {25, 79})).empty());
    withStatuses.answer(kAnswerSecond);
    EXPECT_EQ(withStatuses.state(), TempState::Active);
    ASSERT_TRUE(withStatuses.recordToKeep().has_value());
    EXPECT_EQ(withStatuses.recordToKeep()->pacer, other);
    EXPECT_EQ(withStatuses.recordToKeep()->state, TempState::Active);
}

TEST(TemporaryProgrammingRun, ErrorRetriedLogsOnOnce) {
    TemporaryProgramming m = activeMachine();
    const auto error = m.frame(frameOf(5, {25, 0x45, 0}));
    ASSERT_EQ(logsOf(error), std::vector<std::string>{"Temporary programming Error"});
    const TempAction* log = first(error, Kind::Log);
    EXPECT_EQ(log->log.recType, 0);
    EXPECT_TRUE(log->log.skipHeader);
    EXPECT_EQ(first(error, Kind::Ask)->question, (Question{"Temporary programming Error", "Retry", "Cancel", "crit"}));
    EXPECT_FALSE(m.view(true).programEnabled);  // nothing starts while the question is open

    const auto retry = m.answer(kAnswerFirst);
    EXPECT_NE(sentOf(retry).find("19 2E"), std::string::npos);
    EXPECT_EQ(m.state(), TempState::Starting);
    EXPECT_TRUE(logsOf(identifiedAs(m, m.frame(kActive))).empty());  // ON was logged by the first start of this press

    TemporaryProgramming cancelled = activeMachine();
    cancelled.frame(frameOf(5, {25, 0x45, 0}));
    const auto cancel = cancelled.answer(kAnswerSecond);
    EXPECT_FALSE(has(cancel, Kind::Send));
    EXPECT_TRUE(has(cancel, Kind::ReleaseToolbar));
    EXPECT_EQ(cancelled.state(), TempState::Idle);
}

TEST(TemporaryProgrammingRun, SilenceAtEachStepIsAnErrorWithinItsBound) {
    const Question silence{"Temporary programming Error", "Retry", "Cancel", "crit"};
    // No status after the start.
    TemporaryProgramming starting;
    starting.start(startInput(12));
    const auto noStatus = starting.deadlinePassed();
    EXPECT_EQ(logsOf(noStatus), std::vector<std::string>{"Temporary programming Error"});
    EXPECT_EQ(first(noStatus, Kind::Ask)->question, silence);
    EXPECT_NE(sentOf(starting.answer(kAnswerFirst)).find("19 2E"), std::string::npos);
    starting.deadlinePassed();
    starting.answer(kAnswerSecond);
    EXPECT_EQ(starting.state(), TempState::Idle);

    // The statuses stop while active: Retry follows on; Cancel identifies
    // the pacemaker under the wand before it ends anything.
    TemporaryProgramming active = activeMachine(12);
    EXPECT_EQ(first(active.deadlinePassed(), Kind::Ask)->question, silence);
    EXPECT_EQ(kindsOf(active.answer(kAnswerFirst)), std::vector<Kind>{Kind::ArmDeadline});
    EXPECT_EQ(active.state(), TempState::Active);
    active.deadlinePassed();
    EXPECT_EQ(kindsOf(active.answer(kAnswerSecond)),
              (std::vector<Kind>{Kind::StopDeadline, Kind::HoldLink, Kind::Identify}));
    EXPECT_TRUE(has(identifiedBy(active, kPacer), Kind::SendLoneEnd));
    EXPECT_EQ(active.state(), TempState::Ending);

    // The end is not acknowledged: Retry identifies again, then sends the whole end sequence.
    active.pauseOver();
    EXPECT_EQ(first(active.deadlinePassed(), Kind::Ask)->question, silence);
    EXPECT_EQ(kindsOf(active.answer(kAnswerFirst)),
              (std::vector<Kind>{Kind::StopDeadline, Kind::HoldLink, Kind::Identify}));
    const auto again = identifiedBy(active, kPacer);
    EXPECT_EQ(kindsOf(again), (std::vector<Kind>{Kind::StopDeadline, Kind::SendLoneEnd, Kind::Pause}));
    active.pauseOver();
    active.deadlinePassed();
    // Cancel leaves the program on record and followed, never forgotten.
    const auto givenUp = active.answer(kAnswerSecond);
    EXPECT_FALSE(has(givenUp, Kind::ReleaseLink));
    EXPECT_FALSE(has(givenUp, Kind::ReleaseToolbar));
    EXPECT_EQ(active.state(), TempState::Active);
    ASSERT_TRUE(active.record().has_value());
    EXPECT_EQ(active.view(true).endCaption, "Cancel");
}

TEST(TemporaryProgrammingRun, StatusThatCameWhileAskingDecides) {
    // The first status arrives while the silence question is open: Retry takes it, no second start.
    TemporaryProgramming late;
    late.start(startInput(28));
    late.deadlinePassed();
    EXPECT_TRUE(identifiedAs(late, late.frame(kActive)).empty());
    const auto retry = identifiedAs(late, late.answer(kAnswerFirst));
    EXPECT_FALSE(has(retry, Kind::Send));
    EXPECT_EQ(late.state(), TempState::Active);

    // Cancel then ends the program that did start.
    TemporaryProgramming cancel;
    cancel.start(startInput(28));
    cancel.deadlinePassed();
    identifiedAs(cancel, cancel.frame(kActive));
    EXPECT_TRUE(has(identifiedAs(cancel, cancel.answer(kAnswerSecond)), Kind::SendLoneEnd));

    // A late acknowledgement of the end counts whatever the answer.
    TemporaryProgramming ending = activeMachine();
    identifiedAs(ending, ending.userEnd());
    ending.pauseOver();
    ending.deadlinePassed();
    ending.frame(kEndAck);
    EXPECT_FALSE(has(ending.answer(kAnswerFirst), Kind::Ask));
    EXPECT_EQ(logsOf(identifiedAs(ending, ending.frame(kNormalEnd))),
              std::vector<std::string>{"Temporary Programming End"});
    EXPECT_EQ(ending.state(), TempState::Idle);
}

TEST(TemporaryProgrammingRun, ClosingEndsARunningProgramFirst) {
    // Idle: the window goes at once and nothing is sent.
    TemporaryProgramming idle;
    const auto exit = idle.userEnd();
    EXPECT_EQ(kindsOf(exit), (std::vector<Kind>{Kind::CommandsBack, Kind::ReleaseToolbar, Kind::CloseWindow}));
    TemporaryProgramming idleProgram;
    EXPECT_EQ(idleProgram.closeRequested(TempCloser::Program).back().kind, Kind::ContinueProgramClose);

    // Active, closed by the program: lone end byte, pause, end frame, acknowledged, then the close goes on.
    for (const TempCloser closer : {TempCloser::Program, TempCloser::Window}) {
        TemporaryProgramming m = activeMachine();
        EXPECT_EQ(kindsOf(m.closeRequested(closer)),
                  (std::vector<Kind>{Kind::StopDeadline, Kind::HoldLink, Kind::Identify}));
        const auto closing = identifiedBy(m, kPacer);
        EXPECT_EQ(kindsOf(closing), (std::vector<Kind>{Kind::StopDeadline, Kind::SendLoneEnd, Kind::Pause}));
        EXPECT_EQ(sentOf(m.pauseOver()), "1A 03 0C 00 00 45 BD FF");
        EXPECT_TRUE(logsOf(m.frame(kEndAck)).empty());
        const auto done = identifiedAs(m, m.frame(kNormalEnd));
        EXPECT_EQ(logsOf(done), std::vector<std::string>{"Temporary Programming End"});
        EXPECT_EQ(done.back().kind, closer == TempCloser::Program ? Kind::ContinueProgramClose : Kind::CloseWindow);
    }

    // Closing while the start waits: a program that then reports active is ended before the close.
    TemporaryProgramming starting;
    starting.start(startInput(28));
    EXPECT_TRUE(starting.closeRequested(TempCloser::Program).empty());
    const auto nowActive = identifiedAs(starting, starting.frame(kActive));
    EXPECT_TRUE(has(nowActive, Kind::SendLoneEnd));
    starting.pauseOver();
    starting.frame(kEndAck);
    EXPECT_EQ(identifiedAs(starting, starting.frame(kNormalEnd)).back().kind, Kind::ContinueProgramClose);

    // ... and one that stays silent is ended all the same; an end nobody
    // acknowledged is asked about, the window kept, never closed unseen.
    TemporaryProgramming silent;
    silent.start(startInput(28));
    silent.closeRequested(TempCloser::Window);
    EXPECT_TRUE(has(identifiedAs(silent, silent.deadlinePassed()), Kind::SendLoneEnd));
    silent.pauseOver();
    const auto unacknowledged = silent.deadlinePassed();
    EXPECT_EQ(logsOf(unacknowledged), std::vector<std::string>{"Temporary programming Error"});
    EXPECT_EQ(first(unacknowledged, Kind::Ask)->question.text, "Temporary programming Error");
    EXPECT_FALSE(has(silent.answer(kAnswerSecond), Kind::CloseWindow));
    EXPECT_TRUE(silent.record().has_value());
}

// A command that needs the link ends the program first and goes on only
// once the end is acknowledged: silence asks Retry/Cancel as the window's
// Cancel does, and Cancel leaves the program running (the command does not
// go on). Urgent programming goes on whatever, the program kept on record.
TEST(TemporaryProgrammingRun, ACommandsEndGoesOnOnlyOnceAcknowledged) {
    TemporaryProgramming m = activeMachine();
    identifiedAs(m, m.closeRequested(TempCloser::Command));
    EXPECT_TRUE(m.endForCommandUnderWay());
    m.pauseOver();
    const auto silent = m.deadlinePassed();
    EXPECT_EQ(first(silent, Kind::Ask)->question, (Question{"Temporary programming Error", "Retry", "Cancel", "crit"}));
    m.answer(kAnswerSecond);
    EXPECT_FALSE(m.endForCommandUnderWay());
    EXPECT_EQ(m.state(), TempState::Active);

    TemporaryProgramming urgent = activeMachine();
    identifiedAs(urgent, urgent.closeRequested(TempCloser::Urgent));
    urgent.pauseOver();
    const auto gaveWay = urgent.deadlinePassed();
    EXPECT_FALSE(has(gaveWay, Kind::Ask));
    EXPECT_TRUE(has(gaveWay, Kind::ReleaseLink));
    EXPECT_FALSE(urgent.endForCommandUnderWay());
    ASSERT_TRUE(urgent.record().has_value());
    EXPECT_EQ(urgent.record()->state, TempState::Away);
    // A command asks a program away from the wand: the pacemaker under the
    // wand is identified before anything else reaches it.
    EXPECT_TRUE(has(urgent.closeRequested(TempCloser::Command), Kind::Identify));
    EXPECT_TRUE(urgent.record().has_value());

    // Acknowledged: the command goes on, the window goes.
    TemporaryProgramming acked = activeMachine();
    identifiedAs(acked, acked.closeRequested(TempCloser::Command));
    acked.pauseOver();
    acked.frame(kEndAck);
    EXPECT_EQ(identifiedAs(acked, acked.frame(kNormalEnd)).back().kind, Kind::CloseWindow);
    EXPECT_FALSE(acked.record().has_value());
}

// The program closes while the link is lost: a box names the pacemaker;
// Close logs that the end was not confirmed, into that pacemaker's log, and
// the close goes on; Retry searches for the interface.
TEST(TemporaryProgrammingRun, ClosingWithTheLinkLostAsksAndLogsAnUnconfirmedEnd) {
    TemporaryProgramming m = activeMachine();
    identifiedAs(m, m.closeRequested(TempCloser::Program));
    const auto lost = m.linkLost();
    const Question unconfirmed{"Pacemaker 1234 may still run its temporary program: its end was not confirmed:\nplace "
                               "the wand over it and press Retry to end it, or Close to close all the same",
                               "Retry", "Close", "crit"};
    EXPECT_EQ(first(lost, Kind::Ask)->question, unconfirmed);
    EXPECT_TRUE(m.pauseOver().empty());
    EXPECT_TRUE(m.deadlinePassed().empty());
    EXPECT_EQ(kindsOf(m.answer(kAnswerFirst)), std::vector<Kind>{Kind::SearchInterface});
    EXPECT_EQ(first(m.searchFailed(), Kind::Ask)->question, unconfirmed);
    const auto closed = m.answer(kAnswerSecond);
    EXPECT_EQ(logsOf(closed), std::vector<std::string>{"Temporary Programming End not confirmed"});
    EXPECT_EQ(closed.back().kind, Kind::ContinueProgramClose);
    EXPECT_FALSE(m.record().has_value());

    // Found again after Retry: identified, ended, and the close goes on.
    TemporaryProgramming back = activeMachine();
    identifiedAs(back, back.closeRequested(TempCloser::Program));
    back.linkLost();
    back.answer(kAnswerFirst);
    EXPECT_TRUE(has(back.linkBack(), Kind::Identify));
    identifiedBy(back, kPacer);
    back.pauseOver();
    back.frame(kEndAck);
    const auto backDone = identifiedAs(back, back.frame(kNormalEnd));
    EXPECT_EQ(logsOf(backDone), std::vector<std::string>{"Temporary Programming End"});
    EXPECT_EQ(backDone.back().kind, Kind::ContinueProgramClose);
}

// The pacemaker under the wand when the interface is back, or when the
// statuses stopped, is identified first: another pacemaker, or none, gets
// nothing and nothing is logged; the program stays on record, shown
// running, until its own pacemaker is identified and acknowledges the end.
TEST(TemporaryProgrammingRun, AnotherPacemakerUnderTheWandEndsNothing) {
    const struct {
        const char* under;
        std::optional<telemetry::PacerAddress> who;
    } rows[] = {{"another pacemaker", kOtherPacer},
                {"another model, same serial", telemetry::PacerAddress{0x10, 0x04, 0xD2}},
                {"none", std::nullopt}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.under);
        TemporaryProgramming m = activeMachine();
        m.linkLost();
        EXPECT_TRUE(m.unendedAfterLoss());
        m.linkBack();
        const auto found = identifiedBy(m, row.who);
        EXPECT_FALSE(has(found, Kind::SendLoneEnd));
        EXPECT_FALSE(has(found, Kind::Send));
        EXPECT_TRUE(logsOf(found).empty());
        EXPECT_TRUE(has(found, Kind::ReleaseLink));
        EXPECT_EQ(first(found, Kind::Ask)->question,
                  (Question{"Pacemaker 1234 may still run its temporary program: place the wand over it and press "
                            "Cancel to end it",
                            "OK", "", "crit"}));
        m.answer(kAnswerFirst);
        ASSERT_TRUE(m.record().has_value());
        EXPECT_EQ(m.record()->state, TempState::Away);
        EXPECT_EQ(m.view(true).endCaption, "Cancel");
        EXPECT_TRUE(m.view(true).endEnabled);
        // Its statuses, an acknowledgement and deadlines decide nothing now.
        EXPECT_TRUE(m.frame(kEndAck).empty());
        EXPECT_TRUE(identifiedAs(m, m.frame(kNormalEnd)).empty());
        EXPECT_TRUE(m.deadlinePassed().empty());
        EXPECT_TRUE(m.record().has_value());

        // Cancel with the link up: identified again; its own pacemaker is ended.
        EXPECT_EQ(kindsOf(m.userEnd()), (std::vector<Kind>{Kind::StopDeadline, Kind::HoldLink, Kind::Identify}));
        EXPECT_TRUE(has(identifiedBy(m, kPacer), Kind::SendLoneEnd));
        m.pauseOver();
        m.frame(kEndAck);
        EXPECT_EQ(logsOf(identifiedAs(m, m.frame(kNormalEnd))), std::vector<std::string>{"Temporary Programming End"});
        EXPECT_FALSE(m.record().has_value());
    }

    // The statuses stopped (the wand slid to another pacemaker): Cancel on
    // the question identifies, and another pacemaker gets no end.
    TemporaryProgramming slid = activeMachine();
    slid.deadlinePassed();
    slid.answer(kAnswerSecond);
    const auto other = identifiedBy(slid, kOtherPacer);
    EXPECT_FALSE(has(other, Kind::SendLoneEnd));
    EXPECT_TRUE(logsOf(other).empty());
    EXPECT_EQ(slid.record()->state, TempState::Away);

    // With the link down, Cancel searches for the interface.
    TemporaryProgramming cut = activeMachine();
    cut.linkLost();
    EXPECT_EQ(kindsOf(cut.userEnd()), std::vector<Kind>{Kind::SearchInterface});
    EXPECT_EQ(kindsOf(cut.closeRequested(TempCloser::Window)), std::vector<Kind>{Kind::SearchInterface});
    EXPECT_TRUE(cut.closeRequested(TempCloser::Command).empty());
}

// A link lost while the pacemaker may still run the program (its start
// sent, active, or its end not yet acknowledged) leaves the program shown
// running with Cancel; the interface's return sends the whole end sequence,
// and the end is logged only on its acknowledgement. Lost after the end was
// acknowledged, nothing runs any more.
TEST(TemporaryProgrammingRun, LinkLostWhileTheProgramMayRunIsEndedWhenTheLinkIsBack) {
    const struct {
        const char* when;
        std::function<void(TemporaryProgramming&)> reach;
        bool mayRun;
    } rows[] = {
        {"start sent", [](TemporaryProgramming& m) { m.start(startInput(28)); }, true},
        {"active", [](TemporaryProgramming&) {}, true},
        {"identification after Cancel", [](TemporaryProgramming& m) { m.userEnd(); }, true},
        {"pause after Cancel", [](TemporaryProgramming& m) { identifiedAs(m, m.userEnd()); }, true},
        {"end frame sent",
         [](TemporaryProgramming& m) {
             identifiedAs(m, m.userEnd());
             m.pauseOver();
         },
         true},
        {"end acknowledged, not yet shown by the statuses",
         [](TemporaryProgramming& m) {
             identifiedAs(m, m.userEnd());
             m.pauseOver();
             m.frame(kEndAck);
         },
         true},
        {"ended",
         [](TemporaryProgramming& m) {
             identifiedAs(m, m.userEnd());
             m.pauseOver();
             m.frame(kEndAck);
             identifiedAs(m, m.frame(kNormalEnd));
         },
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.when);
        TemporaryProgramming m = std::string(row.when) == "start sent" ? TemporaryProgramming{} : activeMachine();
        row.reach(m);
        const auto lost = m.linkLost();
        // A start cut off before any status: its result is not known.
        EXPECT_EQ(logsOf(lost), std::string(row.when) == "start sent"
                                    ? std::vector<std::string>{"Temporary Programming Result Unknown:"}
                                    : std::vector<std::string>{});
        EXPECT_FALSE(has(lost, Kind::Ask));
        EXPECT_EQ(m.unendedAfterLoss(), row.mayRun);
        if (!row.mayRun) {
            EXPECT_EQ(m.state(), TempState::Idle);
            EXPECT_TRUE(m.linkBack().empty());
            continue;
        }
        EXPECT_FALSE(has(lost, Kind::ReleaseToolbar));
        const TempView v = m.view(true);
        EXPECT_EQ(v.endCaption, "Cancel");
        EXPECT_TRUE(v.endEnabled);
        // Nothing of the lost link's wait asks anything.
        EXPECT_TRUE(m.deadlinePassed().empty());
        EXPECT_TRUE(m.pauseOver().empty());

        const auto back = m.linkBack();
        EXPECT_EQ(kindsOf(back), (std::vector<Kind>{Kind::StopDeadline, Kind::HoldLink, Kind::Identify}));
        EXPECT_FALSE(m.unendedAfterLoss());
        EXPECT_TRUE(m.linkBack().empty());  // once
        EXPECT_EQ(kindsOf(identifiedBy(m, kPacer)),
                  (std::vector<Kind>{Kind::StopDeadline, Kind::SendLoneEnd, Kind::Pause}));
        EXPECT_EQ(sentOf(m.pauseOver()), "1A 03 0C 00 00 45 BD FF");
        m.frame(kEndAck);
        EXPECT_EQ(logsOf(identifiedAs(m, m.frame(kNormalEnd))), std::vector<std::string>{"Temporary Programming End"});
        EXPECT_EQ(m.state(), TempState::Idle);
    }
}

TEST(TemporaryProgrammingRun, InputsOutOfTurnAreIgnored) {
    TemporaryProgramming m;
    EXPECT_TRUE(identifiedAs(m, m.frame(kActive)).empty());
    EXPECT_TRUE(m.frame(kEndAck).empty());
    EXPECT_TRUE(m.deadlinePassed().empty());
    EXPECT_TRUE(m.pauseOver().empty());
    EXPECT_TRUE(m.answer(kAnswerFirst).empty());
    m.start(startInput(28));
    EXPECT_TRUE(m.start(startInput(28)).empty());  // no second start while one runs
    EXPECT_TRUE(m.userEnd().empty());              // Cancel is off while starting
}

namespace {

// A record kept from an earlier run (or left away by a lost link and the
// interface back): the program may run in kPacer, which is not known to be
// under the wand; the clinician has been told.
TemporaryProgramming awayMachine(bool linkDown = false) {
    TemporaryProgramming m;
    TempStartInput in = startInput(28);
    m.adoptRecord(in, linkDown);
    m.answer(kAnswerFirst);
    return m;
}

// Everything a command's question to the record brought about.
struct Asked {
    std::vector<TempAction> actions;
    void add(const std::vector<TempAction>& more) { actions.insert(actions.end(), more.begin(), more.end()); }
};

}  // namespace

// A command reaches the pacemaker only when the record lets it: no program
// runs any more (its end acknowledged by its own pacemaker), or another
// pacemaker is under the wand. Whatever cuts the end off stops the command;
// urgent programming pressed meanwhile takes the end over and asks nothing.
TEST(TemporaryProgrammingRun, TheRecordAloneDecidesWhetherACommandGoesOn) {
    using Step = std::function<void(TemporaryProgramming&, Asked&)>;
    const Step pause = [](TemporaryProgramming& m, Asked& a) { a.add(m.pauseOver()); };
    const Step silence = [](TemporaryProgramming& m, Asked& a) { a.add(m.deadlinePassed()); };
    const Step ack = [](TemporaryProgramming& m, Asked& a) {
        a.add(m.frame(kEndAck));
        a.add(identifiedAs(m, m.frame(kNormalEnd)));
    };
    const auto answer = [](int button) {
        return Step([button](TemporaryProgramming& m, Asked& a) { a.add(m.answer(button)); });
    };
    const auto identified = [](std::optional<telemetry::PacerAddress> who) {
        return Step([who](TemporaryProgramming& m, Asked& a) { a.add(identifiedBy(m, who)); });
    };
    const Step lost = [](TemporaryProgramming& m, Asked& a) { a.add(m.linkLost()); };
    const Step urgent = [](TemporaryProgramming& m, Asked& a) { a.add(m.urgentPressed()); };
    const std::optional<telemetry::PacerAddress> nobody;

    const struct {
        const char* name;
        bool away;
        std::vector<Step> steps;
        bool goesOn;
        int endsLogged;
        bool recordStays;
        bool endSent;
    } cases[] = {
        {"active, end acknowledged", false, {pause, ack}, true, 1, false, true},
        {"active, end unheard, Cancel", false, {pause, silence, answer(kAnswerSecond)}, false, 0, true, true},
        {"active, end unheard, Retry, its pacemaker acknowledges",
         false,
         {pause, silence, answer(kAnswerFirst), identified(kPacer), pause, ack},
         true,
         1,
         false,
         true},
        {"active, end unheard, Retry, link lost in the identification",
         false,
         {pause, silence, answer(kAnswerFirst), lost, identified(nobody)},
         false,
         0,
         true,
         true},
        {"active, end unheard, Retry, the wand moved to another pacemaker",
         false,
         {pause, silence, answer(kAnswerFirst), identified(kOtherPacer)},
         true,
         0,
         true,
         true},
        {"active, link lost in the pause", false, {lost}, false, 0, true, true},
        {"active, link lost after the end frame", false, {pause, lost}, false, 0, true, true},
        {"active, urgent pressed, end unheard", false, {urgent, pause, silence}, false, 0, true, true},
        {"away, its pacemaker back, end acknowledged", true, {identified(kPacer), pause, ack}, true, 1, false, true},
        {"away, another pacemaker under the wand", true, {identified(kOtherPacer)}, true, 0, true, false},
        {"away, nothing answers under the wand", true, {identified(nobody)}, false, 0, true, false},
        {"away, link lost in the identification", true, {lost, identified(nobody)}, false, 0, true, false},
        {"away, its pacemaker back, end unheard, Cancel",
         true,
         {identified(kPacer), pause, silence, answer(kAnswerSecond)},
         false,
         0,
         true,
         true},
        {"away, its pacemaker back, link lost after the end frame",
         true,
         {identified(kPacer), pause, lost},
         false,
         0,
         true,
         true},
        {"away, urgent pressed during the identification", true, {urgent, identified(kPacer)}, false, 0, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryProgramming m = c.away ? awayMachine() : activeMachine();
        Asked asked;
        // The pacemaker under the wand is identified first, away or not;
        // under the wand it is the program's own.
        asked.add(m.closeRequested(TempCloser::Command));
        EXPECT_TRUE(has(asked.actions, Kind::Identify));
        if (!c.away) asked.add(identifiedBy(m, kPacer));
        EXPECT_TRUE(m.endForCommandUnderWay());
        for (const Step& step : c.steps) step(m, asked);
        EXPECT_FALSE(m.endForCommandUnderWay());
        ASSERT_TRUE(m.commandVerdict().has_value());
        EXPECT_EQ(*m.commandVerdict(), c.goesOn);
        const auto logs = logsOf(asked.actions);
        EXPECT_EQ(std::count(logs.begin(), logs.end(), "Temporary Programming End"), c.endsLogged);
        EXPECT_EQ(m.record().has_value(), c.recordStays);
        EXPECT_EQ(has(asked.actions, Kind::SendLoneEnd), c.endSent);
        // Urgent programming pressed: nothing is asked on its way.
        if (std::string(c.name).find("urgent") != std::string::npos) {
            EXPECT_FALSE(has(asked.actions, Kind::Ask));
        }
    }
}

// Urgent programming asks nothing of a record away from the wand; a command
// with the link down cannot identify anything and does not go on.
TEST(TemporaryProgrammingRun, UrgentProgrammingPassesARecordAwayAndALostLinkStopsACommand) {
    TemporaryProgramming away = awayMachine();
    EXPECT_TRUE(away.closeRequested(TempCloser::Urgent).empty());
    EXPECT_EQ(away.commandVerdict(), std::optional<bool>(true));
    EXPECT_TRUE(away.record().has_value());

    TemporaryProgramming down = awayMachine(true);
    EXPECT_TRUE(down.closeRequested(TempCloser::Command).empty());
    EXPECT_EQ(down.commandVerdict(), std::optional<bool>(false));
    EXPECT_TRUE(down.unendedAfterLoss());

    // The interface found again by a search that came before the news of
    // its return (urgent programming's own): a command identifies as with
    // the link up.
    TemporaryProgramming found = awayMachine(true);
    found.linkUp();
    EXPECT_FALSE(found.unendedAfterLoss());
    EXPECT_TRUE(has(found.closeRequested(TempCloser::Command), Kind::Identify));
    EXPECT_TRUE(found.linkBack().empty());
}

// A record kept from an earlier run stands away from the wand and is told by
// serial; a program found running under the wand with no record becomes the
// record once its pacemaker is identified, and its end is offered.
TEST(TemporaryProgrammingRun, ARecordKeptOrAProgramFoundRunningBecomesTheRecord) {
    TemporaryProgramming kept;
    const auto told = kept.adoptRecord(startInput(28), false);
    EXPECT_EQ(first(told, Kind::Ask)->question,
              (Question{"Pacemaker 1234 may still run its temporary program: place the wand over it and press Cancel "
                        "to end it",
                        "OK", "", "crit"}));
    ASSERT_TRUE(kept.record().has_value());
    EXPECT_EQ(kept.record()->state, TempState::Away);
    EXPECT_EQ(kept.record()->pacer, kPacer);

    // A record of two programs: both stand away, told in one notice, and
    // identified under the wand the older one is ended as the newer one is.
    TemporaryProgramming two;
    TempStartInput older = startInput(28);
    older.pacer = telemetry::PacerAddress{28, 0x03, 0x09};  // serial 777
    const auto bothTold = two.adoptRecord(std::vector{older, startInput(28)}, false);
    EXPECT_EQ(first(bothTold, Kind::Ask)->question.text, awayText(older.pacer) + "\n" + awayText(kPacer));
    ASSERT_EQ(two.recordsToKeep().size(), 2u);
    EXPECT_EQ(two.recordsToKeep()[0].pacer, older.pacer);
    EXPECT_EQ(two.recordsToKeep()[1].pacer, kPacer);
    EXPECT_TRUE(two.awayIn(older.pacer));
    two.answer(kAnswerFirst);
    EXPECT_TRUE(has(two.userEnd(), Kind::Identify));
    EXPECT_TRUE(has(identifiedBy(two, older.pacer), Kind::SendLoneEnd));

    // Found running, identified by telemetry code 28: a model 28, newer family.
    TemporaryProgramming found;
    EXPECT_EQ(kindsOf(found.adoptRunning()), (std::vector<Kind>{Kind::HoldLink, Kind::Identify}));
    EXPECT_FALSE(found.record().has_value());
    const telemetry::PacerAddress model28{28, 0x04, 0xD2};
    // Identified, it is followed once a status read now shows it running.
    EXPECT_EQ(kindsOf(identifiedBy(found, model28)), std::vector<Kind>{Kind::ArmDeadline});
    EXPECT_FALSE(found.record().has_value());
    EXPECT_TRUE(found.identifying());
    const auto offered = identifiedAs(found, found.frame(kActive));
    EXPECT_EQ(first(offered, Kind::Ask)->question,
              (Question{"Pacemaker 1234 under the wand runs a temporary program: end it now?", "Yes", "No", "crit"}));
    ASSERT_TRUE(found.record().has_value());
    EXPECT_EQ(found.record()->state, TempState::Active);
    EXPECT_EQ(found.record()->modelCode, 28);
    const auto ending = identifiedAs(found, found.answer(kAnswerFirst), model28);
    EXPECT_TRUE(has(ending, Kind::SendLoneEnd));
    const auto endFrame = found.pauseOver();
    EXPECT_EQ(sentOf(endFrame).substr(0, 2), "1A");
    found.frame(kEndAck);
    EXPECT_EQ(logsOf(identifiedAs(found, found.frame(kNormalEnd), model28)),
              std::vector<std::string>{"Temporary Programming End"});
    EXPECT_FALSE(found.record().has_value());

    // Statuses while a record is away: its own pacemaker identified has its
    // program ended at once; another pacemaker without a model of the
    // catalogue leaves the record as it is.
    TemporaryProgramming back = awayMachine();
    EXPECT_EQ(kindsOf(back.adoptRunning()), (std::vector<Kind>{Kind::HoldLink, Kind::Identify}));
    EXPECT_TRUE(has(identifiedBy(back, kPacer), Kind::SendLoneEnd));
    TemporaryProgramming unknown = awayMachine();
    unknown.adoptRunning();
    const auto other = identifiedBy(unknown, telemetry::PacerAddress{0xEE, 0x03, 0x09});
    EXPECT_FALSE(has(other, Kind::SendLoneEnd));
    EXPECT_FALSE(has(other, Kind::Ask));
    EXPECT_EQ(unknown.record()->state, TempState::Away);
    EXPECT_EQ(unknown.record()->pacer, kPacer);

    // No identity: nothing can be ended, the clinician is told where the
    // wand belongs; Retry identifies again, Cancel gives the adoption up.
    TemporaryProgramming anonymous;
    anonymous.adoptRunning();
    EXPECT_EQ(first(identifiedBy(anonymous, std::nullopt), Kind::Ask)->question,
              (Question{"A temporary program runs in the pacemaker under the wand, which did not answer its "
                        "identification: place the wand over the pacemaker and press Retry to identify it again",
                        "Retry", "Cancel", "crit"}));
    EXPECT_EQ(kindsOf(anonymous.answer(kAnswerFirst)), (std::vector<Kind>{Kind::HoldLink, Kind::Identify}));
    EXPECT_TRUE(has(identifiedBy(anonymous, std::nullopt), Kind::Ask));
    anonymous.answer(kAnswerSecond);
    EXPECT_FALSE(anonymous.record().has_value());
}

// A record stands away (kPacer); another pacemaker's running program is
// found under the wand: it is followed and its end offered, its entries go
// into its own log, and the record kept on disk stays the one away. Once
// its end is taken the record stands away again, and a command that waited
// for that end goes on. Its statuses stopped over the record's own
// pacemaker: that one's program is ended, and the other stands away in turn.
// The record on disk names both while both may run, each until its own end.
TEST(TemporaryProgrammingRun, AnotherPacemakersProgramFoundWhileARecordIsAway) {
    const telemetry::PacerAddress other{28, 0x03, 0x09};  // model 28, serial 777
    const auto onRecord = [](const TemporaryProgramming& m) {
        std::vector<telemetry::PacerAddress> pacers;
        for (const TempRecord& r : m.recordsToKeep()) pacers.push_back(r.pacer);
        return pacers;
    };
    const auto foundBeside = [&] {
        TemporaryProgramming m = awayMachine();
        m.adoptRunning();
        identifiedBy(m, other);
        const auto offered = identifiedAs(m, m.frame(kActive));
        EXPECT_EQ(
            first(offered, Kind::Ask)->question,
            (Question{"Pacemaker 777 under the wand runs a temporary program: end it now?", "Yes", "No", "crit"}));
        EXPECT_TRUE(has(offered, Kind::CommandsOff));
        EXPECT_FALSE(has(offered, Kind::SendLoneEnd));
        EXPECT_TRUE(logsOf(m.answer(kAnswerSecond)).empty());  // No: followed on
        return m;
    };

    TemporaryProgramming m = foundBeside();
    ASSERT_TRUE(m.record().has_value());
    EXPECT_EQ(m.record()->pacer, other);
    EXPECT_EQ(m.record()->state, TempState::Active);
    ASSERT_TRUE(m.recordToKeep().has_value());
    EXPECT_EQ(m.recordToKeep()->pacer, kPacer);
    EXPECT_EQ(m.recordToKeep()->state, TempState::Away);
    EXPECT_EQ(onRecord(m), (std::vector{kPacer, other}));
    EXPECT_FALSE(m.awayIn(kPacer));  // the program in hand is the other's
    EXPECT_EQ(m.view(true).endCaption, "Cancel");
    // A command ends it first, and goes on once it has ended.
    EXPECT_TRUE(has(identifiedAs(m, m.closeRequested(TempCloser::Command), other), Kind::SendLoneEnd));
    EXPECT_EQ(sentOf(m.pauseOver()), "1A 03 0C 00 00 45 BD FF");
    m.frame(kEndAck);
    const auto done = identifiedAs(m, m.frame(kNormalEnd), other);
    ASSERT_EQ(logsOf(done), std::vector<std::string>{"Temporary Programming End"});
    EXPECT_EQ(first(done, Kind::Log)->program.pacer, other);
    // The record's own pacemaker is named again.
    ASSERT_TRUE(first(done, Kind::Ask));
    EXPECT_EQ(first(done, Kind::Ask)->question, (Question{awayText(kPacer), "OK", "", "crit"}));
    EXPECT_EQ(first(done, Kind::Log)->program.modelCode, 28);
    EXPECT_FALSE(has(done, Kind::CloseWindow));
    EXPECT_EQ(m.commandVerdict(), std::optional<bool>(true));
    ASSERT_TRUE(m.record().has_value());
    EXPECT_EQ(m.record()->pacer, kPacer);
    EXPECT_EQ(m.record()->state, TempState::Away);
    EXPECT_TRUE(m.awayIn(kPacer));
    EXPECT_EQ(m.view(true).endCaption, "Cancel");

    // Ended by its pacemaker with an error: logged in its log, no Retry
    // (it was not started here), the record stands away again and its
    // pacemaker is named.
    TemporaryProgramming failed = foundBeside();
    const auto error = failed.frame(frameOf(5, {25, 0x45, 0}));
    EXPECT_EQ(logsOf(error), std::vector<std::string>{"Temporary programming Error"});
    EXPECT_EQ(first(error, Kind::Log)->program.pacer, other);
    ASSERT_TRUE(first(error, Kind::Ask));
    EXPECT_EQ(first(error, Kind::Ask)->question.text, awayText(kPacer));
    EXPECT_FALSE(has(error, Kind::Send));
    ASSERT_TRUE(failed.record().has_value());
    EXPECT_EQ(failed.record()->pacer, kPacer);

    // Its statuses stop with the record's own pacemaker under the wand.
    TemporaryProgramming slid = foundBeside();
    EXPECT_TRUE(has(slid.deadlinePassed(), Kind::Ask));
    EXPECT_TRUE(has(slid.answer(kAnswerSecond), Kind::Identify));
    EXPECT_TRUE(has(identifiedBy(slid, kPacer), Kind::SendLoneEnd));
    EXPECT_EQ(onRecord(slid), (std::vector{other, kPacer}));  // its end not taken yet
    slid.pauseOver();
    slid.frame(kEndAck);
    const auto own = identifiedAs(slid, slid.frame(kNormalEnd));
    ASSERT_EQ(logsOf(own), std::vector<std::string>{"Temporary Programming End"});
    EXPECT_EQ(first(own, Kind::Log)->program.pacer, kPacer);
    ASSERT_TRUE(slid.record().has_value());
    EXPECT_EQ(slid.record()->pacer, other);
    EXPECT_EQ(slid.record()->state, TempState::Away);
    EXPECT_TRUE(slid.awayIn(other));
    EXPECT_EQ(onRecord(slid), std::vector{other});

    // With no record, a program found running that ends with an error asks nothing either.
    TemporaryProgramming alone;
    alone.adoptRunning();
    identifiedBy(alone, other);
    identifiedAs(alone, alone.frame(kActive));
    alone.answer(kAnswerSecond);
    EXPECT_FALSE(has(alone.frame(frameOf(5, {25, 0x45, 0})), Kind::Ask));
    EXPECT_FALSE(alone.record().has_value());
}

// Statuses seen may be over by the time the pacemaker under the wand is
// identified (its program ended meanwhile): a program is followed only once
// a status read after the identification shows it running. No status
// before the deadline, or its ended status: nothing is adopted, the link
// goes back, a window opened for it goes, and a record away stays as it was.
// A command asking meanwhile waits for the answer.
TEST(TemporaryProgrammingRun, AProgramFoundIsFollowedOnlyWhileItsStatusesShowItRunning) {
    const telemetry::PacerAddress other{28, 0x03, 0x09};
    const struct {
        const char* what;
        std::function<std::vector<TempAction>(TemporaryProgramming&)> next;
    } gone[] = {
        {"no status until the deadline", [](TemporaryProgramming& m) { return m.deadlinePassed(); }},
        {"its ended status", [](TemporaryProgramming& m) { return identifiedAs(m, m.frame(kNormalEnd)); }},
    };
    for (const bool away : {false, true}) {
        for (const auto& g : gone) {
            SCOPED_TRACE(std::string(g.what) + (away ? ", a record away" : ""));
            TemporaryProgramming m = away ? awayMachine() : TemporaryProgramming{};
            m.adoptRunning();
            identifiedBy(m, other);
            EXPECT_TRUE(m.frame(kEndAck).empty());  // not a status of its program
            EXPECT_TRUE(m.closeRequested(TempCloser::Command).empty());
            EXPECT_TRUE(m.endForCommandUnderWay());
            const auto dropped = g.next(m);
            EXPECT_FALSE(has(dropped, Kind::Ask));
            EXPECT_TRUE(has(dropped, Kind::ReleaseLink));
            EXPECT_EQ(has(dropped, Kind::CloseWindow), !away);
            EXPECT_TRUE(m.takeFoundGone());
            EXPECT_FALSE(m.takeFoundGone());
            EXPECT_FALSE(m.identifying());
            EXPECT_EQ(m.record().has_value(), away);
            if (away) {
                EXPECT_EQ(m.record()->pacer, kPacer);
                EXPECT_EQ(m.record()->state, TempState::Away);
            }
            // The command goes to the pacemaker under the wand, which runs nothing.
            EXPECT_EQ(m.commandVerdict(), std::optional<bool>(true));
        }
    }
    // A status of its program: followed, the command waits for the end offered.
    TemporaryProgramming running;
    running.adoptRunning();
    identifiedBy(running, other);
    running.closeRequested(TempCloser::Command);
    EXPECT_TRUE(has(running.frame(frameOf(3, {25})), Kind::Ask));
    EXPECT_TRUE(running.endForCommandUnderWay());
    EXPECT_TRUE(has(identifiedAs(running, running.answer(kAnswerFirst), other), Kind::SendLoneEnd));
    running.pauseOver();
    running.frame(kEndAck);
    identifiedAs(running, running.frame(kNormalEnd), other);
    EXPECT_EQ(running.commandVerdict(), std::optional<bool>(true));
    EXPECT_FALSE(running.takeFoundGone());
}

// A start's first status, then another pacemaker named under the wand whose
// program runs: whether the start reached the record's pacemaker first is
// known only if the start's own answer, a refusal, still comes within the
// start's time. A refusal (also one that comes while that identification
// waits): nothing started, no record, the program found is followed. None:
// unknown, logged and said, the record kept away; the program found is
// followed beside it. Its end, asked for by a Yes, finds the record's
// pacemaker under the wand instead: that one is ended once the clinician is
// told, and the other stays on record.
TEST(TemporaryProgrammingRun, AStartAnsweredBeforeTheWandSlidIsKnownOnlyByItsRefusal) {
    const telemetry::PacerAddress other{28, 0x03, 0x09};  // model 28, serial 777
    const auto namedOther = [&] {
        TemporaryProgramming m;
        m.start(startInput(28));
        m.frame(kActive);
        const auto named = identifiedBy(m, other, false, true);
        EXPECT_TRUE(logsOf(named).empty());
        EXPECT_FALSE(has(named, Kind::Ask));
        EXPECT_EQ(first(named, Kind::ArmDeadline)->ms, kTempFirstStatusMs);
        EXPECT_TRUE(m.frame(kActive).empty());  // its statuses decide nothing yet
        return m;
    };

    // The refusal is the start's error, logged and told before the program
    // found is followed.
    const Question refusedBy{refusedByRunningText(other, kPacer), "OK", "", "crit"};
    TemporaryProgramming refused = namedOther();
    const auto refusal = refused.frame(frameOf(5, {25, 79}));
    EXPECT_EQ(logsOf(refusal), std::vector<std::string>{"Temporary programming Error"});
    EXPECT_EQ(first(refusal, Kind::Log)->program.pacer, kPacer);
    ASSERT_TRUE(first(refusal, Kind::Ask));
    EXPECT_EQ(first(refusal, Kind::Ask)->question, refusedBy);
    EXPECT_FALSE(refused.record().has_value());
    EXPECT_TRUE(refused.frame(kActive).empty());  // told first
    refused.answer(kAnswerFirst);
    const auto followed = refused.frame(kActive);
    EXPECT_TRUE(logsOf(followed).empty());
    EXPECT_EQ(first(followed, Kind::Ask)->question.text, runningFoundText(other));
    EXPECT_EQ(refused.recordToKeep()->pacer, other);

    // The refusal while the identification the first status led to waits: the same.
    TemporaryProgramming refusedMeanwhile;
    refusedMeanwhile.start(startInput(28));
    refusedMeanwhile.frame(kActive);
    refusedMeanwhile.readWhileIdentifying(frameOf(5, {25, 79}));
    const auto namedAfterRefusal = identifiedBy(refusedMeanwhile, other, false, true);
    EXPECT_EQ(logsOf(namedAfterRefusal), std::vector<std::string>{"Temporary programming Error"});
    ASSERT_TRUE(first(namedAfterRefusal, Kind::Ask));
    EXPECT_EQ(first(namedAfterRefusal, Kind::Ask)->question, refusedBy);
    EXPECT_FALSE(refusedMeanwhile.record().has_value());
    refusedMeanwhile.answer(kAnswerFirst);
    EXPECT_EQ(first(refusedMeanwhile.frame(kActive), Kind::Ask)->question.text, runningFoundText(other));
    EXPECT_EQ(refusedMeanwhile.recordToKeep()->pacer, other);

    TemporaryProgramming unknown = namedOther();
    const auto told = unknown.deadlinePassed();
    EXPECT_EQ(logsOf(told), std::vector<std::string>{"Temporary Programming Result Unknown:"});
    EXPECT_EQ(first(told, Kind::Log)->program.pacer, kPacer);
    EXPECT_EQ(first(told, Kind::Ask)->question, (Question{startUnknownText(other, kPacer), "OK", "", "crit"}));
    EXPECT_TRUE(unknown.frame(kActive).empty());  // told first
    unknown.answer(kAnswerFirst);
    EXPECT_EQ(first(unknown.frame(kActive), Kind::Ask)->question.text, runningFoundText(other));
    EXPECT_EQ(unknown.recordToKeep()->pacer, kPacer);
    EXPECT_EQ(unknown.recordToKeep()->state, TempState::Away);

    // Yes: the identification finds the record's pacemaker in the other's place.
    EXPECT_TRUE(has(unknown.answer(kAnswerFirst), Kind::Identify));
    const auto found = identifiedBy(unknown, kPacer);
    EXPECT_FALSE(has(found, Kind::SendLoneEnd));
    EXPECT_EQ(first(found, Kind::Ask)->question,
              (Question{recordFoundInsteadText(kPacer, other), "OK", "", "crit"}));
    EXPECT_TRUE(has(unknown.answer(kAnswerFirst), Kind::SendLoneEnd));
    unknown.pauseOver();
    unknown.frame(kEndAck);
    const auto done = identifiedAs(unknown, unknown.frame(kNormalEnd));
    ASSERT_EQ(logsOf(done), std::vector<std::string>{"Temporary Programming End"});
    EXPECT_EQ(first(done, Kind::Log)->program.pacer, kPacer);
    EXPECT_EQ(first(done, Kind::Ask)->question.text, awayText(other));
    EXPECT_EQ(unknown.record()->pacer, other);
    EXPECT_EQ(unknown.record()->state, TempState::Away);
}

// A start the wand did not take reached nobody: said as such, Retry sends it
// again, Cancel leaves no record. Any other frame not taken is judged as at
// its deadline.
TEST(TemporaryProgrammingRun, AStartTheWandDidNotTakeReachedNobody) {
    const Question notTaken{
        "Temporary programming Error: the wand did not take the request, so nothing of it reached "
        "the pacemaker.\nCheck the wand, then press Retry",
        "Retry", "Cancel", "crit"};
    TemporaryProgramming m;
    m.start(startInput(28));
    const auto told = m.requestNotTaken();
    EXPECT_EQ(logsOf(told), std::vector<std::string>{"Temporary programming Error"});
    EXPECT_EQ(first(told, Kind::Ask)->question, notTaken);
    EXPECT_NE(sentOf(m.answer(kAnswerFirst)).substr(0, 2), "");
    m.requestNotTaken();
    const auto cancelled = m.answer(kAnswerSecond);
    EXPECT_TRUE(has(cancelled, Kind::ReleaseLink));
    EXPECT_FALSE(has(cancelled, Kind::Send));
    EXPECT_EQ(m.state(), TempState::Idle);
    EXPECT_FALSE(m.record().has_value());

    TemporaryProgramming active = activeMachine();
    EXPECT_EQ(first(active.requestNotTaken(), Kind::Ask)->question,
              (Question{"Temporary programming Error", "Retry", "Cancel", "crit"}));
}

// A start the wand took only part of may have reached the pacemaker: its
// unknown result is logged and said, with Retry and Cancel; given up, the
// pacemaker may still begin it late. Closing, it is ended all the same, and
// any other frame taken in part is judged as at its deadline.
TEST(TemporaryProgrammingRun, AStartTheWandTookOnlyPartOfMayHaveReachedIt) {
    const Question unknown{
        "Temporary Programming Result Unknown: the wand took only part of the request, so it may have reached the "
        "pacemaker",
        "Retry", "Cancel", "crit"};
    TemporaryProgramming m;
    m.start(startInput(28));
    const auto told = m.requestPartlyTaken();
    EXPECT_EQ(logsOf(told), std::vector<std::string>{"Temporary Programming Result Unknown:"});
    EXPECT_EQ(first(told, Kind::Ask)->question, unknown);
    EXPECT_NE(sentOf(m.answer(kAnswerFirst)).substr(0, 2), "");
    m.requestPartlyTaken();
    const auto cancelled = m.answer(kAnswerSecond);
    EXPECT_TRUE(has(cancelled, Kind::ReleaseLink));
    EXPECT_FALSE(has(cancelled, Kind::Send));
    EXPECT_EQ(m.state(), TempState::Idle);

    TemporaryProgramming active = activeMachine();
    EXPECT_EQ(first(active.requestPartlyTaken(), Kind::Ask)->question,
              (Question{"Temporary programming Error", "Retry", "Cancel", "crit"}));
}

// A start given up for want of any status (its Error answered Cancel) that
// the pacemaker then begins late: the program found running in it is the
// start's, logged ON as it is followed. Found in another pacemaker, whether
// the start's took it is unknown: logged so in its log, and its program
// stands on record away from the wand once the other's has ended.
TEST(TemporaryProgrammingRun, AStartGivenUpThatBeginsLateIsLoggedOnOrUnknown) {
    const telemetry::PacerAddress model28{28, 0x04, 0xD2};  // serial 1234
    const telemetry::PacerAddress other{28, 0x03, 0x09};    // serial 777
    const auto givenUp = [&] {
        TemporaryProgramming m;
        TempStartInput in = startInput(28);
        in.pacer = model28;
        m.start(in);
        m.deadlinePassed();
        m.answer(kAnswerSecond);
        EXPECT_EQ(m.state(), TempState::Idle);
        EXPECT_FALSE(m.record().has_value());
        m.adoptRunning();
        return m;
    };

    TemporaryProgramming own = givenUp();
    identifiedBy(own, model28);
    const auto followed = own.frame(kActive);
    const std::vector<std::string> on{"Temporary Programming ON(" + startInput(28).rate.caption + ")"};
    EXPECT_EQ(logsOf(followed), on);
    EXPECT_EQ(first(followed, Kind::Log)->program.pacer, model28);
    EXPECT_EQ(first(followed, Kind::Ask)->question,
              (Question{"Pacemaker 1234 under the wand runs a temporary program: end it now?", "Yes", "No", "crit"}));
    own.answer(kAnswerSecond);
    EXPECT_EQ(own.record()->state, TempState::Active);
    // Its end is logged in the same log, once.
    EXPECT_TRUE(has(identifiedAs(own, own.userEnd(), model28), Kind::SendLoneEnd));
    own.pauseOver();
    own.frame(kEndAck);
    EXPECT_EQ(logsOf(identifiedAs(own, own.frame(kNormalEnd), model28)),
              std::vector<std::string>{"Temporary Programming End"});

    TemporaryProgramming elsewhere = givenUp();
    identifiedBy(elsewhere, other);
    const auto unknown = elsewhere.frame(kActive);
    EXPECT_EQ(logsOf(unknown), std::vector<std::string>{"Temporary Programming Result Unknown:"});
    EXPECT_EQ(first(unknown, Kind::Log)->program.pacer, model28);
    EXPECT_EQ(elsewhere.record()->pacer, other);
    ASSERT_TRUE(elsewhere.recordToKeep().has_value());
    EXPECT_EQ(elsewhere.recordToKeep()->pacer, model28);
}

// The program on record is named by the moment it started, or was found
// running, as the clock gave it; a record kept by an earlier run keeps its
// own. The end shown done elsewhere is asked of that program, its moment
// with it.
TEST(TemporaryProgrammingRun, TheMomentOfItsStartNamesTheProgram) {
    const LogClock now{2026, 12, 18, 8, 51, 49};
    const auto named = [&now](const std::optional<TempRecord>& r) {
        return r.has_value() && r->since.has_value() && sameMoment(*r->since, now);
    };

    TemporaryProgramming started;
    started.useClock([&now] { return now; });
    started.start(startInput(28));
    EXPECT_TRUE(named(started.record()));
    identifiedAs(started, started.frame(kActive));
    EXPECT_TRUE(named(started.record()));
    ASSERT_EQ(started.recordsToKeep().size(), 1u);
    EXPECT_TRUE(named(started.recordsToKeep().front()));

    TemporaryProgramming found;
    found.useClock([&now] { return now; });
    found.adoptRunning();
    identifiedBy(found, telemetry::PacerAddress{28, 0x04, 0xD2});
    found.frame(kActive);
    EXPECT_EQ(found.state(), TempState::Active);
    EXPECT_TRUE(named(found.record()));

    const LogClock then{2026, 12, 17, 23, 5, 0};
    TempStartInput kept = startInput(28);
    kept.since = then;
    std::optional<LogClock> asked;
    TemporaryProgramming adopted;
    adopted.useClock([&now] { return now; });
    adopted.whenEndShownDone([&asked](const TempStartInput& program) {
        asked = program.since;
        return false;
    });
    adopted.adoptRecord(kept, false);
    adopted.answer(kAnswerFirst);
    ASSERT_TRUE(adopted.record().has_value());
    ASSERT_TRUE(adopted.record()->since.has_value());
    EXPECT_TRUE(sameMoment(*adopted.record()->since, then));
    adopted.userEnd();
    const auto ended = identifiedBy(adopted, kPacer);
    ASSERT_TRUE(asked.has_value());
    EXPECT_TRUE(sameMoment(*asked, then));
    // Not shown done: its end goes.
    EXPECT_TRUE(has(ended, Kind::SendLoneEnd));
}
