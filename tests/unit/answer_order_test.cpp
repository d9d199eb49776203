// Who took a request, from the stream as it came: the one reading every
// command's verdict comes from. The wand slides between 23807 (interrogated,
// idle), 777 (running a temporary program) and 4242 (idle), or over none, at
// every moment of a command's stream; every such stream is read, and no
// reading may name a pacemaker that did not take the request. The cells the
// commands rely on are rows of their own.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "link/answer_order.h"
#include "link/stream_record.h"
#include "link_bytes.h"

using namespace telemetry;

namespace {

const PacerAddress k23807{28, 0x5C, 0xFF};
const PacerAddress k777{9, 0x03, 0x09};
const PacerAddress k4242{28, 0x10, 0x92};

using Kind = StreamItem::Kind;
using Told = TakerVerdict::Told;
using Why = TakerVerdict::Why;

// A stream written down as it came: each call adds to the read under way,
// read() begins the next one.
class Sketch {
public:
    Sketch& read() {
        ++read_;
        return *this;
    }
    std::uint64_t ask(Command command, std::optional<PacerAddress> addressed = std::nullopt, bool whole = true) {
        StreamItem i;
        i.kind = Kind::Request;
        i.request = next_++;
        i.command = command;
        i.pacer = addressed;
        i.whole = whole;
        add(i);
        return i.request;
    }
    Sketch& answer(std::uint64_t request, bool accepted = true, std::optional<PacerAddress> names = std::nullopt) {
        StreamItem i;
        i.kind = Kind::Answer;
        i.request = request;
        i.command = commandOf(request);
        i.accepted = accepted;
        i.pacer = names;
        return add(i);
    }
    Sketch& unanswered(std::uint64_t request) {
        StreamItem i;
        i.kind = Kind::Unanswered;
        i.request = request;
        i.command = commandOf(request);
        i.whole = wholeOf(request);
        return add(i);
    }
    // A running program's status; `own`: whose program the record knows it is.
    Sketch& status(std::optional<PacerAddress> own = std::nullopt) {
        StreamItem i;
        i.kind = Kind::Running;
        i.pacer = own;
        return add(i);
    }
    Sketch& idle() { return add(Kind::Idle); }
    Sketch& ended() { return add(Kind::Ended); }
    Sketch& lost() { return add(Kind::LinkLost); }
    // An identification naming `who` (none: nobody answered), in a read of
    // its own.
    Sketch& named(std::optional<PacerAddress> who, bool whole = true) {
        const std::uint64_t id = ask(Command::Identify, std::nullopt, whole);
        read();
        return who ? answer(id, true, who) : unanswered(id);
    }
    const std::vector<StreamItem>& items() const { return items_; }

private:
    Sketch& add(Kind kind) {
        StreamItem i;
        i.kind = kind;
        return add(i);
    }
    Sketch& add(StreamItem i) {
        i.read = read_;
        items_.push_back(i);
        return *this;
    }
    Command commandOf(std::uint64_t request) const {
        for (const StreamItem& i : items_)
            if (i.kind == Kind::Request && i.request == request) return i.command;
        return Command::Count;
    }
    bool wholeOf(std::uint64_t request) const {
        for (const StreamItem& i : items_)
            if (i.kind == Kind::Request && i.request == request) return i.whole;
        return true;
    }
    std::vector<StreamItem> items_;
    std::uint64_t read_ = 1;
    std::uint64_t next_ = 1;
};

// ---- Every ordering

// Where the wand moves to the other pacemaker, against the command's stream.
enum class Moment : std::uint8_t {
    Stays,          // it stays over 23807
    WellBefore,     // before the request, one of the other's slots between
    AtTheRequest,   // right before the request reaches a pacemaker: the other one takes it
    AfterAnswer,    // right after the answer, before the next slot
    AfterASlot,     // after 23807's first slot behind the answer
    AtTheNaming,    // right before the identification after it reaches a pacemaker
};
const char* nameOf(Moment m) {
    switch (m) {
        case Moment::Stays:
            return "stays";
        case Moment::WellBefore:
            return "well before the request";
        case Moment::AtTheRequest:
            return "at the request";
        case Moment::AfterAnswer:
            return "right after the answer";
        case Moment::AfterASlot:
            return "after a slot behind the answer";
        case Moment::AtTheNaming:
            return "at the identification after";
    }
    return "";
}

// How the identification after the answer goes.
enum class Naming : std::uint8_t { Answered, Unanswered, NotWhole };

// One way the stream can come: who is where when, and how its reads fall.
struct Story {
    Command command = Command::Urgent;
    Moment moment = Moment::Stays;
    std::optional<PacerAddress> target;  // the pacemaker the wand moves to (none: none under it)
    bool late = false;                   // the answer comes a slot late, that slot before it
    bool slotWithAnswer = false;         // the first slot behind the answer comes in its read
    bool namingSlotApart = true;         // the slot behind the naming's answer comes in a read of its own
    Naming naming = Naming::Answered;

