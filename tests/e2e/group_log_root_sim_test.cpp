// A log root shared by a group of users, the way clinics share folders: the
// root and its family folders are user A's, group "clinic", mode 2770, and
// users A and B (both in the group) run the program on this one workstation,
// each in a process of its own under its own user id, against the wand
// simulator over pacemaker 23807. Whoever starts first, both reach every
// log, nobody else gets any access and nobody is told otherwise; one run of
// the workstation at a time, whoever runs it; and B's record of a temporary
// program is B's: read where the group may, never set aside. However a run
// ends (killed, a shutdown's SIGTERM, a logout's SIGHUP, Ctrl-C, the end of
// its X display, its own close) the wand is free for the next run at once,
// whoever runs it; a wand held by a run that still runs is said as such.
// What a run leaves in force (a threshold test's step) or could not write
// (entries another writer's hold kept from their log) is found by the next
// start, told and taken up once. On a root the administrator gave the group
// without set-group-ID (0775), a user's lock file shut to the others is
// another run only while that run is there, and the modes are said.
#include <QSet>
#include <QTemporaryDir>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>

#include "cmdlog/journal_format.h"
#include "platform/device_holders.h"
#include "platform/file_owner.h"
#include "platform/log_folders.h"
#include "platform/log_root_lock.h"
#include "platform/workstation.h"
#include "services/temporary_record_format.h"
#include "planted_holds.h"
#include "shell/close_on_signals.h"
#include "threshold/threshold_record_format.h"
#include "temporary_record_fixture.h"
#include "workstation_process.h"
#include "x_server.h"

namespace {

using namespace temporaryrecord;
namespace fs = std::filesystem;

constexpr gid_t kClinic = 47000;  // the group that shares the root
struct User {
    uid_t uid;
    gid_t gid;  // its own group; kClinic besides
};
constexpr User kUserA{47001, 47001};  // owns the root
constexpr User kUserB{47002, 47002};
const QString kRefusedText =
    QStringLiteral("Another program is using the log folder %1 and the wand: this program does not start");

// What the first run does before the second starts.
enum class First : std::uint8_t {
    Interrogates,       // interrogates 23807 and is killed
    StaysUp,            // runs on
    ProgramKilled,      // starts 23807's temporary program and is killed
    ProgramKilledShut,  // the same, its record then shut to the group (as an earlier version kept it)
};
// What the second run finds.
enum class Second : std::uint8_t {
    UpAndLogs,        // starts without a word and logs its interrogation beside the first's
    Refused,          // is refused as a second run of the workstation
    ToldOf23807,      // is told of 23807's program, the record taken as this workstation's
    ToldWhoseRecord,  // is told the record is B's and that a program may run; the record stays
};

struct GroupCase {
    const char* name;
    User first;
    First does;
    User second;
    Second finds;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

// The group's root shared by users A and B, the wand simulator over 23807.
class TwoUsersOfTheGroup : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "runs as two users of a group: needs root to take their ids";
        ASSERT_TRUE(folder_.isValid());
        const fs::path real = folder_.path().toStdString();
        fs::permissions(real, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        root_ = real / "LogFiles";
        fs::create_directory(root_);
        ASSERT_NO_FATAL_FAILURE(shareWithClinic(root_));
        for (std::string_view family : kFamilyFolders) ASSERT_NO_FATAL_FAILURE(shareWithClinic(root_ / family));
        for (const char* home : {"homeA", "homeB"}) {
            fs::create_directory(real / home);
            ASSERT_EQ(::chown((real / home).c_str(), home[4] == 'A' ? kUserA.uid : kUserB.uid, kClinic), 0);
            fs::permissions(real / home, fs::perms::owner_all);
        }
        wand_ = std::make_unique<WandSimProcess>(
            QStringList{"--model", QString::number(kModel), "--serial", QString::number(kSerial)});
        ASSERT_TRUE(wand_->started());
    }

    void TearDown() override {
        first_.kill();
        second_.kill();
    }

