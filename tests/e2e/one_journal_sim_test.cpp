// Every command that reaches a pacemaker is on the workstation's journal
// before it leaves, and its entry lands in exactly one pacemaker's log after
// it, however the run ends. The program runs in a process of its own (as a
// clinician runs it) against the wand simulator over 23807 (model 28) or a
// pacemaker a row names; 4242 is a second model-28 pacemaker. Every box is
// answered with its first button but those a row cancels. Where a row ends
// the run (a kill, SIGTERM, the window's close), the program is started again
// on the same log root and wand, and what it does is checked too.
//
// One table, a row or more for each way the journal's rules were broken:
//  - nothing identified: an entry goes into no log of a pacemaker that was
//    not there (serial 65535), only into the one an identification names;
//  - a threshold test the program's close ended is logged;
//  - an urgent programming whose entry the run wrote before it stopped is not
//    written again nor told lost;
//  - one no identification named is never put on another pacemaker after the
//    wand's return, F4 at the box that tells it never clears it, and one the
//    run was killed on before its answer was read is told;
//  - the Dual group's restoring write the pacemaker took late is the test's
//    own end, not "programmed since";
//  - an end another workstation made is not sent again, and an End of an
//    earlier program, last in the log or unwritten on another workstation's
//    journal, never ends a program that may still run;
//  - a temporary start the run was killed on before its entry is in its log;
//  - nothing leaves for a pacemaker when the journal cannot be written, and
//    the box says why.
// A second table kills, signals or closes the run at each step of a
// programming's life (before its frame, after its answer, after its log
// write, before the journal lets go of it): the next start, as another
// workstation and as this one, leaves exactly one entry of it.
#include <QRegularExpression>
#include <QTemporaryDir>

#include <grp.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/cmdlog_record.h"
#include "cmdlog/journal_format.h"
#include "link/discovery.h"
#include "platform/log_folders.h"
#include "platform/workstation.h"
#include "platform/workstation_records.h"
#include "temporary_record_fixture.h"
#include "workstation_on_sim.h"

namespace {

using namespace temporaryrecord;
namespace fs = std::filesystem;

const Pacemaker kOwn{kModel, kSerial};
const Pacemaker kIdle{kModel, 4242};
const Pacemaker kDual{7, 3000};
const Pacemaker kNobody25{25, 65535};  // the start-up model's log of no pacemaker
const Pacemaker kNobody28{28, 65535};
const std::string kUrgentError = "Urgent Programming Error:";
const std::string kProgrammingOk = "Programming OK:";
const std::string kProgrammingUnknown = "Programming Result Unknown:";
const std::string kEndOk = "Threshold End OK:";
const QString kLost = QStringLiteral("Interface connection lost, please check connection");
constexpr uid_t kNurse = 47311;  // a user the log root is not open to

int codeOf(const char* name) { return WorkstationOnSim::codeOf(name); }

class OneJournal;

struct JournalRow {
    const char* name;
    Pacemaker under;                        // under the wand at the start
    std::function<void(OneJournal&)> play;  // from the start on
    Ends ends;
    // The entries each log holds once both runs are over.
    std::vector<std::pair<Pacemaker, std::vector<std::string>>> logs;
    QStringList boxes;      // every box of the run from the play on ("<time>", "<root>", "<user>")
    QStringList nextBoxes;  // every box of the next start
    std::vector<const char*> neverReceived;  // frames that must not reach the wand
    // The boxes above are among those shown, which a race (what went before
    // a kill) may add to; otherwise they are all of them.
    bool boxesAmong = false;
    friend void PrintTo(const JournalRow& r, std::ostream* os) { *os << r.name; }
};

// The run as the clinician starts it, the next start, the wand, the log root.
class OneJournal : public ::testing::TestWithParam<JournalRow>, public WorkstationOnSim {
public:
    WorkstationProcess& run() { return run_; }

    // The run started on the log root, up.
    void startRun(const QList<std::pair<QString, QString>>& environment = {}, std::function<void()> inChild = {}) {
        run_.start(root_, wand_->portPath(), environment, std::move(inChild));
        ASSERT_TRUE(run_.said("UP", kWorkstationUpMs)) << run_.seen();
    }
    using WorkstationOnSim::told;
    bool told(const char* command, const char* line, int withinMs = 2 * kStatusMs) {
        return told(run_, command, line, withinMs);
    }
    void interrogated() { ASSERT_TRUE(told("interrogate", "INTERROGATED")) << run_.seen(); }
    void urgent() { ASSERT_TRUE(told("urgent", "URGENT DONE", 4 * kStatusMs)) << run_.seen(); }
    void settled() { ASSERT_TRUE(told("settle", "SETTLED", 4 * kStatusMs)) << run_.seen(); }
    void cancels(const QString& box) {
        ASSERT_TRUE(told(("cancel " + box.toStdString()).c_str(), "CANCELS")) << run_.seen();
    }
    // The boxes and frames from here on are the play's.
    void playBegins() {
        boxesBefore_ = run_.boxes().size();
        seqAtPlay_ = wand_->lastSeq();
    }
    void wandBack() { WorkstationOnSim::wandBack(run_); }
    // The next start's environment (F4 at a box, its temporary program's
    // end pressed at a box).
    QList<std::pair<QString, QString>> nextEnvironment;
    // The next start ends as a kill ends it once F4 closed its box, and
    // a third start follows, whose boxes are the ones checked.
    bool nextKilledAtItsBox = false;
    // What the wand does at the next start.
    std::function<void(OneJournal&)> beforeNextStart;

protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(makeRootAndWand(GetParam().under)); }
    void TearDown() override {
        run_.kill();
        next_.kill();
    }

