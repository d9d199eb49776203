// Urgent programming is logged once, in the log the stream gives it to, and
// never lost. The program runs in a process of its own (as a clinician runs
// it) against the wand simulator over 23807 (model 28); 777 (model 11) runs
// a temporary program another programmer began, 4242 (a second model-28
// pacemaker) is idle. Every box is answered with its first button (Yes to end
// 777's program, Retry, OK) but those a row cancels. The wand slides as a row
// arms it, F4 is pressed, and, where a row ends the run (a kill as the
// interrogation after the acceptance goes out, a second after it, or once
// the entry is in its log before the journal lets go of it; SIGTERM; the
// window's close), the program is started again:
//  - the entry is written once the identification after the acceptance (or
//    the stream's order) tells who took it: "Urgent Programming OK:" there,
//    or "Urgent Programming Result Unknown:" in the log of the pacemaker
//    meant, never an OK followed by an Unknown;
//  - a pacemaker's own running program (23807's, its end not acknowledged;
//    777's, named after its statuses) orders nothing against it;
//  - an urgent programming no pacemaker was identified for stays on the
//    workstation's journal: the next identification writes it; a lost link
//    says so in its box, and no identification after the wand's return names
//    who took it; a run that ends first leaves it to the next start, which
//    says so and guesses no log;
//  - the unknown box names only the pacemakers the stream showed.
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmdlog/journal_format.h"
#include "link/discovery.h"
#include "platform/workstation.h"
#include "temporary_record_fixture.h"
#include "workstation_on_sim.h"

namespace {

using namespace temporaryrecord;
namespace fs = std::filesystem;

const Pacemaker kOwn{kModel, kSerial};
const Pacemaker kOther{11, 777};
const Pacemaker kIdle{kModel, 4242};
const std::string kUrgentUnknown = "Urgent Programming Result Unknown:";
const QString kLost = QStringLiteral("Interface connection lost, please check connection");
const QString kOfferOther = QStringLiteral("Pacemaker 777 under the wand runs a temporary program: end it now?");
const QString kTempError = QStringLiteral("Temporary programming Error");

QString unknownUnder(int serial) {
    return QStringLiteral(
               "Urgent Programming Result Unknown: pacemaker %1 is under the wand, not pacemaker 23807, | and either "
               "of "
               "them may have taken it: pacemaker 23807 may still hold its earlier values: | place the wand over it "
               "and interrogate it")
        .arg(serial);
}

int codeOf(const char* name) { return WorkstationOnSim::codeOf(name); }

class UrgentLoggedOnce;

struct UrgentRow {
    const char* name;
    std::function<void(UrgentLoggedOnce&)> play;  // to F4 and what follows it
    Ends ends;
    std::vector<std::string> own, other, idle;  // new entries of 23807's, 777's and 4242's logs
    QStringList boxes;                          // every box from F4 on, in order ("<time>" for its time)
    QStringList nextBoxes;                      // every box of the next start
    friend void PrintTo(const UrgentRow& r, std::ostream* os) { *os << r.name; }
};

class UrgentLoggedOnce : public ::testing::TestWithParam<UrgentRow>, public WorkstationOnSim {
public:
    WorkstationProcess& run() { return run_; }
    // The run's boxes as the rows compare them.
    QStringList boxesOfTheRun() { return boxesFrom(run_, 0); }

    // The child's answer `line` to `command`, once more than it said before.
    bool told(const char* command, const char* line, int withinMs = 2 * kStatusMs) {
        return WorkstationOnSim::told(run_, command, line, withinMs);
    }
    // The boxes shown and entries written before F4 are the row's preparation's.
    void beforeF4() {
        seqAtF4_ = lastSeq();
        boxesBeforeF4_ = run_.boxes().size();
        own_ = logOf(kOwn, root_).size();
        other_ = logOf(kOther, root_).size();
        idle_ = logOf(kIdle, root_).size();
    }
    void pressF4() {
        beforeF4();
        ASSERT_NO_FATAL_FAILURE(press());
    }
    void interrogated() { ASSERT_TRUE(told("interrogate", "INTERROGATED")) << run_.seen(); }
    void press() { ASSERT_TRUE(told("urgent", "URGENT DONE", 4 * kStatusMs)) << run_.seen(); }
    void settled() { ASSERT_TRUE(told("settle", "SETTLED", 4 * kStatusMs)) << run_.seen(); }
    void cancels(const QString& box) {
        ASSERT_TRUE(told(("cancel " + box.toStdString()).c_str(), "CANCELS")) << run_.seen();
    }