    void shareWithClinic(const fs::path& folder) {
        fs::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), kUserA.uid, kClinic), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
    }
    fs::path homeOf(const User& user) const {
        return fs::path(folder_.path().toStdString()) / (user.uid == kUserA.uid ? "homeA" : "homeB");
    }
    // `user`'s run on `root` (the group's root when none), on the
    // workstation's X display `display` (none: offscreen).
    void start(WorkstationProcess& run, const User& user, fs::path root = {}, const std::string& display = {}) {
        // The wand's terminal, open to each user of the workstation.
        const fs::path terminal = fs::canonical(wand_->portPath().toStdString());
        ASSERT_EQ(::chmod(terminal.c_str(), 0666), 0);
        // A user of the clinic group, with a strict umask, and a home of its own.
        const QString home = QString::fromStdString(homeOf(user).string());
        QList<std::pair<QString, QString>> environment{{QStringLiteral("HOME"), home},
                                                       {QStringLiteral("TMPDIR"), home},
                                                       {QStringLiteral("XDG_RUNTIME_DIR"), home}};
        if (!display.empty())
            environment << std::pair{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")}
                        << std::pair{QStringLiteral("DISPLAY"), QString::fromStdString(display)};
        run.start(root.empty() ? root_ : root, QString::fromStdString(terminal.string()), environment,
                  asMemberOf(kClinic, user.uid, user.gid));
    }
    fs::path record() const { return root_ / services::tempRecordFileName(thisWorkstation()); }

    // The texts of the entries in 23807's log on `root`.
    static std::vector<std::string> logOn(const fs::path& root) {
        const QByteArray before = qgetenv("PACER_LOG_ROOT");
        qputenv("PACER_LOG_ROOT", QByteArray::fromStdString(root.string()));
        std::vector<std::string> texts = logOf({kModel, kSerial});
        qputenv("PACER_LOG_ROOT", before);
        return texts;
    }
    static int interrogationsOn(const fs::path& root) {
        int interrogations = 0;
        for (const std::string& text : logOn(root)) interrogations += text.starts_with("Interrogation OK");
        return interrogations;
    }
    bool runsProgram() { return wand_->ask({{"cmd", "temp"}, {"serial", kSerial}}).value("active").toBool(); }
    // End frames 23807 received under the wand since frame `seq`.
    int endsReceived(int seq) {
        int ends = 0;
        for (const auto& frame : wand_->received(seq)) {
            const QJsonObject o = frame.toObject();
            ends += o.value("type").toInt() == kTypeTempEnd && o.value("under").toInt(-1) == kSerial;
        }
        return ends;
    }
    bool place(const QJsonObject& where) {
        QJsonObject command = where;
        command.insert("cmd", "place");
        return wand_->ask(command).contains("under_wand");
    }

    // Every folder and file in the root: none open to others, each folder
    // the clinic's (2770), each file the clinic's to read and write.
    void expectSharedWithClinicAlone() {
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            struct stat st {};
            // A journal the program resolves as the walk passes is gone
            // before it is looked at: only what is still there is judged.
            if (::lstat(entry.path().c_str(), &st) != 0) {
                ASSERT_EQ(errno, ENOENT) << entry.path();
                continue;
            }
            const mode_t mode = st.st_mode & 07777;
            EXPECT_EQ(st.st_gid, kClinic) << entry.path();
            const mode_t wanted = S_ISDIR(st.st_mode) ? 02770 : 0660;
            EXPECT_EQ(mode, wanted) << entry.path();
        }
        struct stat st {};
        ASSERT_EQ(::stat(root_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 02770u);
    }
    std::vector<fs::path> setAside() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(root_))
            if (entry.path().string().find(".damaged") != std::string::npos) found.push_back(entry.path());
        return found;
    }

    QTemporaryDir folder_;
    fs::path root_;
    std::unique_ptr<WandSimProcess> wand_;
    WorkstationProcess first_;
    WorkstationProcess second_;
};

