// Soak of the wand sliding over another pacemaker in the middle of each
// command, against the wand simulator; run it with the CPU loaded (two busy
// loops per core) and repeated:
//   wand_slides_soak_sim_bench --gtest_repeat=5 [--gtest_shuffle]
// Pacemaker 23807 (model 28) is interrogated; 777 (model 11) runs a temporary
// program another programmer began. Each command is run through the main
// window while the wand slides over 777 at the command's frame, before that
// frame is answered (777 takes it and answers it late, its statuses in the
// stream meanwhile) or right after 23807's reply went out, and with each
// shape the interface may give the active status (n = 1, 2, 3). Then, as
// the end-to-end test asserts: from the slide on only identifications, the
// lone byte and an end that follows an identification reach 777, its end
// goes only to it and only once; the pacemaker under the wand is told (its
// end offered, the only box); its log takes the end and 23807's log takes
// nothing of what was not done. 23807 beginning its own program as a reply
// goes out is run with each shape too.
// A last part pulls the wand while what follows its return over another
// pacemaker goes out: 23807 runs its program, the wand is pulled and plugged
// back over 777, which runs its own, pulled again at the identification, the
// lone end byte or the end frame that follows, and plugged back over 777
// once more: nothing reaches 777 before an identification named it, its
// program is ended and logged in its log only, 23807's stays on record.
// Not part of the test suite (it is built as a bench, never registered with
// ctest).
#include <QComboBox>
#include <QJsonDocument>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "link/request_catalogue.h"
#include "services/temporary_record_keeper.h"
#include "wand_slides_fixture.h"