    void checkRow(const JournalRow& row) {
        ASSERT_NO_FATAL_FAILURE(row.play(*this));
        ASSERT_NO_FATAL_FAILURE(end(run_, row.ends, 4 * kStatusMs));
        const QStringList boxes = boxesFrom(run_, boxesBefore_);
        QStringList next;
        if (row.ends != Ends::RunsOn) {
            wand_->ask({{"cmd", "clear_faults"}});
            if (pulled_) wand_->ask({{"cmd", "plug"}});
            if (beforeNextStart) beforeNextStart(*this);
            next_.start(root_, wand_->portPath(), nextEnvironment);
            if (nextKilledAtItsBox) {
                // Killed a moment after F4 closed its box, before anything else.
                ASSERT_TRUE(next_.said("F4 AT BOX", kWorkstationUpMs)) << next_.seen();
                pumpFor(300);
                next_.kill();
                wand_->ask({{"cmd", "clear_faults"}});
                next_.start(root_, wand_->portPath());
            }
            ASSERT_TRUE(next_.said("UP", kWorkstationUpMs))
                << next_.seen() << namesOf(receivedSince(*wand_, seqAtPlay_)).toStdString();
            next_.tell("settle");
            ASSERT_TRUE(next_.said("SETTLED", 2 * kStatusMs)) << next_.seen();
            next = boxesFrom(next_, 0);
        }
        const std::string frames = namesOf(receivedSince(*wand_, seqAtPlay_)).toStdString();
        if (row.boxesAmong) {
            const auto among = [](const QStringList& shown, const QString& box) {
                return std::any_of(shown.begin(), shown.end(), [&box](const QString& s) { return s.contains(box); });
            };
            for (const QString& box : row.boxes) EXPECT_TRUE(among(boxes, box)) << box.toStdString() << run_.seen();
            for (const QString& box : row.nextBoxes)
                EXPECT_TRUE(among(next, box)) << box.toStdString() << next_.seen();
        } else {
            EXPECT_EQ(boxes.join(" || ").toStdString(), row.boxes.join(" || ").toStdString()) << run_.seen() << frames;
            EXPECT_EQ(next.join(" || ").toStdString(), row.nextBoxes.join(" || ").toStdString()) << next_.seen();
        }
        for (const auto& [pacer, entries] : row.logs)
            EXPECT_EQ(logOf(pacer, root_), entries) << pacer.serial << " " << frames;
        for (const char* never : row.neverReceived) EXPECT_FALSE(received(never, seqAtPlay_, 0)) << never;
    }

private:
    WorkstationProcess run_;
    WorkstationProcess next_;
    qsizetype boxesBefore_ = 0;
    int seqAtPlay_ = 0;
};

TEST_P(OneJournal, EachCommandIsOnRecordAndInOneLog) { checkRow(GetParam()); }

// The run started, the play beginning at once.
void started(OneJournal& t) {
    ASSERT_NO_FATAL_FAILURE(t.startRun());
    t.playBegins();
}

// F4 with nothing identified, the run killed once the interrogation after
// the acceptance has gone out, before anything named a pacemaker.
void urgentKilledBeforeAnyNaming(OneJournal& t) {
    ASSERT_NO_FATAL_FAILURE(started(t));
    t.fault({{"kind", "ignore"}, {"skip", 1}});
    const int seq = t.lastSeq();
    t.run().tell("urgent");
    ASSERT_TRUE(t.received("cmd_urgent", seq)) << t.run().seen();
    ASSERT_TRUE(t.received("cmd_read", seq)) << t.run().seen();
}

// The Dual pacemaker's first threshold step taken, End: the wand takes the
// restoring write but its acceptance comes after its time; Cancel.
void dualEndTakenLate(OneJournal& t) {
    ASSERT_NO_FATAL_FAILURE(t.startRun());
    ASSERT_TRUE(t.told("threshold", "STEP TAKEN", 3 * kStatusMs)) << t.run().seen();
    ASSERT_NO_FATAL_FAILURE(t.cancels(QStringLiteral("Threshold Error")));
    t.fault({{"kind", "late"}, {"code", codeOf("cmd_write")}, {"delay_ms", 6000}, {"times", 1}});
    ASSERT_TRUE(t.told("threshold end", "ENDING THRESHOLD")) << t.run().seen();
    ASSERT_TRUE(pumpUntil([&] { return t.run().boxes().contains(QStringLiteral("Initial values Programming Error, "
                                                                              "Please check parameters")); },
                          3 * kStatusMs))
        << t.run().seen();
    ASSERT_NO_FATAL_FAILURE(t.settled());
    // The restoring write went, once; nothing more is to be written.
    t.playBegins();
}