class GroupLogRoot : public TwoUsersOfTheGroup, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(GroupLogRoot, EachUserOfTheGroupReachesTheRoot) {
    const GroupCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(first_, c.first));
    ASSERT_TRUE(first_.said("UP", kWorkstationUpMs)) << first_.seen();
    switch (c.does) {
        case First::Interrogates:
            first_.tell("interrogate");
            ASSERT_TRUE(first_.said("INTERROGATED", 2 * kStatusMs)) << first_.seen();
            first_.kill();
            break;
        case First::StaysUp:
            break;
        case First::ProgramKilled:
        case First::ProgramKilledShut:
            first_.tell("program");
            ASSERT_TRUE(first_.said("RUNNING", 2 * kStatusMs)) << first_.seen();
            first_.kill();
            ASSERT_TRUE(fs::exists(record()));
            if (c.does == First::ProgramKilledShut) {
                ASSERT_EQ(::chmod(record().c_str(), 0600), 0);
            }
            break;
    }
    EXPECT_TRUE(first_.boxes().isEmpty()) << first_.seen();

    ASSERT_NO_FATAL_FAILURE(start(second_, c.second));
    const QString shownRoot = QString::fromStdString(root_.string());
    switch (c.finds) {
        case Second::UpAndLogs: {
            ASSERT_TRUE(second_.said("UP", kWorkstationUpMs)) << second_.seen();
            second_.tell("interrogate");
            ASSERT_TRUE(second_.said("INTERROGATED", 2 * kStatusMs)) << second_.seen();
            EXPECT_TRUE(second_.boxes().isEmpty()) << second_.seen();
            EXPECT_EQ(interrogationsOn(root_), 2);
            expectSharedWithClinicAlone();
            break;
        }
        case Second::Refused:
            ASSERT_TRUE(second_.said("REFUSED", kWorkstationUpMs)) << second_.seen();
            EXPECT_EQ(second_.boxes(), QStringList{kRefusedText.arg(shownRoot)});
            EXPECT_TRUE(first_.running());
            break;
        case Second::ToldOf23807:
            ASSERT_TRUE(second_.said("UP", kWorkstationUpMs)) << second_.seen();
            EXPECT_FALSE(second_.boxes().filter(QStringLiteral("23807")).isEmpty()) << second_.seen();
            EXPECT_TRUE(second_.boxes().filter(QStringLiteral("could not be read")).isEmpty()) << second_.seen();
            EXPECT_TRUE(setAside().empty());
            // Its end offered and taken: ended once, logged once.
            EXPECT_TRUE(pumpUntil([&] { return !runsProgram(); }, 2 * kStatusMs)) << second_.seen();
            EXPECT_TRUE(pumpUntil([&] { return countOf(logOn(root_), kEnd) == 1; }, kStatusMs)) << second_.seen();
            EXPECT_EQ(endsReceived(0), 1);
            break;
        case Second::ToldWhoseRecord: {
            ASSERT_TRUE(second_.said("UP", kWorkstationUpMs)) << second_.seen();
            const QString text =
                QStringLiteral(
                    "The record of a temporary program could not be read (Permission denied): a pacemaker "
                    "may still run a temporary program. The record is user %1's and stays as %2")
                    .arg(c.first.uid)
                    .arg(QString::fromStdString(record().string()));
            EXPECT_TRUE(second_.boxes().contains(text)) << second_.seen();
            struct stat st {};
            ASSERT_EQ(::stat(record().c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, c.first.uid);
            EXPECT_TRUE(setAside().empty());
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    TwoUsers, GroupLogRoot,
    ::testing::Values(GroupCase{"OwnerFirst", kUserA, First::Interrogates, kUserB, Second::UpAndLogs},
                      GroupCase{"MemberFirst", kUserB, First::Interrogates, kUserA, Second::UpAndLogs},
                      GroupCase{"OneRunWhoeverRunsIt", kUserB, First::StaysUp, kUserA, Second::Refused},
                      GroupCase{"RecordTheGroupReads", kUserB, First::ProgramKilled, kUserA, Second::ToldOf23807},
                      GroupCase{"RecordShutToTheGroup", kUserB, First::ProgramKilledShut, kUserA,
                                Second::ToldWhoseRecord}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A root given to the group without set-group-ID

// How user A's run on the clinic's root leaves it before user B starts.
enum class FirstRun : std::uint8_t {
    Closes,  // closed as the clinician closes it
    Killed,  // killed, as a workstation switched off
    RunsOn,  // still running
};

struct ModesCase {
    const char* name;
    FirstRun first;
};

void PrintTo(const ModesCase& c, std::ostream* os) { *os << c.name; }

class RootWithoutSetGroupId : public TwoUsersOfTheGroup, public ::testing::WithParamInterface<ModesCase> {
protected:
    // The clinic's root as an administrator often leaves it: the
    // administrator's, group clinic, 0775, no set-group-ID and nothing in it.
    fs::path clinicRoot() {
        const fs::path root = fs::path(folder_.path().toStdString()) / "ClinicLogFiles";
        fs::create_directory(root);
        EXPECT_EQ(::chown(root.c_str(), 0, kClinic), 0);
        EXPECT_EQ(::chmod(root.c_str(), 0775), 0);
        return root;
    }
    static QString notice(const fs::path& root) {
        const QString shown = QString::fromStdString(root.string());
        return QStringLiteral(
                   "The log folder %1 (group %2, mode 0775) cannot be shared by the users of its group: it has no "
                   "set-group-ID bit, so what each user's run makes in it stays that user's alone. Its owner or the "
                   "administrator of this computer should set it with chmod 2770 %1 and give the group what it holds "
                   "already (see the README); this program goes on meanwhile")
            .arg(shown, QString::fromStdString(groupName(kClinic)));
    }
};

// User A's run leaves its lock file its own alone (0600): B's start takes it
// for another run only while A's run is there. Once A's run has ended, B
// starts, told what keeps the group from sharing the root and what to do,
// and B's run is then the one there: A's next start is refused.
TEST_P(RootWithoutSetGroupId, AnotherUsersLockIsARunOnlyWhileItRuns) {
    const ModesCase& c = GetParam();
    const fs::path root = clinicRoot();
    const QString refused = kRefusedText.arg(QString::fromStdString(root.string()));
    ASSERT_NO_FATAL_FAILURE(start(first_, kUserA, root));
    ASSERT_TRUE(first_.said("UP", kWorkstationUpMs)) << first_.seen();
    EXPECT_TRUE(first_.boxes().contains(notice(root))) << first_.seen();
    const fs::path lock = logRootLockFile(root, thisWorkstation());
    struct stat st {};
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    ASSERT_EQ(st.st_uid, kUserA.uid);
    ASSERT_EQ(st.st_mode & 0777, 0600u) << "shut to the group, as a root without set-group-ID leaves it";
    switch (c.first) {
        case FirstRun::Closes:
            ASSERT_TRUE(first_.finish(kWorkstationUpMs)) << first_.seen();
            break;
        case FirstRun::Killed:
            first_.kill();
            break;
        case FirstRun::RunsOn:
            break;
    }

    ASSERT_NO_FATAL_FAILURE(start(second_, kUserB, root));
    if (c.first == FirstRun::RunsOn) {
        ASSERT_TRUE(second_.said("REFUSED", kWorkstationUpMs)) << second_.seen();
        EXPECT_EQ(second_.boxes(), QStringList{refused});
        EXPECT_TRUE(first_.running());
        return;
    }
    ASSERT_TRUE(second_.said("UP", kWorkstationUpMs)) << second_.seen();
    EXPECT_FALSE(second_.boxes().contains(refused)) << second_.seen();
    EXPECT_TRUE(second_.boxes().contains(notice(root))) << second_.seen();
    ASSERT_EQ(::stat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kUserB.uid) << "B's run holds a lock file of its own";

    WorkstationProcess third;
    ASSERT_NO_FATAL_FAILURE(start(third, kUserA, root));
    ASSERT_TRUE(third.said("REFUSED", kWorkstationUpMs)) << third.seen();
    EXPECT_EQ(third.boxes(), QStringList{refused});
    EXPECT_TRUE(second_.running());
}

INSTANTIATE_TEST_SUITE_P(TwoUsers, RootWithoutSetGroupId,
                         ::testing::Values(ModesCase{"FirstClosed", FirstRun::Closes},
                                           ModesCase{"FirstKilled", FirstRun::Killed},
                                           ModesCase{"FirstStillRuns", FirstRun::RunsOn}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- However a run ends, the wand is free for the next

// How the first run ends (a kill: the table above).
enum class Ends : std::uint8_t {
    Signalled,       // the row's signal: SIGTERM (the computer shuts down), SIGHUP
                     // (its user logs out, its terminal ends) or SIGINT (Ctrl-C)
    SignalledTwice,  // the same, and again at once: nobody waits for the close
    DisplayEnds,     // the X server it shows its windows on ends
    Quits,           // its own close, while the second run waits for the wand
};
// What it does then.
enum class Doing : std::uint8_t {
    Idle,         // up, 23807 interrogated
    Program,      // 23807's temporary program runs
    ProgramAway,  // 23807's temporary program runs, the wand over no pacemaker
};

struct EndCase {
    const char* name;
    Ends ends;
    int signal;  // for Signalled and SignalledTwice
    Doing doing;
    User second;  // whose run comes next (the first is A's)
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class RunEnds : public TwoUsersOfTheGroup, public ::testing::WithParamInterface<EndCase> {
protected:
    // Another root shared by the group: a second run at once, told of no
    // other run on its log root, meets the first only at the wand.
    fs::path otherRoot() {
        const fs::path other = fs::path(folder_.path().toStdString()) / "OtherLogFiles";
        shareWithClinic(other);
        for (std::string_view family : kFamilyFolders) shareWithClinic(other / family);
        return other;
    }
    static QString inUseText(const User& holder) {
        return QStringLiteral(
                   "The wand is in use by a program of user %1 on this computer: press Retry once that "
                   "program has ended")
            .arg(QString::fromStdString(userName(holder.uid)));
    }

    std::unique_ptr<XServerForTest> display_;
};

// A signal closes the program as its close does, asking nothing, and ends it
// with status 0, well before the close's own deadline; a second one ends it
// at once.
constexpr int kClosedMs = static_cast<int>(CloseOnSignals::kDeadlineS) * 1000 - 5000;
constexpr int kEndedAtOnceMs = 3000;

// User A's run ends; the second run (B's, or A's again) reaches the wand at
// once and logs its interrogation. A program the first left running is told
// and ended once; one the first's close ended (its end acknowledged and
// logged once) is gone, its record with it; one whose end the close could not
// have confirmed (the wand away, a second signal) stays on record for the
// next start to tell.
TEST_P(RunEnds, TheNextRunHasTheWandAtOnce) {
    const EndCase& c = GetParam();
    const bool closesItself = c.ends != Ends::DisplayEnds && c.ends != Ends::SignalledTwice;
    const bool recordStays = c.doing == Doing::ProgramAway || (c.doing == Doing::Program && !closesItself);
    std::string display;
    if (c.ends == Ends::DisplayEnds) {
        display_ = std::make_unique<XServerForTest>();
        ASSERT_TRUE(display_->start()) << display_->error();
        display = display_->display();
    }
    ASSERT_NO_FATAL_FAILURE(start(first_, kUserA, root_, display));
    ASSERT_TRUE(first_.said("UP", kWorkstationUpMs)) << first_.seen();
    first_.tell(c.doing == Doing::Idle ? "interrogate" : "program");
    ASSERT_TRUE(first_.said(c.doing == Doing::Idle ? "INTERROGATED" : "RUNNING", 2 * kStatusMs)) << first_.seen();
    if (c.doing == Doing::ProgramAway) {
        ASSERT_TRUE(place({{"none", true}}));
    }
    const int beforeTheEnd = wand_->lastSeq();

    const fs::path secondRoot = c.ends == Ends::Quits ? otherRoot() : root_;
    switch (c.ends) {
        case Ends::Signalled:
            first_.signal(c.signal);
            break;
        case Ends::SignalledTwice:
            first_.signalTwice(c.signal);
            break;
        case Ends::DisplayEnds:
            display_.reset();
            break;
        case Ends::Quits:
            // Two runs at once: the second is told who holds the wand.
            ASSERT_NO_FATAL_FAILURE(start(second_, c.second, secondRoot));
            ASSERT_TRUE(second_.said(qPrintable(QStringLiteral("BOX ") + inUseText(kUserA)), kWorkstationUpMs))
                << second_.seen();
            EXPECT_FALSE(second_.said("UP", 0));
            first_.tell("quit");
            break;
    }
    ASSERT_TRUE(first_.ended(c.ends == Ends::SignalledTwice ? kEndedAtOnceMs : kClosedMs)) << first_.seen();
    if (c.ends == Ends::SignalledTwice) {
        EXPECT_EQ(first_.exitStatus(), 128 + c.signal);
    }
    if (closesItself) {
        EXPECT_EQ(first_.exitStatus(), 0) << first_.seen();
        // Nothing asked: a signal's close shows no box.
        if (c.ends != Ends::Quits) {
            EXPECT_TRUE(first_.boxes().isEmpty()) << first_.seen();
        }
    }
    if (c.doing == Doing::Program && closesItself) {
        // The end went out and was acknowledged, and is logged once.
        EXPECT_FALSE(runsProgram());
        EXPECT_EQ(endsReceived(beforeTheEnd), 1);
        EXPECT_EQ(countOf(logOn(root_), kEnd), 1);
        EXPECT_FALSE(fs::exists(record()));
    }
    if (recordStays) {
        EXPECT_TRUE(runsProgram());
        EXPECT_TRUE(fs::exists(record()));
    }
    if (c.doing == Doing::ProgramAway) {
        ASSERT_TRUE(place({{"model", kModel}, {"serial", kSerial}}));
    }

    if (c.ends != Ends::Quits) {
        ASSERT_NO_FATAL_FAILURE(start(second_, c.second, secondRoot));
    }
    ASSERT_TRUE(second_.said("UP", kWorkstationUpMs)) << second_.seen();
    if (recordStays) {
        // Told of 23807's program, and its end taken: ended once, logged once.
        EXPECT_FALSE(second_.boxes().filter(QStringLiteral("Pacemaker 23807")).isEmpty()) << second_.seen();
        EXPECT_TRUE(pumpUntil([&] { return !runsProgram(); }, 2 * kStatusMs)) << second_.seen();
        EXPECT_TRUE(pumpUntil([&] { return countOf(logOn(root_), kEnd) == 1; }, kStatusMs)) << second_.seen();
        EXPECT_EQ(endsReceived(beforeTheEnd), 1);
    } else {
        // Nothing told, but who held the wand while it was held.
        const QStringList boxes = second_.boxes();
        const QStringList told = c.ends == Ends::Quits ? QStringList{inUseText(kUserA)} : QStringList{};
        EXPECT_EQ(QSet<QString>(boxes.begin(), boxes.end()), QSet<QString>(told.begin(), told.end())) << second_.seen();
    }
    const int interrogations = interrogationsOn(secondRoot);
    second_.tell("interrogate");
    ASSERT_TRUE(second_.said("INTERROGATED", 2 * kStatusMs)) << second_.seen();
    EXPECT_EQ(interrogationsOn(secondRoot), interrogations + 1);
    if (c.doing != Doing::Idle) {
        EXPECT_EQ(countOf(logOn(root_), kEnd), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Workstation, RunEnds,
    ::testing::Values(EndCase{"ShutDownIdle", Ends::Signalled, SIGTERM, Doing::Idle, kUserB},
                      EndCase{"ShutDownDuringAProgram", Ends::Signalled, SIGTERM, Doing::Program, kUserB},
                      EndCase{"ShutDownWithTheWandAway", Ends::Signalled, SIGTERM, Doing::ProgramAway, kUserA},
                      EndCase{"ShutDownNotWaitedFor", Ends::SignalledTwice, SIGTERM, Doing::Program, kUserB},
                      EndCase{"LogoutIdle", Ends::Signalled, SIGHUP, Doing::Idle, kUserB},
                      EndCase{"LogoutDuringAProgram", Ends::Signalled, SIGHUP, Doing::Program, kUserB},
                      EndCase{"CtrlCIdle", Ends::Signalled, SIGINT, Doing::Idle, kUserB},
                      EndCase{"DisplayEndsIdle", Ends::DisplayEnds, 0, Doing::Idle, kUserB},
                      EndCase{"DisplayEndsDuringAProgram", Ends::DisplayEnds, 0, Doing::Program, kUserB},
                      EndCase{"TwoUsersAtOnce", Ends::Quits, 0, Doing::Idle, kUserB},
                      EndCase{"OneUserTwiceAtOnce", Ends::Quits, 0, Doing::Idle, kUserA}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What a run leaves in force or unwritten is found by the next start

// What user A's run leaves, and how it ends.
enum class Leaves : std::uint8_t {
    StepKilled,             // a threshold test's first step in force, the run killed (a crash, a power cut)
    StepDisplayEnds,        // the same, the X server it shows its windows on ends
    EntryHeldAtShutdown,    // its interrogation's entry waits for 23807's log, which another writer holds; SIGTERM
    TempEndHeldAtShutdown,  // 23807's temporary program runs, the log held; SIGTERM: the close ends the program
    OwnHoldNotRemoved,      // the removal of its own hold beside 23807's log fails once; the next entry follows
};

struct LeftCase {
    const char* name;
    Leaves leaves;
};

void PrintTo(const LeftCase& c, std::ostream* os) { *os << c.name; }

class LeftForTheNextStart : public TwoUsersOfTheGroup, public ::testing::WithParamInterface<LeftCase> {
protected:
    fs::path log() const { return withExtension(logFileBase(root_, *logNameFor(kModel, kSerial)), kExtCmdLog); }
    QJsonObject underWand() { return wand_->ask({{"cmd", "state"}}); }
    // End frames of a threshold test 23807 took while a step was in force.
    int thresholdEndsTaken() {
        int ends = 0;
        for (const auto& frame : underWand().value("thr_frames").toArray())
            ends += frame.toObject().value("kind") == "end" && frame.toObject().value("was_active").toBool();
        return ends;
    }
    // True once `run` has said `line` `times` times, within `withinMs`.
    static bool saidTimes(WorkstationProcess& run, const char* line, int times, int withinMs) {
        return pumpUntil(
            [&] {
                run.said(line, 0);
                return QString::fromStdString(run.seen()).split('\n').count(QString::fromLatin1(line)) >= times;
            },
            withinMs);
    }

    std::unique_ptr<XServerForTest> display_;
};

// A threshold test's step left in force is on record before its frame went:
// the next start, by the other user of the group, tells the clinician,
// identifies the pacemaker under the wand itself and, it being 23807, sends
// the test's end and logs it, once, nobody pressing anything. Entries a signal's close could not write (another
// writer held the log) are kept: the next start writes them, with their own
// times, and says which. A run whose removal of its own hold failed writes
// its next entry at once.
TEST_P(LeftForTheNextStart, IsToldAndTakenUpOnce) {
    const LeftCase& c = GetParam();
    std::string display;
    if (c.leaves == Leaves::StepDisplayEnds) {
        display_ = std::make_unique<XServerForTest>();
        ASSERT_TRUE(display_->start()) << display_->error();
        display = display_->display();
    }
    ASSERT_NO_FATAL_FAILURE(start(first_, kUserA, root_, display));
    ASSERT_TRUE(first_.said("UP", kWorkstationUpMs)) << first_.seen();
    const fs::path thresholdRecord = root_ / threshold::thresholdRecordFileName(thisWorkstation());
    const fs::path kept = root_ / journal::journalFileName(thisWorkstation());
    switch (c.leaves) {
        case Leaves::StepKilled:
        case Leaves::StepDisplayEnds:
            first_.tell("threshold");
            ASSERT_TRUE(first_.said("STEP TAKEN", 3 * kStatusMs)) << first_.seen();
            ASSERT_TRUE(underWand().value("thr_active").toBool());
            if (c.leaves == Leaves::StepKilled) {
                first_.kill();
            } else {
                display_.reset();
            }
            ASSERT_TRUE(first_.ended(kClosedMs)) << first_.seen();
            EXPECT_TRUE(fs::exists(thresholdRecord));
            break;
        case Leaves::EntryHeldAtShutdown:
        case Leaves::TempEndHeldAtShutdown: {
            const bool program = c.leaves == Leaves::TempEndHeldAtShutdown;
            first_.tell(program ? "program" : "interrogate");
            ASSERT_TRUE(first_.said(program ? "RUNNING" : "INTERROGATED", 2 * kStatusMs)) << first_.seen();
            // Another workstation's hold, dated a minute ahead by the server's clock: it stands throughout.
            ASSERT_NO_FATAL_FAILURE(plantHold(log(), writerOfAnotherHost(), -60000));
            if (!program) {
                first_.tell("interrogate");
                ASSERT_TRUE(saidTimes(first_, "INTERROGATED", 2, 2 * kStatusMs)) << first_.seen();
                EXPECT_EQ(interrogationsOn(root_), 1);
                EXPECT_TRUE(fs::exists(kept)) << "an entry that waits is kept at once";
            }
            first_.signal(SIGTERM);
            ASSERT_TRUE(first_.ended(kClosedMs)) << first_.seen();
            EXPECT_EQ(first_.exitStatus(), 0) << first_.seen();
            if (program) {
                // The close ended the program; its End waited for the log.
                EXPECT_FALSE(runsProgram());
                EXPECT_EQ(countOf(logOn(root_), kEnd), 0);
            }
            EXPECT_TRUE(fs::exists(kept));
            fs::remove(logHoldFile(log()));  // its writer is done
            break;
        }
        case Leaves::OwnHoldNotRemoved: {
            first_.tell("fail hold removal");
            ASSERT_TRUE(first_.said("ARMED", kStatusMs)) << first_.seen();
            first_.tell("interrogate");
            ASSERT_TRUE(first_.said("INTERROGATED", 2 * kStatusMs)) << first_.seen();
            ASSERT_TRUE(fs::exists(logHoldFile(log()))) << "the removal did not fail";
            first_.tell("interrogate");
            ASSERT_TRUE(saidTimes(first_, "INTERROGATED", 2, 2 * kStatusMs)) << first_.seen();
            EXPECT_TRUE(pumpUntil([&] { return interrogationsOn(root_) == 2; }, 3000))
                << "the next entry waited for its own writer";
            EXPECT_FALSE(fs::exists(logHoldFile(log())));
            ASSERT_TRUE(first_.finish(kClosedMs)) << first_.seen();
            EXPECT_EQ(first_.exitStatus(), 0);
            EXPECT_TRUE(first_.boxes().filter(QStringLiteral("log file")).isEmpty()) << first_.seen();
            EXPECT_FALSE(fs::exists(kept));
            return;
        }
    }

    // The next start, by the other user of the group.
    ASSERT_NO_FATAL_FAILURE(start(second_, kUserB));
    ASSERT_TRUE(second_.said("UP", kWorkstationUpMs)) << second_.seen();
    switch (c.leaves) {
        case Leaves::StepKilled:
        case Leaves::StepDisplayEnds: {
            EXPECT_FALSE(
                second_.boxes()
                    .filter(QStringLiteral("Pacemaker 23807 may still hold the values of a threshold test's step"))
                    .isEmpty())
                << second_.seen();
            EXPECT_TRUE(pumpUntil([&] { return !underWand().value("thr_active").toBool(); }, kStatusMs))
                << second_.seen();
            EXPECT_TRUE(pumpUntil([&] { return countOf(logOn(root_), "Threshold End OK:") == 1; }, kStatusMs))
                << second_.seen();
            // The record goes once the end is acknowledged, beside its entry.
            EXPECT_TRUE(pumpUntil([&] { return !fs::exists(thresholdRecord); }, kStatusMs)) << second_.seen();
            // Its interrogation sends nothing more.
            second_.tell("interrogate");
            ASSERT_TRUE(second_.said("INTERROGATED", 2 * kStatusMs)) << second_.seen();
            EXPECT_EQ(thresholdEndsTaken(), 1);
            EXPECT_EQ(countOf(logOn(root_), "Threshold End OK:"), 1);
            break;
        }
        case Leaves::EntryHeldAtShutdown:
        case Leaves::TempEndHeldAtShutdown: {
            const bool program = c.leaves == Leaves::TempEndHeldAtShutdown;
            const QString told =
                QStringLiteral("Entries an earlier run could not write were written into their logs now:");
            EXPECT_TRUE(second_.boxes().filter(told).size() == 1) << second_.seen();
            EXPECT_TRUE(second_.boxes().filter(QString::fromStdString(program ? kEnd : "Interrogation OK")).size() == 1)
                << second_.seen();
            const std::vector<std::string> entries = logOn(root_);
            if (program) {
                EXPECT_EQ(countOf(entries, kEnd), 1);
                EXPECT_EQ(entries.back(), kEnd);
            } else {
                EXPECT_EQ(interrogationsOn(root_), 2);
            }
            EXPECT_FALSE(fs::exists(kept));
            break;
        }
        case Leaves::OwnHoldNotRemoved:
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Workstation, LeftForTheNextStart,
                         ::testing::Values(LeftCase{"ThresholdStepKilled", Leaves::StepKilled},
                                           LeftCase{"ThresholdStepDisplayEnds", Leaves::StepDisplayEnds},
                                           LeftCase{"EntryHeldAtShutdown", Leaves::EntryHeldAtShutdown},
                                           LeftCase{"TemporaryEndHeldAtShutdown", Leaves::TempEndHeldAtShutdown},
                                           LeftCase{"OwnHoldRemovalFailsOnce", Leaves::OwnHoldNotRemoved}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