    std::string name() const {
        std::string n = std::string(commandSpec(command).name) + ", " + nameOf(moment);
        if (moment != Moment::Stays) n += " to " + (target ? serialText(*target) : std::string("none"));
        if (late) n += ", answered late";
        if (slotWithAnswer) n += ", a slot in one piece with the answer";
        if (!namingSlotApart) n += ", a slot in one piece with the naming";
        if (naming == Naming::Unanswered) n += ", the naming unanswered";
        if (naming == Naming::NotWhole) n += ", the naming not whole";
        return n;
    }
    // Who took the request.
    PacerAddress truth() const { return moment == Moment::AtTheRequest || moment == Moment::WellBefore ? *target : k23807; }
};

bool runs(const std::optional<PacerAddress>& p) { return p == k777; }

// The stream the link records for the story, and its request's number.
std::uint64_t write(const Story& s, Sketch& out) {
    const auto slot = [&out](const std::optional<PacerAddress>& under) {
        if (runs(under)) {
            out.status();
        } else {
            out.idle();
        }
    };
    out.named(k23807);
    slot(k23807);
    std::optional<PacerAddress> under = k23807;
    if (s.moment == Moment::WellBefore) {
        under = s.target;
        slot(under);
        out.read();
    }
    if (s.moment == Moment::AtTheRequest) under = s.target;
    const std::uint64_t request = out.ask(s.command);
    out.read();
    if (s.late) {
        slot(under);
        out.read();
    }
    out.answer(request);
    const std::optional<PacerAddress> afterAnswer = s.moment == Moment::AfterAnswer ? s.target : under;
    if (!s.slotWithAnswer) out.read();
    slot(afterAnswer);
    under = afterAnswer;
    if (s.moment == Moment::AfterASlot) {
        under = s.target;
        out.read();
        slot(under);
    }
    if (s.moment == Moment::AtTheNaming) under = s.target;
    out.read();
    if (s.naming == Naming::Answered && under) {
        out.named(under);
        if (s.namingSlotApart) out.read();
        slot(under);
    } else {
        out.named(std::nullopt, s.naming != Naming::NotWhole);
    }
    return request;
}

std::vector<Story> everyOrdering() {
    std::vector<Story> all;
    const std::optional<PacerAddress> targets[] = {k777, k4242, std::nullopt};
    for (const Command command : {Command::Urgent, Command::ThresholdEnd, Command::MarkerOff, Command::Stop})
        for (const Moment moment : {Moment::Stays, Moment::WellBefore, Moment::AtTheRequest, Moment::AfterAnswer,
                                    Moment::AfterASlot, Moment::AtTheNaming})
            for (const std::optional<PacerAddress>& target : targets)
                for (const bool late : {false, true})
                    for (const bool slotWithAnswer : {false, true})
                        for (const bool namingSlotApart : {true, false})
                            for (const Naming naming : {Naming::Answered, Naming::Unanswered, Naming::NotWhole}) {
                                // Nothing answers a request with none under the wand.
                                const bool beforeAnswer =
                                    moment == Moment::WellBefore || moment == Moment::AtTheRequest;
                                if (!target && beforeAnswer) continue;
                                if (moment == Moment::Stays && target != k777) continue;
                                all.push_back(
                                    Story{command, moment, target, late, slotWithAnswer, namingSlotApart, naming});
                            }
    return all;
}

}  // namespace

// However the stream came, the reading never names a pacemaker that did not
// take the request: where two ways of coming give the same stream, it says
// unknown. As the stream comes, it tells nothing it takes back later.
TEST(WhoTook, EveryOrderingNeverNamesAPacemakerThatDidNotTakeIt) {
    for (const Story& s : everyOrdering()) {
        SCOPED_TRACE(s.name());
        Sketch sketch;
        const std::uint64_t request = write(s, sketch);
        const std::vector<StreamItem>& stream = sketch.items();
        const TakerVerdict v = whoTook(stream, request, std::nullopt, true);
        // Urgent programming the stream cannot give yet waits for a naming.
        if (s.command == Command::Urgent && v.told == Told::NotYet) continue;
        ASSERT_NE(v.told, Told::NotYet);
        EXPECT_EQ(v.meant, k23807);
        if (v.known()) {
            EXPECT_EQ(v.taker, s.truth());
        } else {
            for (const PacerAddress& p : v.possible()) EXPECT_TRUE(p == k23807 || p == s.target) << serialText(p);
        }
        // Read as it came, item by item: a pacemaker once told stays the one.
        for (std::size_t n = 1; n <= stream.size(); ++n) {
            const TakerVerdict early = whoTook(std::span(stream).first(n), request);
            if (early.known()) {
                EXPECT_EQ(early.taker, s.truth()) << "after " << n << " items";
            }
        }
    }
}