// 23807's temporary program started here, the run killed; another
// workstation (a host name of its own) on the same root and wand finds it
// running, ends it and logs its end; the wand stays over 23807.
void programEndedByAnotherWorkstation(OneJournal& t) {
    if (const std::string why = whyNoHostNameOfItsOwn(); !why.empty())
        GTEST_SKIP() << "another workstation needs a host name of its own (a UTS namespace): " << why;
    ASSERT_NO_FATAL_FAILURE(t.startRun());
    ASSERT_TRUE(t.told("program", "RUNNING", 3 * kStatusMs)) << t.run().seen();
    t.run().kill();
    ASSERT_TRUE(t.run().ended(kStatusMs));
    WorkstationProcess other;
    other.start(t.root(), t.sim().portPath(), {}, WorkstationOnSim::asHost("Ws2-other"));
    ASSERT_TRUE(other.said("UP", kWorkstationUpMs)) << other.seen();
    ASSERT_TRUE(t.told(other, "settle", "SETTLED", 4 * kStatusMs)) << other.seen();
    ASSERT_FALSE(t.sim().ask({{"cmd", "temp"}, {"serial", kSerial}}).value("active").toBool()) << other.seen();
    ASSERT_EQ(countOf(logOf(kOwn, t.root()), kEnd), 1) << other.seen();
    ASSERT_TRUE(other.finish(2 * kStatusMs)) << other.seen();
    t.playBegins();
    // The next start here tells of the program on its record, and its end
    // is pressed there.
    t.nextEnvironment = {{QStringLiteral("PACER_CHILD_END_AT"), QStringLiteral("Pacemaker 23807 may still run")}};
}

const std::string kOn = "Temporary Programming ON(150 BPM)";
const std::string kTempUnknown = "Temporary Programming Result Unknown:";
const QString kMayStillRun = QStringLiteral("Pacemaker 23807 may still run");
const QString kStartUnknownLeft = QStringLiteral(
    "Temporary Programming Result Unknown: the program ended before the answer to it came, so pacemaker 23807 may or "
    "may not have taken it (sent at <time>): place the wand over it and interrogate it before anything else");

// 23807 interrogated, its temporary start pressed and the run killed once
// the start is on the journal, before its frame left; the pacemaker runs the
// program all the same, as one that took the frame the moment before.
void startKilledBeforeItsEntry(OneJournal& t) {
    ASSERT_NO_FATAL_FAILURE(t.interrogated());
    ASSERT_TRUE(t.told("stop at before-frame kill", "ARMED")) << t.run().seen();
    t.run().tell("start temporary");
    ASSERT_TRUE(t.run().ended(2 * kStatusMs)) << t.run().seen();
    ASSERT_TRUE(t.sim().ask({{"cmd", "temp_begin"}, {"serial", kSerial}}).value("active").toBool());
}

// The wand's interface pulled and plugged in again before the next start: it
// streams afresh, and the running program's statuses have not come yet when
// the start identifies 23807.
void statusesHeldBack(OneJournal& t) {
    t.sim().ask({{"cmd", "pull"}});
    t.sim().ask({{"cmd", "plug"}});
}

// The next start ends the program on record: Cancel pressed at its box.
void nextStartEndsTheRecord(OneJournal& t) {
    t.nextEnvironment = {{QStringLiteral("PACER_CHILD_END_AT"), kMayStillRun}};
}

// A temporary program started and ended here (ON and End in 23807's log), a
// second past, then the next one's start killed before its entry.
void anEarlierProgramEndedThenTheStartKilled(OneJournal& t) {
    ASSERT_NO_FATAL_FAILURE(t.startRun());
    ASSERT_TRUE(t.told("program", "RUNNING", 3 * kStatusMs)) << t.run().seen();
    ASSERT_TRUE(t.told("end", "ENDING")) << t.run().seen();
    ASSERT_TRUE(pumpUntil([&] { return countOf(logOf(kOwn, t.root()), kEnd) == 1; }, 2 * kStatusMs))
        << t.run().seen();
    ASSERT_NO_FATAL_FAILURE(t.settled());
    // The next program starts a second later at least: the moments differ.
    pumpFor(1100);
    t.playBegins();
    ASSERT_NO_FATAL_FAILURE(startKilledBeforeItsEntry(t));
    ASSERT_NO_FATAL_FAILURE(nextStartEndsTheRecord(t));
}

// Another workstation's journal keeps an End for 23807's log it never wrote:
// an earlier program's, stamped a year before now.
void anotherWorkstationKeepsAnEarlierEnd(OneJournal& t) {
    const auto name = logNameFor(kModel, kSerial);
    ASSERT_TRUE(name.has_value());
    const fs::path log = withExtension(logFileBase(t.root(), *name), kExtCmdLog);
    const std::optional<std::string> place = journal::logPlaceInRoot(t.root(), log);
    ASSERT_TRUE(place.has_value());
    LogClock aYearAgo = currentLogClock();
    aYearAgo.year -= 1;
    CmdLogRecN end;
    storeTextField(end.Text, scrambleText(stampLogMsg(kEnd, aYearAgo, true)));
    end.RecType = LogRecType::TempProgramming;
    const auto bytes = end.bytes();
    journal::Entry kept;
    kept.place = *place;
    kept.after = logOf(kOwn, t.root()).size();
    kept.newFileHeader = CmdLogHeader{kModel, kSerial / 256, kSerial % 256};
    kept.header = kept.newFileHeader;
    kept.bytes.assign(bytes.begin(), bytes.end());
    journal::Contents contents;
    contents.entries.push_back(kept);
    std::string reason;
    ASSERT_TRUE(writeRecordFile(t.root() / journal::journalFileName("Ws7-elsewhere"), journal::encodeJournal(contents),
                                reason))
        << reason;
}