    // 777 runs a temporary program of its own, away from the wand.
    void otherRuns() {
        ASSERT_TRUE(place(kOther));
        ASSERT_TRUE(place(kOwn));
        wand_->ask({{"cmd", "temp_begin"}, {"rate_code", 48}, {"serial", kOther.serial}});
    }
    // 4242 is known to the simulator, idle; 23807 under the wand.
    void idleKnown() {
        ASSERT_TRUE(place(kIdle));
        ASSERT_TRUE(place(kOwn));
    }
    // The wand slides (the simulator's slide_on) at the next frame named `at`.
    void slideOn(const char* at, const Pacemaker& to, QJsonObject how = {}) {
        how["cmd"] = "slide_on";
        how["type"] = codeOf(at);
        how["to"] = QJsonObject{{"model", to.model}, {"serial", to.serial}};
        ASSERT_FALSE(wand_->ask(how).value("slide_on").isNull());
    }
    // The wand is pulled and plugged in again: the link is lost, and found
    // again with Retry.
    void wandPulledAndBack() {
        wand_->ask({{"cmd", "pull"}});
        ASSERT_TRUE(pumpUntil([&] { return run_.boxes().contains(kLost); }, kStatusMs)) << run_.seen();
        ASSERT_NO_FATAL_FAILURE(wandBack());
    }
    void wandBack() { WorkstationOnSim::wandBack(run_); }

protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(makeRootAndWand(kOwn));
        run_.start(root_, wand_->portPath());
        ASSERT_TRUE(run_.said("UP", kWorkstationUpMs)) << run_.seen();
    }
    void TearDown() override {
        run_.kill();
        next_.kill();
    }

    std::vector<std::string> entriesOf(const Pacemaker& p, std::size_t before) const {
        const std::vector<std::string> all = logOf(p, root_);
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())),
                                        all.end());
    }

    void checkRow(const UrgentRow& row) {
        ASSERT_NO_FATAL_FAILURE(row.play(*this));
        QStringList next;
        ASSERT_NO_FATAL_FAILURE(end(run_, row.ends, 4 * kStatusMs));
        const QStringList boxes = boxesFrom(run_, boxesBeforeF4_);
        if (row.ends != Ends::RunsOn) {
            wand_->ask({{"cmd", "clear_faults"}});
            if (pulled_) wand_->ask({{"cmd", "plug"}});
            next_.start(root_, wand_->portPath());
            ASSERT_TRUE(next_.said("UP", kWorkstationUpMs)) << next_.seen();
            next_.tell("settle");
            ASSERT_TRUE(next_.said("SETTLED", 2 * kStatusMs)) << next_.seen();
            next = boxesFrom(next_, 0);
        }
        EXPECT_EQ(boxes.join(" || ").toStdString(), row.boxes.join(" || ").toStdString())
            << run_.seen() << namesOf(receivedSince(*wand_, seqAtF4_)).toStdString();
        EXPECT_EQ(next.join(" || ").toStdString(), row.nextBoxes.join(" || ").toStdString()) << next_.seen();
        const std::string frames = namesOf(receivedSince(*wand_, seqAtF4_)).toStdString();
        EXPECT_EQ(entriesOf(kOwn, own_), row.own) << frames;
        EXPECT_EQ(entriesOf(kOther, other_), row.other);
        EXPECT_EQ(entriesOf(kIdle, idle_), row.idle);
    }

private:
    WorkstationProcess run_;
    WorkstationProcess next_;  // the next start
    qsizetype boxesBeforeF4_ = 0;
    std::size_t own_ = 0, other_ = 0, idle_ = 0;  // entries before F4
    int seqAtF4_ = 0;
};

