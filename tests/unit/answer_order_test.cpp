// Who answered a request, from the order of the stream: the pacemaker named
// before it, the one named after it, or unknown, for each place a running
// program's statuses can stand and each identification that brackets it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "link/answer_order.h"

using namespace telemetry;

namespace {

const PacerAddress k23807{28, 0x5C, 0xFF};
const PacerAddress k777{9, 0x03, 0x09};
const PacerAddress k4242{28, 0x10, 0x92};

using S = StatusesAroundAnswer;
using C = AnswerCheck;

struct Row {
    const char* what;
    S statuses;
    C check;
    std::optional<PacerAddress> after;  // named after the answer
    S afterStatuses;                    // where statuses stood around that identification's answer
    bool shownAfter;
    std::optional<PacerAddress> answerer;  // none: unknown
    bool ownProgram = false;  // the statuses around the answer are 23807's own program's
    bool ownEnded = false;    // 23807's ended status came after the answer
};

}  // namespace

TEST(WhoAnswered, IsReadFromTheStreamInOrder) {
    const std::optional<PacerAddress> unknown;
    const Row rows[] = {
        // Nothing but the answer: the pacemaker named before it.
        {"addressed answer, nothing else", S::None, C::NamedBefore, std::nullopt, S::None, false, k23807},
        {"named before, another named later", S::None, C::NamedBefore, k4242, S::None, false, k23807},
        // Statuses behind the answer, in one piece with it: unknown, unless
        // the pacemaker named after is the one before, running its program.
        {"statuses behind, not named yet", S::Behind, C::NamedBefore, std::nullopt, S::None, false, unknown},
        {"statuses behind, 777 named", S::Behind, C::NamedBefore, k777, S::After, false, unknown},
        {"statuses behind, 23807 named running", S::Behind, C::NamedAfter, k23807, S::After, false, k23807},
        {"statuses behind, 23807 named idle", S::Behind, C::NamedBefore, k23807, S::None, false, unknown},
        // A status in one piece with the naming's own answer orders nothing:
        // its program is not known to run.
        {"statuses behind, 23807 named with a status in one piece", S::Behind, C::NamedAfter, k23807, S::Behind, false,
         unknown},
        // Statuses before the answer: the running program's pacemaker, while it still runs.
        {"statuses before, 777 named running", S::Before, C::NamedAfter, k777, S::After, false, k777},
        {"statuses before, 777 named running before its answer", S::Before, C::NamedAfter, k777, S::Before, false,
         k777},
        {"statuses before, 777 named with a status in one piece", S::Before, C::NamedAfter, k777, S::Behind, false,
         unknown},
        {"statuses before, 23807 named idle", S::Before, C::NamedBefore, k23807, S::None, false, unknown},
        // An end or a start (and a threshold end, a marker switch off): the
        // identification after must name the same pacemaker.
        {"end, 23807 named after", S::None, C::NamedBeforeAndAfter, k23807, S::None, false, k23807},
        {"end, 23807 named with 777's status in one piece", S::None, C::NamedBeforeAndAfter, k23807, S::Behind, false,
         k23807},
        {"end, 4242 named after", S::None, C::NamedBeforeAndAfter, k4242, S::None, false, unknown},
        {"end, 777 named after running once 23807's ended", S::None, C::NamedBeforeAndAfter, k777, S::After, true,
         k23807},
        {"end, 777 named with 4242's status in one piece", S::None, C::NamedBeforeAndAfter, k777, S::Behind, false,
         unknown},
        {"start, 777 named after running", S::None, C::NamedBeforeAndAfter, k777, S::After, false, unknown},
        {"end, nobody named after", S::None, C::NamedBeforeAndAfter, std::nullopt, S::None, false, unknown},
        // Urgent programming: judged by its interrogation's identification
        // as an end is; unanswered, nothing stands against 23807.
        {"urgent, 23807 named by its interrogation", S::None, C::NamedAfter, k23807, S::None, false, k23807},
        {"urgent, 4242 named by its interrogation", S::None, C::NamedAfter, k4242, S::None, false, unknown},
        {"urgent, statuses between it and 777 named", S::None, C::NamedAfter, k777, S::After, true, k23807},
        {"urgent, not named after", S::None, C::NamedAfter, std::nullopt, S::None, false, k23807},
        // A pacemaker's own statuses show no other one: its ended status
        // after the end's acknowledgement puts a program that runs under
        // the wand once it came after the answer, and the statuses of the
        // program it runs itself order nothing against it.
        {"end, its ended status, 777 named running", S::None, C::NamedBeforeAndAfter, k777, S::After, false, k23807,
         false, true},
        {"end, its ended status, 777's status, 777 named with its status in one piece", S::None,
         C::NamedBeforeAndAfter, k777, S::Behind, true, k23807, false, true},
        {"end, its ended status, 777 named with a status in one piece and nothing before", S::None,
         C::NamedBeforeAndAfter, k777, S::Behind, false, unknown, false, true},
        {"end, its ended status, 4242 named idle", S::None, C::NamedBeforeAndAfter, k4242, S::None, false, unknown,
         false, true},
        {"urgent amid 23807's own program's statuses, 23807 named after", S::Before, C::NamedAfter, k23807, S::None,
         false, k23807, true},
        {"urgent with 23807's own program's status in one piece, 23807 named with one too", S::Behind, C::NamedAfter,
         k23807, S::Behind, false, k23807, true},
        {"urgent with 23807's own program's status in one piece, 4242 named", S::Behind, C::NamedAfter, k4242,
         S::None, false, unknown, true},
        {"addressed answer amid 23807's own program's statuses", S::Before, C::NamedBefore, std::nullopt, S::None,
         false, k23807, true},
        // A frame without an address taken as 777 begins its program: its
        // first status in one piece with the answer, 777 named running.
        {"threshold end, 777's first status behind it, 777 named running", S::Behind, C::NamedBeforeAndAfter, k777,
         S::After, false, unknown},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        AnswerFacts facts;
        facts.namedBefore = k23807;
        facts.statuses = row.statuses;
        facts.check = row.check;
        facts.namedAfter = row.after;
        facts.namedAfterStatuses = row.afterStatuses;
        facts.shownAfterAnswer = row.shownAfter;
        facts.ownProgramStatuses = row.ownProgram;
        facts.ownEndedAfterAnswer = row.ownEnded;
        EXPECT_EQ(whoAnswered(facts).pacer, row.answerer);
    }
}