namespace {

using namespace wandslides;

class SlideSoak : public SlideToOtherOnSim {
protected:
    void shape(const char* active) {
        const QJsonObject got = sim_->ask({{"cmd", "temp_shape"}, {"active", QString::fromLatin1(active)}});
        ASSERT_TRUE(got.value("ok").toBool(true)) << QJsonDocument(got).toJson().toStdString();
    }
};

// ---- The wand slides over 777 at a command's frame.

struct Command {
    const char* name;
    std::function<void(MainWindow&)> press;
    const char* at;                      // the frame at which the wand slides
    std::vector<std::string> ownBefore;  // 23807's new entries, the slide before the reply
    // The slide after 23807's reply: what it acknowledged is done and logged
    // (the beginnings of its new entries), and a command that shows its
    // result shows it (the box's beginning, or none).
    std::vector<std::string> ownAfter;
    const char* resultBox;
};

const Command kCommands[] = {
    {"Interrogate", interrogateFromWindow, "cmd_read", {}, {"Interrogation OK:"}, nullptr},
    {"Program", programFromWindow, "cmd_write", {}, {"Programming OK:"}, nullptr},
    {"Impedance", impedance, "cmd_impedance", {}, {"AImpedance "}, "AImpedance is "},
    {"ClockSet", clockSet, "cmd_set_clock", {}, {"Set Date/timeOK"}, nullptr},
    {"UrgentProgrammingsInterrogation", urgent, "cmd_read", {kUrgentOk}, {kUrgentOk, "Interrogation OK:"}, nullptr},
};

struct SlideRow {
    const Command* command;
    bool afterReply;
    const char* shape;
};

void PrintTo(const SlideRow& r, std::ostream* os) {
    *os << r.command->name << (r.afterReply ? "/after_reply/" : "/before_reply/") << r.shape;
}

std::vector<SlideRow> slideRows() {
    std::vector<SlideRow> rows;
    for (const Command& c : kCommands)
        for (bool after : {false, true})
            for (const char* s : {"n1", "n2", "n3"}) rows.push_back({&c, after, s});
    return rows;
}

class SlideDuringACommand : public SlideSoak, public ::testing::WithParamInterface<SlideRow> {};

TEST_P(SlideDuringACommand, OnlyAnIdentifiedEndReachesThePacemakerSlidUnder) {
    const SlideRow& row = GetParam();
    const Command& c = *row.command;
    ASSERT_NO_FATAL_FAILURE(shape(row.shape));
    ASSERT_NO_FATAL_FAILURE(otherRunsAProgram());
    const int code = codeOf(c.at);
    ASSERT_GE(code, 0);
    const QJsonObject to{{"model", kOther.model}, {"serial", kOther.serial}};
    sim_->ask(
        {{"cmd", "slide_on"}, {"type", code}, {"to", to}, {"when", row.afterReply ? "after_reply" : "before_reply"}});
    if (!row.afterReply)
        sim_->ask({{"cmd", "fault"}, {"kind", "late"}, {"code", code}, {"delay_ms", 250}, {"times", 1}});
    const QString offer = offerFor(kOther.serial);
    const std::size_t ownBefore = logOf({kModel, kSerial}).size();
    const std::size_t otherBefore = logOf(kOther).size();
    const int seq = lastSeq();
    boxes_.answerFor = [offer](const QString& text) -> std::optional<int> {
        return text == offer ? std::optional<int>(1) : std::nullopt;
    };
    c.press(*w_);
    ASSERT_TRUE(pumpUntil([&] { return !runsProgram(kOther.serial); }, 3 * kStatusMs))
        << boxesSeen() << " " << namesOf(receivedSince(*sim_, seq)).toStdString();
    ASSERT_TRUE(settled());

    const auto got = receivedSince(*sim_, seq);
    const std::string names = namesOf(got).toStdString();
    const int from = indexOf(got, QString::fromLatin1(c.at));
    ASSERT_GE(from, 0) << names;
    EXPECT_EQ(got[static_cast<std::size_t>(from)].under, row.afterReply ? kSerial : kOther.serial) << names;
    // Every frame after the slide found 777 under the wand.
    for (std::size_t k = static_cast<std::size_t>(from) + 1; k < got.size(); ++k)
        EXPECT_EQ(got[k].under, kOther.serial) << names;
    onlyIdentifiedEnd(got, static_cast<std::size_t>(from) + 1, kOther.serial, nullptr, names);
    EXPECT_EQ(endsReceivedBy(kOther.serial, seq), 1) << names;
    QStringList boxes = boxes_.texts;
    if (row.afterReply && c.resultBox && !boxes.isEmpty() && boxes.front().startsWith(QString::fromLatin1(c.resultBox)))
        boxes.removeFirst();
    EXPECT_EQ(boxes, QStringList{offer}) << boxesSeen();
    const std::vector<std::string> own = newEntries({kModel, kSerial}, ownBefore);
    if (row.afterReply) {
        bool same = own.size() == c.ownAfter.size();
        for (std::size_t k = 0; same && k < own.size(); ++k) same = own[k].starts_with(c.ownAfter[k]);
        EXPECT_TRUE(same) << joined(own);
    } else {
        EXPECT_EQ(own, c.ownBefore) << joined(own);
    }
    EXPECT_EQ(newEntries(kOther, otherBefore), std::vector<std::string>{kEnd});
}

INSTANTIATE_TEST_SUITE_P(Commands, SlideDuringACommand, ::testing::ValuesIn(slideRows()), [](const auto& info) {
    const SlideRow& r = info.param;
    return std::string(r.command->name) + (r.afterReply ? "_AfterReply_" : "_BeforeReply_") + r.shape;
});

// ---- 23807 begins its own program as a reply goes out, each shape.

struct BeginRow {
    const char* name;
    std::function<void(MainWindow&)> press;
    const char* at;
    const char* then;
    std::vector<std::string> own;
    const char* shape;
};

void PrintTo(const BeginRow& r, std::ostream* os) { *os << r.name << "/" << r.shape; }

std::vector<BeginRow> beginRows() {
    std::vector<BeginRow> rows;
    for (const char* s : {"n1", "n2", "n3"}) {
        rows.push_back({"ResetBegunAtItsCheck", reset, "cmd_reset_check", nullptr, {kEnd}, s});
        rows.push_back(
            {"UrgentBegunAtItsRequest", urgent, "cmd_urgent", "cmd_read", {kUrgentOk, kEnd, "Interrogation OK:"}, s});
    }
    return rows;
}

class BeginDuringACommand : public SlideSoak, public ::testing::WithParamInterface<BeginRow> {};

TEST_P(BeginDuringACommand, StopItAndThePacemakerIsToldFirst) {
    const BeginRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(shape(row.shape));
    const int code = codeOf(row.at);
    ASSERT_GE(code, 0);
    sim_->ask({{"cmd", "temp_begin_on"}, {"type", code}, {"rate_code", 48}, {"serial", kSerial}});
    const QString offer = offerFor(kSerial);
    const std::size_t ownBefore = logOf({kModel, kSerial}).size();
    const int seq = lastSeq();
    boxes_.answerFor = [offer](const QString& text) -> std::optional<int> {
        return text == offer ? std::optional<int>(1) : std::nullopt;
    };
    row.press(*w_);
    ASSERT_TRUE(pumpUntil([&] { return endsReceivedBy(kSerial, seq) > 0 && !runsProgram(kSerial); }, 3 * kStatusMs))
        << boxesSeen() << " " << namesOf(receivedSince(*sim_, seq)).toStdString();
    ASSERT_TRUE(settled());
    const auto got = receivedSince(*sim_, seq);
    const std::string names = namesOf(got).toStdString();
    const int from = indexOf(got, QString::fromLatin1(row.at));
    ASSERT_GE(from, 0) << names;
    onlyIdentifiedEnd(got, static_cast<std::size_t>(from) + 1, kSerial, row.then, names);
    EXPECT_EQ(boxes_.texts, QStringList{offer}) << boxesSeen();
    const std::vector<std::string> own = newEntries({kModel, kSerial}, ownBefore);
    EXPECT_EQ(own, row.own) << joined(own);
}

INSTANTIATE_TEST_SUITE_P(Commands, BeginDuringACommand, ::testing::ValuesIn(beginRows()),
                         [](const auto& info) { return std::string(info.param.name) + "_" + info.param.shape; });

// ---- A pull while what follows the wand's return over 777 goes out.

struct PullRow {
    const char* name;
    QJsonValue type;  // the frame at which the wand is pulled again (null: the lone end byte)
    const char* shape;
};

void PrintTo(const PullRow& r, std::ostream* os) { *os << r.name << "/" << r.shape; }

std::vector<PullRow> pullRows() {
    std::vector<PullRow> rows;
    for (const char* s : {"n1", "n2", "n3"}) {
        rows.push_back({"Identification", 2, s});
        rows.push_back({"LoneEndByte", QJsonValue(), s});
        rows.push_back({"EndFrame", kTypeTempEnd, s});
    }
    return rows;
}

// The interface's own commands (its search, the ECG's gain, markers, the
// printer): they reach no pacemaker.
bool interfacesOwn(const QString& name) {
    static const QStringList own{"cmd_stop",          "cmd_stop_confirm",  "cmd_gain_down",  "cmd_gain_up",
                                 "cmd_iface_battery", "cmd_iface_version", "cmd_marker_off", "cmd_marker_on",
                                 "cmd_prn_end",       "cmd_prn_graph",     "cmd_prn_text"};
    return own.contains(name);
}

class PullAfterTheReturn : public SlideSoak, public ::testing::WithParamInterface<PullRow> {};

// 23807 runs its program; the wand is pulled and Retry finds it plugged back
// over 777, whose own program runs (begun as the wand is plugged in, so the
// interface relays its statuses); it is pulled again at the frame of the row,
// Cancel, and plugged back over 777 once more; the window's Cancel. In each
// stretch between plugs nothing but an identification reaches 777 before an
// identification, 777's program is ended once and logged in its log only,
// 23807 gets nothing and its program stays on record.
TEST_P(PullAfterTheReturn, NoEndReachesTheOtherPacemakerUnidentified) {
    const PullRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(shape(row.shape));
    ASSERT_TRUE(place(kOther));
    ASSERT_TRUE(place({kModel, kSerial}));
    ASSERT_TRUE(programRunning()) << boxesSeen();
    pumpFor(300);
    // 777's program begins once the wand is back (an interface plugged in
    // again starts afresh and relays only a program begun through it).
    const auto otherBegins = [this] {
        sim_->ask({{"cmd", "temp_begin"}, {"rate_code", 48}, {"serial", kOther.serial}});
    };
    const int ownEnds = countOf(logOf({kModel, kSerial}), kEnd);
    const std::size_t otherBefore = logOf(kOther).size();
    const QString offer = offerFor(kOther.serial);
    const int seq = lastSeq();
    int lost = 0;
    std::vector<int> plugs;  // the sequence numbers at which the wand came back
    boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
        if (text == offer) return 1;
        if (text == kTempError) return 2;
        if (text == kAwayText) return 1;
        if (text != kLinkLostText) return std::nullopt;
        if (++lost > 1) return 2;
        sim_->ask({{"cmd", "place"}, {"model", kOther.model}, {"serial", kOther.serial}});
        sim_->ask({{"cmd", "pull_on"}, {"type", row.type}});
        plugs.push_back(lastSeq());
        sim_->plug();
        otherBegins();
        return 1;
    };
    ASSERT_TRUE(sim_->pull());
    ASSERT_TRUE(pumpUntil([&] { return lost >= 2; }, 3 * kStatusMs))
        << boxesSeen() << " " << namesOf(receivedSince(*sim_, seq)).toStdString();
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
    sim_->ask({{"cmd", "pull_on"}, {"off", true}});
    plugs.push_back(lastSeq());
    ASSERT_TRUE(sim_->plug());
    if (runsProgram(kOther.serial)) otherBegins();
    ASSERT_TRUE(end_);
    end_->click();
    ASSERT_TRUE(pumpUntil([&] { return !runsProgram(kOther.serial); }, 3 * kStatusMs))
        << boxesSeen() << " " << namesOf(receivedSince(*sim_, seq)).toStdString();
    ASSERT_TRUE(settled());