TEST_P(UrgentLoggedOnce, IsWrittenWhereTheStreamSaysOnceAndNeverLost) { checkRow(GetParam()); }

// The identification after the urgent request is answered at once by `p`,
// under the wand already, its next stream slot right behind the answer in
// the same write (read in one piece with it).
QJsonObject namedInOnePiece(const Pacemaker& p) {
    return {{"cmd", "slide_on"},
            {"type", codeOf("cmd_identify")},
            {"to", QJsonObject{{"model", p.model}, {"serial", p.serial}}},
            {"when", "after_reply"},
            {"at_once", true},
            {"slot_behind", true}};
}

// F4 and the run goes on to its end.
void pressed(UrgentLoggedOnce& t) { ASSERT_NO_FATAL_FAILURE(t.pressF4()); }

// F4 at start-up, nothing identified; the wand is pulled as the
// interrogation after the acceptance begins, and the lost link's box says
// what stands: answered Cancel where the run then ends.
void atStartUpTheLinkLost(UrgentLoggedOnce& t, bool cancelled) {
    if (cancelled) {
        ASSERT_NO_FATAL_FAILURE(t.cancels(kLost));
    }
    t.pulledOn("cmd_read");
    ASSERT_NO_FATAL_FAILURE(t.pressF4());
    ASSERT_TRUE(pumpUntil(
        [&] {
            const QStringList boxes = t.run().boxes();
            return std::any_of(boxes.begin(), boxes.end(), [](const QString& box) { return box.startsWith(kLost); });
        },
        kStatusMs))
        << t.run().seen();
}

// This workstation's journal cannot be written: a folder stands where it goes.
void recordUnwritable(UrgentLoggedOnce& t) {
    fs::create_directory(t.root() / journal::journalFileName(thisWorkstation()));
}

QString journalName() { return QString::fromStdString(journal::journalFileName(thisWorkstation())); }

// F4 with 23807 identified before it (or none), the wand answering nothing
// after the acceptance: the run is killed as the interrogation after it
// goes out (a second after the acceptance, its busy text closed first),
// before anything can name a pacemaker.
void killedAfterTheAcceptance(UrgentLoggedOnce& t) {
    t.fault({{"kind", "ignore"}, {"skip", 1}});
    const int seq = t.lastSeq();
    t.beforeF4();
    t.run().tell("urgent");
    ASSERT_TRUE(t.received("cmd_urgent", seq)) << t.run().seen();
    ASSERT_TRUE(t.received("cmd_read", seq)) << t.run().seen();
}

// 23807 identified, 777's program runs and the wand slides over 777 as the
// urgent request arrives: 777 takes it after its statuses (its answer 0.35 s
// late) and the identification after it names 777, its status in one piece
// with that answer.
void the777TakesIt(UrgentLoggedOnce& t) {
    ASSERT_NO_FATAL_FAILURE(t.interrogated());
    ASSERT_NO_FATAL_FAILURE(t.otherRuns());
    t.fault({{"kind", "late"}, {"code", codeOf("cmd_urgent")}, {"delay_ms", 350}, {"times", 1}});
    ASSERT_NO_FATAL_FAILURE(t.slideOn("cmd_urgent", kOther, {{"then", namedInOnePiece(kOther)}}));
}

// F4, the run killed (SIGKILL) the moment the first entry after it is in
// its log, before the journal lets go of that entry.
void killedOnceAnEntryIsWritten(UrgentLoggedOnce& t) {
    ASSERT_TRUE(t.told("stop at after-log-write kill", "ARMED")) << t.run().seen();
    t.beforeF4();
    t.run().tell("urgent");
    ASSERT_TRUE(t.run().ended(4 * kStatusMs)) << t.run().seen();
}

