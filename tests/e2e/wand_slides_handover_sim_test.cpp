// A temporary program is handed over (a start taken, an end acknowledged)
// only as far as the stream tells who took it. The wand slides from 23807
// (model 28, interrogated) to 777 (model 11), which runs a temporary program
// another programmer began, against the wand simulator:
//  - during 23807's end, after its identification, at its lone byte or
//    inside its pause: the end frame reaches 777 and ends its program; the
//    identification after it names 777 with nothing in the stream to say
//    whether the wand slid before or after the end, so who took it is
//    unknown: 23807's log says so, its record stays, and the clinician is
//    told that 23807 may still run its program;
//  - as 23807's start goes out, 777 refusing it late with its statuses
//    first, or refusing it at once with its statuses right behind: the start
//    reached nobody, so nothing is logged and nothing stays on record;
//    nothing but identifications and an identified end reach 777 (never a
//    read), and 777 is told and its end offered.
#include "services/temporary_record_keeper.h"
#include "wand_slides_fixture.h"

namespace {

using namespace wandslides;

const QString kAskInterrogate = QStringLiteral("Pacemaker is not Interrogated, Interrogate?");
const QString kEndUnknown = QStringLiteral(
    "Temporary Programming Result Unknown: pacemaker 777 is under the wand, not pacemaker 23807,\nand the end may "
    "have reached either of them: pacemaker 23807 may still run its temporary program:\nplace the wand over it and "
    "press Cancel to end it");
constexpr int kTypeIdentify = 2;
constexpr int kTypeTempStart = 25;

class HandoverOnSim;

struct HandoverRow {
    const char* name;
    bool start;                               // the start meets 777 (else the end)
    std::function<void(HandoverOnSim&)> arm;  // what the wand and 777 do
    friend void PrintTo(const HandoverRow& r, std::ostream* os) { *os << r.name; }
};

// 23807's temporary start refused by 777, which runs a program of its own.
const QString kStartRefusedBy777 = QStringLiteral(
    "Pacemaker 777 is under the wand, not pacemaker 23807, and refused the start as not its own: temporary "
    "programming stops:\nplace the wand over pacemaker 23807 and start it again");

class HandoverOnSim : public SlideToOtherOnSim, public ::testing::WithParamInterface<HandoverRow> {
public:
    // The wand slides over 777 at the next frame of `type` (null: the lone byte).
    void slideOn(const QJsonValue& type, const char* when, int gapMs) {
        const QJsonObject to{{"model", kOther.model}, {"serial", kOther.serial}};
        ASSERT_FALSE(sim_->ask({{"cmd", "slide_on"}, {"type", type}, {"to", to}, {"when", when}, {"gap_ms", gapMs}})
                         .value("slide_on")
                         .isNull());
    }
    void fault(const QJsonObject& f) { sim_->ask(f); }
};

TEST_P(HandoverOnSim, GoesOnlyAsFarAsTheStreamTellsWhoTookIt) {
    const HandoverRow& row = GetParam();
    if (row.start) {
        // 777 is known to the simulator; it runs its program where a row says so.
        ASSERT_TRUE(place(kOther));
        ASSERT_TRUE(place({kModel, kSerial}));
    } else {
        ASSERT_NO_FATAL_FAILURE(otherRunsAProgram());
        ASSERT_TRUE(programRunning()) << boxesSeen();
        pumpFor(300);
    }
    const std::size_t ownBefore = logOf({kModel, kSerial}).size();
    const std::size_t otherBefore = logOf(kOther).size();
    boxes_.answerFor = [](const QString& text) -> std::optional<int> {
        if (text == kOfferOther) return 1;
        return std::nullopt;
    };
    const int seq = lastSeq();
    ASSERT_NO_FATAL_FAILURE(row.arm(*this));
    if (row.start) {
        FlatButton* program = nullptr;
        FlatButton* end = nullptr;
        ASSERT_TRUE(openTemporaryProgrammingFromMenu(*w_, program, end));
        ASSERT_TRUE(program->isEnabled());
        program->click();
    } else {
        end_->click();
    }
    const QString told = row.start ? kOfferOther : kEndUnknown;
    ASSERT_TRUE(pumpUntil([&] { return boxShown(told) && !runsProgram(kOther.serial); }, 3 * kStatusMs))
        << boxesSeen() << " " << namesOf(receivedSince(*sim_, seq)).toStdString();
    ASSERT_TRUE(settled());

    const auto got = receivedSince(*sim_, seq);
    const std::string names = namesOf(got).toStdString();
    EXPECT_FALSE(boxShown(kAskInterrogate)) << boxesSeen();
    // 23807 logs no ON for a program it never took, but the refusal of its
    // start as its error; an end the stream cannot tell it took is logged
    // as unknown.
    EXPECT_EQ(newEntries({kModel, kSerial}, ownBefore),
              row.start ? std::vector<std::string>{"Temporary programming Error"}
                        : std::vector<std::string>{kTempUnknown});
    // 777's program ended by the one end that reached it: logged in its log
    // when the clinician's Yes asked for it.
    EXPECT_EQ(newEntries(kOther, otherBefore), row.start ? std::vector<std::string>{kEnd}
                                                         : std::vector<std::string>{});
    EXPECT_EQ(endsReceivedBy(kOther.serial, seq), 1) << names;
    if (row.start) {
        // From the start 777 took on, nothing but identifications and its
        // identified end; its program offered, nothing of 23807 named.
        const int from = indexOf(got, QStringLiteral("cmd_temp_start"));
        ASSERT_GE(from, 0) << names;
        EXPECT_EQ(got[static_cast<std::size_t>(from)].under, kOther.serial) << names;
        onlyIdentifiedEnd(got, static_cast<std::size_t>(from) + 1, kOther.serial, nullptr, names);
        // The refusal of 23807's start is told first; only then is 777's
        // program offered.
        EXPECT_EQ(boxes_.texts, (QStringList{kStartRefusedBy777, kOfferOther})) << boxesSeen();
    } else {
        // The end that reached 777 is followed by an identification, nothing else.
        const int end = indexOf(got, QStringLiteral("cmd_temp_end"), kOther.serial);
        ASSERT_GE(end, 0) << names;
        ASSERT_EQ(static_cast<std::size_t>(end) + 2, got.size()) << names;
        EXPECT_EQ(got.back().name, QStringLiteral("cmd_identify")) << names;
        EXPECT_EQ(got.back().under, kOther.serial) << names;
        EXPECT_EQ(boxes_.texts, QStringList{kEndUnknown}) << boxesSeen();
    }
    // An end: 23807's record stands, as it may still run its program (with
    // this end, it does). A refused start leaves no record.
    EXPECT_EQ(runsProgram(kSerial), !row.start);
    EXPECT_EQ(temporaryProgrammingRunning(), !row.start);
    EXPECT_EQ(std::filesystem::exists(services::thisWorkstationsTempRecord()), !row.start);
    EXPECT_EQ(w_->toolButtonPressed(kTempToolButton), !row.start);
}

INSTANTIATE_TEST_SUITE_P(
    Slides, HandoverOnSim,
    ::testing::Values(HandoverRow{"EndAfterItsIdentification", false,
                                  [](HandoverOnSim& t) { t.slideOn(kTypeIdentify, "after_reply", 0); }},
                      HandoverRow{"EndAfterItsIdentificationWithAGap", false,
                                  [](HandoverOnSim& t) { t.slideOn(kTypeIdentify, "after_reply", 150); }},
                      HandoverRow{"EndAtTheLoneByte", false,
                                  [](HandoverOnSim& t) { t.slideOn(QJsonValue::Null, "before_reply", 0); }},
                      HandoverRow{"EndInsideThePause", false,
                                  [](HandoverOnSim& t) { t.slideOn(QJsonValue::Null, "before_reply", 250); }},
                      // 777 runs its program; it takes the start and refuses it 350 ms
                      // later, its statuses in the stream meanwhile.
                      HandoverRow{"StartRefusedLateStatusesFirst", true,
                                  [](HandoverOnSim& t) {
                                      t.fault({{"cmd", "temp_begin"}, {"rate_code", 48}, {"serial", kOther.serial}});
                                      t.slideOn(kTypeTempStart, "before_reply", 0);
                                      t.fault({{"cmd", "fault"},
                                               {"kind", "late"},
                                               {"code", kTypeTempStart},
                                               {"delay_ms", 350},
                                               {"times", 1}});
                                  }},
                      // 777 refuses the start at once and begins its program as the
                      // refusal goes out: its first status right behind the refusal.
                      HandoverRow{"StartRefusedFirst", true,
                                  [](HandoverOnSim& t) {
                                      t.fault({{"cmd", "temp_begin_on"},
                                               {"type", kTypeTempStart},
                                               {"rate_code", 48},
                                               {"serial", kOther.serial}});
                                      t.slideOn(kTypeTempStart, "before_reply", 0);
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