// A log root this user may not write: root's, mode 0755, as a clinic's
// administrator makes it; the run is a nurse's.
void rootNotTheNursesToWrite(OneJournal& t) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs as another user: needs root to take that user's id";
    // The nurse may reach the root, and not write in it.
    fs::permissions(t.root().parent_path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    for (const std::string_view family : kFamilyFolders) fs::create_directory(t.root() / family);
    ::chmod(t.root().c_str(), 0755);
    const fs::path terminal = fs::canonical(t.sim().portPath().toStdString());
    ASSERT_EQ(::chmod(terminal.c_str(), 0666), 0);
    const fs::path home = t.root().parent_path() / "home";
    fs::create_directory(home);
    ASSERT_EQ(::chown(home.c_str(), kNurse, kNurse), 0);
    const QString h = QString::fromStdString(home.string());
    t.playBegins();
    t.run().start(t.root(), QString::fromStdString(terminal.string()),
                  {{QStringLiteral("HOME"), h}, {QStringLiteral("TMPDIR"), h}, {QStringLiteral("XDG_RUNTIME_DIR"), h}},
                  [] {
                      ::umask(077);
                      if (::setgroups(0, nullptr) != 0 || ::setresgid(kNurse, kNurse, kNurse) != 0 ||
                          ::setresuid(kNurse, kNurse, kNurse) != 0)
                          ::_exit(126);
                  });
    ASSERT_TRUE(t.run().said("UP", kWorkstationUpMs)) << t.run().seen();
}

const QString kNotTheNurses = QStringLiteral(
    "no command goes without its record on this workstation's journal in the log folder <root>, which user 47311 may "
    "not write: it is user root's, group root, mode 0755. Have the clinic's administrator let user 47311 write in "
    "it, or set PACER_LOG_ROOT to a folder of user 47311's own, then start the program again. Urgent programming (F4) "
    "goes all the same.");