INSTANTIATE_TEST_SUITE_P(
    Urgent, UrgentLoggedOnce,
    ::testing::Values(
        // 1. The wand over idle 4242 before F4, no identification since
        // 23807's: 4242 takes it and its interrogation names it. Whether
        // 23807 or 4242 took it, nothing in the stream tells: one unknown
        // entry, in 23807's log.
        UrgentRow{"Over4242BeforeF4",
                  [](UrgentLoggedOnce& t) {
                      ASSERT_NO_FATAL_FAILURE(t.interrogated());
                      ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                      ASSERT_TRUE(t.place(kIdle));
                      ASSERT_NO_FATAL_FAILURE(pressed(t));
                  },
                  Ends::RunsOn,
                  {kUrgentUnknown},
                  {},
                  {kInterrogationOk},
                  {unknownUnder(kIdle.serial)},
                  {}},
        // 1. The wand reaches 777, whose program runs, as the request
        // arrives, and 777 answers at once: its statuses come only after the
        // answer, which does not tell whether 23807 or 777 took it.
        UrgentRow{"Over777AsTheRequestArrives",
                  [](UrgentLoggedOnce& t) {
                      ASSERT_NO_FATAL_FAILURE(t.interrogated());
                      ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                      ASSERT_NO_FATAL_FAILURE(t.slideOn("cmd_urgent", kOther, {{"at_once", true}}));
                      ASSERT_NO_FATAL_FAILURE(pressed(t));
                  },
                  Ends::RunsOn,
                  {kUrgentUnknown},
                  {kEnd, kInterrogationOk},
                  {},
                  {kOfferOther, unknownUnder(kOther.serial)},
                  {}},
        // 1. The wand pulled and put back (nothing identified since), F4:
        // 23807 accepts, then the wand moves to 4242, whose interrogation
        // names it: meant for 23807, taken by either.
        UrgentRow{"MovedTo4242AfterTheAcceptanceOnTheWandsReturn",
                  [](UrgentLoggedOnce& t) {
                      ASSERT_NO_FATAL_FAILURE(t.interrogated());
                      ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                      ASSERT_NO_FATAL_FAILURE(t.wandPulledAndBack());
                      ASSERT_NO_FATAL_FAILURE(t.slideOn("cmd_urgent", kIdle, {{"when", "after_reply"}}));
                      ASSERT_NO_FATAL_FAILURE(pressed(t));
                  },
                  Ends::RunsOn,
                  {kUrgentUnknown},
                  {},
                  {kInterrogationOk},
                  {unknownUnder(kIdle.serial)},
                  {}},
        // 4. The same with 777, whose program runs, its statuses no longer
        // relayed by the interface plugged in again: 23807 accepts, its own
        // next slot shows it, then the wand slides silently over 777, whose
        // interrogation names it within a second. Nothing in the stream
        // orders the move: never 777's without a word, but unknown, in
        // 23807's log, and the box names both.
        UrgentRow{"SilentlyMovedTo777AfterTheAcceptanceOnTheWandsReturn",
                  [](UrgentLoggedOnce& t) {
                      ASSERT_NO_FATAL_FAILURE(t.interrogated());
                      ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                      ASSERT_NO_FATAL_FAILURE(t.wandPulledAndBack());
                      ASSERT_NO_FATAL_FAILURE(
                          t.slideOn("cmd_urgent", kOther, {{"when", "after_reply"}, {"own_slot_behind", true}}));
                      ASSERT_NO_FATAL_FAILURE(pressed(t));
                  },
                  Ends::RunsOn,
                  {kUrgentUnknown},
                  {kInterrogationOk},
                  {},
                  {unknownUnder(kOther.serial)},
                  {}},
        // 2. 23807 runs its program; End is not acknowledged; F4 while the
        // end waits for it: the request goes after the end's deadline.
        // 23807's own statuses come before its answer and in one piece with
        // the identification after it: they show no other pacemaker.
        UrgentRow{"OwnProgramItsEndNotAcknowledged",
                  [](UrgentLoggedOnce& t) {
                      ASSERT_TRUE(t.told("program", "RUNNING")) << t.run().seen();
                      t.fault({{"kind", "ignore"}, {"code", codeOf("cmd_temp_end")}, {"times", 1}});
                      ASSERT_NO_FATAL_FAILURE(
                          t.slideOn("cmd_urgent", kOwn, {{"slot_first", true}, {"then", namedInOnePiece(kOwn)}}));
                      const int seq = t.lastSeq();
                      ASSERT_TRUE(t.told("end", "ENDING")) << t.run().seen();
                      ASSERT_TRUE(t.received("cmd_temp_end", seq)) << t.run().seen();
                      ASSERT_NO_FATAL_FAILURE(pressed(t));
                  },
                  Ends::RunsOn,
                  {kTempError.toStdString(), kUrgentOk, kEnd, kInterrogationOk},
                  {},
                  {},
                  {},
                  {}},
        // 2. 777, whose program runs, takes the request after its statuses
        // (its answer 0.35 s late) and is named by the identification after
        // it, its status in one piece with that answer: its own.
        UrgentRow{"777TakesItAfterItsOwnStatuses",
                  [](UrgentLoggedOnce& t) {
                      ASSERT_NO_FATAL_FAILURE(the777TakesIt(t));
                      ASSERT_NO_FATAL_FAILURE(pressed(t));
                  },
                  Ends::RunsOn,
                  {},
                  {kUrgentOk, kEnd, kInterrogationOk},
                  {},
                  {kOfferOther},
                  {}},
        // 3. The same, the run killed once 777's entry is written, before
        // the journal lets go of it: the next start finds it in 777's log and
        // writes it nowhere else, neither an unknown entry in 23807's log nor
        // a box that 23807 may still hold its earlier values; it offers to
        // end 777's program, still running under the wand (Yes).
        UrgentRow{"777TookItKilledOnceItsEntryIsWritten",
                  [](UrgentLoggedOnce& t) {
                      ASSERT_NO_FATAL_FAILURE(the777TakesIt(t));
                      ASSERT_NO_FATAL_FAILURE(killedOnceAnEntryIsWritten(t));
                  },
                  Ends::Killed,
                  {},
                  {kUrgentOk, kEnd},
                  {},
                  {},
                  {kOfferOther}},
        // 4. 777's statuses come before its late answer, then the wand is
        // over idle 4242 for the identification after it: the box names
        // 23807 and the pacemaker whose statuses came, never idle 4242.
        UrgentRow{"777sStatusesThenIdle4242Named",
                  [](UrgentLoggedOnce& t) {
                      ASSERT_NO_FATAL_FAILURE(t.interrogated());
                      ASSERT_NO_FATAL_FAILURE(t.otherRuns());
                      ASSERT_NO_FATAL_FAILURE(t.idleKnown());
                      t.fault({{"kind", "late"}, {"code", codeOf("cmd_urgent")}, {"delay_ms", 350}, {"times", 1}});
                      const QJsonObject naming{{"cmd", "slide_on"},
                                               {"type", codeOf("cmd_identify")},
                                               {"to", QJsonObject{{"model", kIdle.model}, {"serial", kIdle.serial}}}};
                      ASSERT_NO_FATAL_FAILURE(t.slideOn("cmd_urgent", kOther, {{"then", naming}}));
                      ASSERT_NO_FATAL_FAILURE(pressed(t));
                  },
                  Ends::RunsOn,
                  {kUrgentUnknown},
                  {},
                  {kInterrogationOk},
                  {QStringLiteral("Urgent Programming Result Unknown: a temporary program's statuses came with the "
                                  "answer, | so pacemaker 23807 or another pacemaker may have taken it: pacemaker "
                                  "23807 may still hold its earlier values: | place the wand over it and interrogate "
                                  "it")},
                  {}},
        // 3. F4 at start-up; the link lost before any identification: its
        // box says what stands. Back, Retry, Interrogate: 23807 named, but no
        // identification after the wand's return names who took it, and no
        // log gets it.
        UrgentRow{"AtStartUpTheLinkLostThenRetry",
                  [](UrgentLoggedOnce& t) {
                      ASSERT_NO_FATAL_FAILURE(atStartUpTheLinkLost(t, false));
                      ASSERT_TRUE(pumpUntil([&] { return t.boxesOfTheRun().contains(kNotFound); }, kStatusMs))
                          << t.run().seen();
                      ASSERT_NO_FATAL_FAILURE(t.wandBack());
                      ASSERT_NO_FATAL_FAILURE(t.interrogated());
                  },
                  Ends::RunsOn,
                  {kInterrogationOk},
                  {},
                  {},
                  {kLost + QStringLiteral(" | ") + kUnidentified, kNotFound},
                  {}},
        // 3. The same, the run then shut down (SIGTERM): the next start says
        // what stands, and no log has it.
        UrgentRow{"AtStartUpTheLinkLostThenShutDown",
                  [](UrgentLoggedOnce& t) { ASSERT_NO_FATAL_FAILURE(atStartUpTheLinkLost(t, true)); },
                  Ends::Signalled,
                  {},
                  {},
                  {},
                  {kLost + QStringLiteral(" | ") + kUnidentified},
                  {kUnidentified}},
        // 3. The same, the window then closed.
        UrgentRow{"AtStartUpTheLinkLostThenTheWindowClosed",
                  [](UrgentLoggedOnce& t) { ASSERT_NO_FATAL_FAILURE(atStartUpTheLinkLost(t, true)); },
                  Ends::WindowClosed,
                  {},
                  {},
                  {},
                  {kLost + QStringLiteral(" | ") + kUnidentified, kSaveQuestion},
                  {kUnidentified}},
        // 3. The workstation's journal in the log root cannot be written and
        // the link is lost before any identification: the journal is kept
        // on this computer instead, so only the unidentified taker is said;
        // the next start takes that journal over and tells it again.
        UrgentRow{"RecordUnwritableAtStartUpTheLinkLost",
                  [](UrgentLoggedOnce& t) {
                      recordUnwritable(t);
                      ASSERT_NO_FATAL_FAILURE(atStartUpTheLinkLost(t, true));
                  },
                  Ends::Signalled,
                  {},
                  {},
                  {},
                  {kLost + QStringLiteral(" | ") + kUnidentified},
                  {QStringLiteral("The record of the commands and entries an earlier run left could not be read (it "
                                  "is no regular file): some of them may be missing from their logs. The record is "
                                  "kept as <root>/%1.damaged")
                       .arg(journalName()),
                   kUnidentified}},
        // 3. The same with the link kept: the interrogation after it names
        // 23807, whose log has the entry, and nothing more is said.
        UrgentRow{"RecordUnwritableAtStartUp",
                  [](UrgentLoggedOnce& t) {
                      recordUnwritable(t);
                      ASSERT_NO_FATAL_FAILURE(pressed(t));
                  },
                  Ends::RunsOn,
                  {kUrgentOk, kInterrogationOk},
                  {},
                  {},
                  {},
                  {}},
        // 3. F4 at start-up, the run killed half a second after the
        // acceptance, before anything named a pacemaker.
        UrgentRow{"AtStartUpKilled",
                  [](UrgentLoggedOnce& t) { ASSERT_NO_FATAL_FAILURE(killedAfterTheAcceptance(t)); },
                  Ends::Killed,
                  {},
                  {},
                  {},
                  {},
                  {kUnidentified}},
        // 1. 23807 identified before F4, the run killed before the
        // identification after it: the next start writes the entry by the
        // stream's order, into 23807's log, and tells nothing.
        UrgentRow{"IdentifiedBeforeThenKilled",
                  [](UrgentLoggedOnce& t) {
                      ASSERT_NO_FATAL_FAILURE(t.interrogated());
                      ASSERT_NO_FATAL_FAILURE(killedAfterTheAcceptance(t));
                  },
                  Ends::Killed,
                  {kUrgentOk},
                  {},
                  {},
                  {},
                  {}},
        // 3. The same on the wand's return: 23807 was in hand, but nothing
        // identified it since; no log is guessed.
        UrgentRow{"OnTheWandsReturnKilled",
                  [](UrgentLoggedOnce& t) {
                      ASSERT_NO_FATAL_FAILURE(t.interrogated());
                      ASSERT_NO_FATAL_FAILURE(t.wandPulledAndBack());
                      ASSERT_NO_FATAL_FAILURE(killedAfterTheAcceptance(t));
                  },
                  Ends::Killed,
                  {},
                  {},
                  {},
                  {},
                  {kUnidentified}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