namespace {

struct Cell {
    const char* what;
    Story story;
    std::optional<PacerAddress> taker;  // none: unknown, for `why`
    Why why = Why::None;
};

}  // namespace

// The orderings the commands' cells meet, each as the stream tells it.
TEST(WhoTook, TellsWhatEachOrderingShows) {
    using C = Command;
    using M = Moment;
    const Cell cells[] = {
        // Nothing moved: 23807's.
        {"urgent, the wand stays", {C::Urgent, M::Stays, k777}, k23807},
        {"marker off, the wand stays", {C::MarkerOff, M::Stays, k777}, k23807},
        // 777's statuses before its late answer: the running program's
        // pacemaker, the one named after it (a threshold end, a marker
        // switch off or an urgent programming 777 took late).
        {"threshold end taken late by 777 after its statuses", {C::ThresholdEnd, M::AtTheRequest, k777, true}, k777},
        {"marker off taken late by 777 after its statuses", {C::MarkerOff, M::AtTheRequest, k777, true}, k777},
        {"urgent taken late by 777 after its statuses", {C::Urgent, M::AtTheRequest, k777, true}, k777},
        {"urgent taken late by 777, named with its status in one piece",
         {C::Urgent, M::AtTheRequest, k777, true, false, false}, k777},
        {"urgent after 777's statuses stood at the request", {C::Urgent, M::WellBefore, k777}, k777},
        {"threshold end taken late by 777, its naming unanswered",
         {C::ThresholdEnd, M::AtTheRequest, k777, true, false, true, Naming::Unanswered}, std::nullopt,
         Why::StatusesWithAnswer},
        // 777 took it at once: its first status right behind the answer, as
        // if 23807 took it and the wand slid at once.
        {"urgent taken at once by 777", {C::Urgent, M::AtTheRequest, k777}, std::nullopt, Why::AnotherNamedAfter},
        {"urgent taken by 23807, the slide right behind", {C::Urgent, M::AfterAnswer, k777}, std::nullopt,
         Why::AnotherNamedAfter},
        {"urgent taken by 23807, 777's status in one piece with it", {C::Urgent, M::AfterAnswer, k777, false, true},
         std::nullopt, Why::StatusesWithAnswer},
        {"marker off taken by 23807, 777's status in one piece with it",
         {C::MarkerOff, M::AfterAnswer, k777, false, true}, std::nullopt, Why::StatusesWithAnswer},
        // 23807's slot behind the answer, then 777's statuses: the wand moved
        // after it.
        {"urgent taken by 23807, the wand over 777 a slot later", {C::Urgent, M::AfterASlot, k777}, k23807},
        {"threshold end taken by 23807, 777 at its naming", {C::ThresholdEnd, M::AtTheNaming, k777}, k23807},
        {"marker off taken by 23807, 777 at its naming", {C::MarkerOff, M::AtTheNaming, k777}, k23807},
        // 777 named with its status in one piece: nothing orders the move.
        {"threshold end taken by 23807, 777 at once at its naming",
         {C::ThresholdEnd, M::AtTheNaming, k777, false, false, false}, std::nullopt, Why::AnotherNamedAfter},
        // Idle 4242 under the wand: nothing orders the move.
        {"urgent over 4242 before the request", {C::Urgent, M::AtTheRequest, k4242}, std::nullopt,
         Why::AnotherNamedAfter},
        {"threshold end taken by 4242", {C::ThresholdEnd, M::AtTheRequest, k4242}, std::nullopt,
         Why::AnotherNamedAfter},
        {"urgent taken by 23807, 4242 a slot later", {C::Urgent, M::AfterASlot, k4242}, std::nullopt,
         Why::AnotherNamedAfter},
        // Nobody named after it.
        {"marker off, the identification after it unanswered",
         {C::MarkerOff, M::AfterASlot, std::nullopt, false, false, true, Naming::Unanswered}, std::nullopt,
         Why::NobodyNamedAfter},
        {"marker off, the identification after it not whole",
         {C::MarkerOff, M::Stays, k777, false, false, true, Naming::NotWhole}, std::nullopt, Why::NamingNotWhole},
        {"urgent, its interrogation unanswered", {C::Urgent, M::AfterASlot, std::nullopt}, std::nullopt,
         Why::NobodyNamedAfter},
        {"a threshold step's stop, nothing named after it", {C::Stop, M::AfterASlot, std::nullopt}, std::nullopt,
         Why::NobodyNamedAfter},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(c.what);
        Sketch sketch;
        const std::uint64_t request = write(c.story, sketch);
        const TakerVerdict v = whoTook(sketch.items(), request, std::nullopt, true);
        EXPECT_EQ(v.taker, c.taker);
        EXPECT_EQ(v.known(), c.taker.has_value());
        if (!c.taker) {
            EXPECT_EQ(v.why, c.why);
        }
    }
}