    const auto got = receivedSince(*sim_, seq);
    const std::string names = namesOf(got).toStdString();
    // Each stretch after a plug: nothing but identifications reach 777 before
    // its first identification there.
    for (int plugged : plugs) {
        const auto since = receivedSince(*sim_, plugged);
        for (const Received& r : since) {
            if (r.name == QStringLiteral("cmd_identify")) break;
            if (interfacesOwn(r.name)) continue;
            EXPECT_NE(r.under, kOther.serial) << r.name.toStdString() << " before an identification: " << names;
        }
    }
    EXPECT_EQ(endsReceivedBy(kSerial, seq), 0) << names;
    EXPECT_LE(endsReceivedBy(kOther.serial, seq), 2) << names;  // one cut off by the pull, one acknowledged
    EXPECT_EQ(newEntries(kOther, otherBefore), std::vector<std::string>{kEnd}) << boxesSeen();
    EXPECT_EQ(countOf(logOf({kModel, kSerial}), kEnd), ownEnds);
    EXPECT_TRUE(runsProgram(kSerial));
    EXPECT_TRUE(temporaryProgrammingRunning());
    EXPECT_TRUE(std::filesystem::exists(services::thisWorkstationsTempRecord()));
    boxes_.answerFor = nullptr;
    ASSERT_NO_FATAL_FAILURE(endedByCancelOverItsPacemaker());
}

INSTANTIATE_TEST_SUITE_P(Moments, PullAfterTheReturn, ::testing::ValuesIn(pullRows()),
                         [](const auto& info) { return std::string(info.param.name) + "_" + info.param.shape; });

}  // namespace