INSTANTIATE_TEST_SUITE_P(
    Journal, OneJournal,
    ::testing::Values(
        // 1. F4 before anything is identified, refused: the error goes into
        // no log of serial 65535; the interrogation after names 23807, whose
        // log gets it, stamped when it was refused.
        JournalRow{"RefusedBeforeAnyNamingGoesIntoTheNamedLogOnly",
                   kOwn,
                   [](OneJournal& t) {
                       ASSERT_NO_FATAL_FAILURE(started(t));
                       t.fault({{"kind", "refuse"}, {"code", codeOf("cmd_urgent")}, {"reason", 69}, {"times", 1}});
                       ASSERT_NO_FATAL_FAILURE(t.cancels(QStringLiteral("Urgent Programming Error")));
                       ASSERT_NO_FATAL_FAILURE(t.urgent());
                       ASSERT_NO_FATAL_FAILURE(t.interrogated());
                   },
                   Ends::RunsOn,
                   {{kOwn, {kUrgentError, kInterrogationOk}}, {kNobody25, {}}, {kNobody28, {}}},
                   {QStringLiteral("Urgent Programming Error")},
                   {},
                   {}},
        // 2. A threshold test under way when SIGTERM closes the program: its
        // end goes, is taken and is logged; the next start has nothing more.
        JournalRow{"ThresholdTestEndedBySigtermIsLogged",
                   kOwn,
                   [](OneJournal& t) {
                       ASSERT_NO_FATAL_FAILURE(started(t));
                       ASSERT_TRUE(t.told("threshold", "STEP TAKEN", 3 * kStatusMs)) << t.run().seen();
                   },
                   Ends::Signalled,
                   {{kOwn, {kInterrogationOk, kStepOk, kEndOk}}},
                   {},
                   {},
                   {}},
        // 2. The same, closed as the clinician closes the program.
        JournalRow{"ThresholdTestEndedByTheWindowsCloseIsLogged",
                   kOwn,
                   [](OneJournal& t) {
                       ASSERT_NO_FATAL_FAILURE(started(t));
                       ASSERT_TRUE(t.told("threshold", "STEP TAKEN", 3 * kStatusMs)) << t.run().seen();
                   },
                   Ends::WindowClosed,
                   {{kOwn, {kInterrogationOk, kStepOk, kEndOk}}},
                   {kSaveQuestion},
                   {},
                   {}},
        // 3. F4 before any identification; the interrogation after it names
        // 23807 and its entry is written; the run is killed before the
        // journal lets go of it: the next start finds it in the log, writes
        // nothing and tells nothing.
        JournalRow{"UrgentWrittenThenKilledIsNotWrittenAgainNorToldLost",
                   kOwn,
                   [](OneJournal& t) {
                       ASSERT_NO_FATAL_FAILURE(started(t));
                       ASSERT_TRUE(t.told("stop at after-log-write kill", "ARMED")) << t.run().seen();
                       t.run().tell("urgent");
                       ASSERT_TRUE(t.run().ended(2 * kStatusMs)) << t.run().seen();
                       ASSERT_EQ(logOf(kOwn, t.root()), std::vector<std::string>{kUrgentOk});
                   },
                   Ends::Killed,
                   {{kOwn, {kUrgentOk}}},
                   {},
                   {},
                   {}},
        // 4. F4 with nothing identified, accepted; the link lost before any
        // naming, its box says so; the wand back over 4242, F4 again: 4242's
        // log gets its own urgent programming alone, 23807's nothing; the
        // first is told at the next start.
        JournalRow{"UnnamedNeverPutOnThePacemakerFoundAfterTheWandsReturn",
                   kOwn,
                   [](OneJournal& t) {
                       ASSERT_NO_FATAL_FAILURE(started(t));
                       t.pulledOn("cmd_read");
                       ASSERT_NO_FATAL_FAILURE(t.urgent());
                       ASSERT_TRUE(pumpUntil(
                           [&] {
                               const QStringList boxes = t.run().boxes();
                               return std::any_of(boxes.begin(), boxes.end(),
                                                  [](const QString& box) { return box.startsWith(kLost); });
                           },
                           kStatusMs))
                           << t.run().seen();
                       ASSERT_TRUE(t.place(kIdle));
                       ASSERT_NO_FATAL_FAILURE(t.wandBack());
                       ASSERT_NO_FATAL_FAILURE(t.urgent());
                   },
                   Ends::WindowClosed,
                   {{kOwn, {}}, {kIdle, {kUrgentOk, kInterrogationOk}}, {kNobody25, {}}},
                   {kLost + QStringLiteral(" | ") + kUnidentified, kNotFound, kSaveQuestion},
                   {kUnidentified},
                   {}},
        // 4. An urgent programming no pacemaker was named for, left by a
        // killed run: the next start tells it, F4 at that box, and the run is
        // killed a moment later: the start after it tells it again.
        JournalRow{"F4AtTheBoxThatTellsItNeverClearsIt",
                   kOwn,
                   [](OneJournal& t) {
                       ASSERT_NO_FATAL_FAILURE(urgentKilledBeforeAnyNaming(t));
                       t.nextEnvironment = {{QStringLiteral("PACER_CHILD_F4_AT"),
                                             QStringLiteral("Urgent Programming: an urgent programming was accepted")}};
                       t.nextKilledAtItsBox = true;
                       // The wand takes the urgent programming F4 sends then, and
                       // never answers it: whatever the start after tells of it is
                       // not the one the box told.
                       t.beforeNextStart = [](OneJournal& j) {
                           j.fault({{"kind", "ignore"}, {"code", codeOf("cmd_urgent")}});
                       };
                   },
                   Ends::Killed,
                   {{kNobody25, {}}},
                   {},
                   {kUnidentified},
                   {},
                   true},
        // 4. F4 with nothing identified, the run killed before the
        // acceptance is read: the next start tells it.
        JournalRow{"KilledBeforeTheAcceptanceWasReadIsTold",
                   kOwn,
                   [](OneJournal& t) {
                       ASSERT_NO_FATAL_FAILURE(started(t));
                       t.fault({{"kind", "late"}, {"code", codeOf("cmd_urgent")}, {"delay_ms", 3000}, {"times", 1}});
                       const int seq = t.lastSeq();
                       t.run().tell("urgent");
                       ASSERT_TRUE(t.received("cmd_urgent", seq)) << t.run().seen();
                   },
                   Ends::Killed,
                   {{kOwn, {}}, {kNobody25, {}}},
                   {},
                   {QStringLiteral(
                       "Urgent Programming: it was sent at <time> to a pacemaker the program could not identify, and "
                       "the program ended before its answer came, so it is in no pacemaker's log: | place the wand "
                       "over the pacemaker that may have taken it and interrogate it")},
                   {}},
        // 5. The Dual group's restoring write taken after its time: the next
        // start finds the pacemaker holding the test's own end, and logs it
        // as done, never "programmed since", writing nothing again.
        JournalRow{"DualRestoringWriteTakenLateIsTheTestsOwnEnd",
                   kDual,
                   dualEndTakenLate,
                   Ends::Killed,
                   {{kDual, {kInterrogationOk, kStepOk, "Threshold Error:", kInterrogationOk, kEndOk}}},
                   {},
                   {QStringLiteral("Pacemaker 3000 may still hold the values of a threshold test's step (amplitude): "
                                   "its end is sent once the pacemaker is identified under the wand (place the wand "
                                   "over it and interrogate it)")},
                   {"cmd_write"}},
        // 6. Another workstation ended the temporary program this one
        // started: the next start here finds 23807 running nothing, its log
        // holding that end, and sends no end again nor logs a second one.
        JournalRow{"AnEndAnotherWorkstationMadeIsNotSentAgain",
                   kOwn,
                   programEndedByAnotherWorkstation,
                   Ends::Killed,
                   {{kOwn, {kInterrogationOk, "Temporary Programming ON(150 BPM)", kEnd}}},
                   {},
                   {QStringLiteral("Pacemaker 23807 may still run its temporary program: place the wand over it "
                                   "and press Cancel to end it")},
                   {"cmd_temp_end"}},
        // 7. A log root the nurse may not write: the start says so; nothing
        // of Interrogate reaches the pacemaker, and its box says why; F4 goes.
        JournalRow{"NothingLeavesWhenTheRootCannotBeWritten",
                   kOwn,
                   [](OneJournal& t) {
                       ASSERT_NO_FATAL_FAILURE(rootNotTheNursesToWrite(t));
                       int seq = t.lastSeq();
                       ASSERT_NO_FATAL_FAILURE(t.interrogated());
                       ASSERT_FALSE(t.received("cmd_read", seq, 0)) << "the interrogation reached the pacemaker";
                       seq = t.lastSeq();
                       ASSERT_NO_FATAL_FAILURE(t.urgent());
                       ASSERT_TRUE(t.received("cmd_urgent", seq)) << t.run().seen();
                   },
                   Ends::RunsOn,
                   {{kOwn, {}}},
                   {QStringLiteral("No command can reach a pacemaker from this program: each goes only with its record "
                                   "on this workstation's journal in the log folder <root>, which user 47311 may not "
                                   "write: it is user root's, group root, mode 0755. Have the clinic's administrator "
                                   "let user 47311 write in it, or set PACER_LOG_ROOT to a folder of user 47311's own, "
                                   "then start the program again. Urgent programming (F4) goes all the same."),
                    QStringLiteral("Nothing was sent to the pacemaker: ") + kNotTheNurses},
                   {},
                   {"cmd_write"},
                   true},
        // 7. The nurse's own root gone for a moment (a share remounting) as
        // Ctrl+P is pressed: the write never leaves, and the box says why.
        JournalRow{"NothingLeavesWhileTheRootIsAway",
                   kOwn,
                   [](OneJournal& t) {
                       ASSERT_NO_FATAL_FAILURE(t.startRun());
                       ASSERT_NO_FATAL_FAILURE(t.interrogated());
                       t.playBegins();
                       const fs::path away = t.root().string() + ".away";
                       fs::rename(t.root(), away);
                       ASSERT_TRUE(t.told("write", "WRITTEN")) << t.run().seen();
                       fs::rename(away, t.root());
                   },
                   Ends::WindowClosed,
                   {{kOwn, {kInterrogationOk}}},
                   {QStringLiteral("Nothing was sent to the pacemaker: no command goes without its record on this "
                                   "workstation's journal in the log folder <root>, which is not there. Connect or "
                                   "mount it, then press the command again. Urgent programming (F4) goes all the "
                                   "same."),
                    kSaveQuestion},
                   {},
                   {"cmd_write"}},
        // 7. The same as a running temporary program's end is pressed:
        // nothing of the end leaves until the root is back (the box says
        // why); then it goes, and is logged once.
        JournalRow{"TheTemporaryEndWaitsOnThisComputerWhileTheRootIsAway",
                   kOwn,
                   [](OneJournal& t) {
                       ASSERT_NO_FATAL_FAILURE(t.startRun());
                       ASSERT_TRUE(t.told("program", "RUNNING", 3 * kStatusMs)) << t.run().seen();
                       t.playBegins();
                       const int seq = t.lastSeq();
                       const fs::path away = t.root().string() + ".away";
                       fs::rename(t.root(), away);
                       ASSERT_TRUE(t.told("end", "ENDING")) << t.run().seen();
                       // The end goes, on the journal kept on this computer,
                       // and the box says where its entry waits.
                       ASSERT_TRUE(pumpUntil(
                           [&] {
                               const QStringList boxes = t.run().boxes();
                               return std::any_of(boxes.begin(), boxes.end(), [](const QString& box) {
                                   return box.startsWith(QStringLiteral("The log folder ")) &&
                                          box.contains(QStringLiteral("wait on this computer"));
                               });
                           },
                           2 * kStatusMs))
                           << t.run().seen();
                       ASSERT_TRUE(pumpUntil(
                           [&] {
                               return namesOf(receivedSince(t.sim(), seq)).contains(QStringLiteral("cmd_temp_end"));
                           },
                           2 * kStatusMs))
                           << t.run().seen();
                       EXPECT_EQ(countOf(logOf(kOwn, away), kEnd), 0) << "written under the root while it was away";
                       fs::rename(away, t.root());
                       // Written into its log once the root is back, within the run.
                       ASSERT_TRUE(pumpUntil([&] { return countOf(logOf(kOwn, t.root()), kEnd) == 1; }, 4 * kStatusMs))
                           << t.run().seen();
                   },
                   Ends::WindowClosed,
                   {},
                   {},
                   {},
                   {},
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// What a pacemaker may still be running is never dropped: the record of a
// temporary program goes only with an End of that program; the start's
// command left on the journal resolves into its log beside the record.
INSTANTIATE_TEST_SUITE_P(
    MayStillRun, OneJournal,
    ::testing::Values(
        // An earlier program's End last in the log (this program's ON never
        // reached it), the statuses held back: the end is sent and logged.
        JournalRow{"AnEarlierEndLastInTheLogEndsNothing",
                   kOwn,
                   [](OneJournal& t) {
                       ASSERT_NO_FATAL_FAILURE(anEarlierProgramEndedThenTheStartKilled(t));
                       ASSERT_NO_FATAL_FAILURE(statusesHeldBack(t));
                   },
                   Ends::Killed,
                   {{kOwn, {kInterrogationOk, kOn, kEnd, kInterrogationOk, kTempUnknown, kEnd}}},
                   {},
                   {kAwayText, kStartUnknownLeft},
                   {},
                   true},
        // The same with the statuses shown at the start (a control).
        JournalRow{"AnEarlierEndLastInTheLogStatusesShown",
                   kOwn,
                   anEarlierProgramEndedThenTheStartKilled,
                   Ends::Killed,
                   {{kOwn, {kInterrogationOk, kOn, kEnd, kInterrogationOk, kTempUnknown, kEnd}}},
                   {},
                   {kAwayText, kStartUnknownLeft},
                   {},
                   true},
        // Another workstation's unwritten End of an earlier program, this
        // program's own ON last in the log, the statuses held back: the end
        // is sent and logged.
        JournalRow{"AnotherWorkstationsUnwrittenEndEndsNothing",
                   kOwn,
                   [](OneJournal& t) {
                       ASSERT_NO_FATAL_FAILURE(started(t));
                       ASSERT_TRUE(t.told("program", "RUNNING", 3 * kStatusMs)) << t.run().seen();
                       ASSERT_NO_FATAL_FAILURE(anotherWorkstationKeepsAnEarlierEnd(t));
                       ASSERT_NO_FATAL_FAILURE(nextStartEndsTheRecord(t));
                       t.beforeNextStart = statusesHeldBack;
                   },
                   Ends::Killed,
                   {{kOwn, {kInterrogationOk, kOn, kEnd}}},
                   {},
                   {kAwayText},
                   {}},
        // The same with no End anywhere else (a control).
        JournalRow{"NoEndElsewhereTheEndIsSent",
                   kOwn,
                   [](OneJournal& t) {
                       ASSERT_NO_FATAL_FAILURE(started(t));
                       ASSERT_TRUE(t.told("program", "RUNNING", 3 * kStatusMs)) << t.run().seen();
                       ASSERT_NO_FATAL_FAILURE(nextStartEndsTheRecord(t));
                       t.beforeNextStart = statusesHeldBack;
                   },
                   Ends::Killed,
                   {{kOwn, {kInterrogationOk, kOn, kEnd}}},
                   {},
                   {kAwayText},
                   {}},
        // A threshold test's first step, the run killed once its answer came,
        // before its entry: the step is in the log before the end the next
        // start owes, as the commands happened.
        JournalRow{"AThresholdStepLeftIsLoggedBeforeTheEndOwed",
                   kOwn,
                   [](OneJournal& t) {
                       ASSERT_NO_FATAL_FAILURE(started(t));
                       ASSERT_NO_FATAL_FAILURE(t.interrogated());
                       ASSERT_TRUE(t.told("stop at after-answer kill", "ARMED")) << t.run().seen();
                       t.run().tell("start threshold");
                       ASSERT_TRUE(t.run().ended(2 * kStatusMs)) << t.run().seen();
                   },
                   Ends::Killed,
                   {{kOwn, {kInterrogationOk, "Threshold Result Unknown:", kEndOk}}},
                   {},
                   {QStringLiteral("Pacemaker 23807 may still hold the values of a threshold test's step (amplitude): "
                                   "its end is sent once the pacemaker is identified under the wand (place the wand "
                                   "over it and interrogate it)"),
                    QStringLiteral("Threshold Result Unknown: the program ended before the answer to it came, so "
                                   "pacemaker 23807 may or may not have taken it (sent at <time>): place the wand "
                                   "over it and interrogate it before anything else")},
                   {},
                   true},
        // The temporary start killed once on the journal, before its entry:
        // "Result Unknown" in its log and said, beside the record's end.
        JournalRow{"AStartKilledBeforeItsEntryIsInItsLog",
                   kOwn,
                   [](OneJournal& t) {
                       ASSERT_NO_FATAL_FAILURE(started(t));
                       ASSERT_NO_FATAL_FAILURE(startKilledBeforeItsEntry(t));
                       ASSERT_NO_FATAL_FAILURE(nextStartEndsTheRecord(t));
                       ASSERT_NO_FATAL_FAILURE(statusesHeldBack(t));
                   },
                   Ends::Killed,
                   {{kOwn, {kInterrogationOk, kTempUnknown, kEnd}}},
                   {},
                   {kAwayText, kStartUnknownLeft},
                   {},
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A programming stopped at each step of its life

struct StepRow {
    const char* step;  // as the run is told: before-frame, after-answer, after-log-write, before-removal
    const char* how;   // kill, term, close
    std::string entry;  // the one entry 23807's log holds of the programming at the end
    // Bytes of the entry the log keeps, when the kill came inside its write
    // (0: the write was whole).
    std::uintmax_t cut = 0;
    friend void PrintTo(const StepRow& r, std::ostream* os) {
        *os << r.step << " " << r.how;
        if (r.cut != 0) *os << ", the log torn at " << r.cut;
    }
};

class KilledAtEachStep : public ::testing::TestWithParam<StepRow>, public WorkstationOnSim {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(makeRootAndWand(kOwn)); }
    void TearDown() override { run_.kill(); }

    bool told(const char* command, const char* line, int withinMs = 2 * kStatusMs) {
        return WorkstationOnSim::told(run_, command, line, withinMs);
    }
    // A run on the root and wand, up and settled; under `hostName` when given.
    void startUp(const std::string& hostName = {}) {
        run_.start(root_, wand_->portPath(), {}, hostName.empty() ? std::function<void()>() : asHost(hostName));
        ASSERT_TRUE(run_.said("UP", kWorkstationUpMs)) << run_.seen();
        ASSERT_TRUE(told("settle", "SETTLED", 4 * kStatusMs)) << run_.seen();
    }
    // The programming's entries in 23807's log.
    std::vector<std::string> programmingEntries() const {
        std::vector<std::string> found;
        for (const std::string& text : logOf(kOwn, root_))
            if (text.starts_with("Programming")) found.push_back(text);
        return found;
    }

    WorkstationProcess run_;
};

// The run stops at the step as the row says; another workstation's start
// on the same root writes nothing of it; this workstation's next start
// leaves exactly one entry of it in 23807's log, and a second start adds none.
TEST_P(KilledAtEachStep, LeavesExactlyOneEntry) {
    const StepRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(startUp());
    ASSERT_TRUE(told("interrogate", "INTERROGATED")) << run_.seen();
    // Armed only once the interrogation is wholly over: on a loaded machine
    // its entry can still be on its way off the journal, and the stop would
    // then come at that entry's step, before the programming is pressed.
    ASSERT_TRUE(told("settle", "SETTLED", 4 * kStatusMs)) << run_.seen();
    ASSERT_TRUE(told((std::string("stop at ") + row.step + " " + row.how).c_str(), "ARMED")) << run_.seen();
    run_.tell("write");
    if (std::string(row.how) == "close") {
        ASSERT_TRUE(run_.said("WRITTEN", 2 * kStatusMs)) << run_.seen();
        run_.tell("quit");
    }
    ASSERT_TRUE(run_.ended(3 * kStatusMs)) << run_.seen();
    const fs::path log = withExtension(logFileBase(root_, *logNameFor(kModel, kSerial)), kExtCmdLog);
    if (row.cut != 0) fs::resize_file(log, fs::file_size(log) - kCmdLogRecNLen + row.cut);
    const std::vector<std::string> left = programmingEntries();
    ASSERT_LE(left.size(), 1u);
    const std::string frames = namesOf(receivedSince(*wand_, 0)).toStdString();

    if (whyNoHostNameOfItsOwn().empty()) {
        // Another workstation on the same root: this one's journal is not its own.
        const std::string other = [] {
            char name[256] = {};
            ::gethostname(name, sizeof name - 1);
            return std::string(name) == "Ws2" ? std::string("Ws3") : std::string("Ws2");
        }();
        ASSERT_NO_FATAL_FAILURE(startUp(other));
        ASSERT_TRUE(run_.finish(2 * kStatusMs)) << run_.seen();
        EXPECT_EQ(programmingEntries(), left) << "another workstation resolved this one's journal";
    }
    for (int start = 0; start < 2; ++start) {
        ASSERT_NO_FATAL_FAILURE(startUp());
        ASSERT_TRUE(run_.finish(2 * kStatusMs)) << run_.seen();
        EXPECT_EQ(programmingEntries(), std::vector<std::string>{row.entry}) << run_.seen() << frames;
        EXPECT_EQ(fs::file_size(log) % kCmdLogRecNLen, 0u) << "the log ends inside an entry";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Journal, KilledAtEachStep,
    ::testing::Values(StepRow{"before-frame", "kill", kProgrammingUnknown},
                      StepRow{"after-answer", "kill", kProgrammingUnknown},
                      StepRow{"after-log-write", "kill", kProgrammingOk},
                      StepRow{"before-removal", "kill", kProgrammingOk},
                      StepRow{"before-frame", "term", kProgrammingOk}, StepRow{"after-answer", "term", kProgrammingOk},
                      StepRow{"after-log-write", "term", kProgrammingOk},
                      StepRow{"before-removal", "term", kProgrammingOk},
                      StepRow{"before-frame", "close", kProgrammingOk},
                      StepRow{"after-answer", "close", kProgrammingOk},
                      StepRow{"after-log-write", "close", kProgrammingOk},
                      StepRow{"before-removal", "close", kProgrammingOk},
                      // The kill inside the log's write: the entry torn at
                      // 30, 100 and 150 of its 189 bytes.
                      StepRow{"after-log-write", "kill", kProgrammingOk, 30},
                      StepRow{"after-log-write", "kill", kProgrammingOk, 100},
                      StepRow{"after-log-write", "kill", kProgrammingOk, 150}),
    [](const auto& info) {
        std::string name = std::string(info.param.step) + "_" + info.param.how;
        if (info.param.cut != 0) name += "_torn_at_" + std::to_string(info.param.cut);
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