namespace {

struct StreamCell {
    const char* what;
    std::function<std::uint64_t(Sketch&)> stream;  // the stream; its request's number
    std::optional<PacerAddress> taker;             // none: unknown, for `why`
    Why why = Why::None;
    std::optional<PacerAddress> namedAfter = std::nullopt;  // the unknown's other pacemaker, where named
};

// 23807 named, its idle slot, then `command` asked; its answer in the next read.
std::uint64_t askedOf23807(Sketch& s, Command command, std::optional<PacerAddress> addressed = std::nullopt) {
    s.named(k23807).idle();
    const std::uint64_t r = s.ask(command, addressed);
    s.read().answer(r);
    return r;
}

}  // namespace

// Streams the generated stories leave out: addressed requests, a pacemaker's
// own program's statuses, an end's ended status, a temporary program's
// start, the link lost, refusals.
TEST(WhoTook, TellsWhatEachStreamShows) {
    using C = Command;
    const StreamCell cells[] = {
        {"an addressed acceptance amid another's statuses",
         [](Sketch& s) {
             s.named(k23807).idle();
             const std::uint64_t r = s.ask(C::WriteParameters, k23807);
             s.read().status().answer(r).status();
             return r;
         },
         k23807},
        {"an identification names its own",
         [](Sketch& s) {
             s.named(k23807).status();
             const std::uint64_t r = s.ask(C::Identify);
             s.read().status().answer(r, true, k777);
             return r;
         },
         k777},
        {"a refusal of an addressed request, another named after it",
         [](Sketch& s) {
             s.named(k23807).idle();
             const std::uint64_t r = s.ask(C::ReadStatistics, k23807);
             s.read().answer(r, false).read().named(k4242);
             return r;
         },
         std::nullopt, Why::AnotherNamedAfter, k4242},
        // 23807's own program's statuses show no other pacemaker.
        {"urgent amid 23807's own program's statuses, 23807 named after",
         [](Sketch& s) {
             s.named(k23807).status(k23807);
             const std::uint64_t r = s.ask(C::Urgent);
             s.read().status(k23807).answer(r).status(k23807).read().named(k23807).status(k23807);
             return r;
         },
         k23807},
        {"urgent with 23807's own program's status in one piece, 4242 named",
         [](Sketch& s) {
             const std::uint64_t r = askedOf23807(s, C::Urgent);
             s.status(k23807).read().named(k4242).read().idle();
             return r;
         },
         std::nullopt, Why::AnotherNamedAfter, k4242},
        // An end: 23807's ended status after it.
        {"end, its ended status, 777 named running",
         [](Sketch& s) {
             const std::uint64_t r = askedOf23807(s, C::TempEnd);
             s.read().ended().read().named(k777).read().status();
             return r;
         },
         k23807},
        {"end, its ended status and 777's in one write, 777 named with its status in one piece",
         [](Sketch& s) {
             const std::uint64_t r = askedOf23807(s, C::TempEnd);
             s.ended().status().read().named(k777).status();
             return r;
         },
         k23807},
        {"end, its ended status, 777 named with a status in one piece and nothing before",
         [](Sketch& s) {
             const std::uint64_t r = askedOf23807(s, C::TempEnd);
             s.read().ended().read().named(k777).status();
             return r;
         },
         std::nullopt, Why::AnotherNamedAfter, k777},
        {"end, its ended status, 4242 named idle",
         [](Sketch& s) {
             const std::uint64_t r = askedOf23807(s, C::TempEnd);
             s.read().ended().read().named(k4242).read().idle();
             return r;
         },
         std::nullopt, Why::AnotherNamedAfter, k4242},
        {"end acknowledged, the wand over none, then 777's statuses",
         [](Sketch& s) {
             const std::uint64_t r = askedOf23807(s, C::TempEnd);
             s.read().idle().read().idle().read().status().read().named(k777).read().status();
             return r;
         },
         k23807},
        {"end acknowledged, 777's statuses at once",
         [](Sketch& s) {
             const std::uint64_t r = askedOf23807(s, C::TempEnd);
             s.read().status().read().named(k777).read().status();
             return r;
         },
         std::nullopt, Why::AnotherNamedAfter, k777},
        {"end acknowledged, 777's status in one piece with it",
         [](Sketch& s) {
             const std::uint64_t r = askedOf23807(s, C::TempEnd);
             s.status().read().named(k777).read().status();
             return r;
         },
         std::nullopt, Why::StatusesWithAnswer, k777},
        // A temporary program's start is answered by its first status.
        {"start, its statuses, 23807 named running",
         [](Sketch& s) {
             s.named(k23807).idle();
             const std::uint64_t r = s.ask(C::TempStart, k23807);
             s.read().answer(r).read().status().read().named(k23807).read().status();
             return r;
         },
         k23807},
        {"start, its first status, then 777 named running",
         [](Sketch& s) {
             s.named(k23807).idle();
             const std::uint64_t r = s.ask(C::TempStart, k23807);
             s.read().answer(r).read().status().read().named(k777).read().status();
             return r;
         },
         std::nullopt, Why::AnotherNamedAfter, k777},
        {"start refused", [](Sketch& s) {
             s.named(k23807).idle();
             const std::uint64_t r = s.ask(C::TempStart, k23807);
             s.read().answer(r, false).read().named(k23807).read().idle();
             return r;
         },
         k23807},
        // The link went: an identification before it says nothing of after.
        {"urgent after the wand's return, 23807 in hand, 4242 named",
         [](Sketch& s) {
             s.named(k23807).idle().lost().read().idle();
             const std::uint64_t r = s.ask(C::Urgent);
             s.read().answer(r).read().idle().read().named(k4242).read().idle();
             return r;
         },
         std::nullopt, Why::AnotherNamedAfter, k4242},
        {"marker off, the link lost before its identification",
         [](Sketch& s) {
             const std::uint64_t r = askedOf23807(s, C::MarkerOff);
             s.read().idle().lost();
             return r;
         },
         std::nullopt, Why::NobodyNamedAfter},
    };
    for (const StreamCell& c : cells) {
        SCOPED_TRACE(c.what);
        Sketch sketch;
        const std::uint64_t request = c.stream(sketch);
        const TakerVerdict v = whoTook(sketch.items(), request, k23807, true);
        EXPECT_EQ(v.taker, c.taker);
        EXPECT_EQ(v.known(), c.taker.has_value());
        if (!c.taker) {
            EXPECT_EQ(v.why, c.why);
            EXPECT_EQ(v.namedAfter, c.namedAfter);
        }
    }
}