// Which answers wait for the identification after them: those a frame
// without an address brought, and those another pacemaker's statuses may
// have come with; the statuses of the named pacemaker's own program never.
TEST(WhoAnswered, AnAnswerWaitsForItsNamingOnlyWhereTheStreamMayShowAnother) {
    const struct {
        const char* what;
        S statuses;
        C check;
        bool ownProgram;
        bool waits;
    } rows[] = {
        {"addressed, nothing around", S::None, C::NamedBefore, false, false},
        {"addressed, statuses behind", S::Behind, C::NamedBefore, false, true},
        {"addressed, its own program's statuses behind", S::Behind, C::NamedBefore, true, false},
        {"addressed, its own program's statuses before", S::Before, C::NamedBefore, true, false},
        {"an end, its own program's statuses before", S::Before, C::NamedBeforeAndAfter, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        AnswerFacts facts;
        facts.namedBefore = k23807;
        facts.statuses = row.statuses;
        facts.check = row.check;
        facts.ownProgramStatuses = row.ownProgram;
        EXPECT_EQ(answererNeedsNamingAfter(facts), row.waits);
    }
}

// Nobody named before the request (urgent programming before the first
// identification, at start-up): no pacemaker stands against the one its
// interrogation names, whatever statuses came with the answer or after it;
// nobody named, who answered is unknown.
TEST(WhoAnswered, NobodyNamedBeforeTheRequest) {
    struct NamedRow {
        const char* what;
        S statuses;
        std::optional<PacerAddress> after;
        S afterStatuses;
        std::optional<PacerAddress> answerer;
    };
    const NamedRow rows[] = {
        {"statuses behind, 23807 named running", S::Behind, k23807, S::After, k23807},
        {"statuses behind, 23807 named idle", S::Behind, k23807, S::None, k23807},
        {"statuses before, 23807 named idle", S::Before, k23807, S::None, k23807},
        {"statuses shown after it, 23807 named running", S::None, k23807, S::After, k23807},
        {"statuses behind, nobody named", S::Behind, std::nullopt, S::None, std::nullopt},
        {"nothing else, 4242 named", S::None, k4242, S::None, k4242},
    };
    for (const NamedRow& row : rows) {
        SCOPED_TRACE(row.what);
        AnswerFacts facts;
        facts.statuses = row.statuses;
        facts.check = C::NamedAfter;
        facts.namedAfter = row.after;
        facts.namedAfterStatuses = row.afterStatuses;
        facts.shownAfterAnswer = runsUnderWand(row.afterStatuses);
        EXPECT_EQ(whoAnswered(facts).pacer, row.answerer);
    }
}

// Whether the pacemaker an identification named runs a program: statuses
// before its answer or read apart after it say so; statuses in one piece
// with its answer say nothing.
TEST(WhoAnswered, APacemakerNamedRunsByTheStatusesAroundItsNaming) {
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

// The unknown answer's notice says why it is unknown and what to do: the
// statuses around it, another pacemaker named after it, or nobody answering
// the identification after it.
TEST(WhoAnswered, AnUnknownAnswerIsToldWithItsReason) {
    AnswerFacts statuses;
    statuses.namedBefore = k23807;
    statuses.statuses = S::Behind;
    statuses.namedAfter = k777;
    AnswerFacts another;
    another.namedBefore = k23807;
    another.namedAfter = k4242;
    AnswerFacts nobody;
    nobody.namedBefore = k23807;
    AnswerFacts ownStatuses = another;
    ownStatuses.statuses = S::Behind;
    ownStatuses.ownProgramStatuses = true;
    const struct {
        AnswerFacts facts;
        const char* atRisk;
        const char* next;
        std::string text;
    } rows[] = {
        {statuses, "", "",
         "Marker Off Result Unknown: a temporary program's statuses came with the answer,\nso pacemaker 23807 or "
         "pacemaker 777 may have taken it:\nplace the wand over pacemaker 23807 and interrogate it"},
        {another, "pacemaker 23807 may still hold its earlier values", "place the wand over it and interrogate it",
         "Marker Off Result Unknown: pacemaker 4242 is under the wand, not pacemaker 23807,\nand either of them may "
         "have taken it: pacemaker 23807 may still hold its earlier values:\nplace the wand over it and interrogate "
         "it"},
        {nobody, "", "",
         "Marker Off Result Unknown: no pacemaker under the wand answered the identification after it,\nso "
         "pacemaker 23807 may not have taken it:\nplace the wand over pacemaker 23807 and interrogate it"},
        // 23807's own program's statuses came with it: the reason is 4242 named after it.
        {ownStatuses, "", "",
         "Marker Off Result Unknown: pacemaker 4242 is under the wand, not pacemaker 23807,\nand either of them may "
         "have taken it:\nplace the wand over pacemaker 23807 and interrogate it"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(answerUnknownText("Marker Off", k23807, row.facts, row.atRisk, row.next), row.text);
}
