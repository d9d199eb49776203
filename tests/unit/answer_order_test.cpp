// Who answered a request, from the order of the stream: the pacemaker named
// before it, the one named after it, or unknown, for each place a running
// program's statuses can stand and each identification that brackets it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "link/answer_order.h"

using namespace telemetry;

namespace {

const PacerAddress k23807{28, 0x5D, 0x1F};
const PacerAddress k777{9, 0x03, 0x09};
const PacerAddress k4242{28, 0x10, 0x92};

using S = StatusesAroundAnswer;
using C = AnswerCheck;

struct Row {
    const char* what;
    S statuses;
    C check;
    std::optional<PacerAddress> after;  // named after the answer
    bool afterRuns;
    bool shownAfter;
    std::optional<PacerAddress> answerer;  // none: unknown
};

}  // namespace

TEST(WhoAnswered, IsReadFromTheStreamInOrder) {
    const std::optional<PacerAddress> unknown;
    const Row rows[] = {
        // Nothing but the answer: the pacemaker named before it.
        {"addressed answer, nothing else", S::None, C::NamedBefore, std::nullopt, false, false, k23807},
        {"named before, another named later", S::None, C::NamedBefore, k4242, false, false, k23807},
        // Statuses behind the answer, in one piece with it: unknown, unless
        // the pacemaker named after is the one before, running its program.
        {"statuses behind, not named yet", S::Behind, C::NamedBefore, std::nullopt, false, false, unknown},
        {"statuses behind, 777 named", S::Behind, C::NamedBefore, k777, true, false, unknown},
        {"statuses behind, 23807 named running", S::Behind, C::NamedAfter, k23807, true, false, k23807},
        {"statuses behind, 23807 named idle", S::Behind, C::NamedBefore, k23807, false, false, unknown},
        // Statuses before the answer: the running program's pacemaker, while it still runs.
        {"statuses before, 777 named running", S::Before, C::NamedAfter, k777, true, false, k777},
        {"statuses before, 23807 named idle", S::Before, C::NamedBefore, k23807, false, false, unknown},
        // An end or a start: the identification after must name the same pacemaker.
        {"end, 23807 named after", S::None, C::NamedBeforeAndAfter, k23807, false, false, k23807},
        {"end, 4242 named after", S::None, C::NamedBeforeAndAfter, k4242, false, false, unknown},
        {"end, 777 named after running once 23807's ended", S::None, C::NamedBeforeAndAfter, k777, true, true, k23807},
        {"start, 777 named after running", S::None, C::NamedBeforeAndAfter, k777, true, false, unknown},
        {"end, nobody named after", S::None, C::NamedBeforeAndAfter, std::nullopt, false, false, unknown},
        // Urgent programming: its own interrogation names who holds it.
        {"urgent, 4242 named by its interrogation", S::None, C::NamedAfter, k4242, false, false, k4242},
        {"urgent, statuses between it and 777 named", S::None, C::NamedAfter, k777, true, true, k23807},
        {"urgent, not named after", S::None, C::NamedAfter, std::nullopt, false, false, k23807},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        AnswerFacts facts;
        facts.namedBefore = k23807;
        facts.statuses = row.statuses;
        facts.check = row.check;
        facts.namedAfter = row.after;
        facts.namedAfterRuns = row.afterRuns;
        facts.shownAfterAnswer = row.shownAfter;
        EXPECT_EQ(whoAnswered(facts).pacer, row.answerer);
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
        bool afterRuns;
        std::optional<PacerAddress> answerer;
    };
    const NamedRow rows[] = {
        {"statuses behind, 23807 named running", S::Behind, k23807, true, k23807},
        {"statuses behind, 23807 named idle", S::Behind, k23807, false, k23807},
        {"statuses before, 23807 named idle", S::Before, k23807, false, k23807},
        {"statuses shown after it, 23807 named running", S::None, k23807, true, k23807},
        {"statuses behind, nobody named", S::Behind, std::nullopt, false, std::nullopt},
        {"nothing else, 4242 named", S::None, k4242, false, k4242},
    };
    for (const NamedRow& row : rows) {
        SCOPED_TRACE(row.what);
        AnswerFacts facts;
        facts.statuses = row.statuses;
        facts.check = C::NamedAfter;
        facts.namedAfter = row.after;
        facts.namedAfterRuns = row.afterRuns;
        facts.shownAfterAnswer = row.afterRuns;
        EXPECT_EQ(whoAnswered(facts).pacer, row.answerer);
    }
}