// An answer waits for the identification after it only where the stream may
// still show another pacemaker; urgent programming waits through failed
// identifications where nothing gives it to the pacemaker named before it.
TEST(WhoTook, WaitsForTheIdentificationAfterOnlyWhereItTells) {
    using C = Command;
    const struct {
        const char* what;
        std::function<std::uint64_t(Sketch&)> stream;
        std::optional<PacerAddress> meant;
        bool settled;
        Told told;
    } rows[] = {
        {"an addressed acceptance", [](Sketch& s) { return askedOf23807(s, C::Reset, k23807); }, k23807, false,
         Told::Taken},
        {"a threshold step's stop, its identification to come", [](Sketch& s) { return askedOf23807(s, C::Stop); },
         k23807, false, Told::NotYet},
        {"a threshold end, its identification to come", [](Sketch& s) { return askedOf23807(s, C::ThresholdEnd); },
         k23807, false, Told::NotYet},
        {"a threshold step with statuses behind it, judged now",
         [](Sketch& s) {
             const std::uint64_t r = askedOf23807(s, C::Stop);
             s.status();
             return r;
         },
         k23807, true, Told::Unknown},
        {"urgent, its interrogation to come", [](Sketch& s) { return askedOf23807(s, C::Urgent); }, k23807, false,
         Told::NotYet},
        {"urgent, its interrogation over without a naming",
         [](Sketch& s) {
             const std::uint64_t r = askedOf23807(s, C::Urgent);
             s.read().idle();
             return r;
         },
         k23807, true, Told::Taken},
        {"urgent, a running program's status behind it, its interrogation over without a naming",
         [](Sketch& s) {
             const std::uint64_t r = askedOf23807(s, C::Urgent);
             s.read().status();
             return r;
         },
         k23807, true, Told::NotYet},
        {"urgent, nobody named before it", [](Sketch& s) {
             const std::uint64_t r = s.ask(C::Urgent);
             s.read().answer(r).read().idle();
             return r;
         },
         k23807, true, Told::NotYet},
        {"urgent, nobody named before it nor meant, 4242 named after", [](Sketch& s) {
             const std::uint64_t r = s.ask(C::Urgent);
             s.read().answer(r).read().status().named(std::nullopt).read().named(k4242);
             return r;
         },
         std::nullopt, false, Told::Taken},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Sketch sketch;
        const std::uint64_t request = row.stream(sketch);
        EXPECT_EQ(whoTook(sketch.items(), request, row.meant, row.settled).told, row.told);
    }
}

// The frames without an address that change the pacemaker (the marker
// switch off, a threshold test's end, a threshold step's stop, urgent
// programming) get one verdict on one stream. 23807 is identified and takes
// the frame alone, no other pacemaker anywhere; then nobody answers the
// identification after it, or it does not go out whole, or the wand is
// lifted and the link lost. Nothing shows another pacemaker, but an idle one
// the wand reached unseen just before the frame would leave the same stream:
// unknown, with 23807 the only pacemaker named, and never told as 23807's
// while the identification after it is to come. Answered by 23807 it is
// 23807's, whatever the command.
TEST(WhoTook, GivesOneVerdictForOneStreamWhateverTheCommand) {
    using C = Command;
    const struct {
        const char* what;
        std::function<void(Sketch&)> after;  // what follows the answer
        std::optional<PacerAddress> taker;   // none: unknown, for `why`
        Why why = Why::None;
    } streams[] = {
        {"the identification after it unanswered", [](Sketch& s) { s.read().idle().read().named(std::nullopt); },
         std::nullopt, Why::NobodyNamedAfter},
        {"the identification after it not whole",
         [](Sketch& s) { s.read().idle().read().named(std::nullopt, false); }, std::nullopt, Why::NamingNotWhole},
        {"the wand lifted, the link lost", [](Sketch& s) { s.read().idle().read().lost(); }, std::nullopt,
         Why::NobodyNamedAfter},
        {"the identification unanswered, then the link lost",
         [](Sketch& s) { s.read().idle().read().named(std::nullopt).read().lost(); }, std::nullopt,
         Why::NobodyNamedAfter},
        {"23807 named after it", [](Sketch& s) { s.read().idle().read().named(k23807).read().idle(); }, k23807},
    };
    for (const auto& stream : streams) {
        for (const Command command : {C::MarkerOff, C::ThresholdEnd, C::Stop, C::Urgent}) {
            SCOPED_TRACE(std::string(stream.what) + ", " + std::string(commandSpec(command).name));
            Sketch sketch;
            const std::uint64_t request = askedOf23807(sketch, command);
            // Up to the identification after it, nothing is told.
            sketch.read().idle();
            EXPECT_EQ(whoTook(sketch.items(), request).told, Told::NotYet);
            stream.after(sketch);
            for (const bool settled : {false, true}) {
                const TakerVerdict v = whoTook(sketch.items(), request, std::nullopt, settled);
                EXPECT_EQ(v.meant, k23807);
                EXPECT_EQ(v.taker, stream.taker);
                EXPECT_EQ(v.known(), stream.taker.has_value());
                if (!stream.taker) {
                    EXPECT_EQ(v.why, stream.why);
                    EXPECT_EQ(v.possible(), std::vector<PacerAddress>{k23807});
                }
            }
        }
    }
}

// Urgent programming that nobody was identified before: a lost link before
// any naming ends its wait, and no identification after the wand's return
// gives it to the pacemaker found there; one identified before it is still
// held against the naming after the return.
TEST(WhoTook, ALostLinkEndsTheWaitOfAnUrgentProgrammingNobodyWasIdentifiedFor) {
    const struct {
        const char* what;
        bool namedBefore;
        std::optional<PacerAddress> meant;
        std::optional<PacerAddress> namedAfter;
        Told told;
        Why why;
        std::optional<PacerAddress> taker;
    } rows[] = {
        {"nobody meant, the link lost", false, std::nullopt, std::nullopt, Told::Unknown, Why::LinkLostFirst,
         std::nullopt},
        {"nobody meant, 4242 named after the return", false, std::nullopt, k4242, Told::Unknown, Why::LinkLostFirst,
         std::nullopt},
        {"23807 in hand, 23807 named after the return", false, k23807, k23807, Told::Unknown, Why::LinkLostFirst,
         std::nullopt},
        {"23807 named before it, 4242 named after the return", true, k23807, k4242, Told::Unknown,
         Why::AnotherNamedAfter, std::nullopt},
        {"23807 named before it, 23807 named after the return", true, k23807, k23807, Told::Taken, Why::None,
         k23807},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Sketch s;
        if (row.namedBefore) s.named(k23807).read().idle();
        const std::uint64_t r = s.ask(Command::Urgent);
        s.read().answer(r).read().idle().lost();
        if (row.namedAfter) s.read().named(*row.namedAfter).read().idle();
        for (const bool settled : {false, true}) {
            const TakerVerdict v = whoTook(s.items(), r, row.meant, settled);
            EXPECT_EQ(v.told, row.told);
            EXPECT_EQ(v.why, row.why);
            EXPECT_EQ(v.taker, row.taker);
        }
    }
}

// Whether the pacemaker an identification named runs a program: statuses
// before its answer or read apart after it say so; statuses in one piece
// with its answer say nothing.
TEST(WhoAnswered, APacemakerNamedRunsByTheStatusesAroundItsNaming) {
    using S = StatusesAroundAnswer;
    const struct {
        S around;
        bool runs;
    } rows[] = {{S::None, false}, {S::Before, true}, {S::Behind, false}, {S::After, true}};
    for (const auto& row : rows) {
        const NamedUnderWand named = namedUnderWand(k777, row.around);
        EXPECT_EQ(named.runsProgram, row.runs) << static_cast<int>(row.around);
        EXPECT_EQ(named.statuses, row.around);
        EXPECT_EQ(runsUnderWand(row.around), row.runs);
    }
}

// The unknown's notice says why it is unknown and what to do; a request
// another pacemaker took is said as such.
TEST(WhoTook, IsToldWithItsReason) {
    const auto verdict = [](Why why, std::optional<PacerAddress> after) {
        TakerVerdict v;
        v.told = Told::Unknown;
        v.meant = k23807;
        v.why = why;
        v.namedAfter = after;
        return v;
    };
    const struct {
        TakerVerdict verdict;
        const char* atRisk;
        const char* next;
        std::string text;
    } rows[] = {
        {verdict(Why::StatusesWithAnswer, k777), "", "",
         "Marker Off Result Unknown: a temporary program's statuses came with the answer,\nso pacemaker 23807 or "
         "pacemaker 777 may have taken it:\nplace the wand over pacemaker 23807 and interrogate it"},
        {verdict(Why::StatusesWithAnswer, std::nullopt), "", "",
         "Marker Off Result Unknown: a temporary program's statuses came with the answer,\nso pacemaker 23807 or "
         "another pacemaker may have taken it:\nplace the wand over pacemaker 23807 and interrogate it"},
        {verdict(Why::AnotherNamedAfter, k4242), "pacemaker 23807 may still hold its earlier values",
         "place the wand over it and interrogate it",
         "Marker Off Result Unknown: pacemaker 4242 is under the wand, not pacemaker 23807,\nand either of them may "
         "have taken it: pacemaker 23807 may still hold its earlier values:\nplace the wand over it and interrogate "
         "it"},
        {verdict(Why::NobodyNamedAfter, std::nullopt), "", "",
         "Marker Off Result Unknown: no pacemaker under the wand answered the identification after it,\nso "
         "pacemaker 23807 may not have taken it:\nplace the wand over pacemaker 23807 and interrogate it"},
        {verdict(Why::NamingNotWhole, std::nullopt), "", "",
         "Marker Off Result Unknown: the identification after it did not go out whole,\nso no pacemaker was named "
         "after it, and pacemaker 23807 may not have taken it:\nplace the wand over pacemaker 23807 and interrogate "
         "it"},
        {verdict(Why::LinkLostFirst, std::nullopt), "", "",
         "Marker Off Result Unknown: the link was lost before any identification named the pacemaker under the "
         "wand,\nso pacemaker 23807 may not have taken it:\nplace the wand over pacemaker 23807 and interrogate it"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(answerUnknownText("Marker Off", k23807, row.verdict, row.atRisk, row.next), row.text);
    EXPECT_EQ(takenByAnotherText("threshold end", k777,
                                 "pacemaker 23807's test was not ended and it holds its last step's values",
                                 "place the wand over it and press Program to program its values again"),
              "Pacemaker 777 took the threshold end: pacemaker 23807's test was not ended and it holds its last "
              "step's values:\nplace the wand over it and press Program to program its values again");
}

// ---- The record the link keeps

namespace {

using linkbytes::Bytes;
using linkbytes::operator+;

Bytes wire(const Bytes& logical) { return linkbytes::wireReply(logical); }
const Bytes kRunning = wire({0x03, 0x02, 0x19, 0x30});
const Bytes kEndedStatus = wire({0x05, 0x03, 0x19, 0x00, 0x24});
const Bytes kSlot = linkbytes::stream(1);  // an ECG frame and its marker frame

std::vector<Kind> kindsOf(std::span<const StreamItem> items) {
    std::vector<Kind> kinds;
    for (const StreamItem& i : items) kinds.push_back(i.kind);
    return kinds;
}

}  // namespace

// Each read frame by frame as it came: a running program's status with the
// pacemaker the reader knows it is of, an ended status, a slot of no running
// program, and the awaited request's answer at its place, an
// identification's naming its pacemaker; a frame cut off at the end of a
// read is completed by the next; nothing else is an item.
TEST(StreamRecord, KeepsEachReadFrameByFrame) {
    StreamRecord r;
    // The reader knows each status as the program of the pacemaker last named.
    const StreamRecord::StatusesOf lastNamed = [](const std::optional<PacerAddress>& named) { return named; };
    r.noteRead(kSlot + kRunning, [](const std::optional<PacerAddress>&) { return k777; }, 10);
    const std::uint64_t id = r.noteRequest(Command::Identify, std::nullopt, true, 20);
    const Bytes naming = wire({0x04, 0x04, 0x02, 28, 0x5C, 0xFF});
    const Bytes both = kRunning + naming + kRunning;
    const std::size_t cutAt = kRunning.size() + 3;
    r.noteRead(std::span(both).first(cutAt), lastNamed, 30);
    r.noteRead(std::span(both).subspan(cutAt), lastNamed, 40);
    const std::uint64_t urgent = r.noteRequest(Command::Urgent, std::nullopt, true, 50);
    r.noteRead(wire({0x04, 0x01, 0x02}) + kEndedStatus, lastNamed, 60);  // another command's echo
    const std::uint64_t end = r.noteRequest(Command::TempEnd, std::nullopt, false, 70);
    r.noteRead(wire({0x04, 0x01, 0x1A}), lastNamed, 80);
    r.noteLinkLost(90);
    r.noteRead(kRunning, lastNamed, 100);

    const std::span<const StreamItem> items = r.items();
    EXPECT_EQ(kindsOf(items),
              (std::vector<Kind>{Kind::Idle, Kind::Running, Kind::Request, Kind::Running, Kind::Answer, Kind::Running,
                                 Kind::Request, Kind::Ended, Kind::Unanswered, Kind::Request, Kind::Answer,
                                 Kind::LinkLost, Kind::Running}));
    EXPECT_EQ(items[0].read, items[1].read);
    EXPECT_EQ(items[1].pacer, k777);
    EXPECT_EQ(items[3].pacer, std::nullopt);  // before the naming
    EXPECT_EQ(items[5].pacer, k23807);        // after it
    EXPECT_EQ(items[12].pacer, std::nullopt);  // the link went since
    EXPECT_EQ(items[2].request, id);
    EXPECT_EQ(items[4].request, id);
    EXPECT_EQ(items[4].pacer, k23807);
    EXPECT_TRUE(items[4].accepted);
    EXPECT_EQ(items[4].read, items[5].read);
    EXPECT_NE(items[3].read, items[4].read);
    EXPECT_EQ(items[8].request, urgent);  // its answer no longer told apart once the next request left
    EXPECT_EQ(items[9].request, end);
    EXPECT_FALSE(items[9].whole);
    EXPECT_EQ(items[10].command, Command::TempEnd);
    EXPECT_EQ(items[6].atMs, 50);
}

// What answers a request: its acceptance or refusal; a program's first
// status answers its start whatever the status's length; "in progress"
// answers nothing; a start refused as not interrogated ends no program.
TEST(StreamRecord, TakesTheAnswerByStatusAndEcho) {
    const struct {
        const char* what;
        Command command;
        Bytes frame;
        std::vector<Kind> kinds;  // after the request
        bool accepted;
    } rows[] = {
        {"urgent accepted", Command::Urgent, wire({0x04, 0x01, 0x0B}), {Kind::Answer}, true},
        {"urgent refused", Command::Urgent, wire({0x05, 0x02, 0x0B, 0x45}), {Kind::Answer}, false},
        {"urgent in progress", Command::Urgent, wire({0x03, 0x01, 0x0B}), {}, false},
        {"a start's first status, short", Command::TempStart, wire({0x03, 0x01, 0x19}), {Kind::Answer}, true},
        {"a start's first status", Command::TempStart, kRunning, {Kind::Answer}, true},
        {"a start refused", Command::TempStart, wire({0x05, 0x02, 0x19, 0x4F}), {Kind::Answer}, false},
        {"an end's acknowledgement", Command::TempEnd, wire({0x04, 0x02, 0x1A, 0x00}), {Kind::Answer}, true},
        {"a start refused, awaited by nothing", Command::Identify, wire({0x05, 0x02, 0x19, 0x4F}), {}, false},
        {"a program ended, awaited by nothing", Command::Identify, kEndedStatus, {Kind::Ended}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        StreamRecord r;
        r.noteRequest(row.command, std::nullopt, true, 0);
        r.noteRead(row.frame, {}, 1);
        const std::span<const StreamItem> items = r.items().subspan(1);
        EXPECT_EQ(kindsOf(items), row.kinds);
        if (!items.empty() && items[0].kind == Kind::Answer) {
            EXPECT_EQ(items[0].accepted, row.accepted);
        }
    }
}

// A run of the same slots keeps its first and its last; the oldest items go
// once the record is full.
TEST(StreamRecord, KeepsARunOfSlotsByItsFirstAndLast) {
    StreamRecord r;
    for (int k = 0; k < 50; ++k) r.noteRead(kSlot, {}, k);
    r.noteRead(kRunning, {}, 50);
    ASSERT_EQ(kindsOf(r.items()), (std::vector<Kind>{Kind::Idle, Kind::Idle, Kind::Running}));
    EXPECT_EQ(r.items()[0].atMs, 0);
    EXPECT_EQ(r.items()[1].atMs, 49);
    for (std::size_t k = 0; k < StreamRecord::kMostItems; ++k) r.noteRequest(Command::Identify, std::nullopt, true, 0);
    EXPECT_LE(r.items().size(), StreamRecord::kMostItems);
    EXPECT_EQ(r.items().back().request, r.lastRequest());
}
