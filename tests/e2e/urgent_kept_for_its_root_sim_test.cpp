// An urgent programming's record is never lost when the log root cannot take
// it, and goes only into the log root it belongs to. The program runs in a
// process of its own (as a clinician runs it) against the wand simulator over
// 23807 (model 28); every box is answered with its first button. Each row
// makes the root unable to take the record (not the user's to write,
// read-only, away, another folder standing at its name, missing at the
// start), presses F4, ends the run or gives the root back, and then starts the
// program on the root again:
//  - "Urgent Programming OK:" is in 23807's log of that root exactly once,
//    written in the run itself where the root came back while it ran;
//  - nothing is ever made in a folder that stands where the root was;
//  - a start on another root (a training one) writes nothing of it, and says
//    that it waits for its own root;
//  - where neither the root nor this computer can keep it, the box that
//    stands after the urgent programming says it is on no record.
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bind_mounts.h"
#include "cmdlog/journal_format.h"
#include "platform/log_folders.h"
#include "platform/workstation.h"
#include "temporary_record_fixture.h"
#include "workstation_on_sim.h"

namespace {

using namespace temporaryrecord;
namespace fs = std::filesystem;

const Pacemaker kOwn{kModel, kSerial};
constexpr uid_t kNurse = 47312;  // a user the clinic's root is not open to
const QString kNotYetInAnyLog = QStringLiteral("not yet in any log");
const QString kOnNoRecord = QStringLiteral("Urgent programming on no record: note it");

class KeptForItsRoot;

struct KeptRow {
    const char* name;
    // Up to F4 and what the run does after it, its end included.
    std::function<void(KeptForItsRoot&)> play;
    // The root given back (its owner, its mount, its name) once the run is over.
    std::function<void(KeptForItsRoot&)> giveBack;
    // Urgent programmings in 23807's log of the root once the run is over,
    // before the next start.
    int inTheRunsLog;
    friend void PrintTo(const KeptRow& r, std::ostream* os) { *os << r.name; }
};

class KeptForItsRoot : public ::testing::TestWithParam<KeptRow>, public WorkstationOnSim {
public:
    WorkstationProcess& run() { return run_; }
    WorkstationProcess& other() { return other_; }

    bool told(const char* command, const char* line, int withinMs = 4 * kStatusMs) {
        return WorkstationOnSim::told(run_, command, line, withinMs);
    }
    // The wand's terminal itself for the nurse, whom the simulator's folder
    // is not open to.
    QString port() const { return terminal_.isEmpty() ? wand_->portPath() : terminal_; }

    // The run as this user, on the root, up.
    void up(QList<std::pair<QString, QString>> environment = {}, std::function<void()> inChild = {}) {
        if (environment.isEmpty()) environment = ownState();
        run_.start(root_, port(), environment, std::move(inChild));
        ASSERT_TRUE(run_.said("UP", kWorkstationUpMs)) << run_.seen();
    }
    void interrogated() { ASSERT_TRUE(told("interrogate", "INTERROGATED")) << run_.seen(); }
    void pressF4() { ASSERT_TRUE(told("urgent", "URGENT DONE")) << run_.seen(); }
    void settled() { ASSERT_TRUE(told("settle", "SETTLED")) << run_.seen(); }
    void quits() { ASSERT_TRUE(run_.finish(4 * kStatusMs)) << run_.seen(); }

    // The root taken away as a share drops out (renamed), and put back.
    fs::path away() const { return root_.parent_path() / "LogFiles.away"; }
    void rootAway() { fs::rename(root_, away()); }
    void rootBack() {
        if (fs::exists(away())) fs::rename(away(), root_);
    }

    // A box that begins with `start` and holds `holding` (within the time of
    // an urgent programming).
    bool boxShown(const QString& start, const QString& holding = {}) {
        return pumpUntil(
            [&] {
                const QStringList boxes = run_.boxes();
                return std::any_of(boxes.begin(), boxes.end(), [&](const QString& box) {
                    return box.startsWith(start) && box.contains(holding);
                });
            },
            6 * kStatusMs);
    }

    // Runs as the nurse: the wand's terminal and the folders it lies in open
    // to that user, a home and a state folder of the nurse's own.
    std::function<void()> asNurse(QList<std::pair<QString, QString>>& environment) {
        fs::permissions(root_.parent_path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        const fs::path terminal = fs::canonical(wand_->portPath().toStdString());
        ::chmod(terminal.c_str(), 0666);
        terminal_ = QString::fromStdString(terminal.string());
        const fs::path home = root_.parent_path() / "home";
        fs::create_directories(home / "state");
        fs::permissions(home, fs::perms::owner_all);
        ::chown(home.c_str(), kNurse, kNurse);
        ::chown((home / "state").c_str(), kNurse, kNurse);
        const QString h = QString::fromStdString(home.string());
        environment = {{QStringLiteral("HOME"), h},
                       {QStringLiteral("TMPDIR"), h},
                       {QStringLiteral("XDG_RUNTIME_DIR"), h},
                       {QStringLiteral("XDG_STATE_HOME"), h + QStringLiteral("/state")}};
        nurse_ = environment;
        return [] {
            ::umask(077);
            if (::setgroups(0, nullptr) != 0 || ::setresgid(kNurse, kNurse, kNurse) != 0 ||
                ::setresuid(kNurse, kNurse, kNurse) != 0)
                ::_exit(126);
        };
    }
    bool nurse() const { return !nurse_.isEmpty(); }
    // This user's folder on this computer, of this test alone.
    QList<std::pair<QString, QString>> ownState() const {
        return {{QStringLiteral("XDG_STATE_HOME"), state_.path()}};
    }

    BindMounts& mounts() { return mounts_; }
    fs::path source() const { return root_.parent_path() / "share"; }

    void checkRow(const KeptRow& row) {
        ASSERT_NO_FATAL_FAILURE(row.play(*this));
        if (run_.running()) {
            ASSERT_NO_FATAL_FAILURE(quits());
        }
        EXPECT_EQ(countOf(logOf(kOwn, root_), kUrgentOk), row.inTheRunsLog) << run_.seen();
        if (row.giveBack) {
            ASSERT_NO_FATAL_FAILURE(row.giveBack(*this));
        }
        // The next start on the root, as the same user.
        QList<std::pair<QString, QString>> environment = nurse() ? nurse_ : ownState();
        std::function<void()> inChild;
        if (nurse()) inChild = asNurse(environment);
        next_.start(root_, port(), environment, inChild);
        ASSERT_TRUE(next_.said("UP", kWorkstationUpMs)) << next_.seen();
        ASSERT_TRUE(WorkstationOnSim::told(next_, "settle", "SETTLED", 4 * kStatusMs)) << next_.seen();
        EXPECT_EQ(countOf(logOf(kOwn, root_), kUrgentOk), 1) << run_.seen() << next_.seen();
        ASSERT_TRUE(next_.finish(4 * kStatusMs)) << next_.seen();
    }

protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(makeRootAndWand(kOwn)); }
    void TearDown() override {
        run_.kill();
        other_.kill();
        next_.kill();
        mounts_.unmountAll();
        rootBack();
    }

private:
    WorkstationProcess run_;
    WorkstationProcess other_;  // a start on another root
    WorkstationProcess next_;   // the next start on the root
    BindMounts mounts_;
    QList<std::pair<QString, QString>> nurse_;
    QString terminal_;
    QTemporaryDir state_;
};

TEST_P(KeptForItsRoot, IsWrittenOnceIntoItsOwnRoot) { checkRow(GetParam()); }

// The root is root's (0755), as a clinic's administrator makes it; the
// nurse's run says no command can go, and F4 goes all the same.
void unwritableRoot(KeptForItsRoot& t) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs as another user: needs root to take that user's id";
    for (const std::string_view family : kFamilyFolders) fs::create_directory(t.root() / family);
    ::chmod(t.root().c_str(), 0755);
    QList<std::pair<QString, QString>> environment;
    const std::function<void()> inChild = t.asNurse(environment);
    ASSERT_NO_FATAL_FAILURE(t.up(environment, inChild));
    ASSERT_NO_FATAL_FAILURE(t.pressF4());
    ASSERT_NO_FATAL_FAILURE(t.settled());
}

// The root given to the nurse, as the administrator mends it.
void givenToTheNurse(KeptForItsRoot& t) {
    for (const auto& item : fs::recursive_directory_iterator(t.root())) ::chown(item.path().c_str(), kNurse, kNurse);
    ::chown(t.root().c_str(), kNurse, kNurse);
}

// The root is a read-only mount of the share.
void readOnlyRoot(KeptForItsRoot& t) {
    if (const std::string why = BindMounts::unavailable(); !why.empty()) GTEST_SKIP() << why;
    fs::create_directory(t.source());
    for (const std::string_view family : kFamilyFolders) fs::create_directory(t.source() / family);
    std::string output;
    ASSERT_TRUE(t.mounts().mount(t.source(), t.root(), output, {QStringLiteral("-r")})) << output;
    ASSERT_NO_FATAL_FAILURE(t.up());
    ASSERT_NO_FATAL_FAILURE(t.pressF4());
    ASSERT_NO_FATAL_FAILURE(t.settled());
}

// The share mounted again, writable.
void mountedWritable(KeptForItsRoot& t) {
    t.mounts().unmountAll();
    std::string output;
    ASSERT_TRUE(t.mounts().mount(t.source(), t.root(), output)) << output;
}

// 23807 interrogated, the root away (a share dropping out), F4: the run
// then ends as `how` says.
void awayThenEnds(KeptForItsRoot& t, Ends how) {
    ASSERT_NO_FATAL_FAILURE(t.up());
    ASSERT_NO_FATAL_FAILURE(t.interrogated());
    t.rootAway();
    ASSERT_NO_FATAL_FAILURE(t.pressF4());
    ASSERT_NO_FATAL_FAILURE(t.settled());
    ASSERT_NO_FATAL_FAILURE(WorkstationOnSim::end(t.run(), how, 4 * kStatusMs));
}

// The same, the root back while the run goes on, then Interrogate: the
// urgent programming is written in that run, before the later entries.
void awayAndBackInTheRun(KeptForItsRoot& t, bool folderAtItsName) {
    ASSERT_NO_FATAL_FAILURE(t.up());
    ASSERT_NO_FATAL_FAILURE(t.interrogated());
    t.rootAway();
    // A share's mount point, which the clinician may write, stands at its name.
    if (folderAtItsName) fs::create_directory(t.root());
    ASSERT_NO_FATAL_FAILURE(t.pressF4());
    ASSERT_NO_FATAL_FAILURE(t.settled());
    if (folderAtItsName) {
        EXPECT_TRUE(fs::is_empty(t.root())) << "made where the root was";
        fs::remove_all(t.root());
    }
    t.rootBack();
    ASSERT_NO_FATAL_FAILURE(t.interrogated());
    // In the run, once, after the entries before it and before the later one.
    const std::vector<std::string> log = logOf(kOwn, t.root());
    ASSERT_GE(log.size(), 3u) << t.run().seen();
    EXPECT_EQ(log.front(), kInterrogationOk);
    EXPECT_EQ(countOf(log, kUrgentOk), 1) << t.run().seen();
    EXPECT_EQ(log[1], kUrgentOk) << t.run().seen();
    EXPECT_EQ(log.back(), kInterrogationOk);
}

// The root missing at the start; F4 at its box; the box stands again and says
// the urgent programming is not yet in any log; the run then ends.
void f4AtTheMissingRootsBox(KeptForItsRoot& t) {
    t.rootAway();
    QList<std::pair<QString, QString>> environment = t.ownState();
    environment.append({QStringLiteral("PACER_CHILD_F4_AT"), QStringLiteral("The log folder ")});
    t.run().start(t.root(), t.port(), environment);
    ASSERT_TRUE(t.run().said("F4 AT BOX", kWorkstationUpMs)) << t.run().seen();
    ASSERT_TRUE(t.boxShown(QStringLiteral("The log folder "), kNotYetInAnyLog)) << t.run().seen();
    t.run().kill();
}

// Then the program started on another log root (as the simulator's script
// does): it writes nothing of it and says it waits for the clinic's root.
void thenAnotherRoot(KeptForItsRoot& t) {
    ASSERT_NO_FATAL_FAILURE(f4AtTheMissingRootsBox(t));
    const fs::path training = t.root().parent_path() / "Training";
    fs::create_directory(training);
    t.other().start(training, t.port(), t.ownState());
    ASSERT_TRUE(t.other().said("UP", kWorkstationUpMs)) << t.other().seen();
    ASSERT_TRUE(WorkstationOnSim::told(t.other(), "settle", "SETTLED", 4 * kStatusMs)) << t.other().seen();
    EXPECT_EQ(countOf(logOf(kOwn, training), kUrgentOk), 0) << t.other().seen();
    const QStringList boxes = t.other().boxes();
    const QString waits = QStringLiteral("waits for the log folder ") + QString::fromStdString(t.root().string());
    EXPECT_TRUE(std::any_of(boxes.begin(), boxes.end(), [&](const QString& box) { return box.contains(waits); }))
        << t.other().seen();
    ASSERT_TRUE(t.other().finish(4 * kStatusMs)) << t.other().seen();
}

INSTANTIATE_TEST_SUITE_P(
    Urgent, KeptForItsRoot,
    ::testing::Values(
        // Control: the user's own writable root takes it at once.
        KeptRow{"OwnWritableRoot",
                [](KeptForItsRoot& t) {
                    ASSERT_NO_FATAL_FAILURE(t.up());
                    ASSERT_NO_FATAL_FAILURE(t.interrogated());
                    ASSERT_NO_FATAL_FAILURE(t.pressF4());
                    ASSERT_NO_FATAL_FAILURE(t.settled());
                },
                {},
                1},
        KeptRow{"RootNotTheUsersToWriteThenGiven", unwritableRoot, givenToTheNurse, 0},
        KeptRow{"ReadOnlyRootThenWritable", readOnlyRoot, mountedWritable, 0},
        KeptRow{"RootAwayThenKilled", [](KeptForItsRoot& t) { awayThenEnds(t, Ends::Killed); },
                [](KeptForItsRoot& t) { t.rootBack(); }, 0},
        KeptRow{"RootAwayThenShutDown", [](KeptForItsRoot& t) { awayThenEnds(t, Ends::Signalled); },
                [](KeptForItsRoot& t) { t.rootBack(); }, 0},
        KeptRow{"RootAwayAndBackInTheRun", [](KeptForItsRoot& t) { awayAndBackInTheRun(t, false); }, {}, 1},
        KeptRow{"AFolderWhereTheRootWasThenTheRootBack", [](KeptForItsRoot& t) { awayAndBackInTheRun(t, true); },
                {}, 1},
        // Control: what was kept at the missing root's box is taken up by
        // the next start on that root.
        KeptRow{"KeptAtTheMissingRootsBoxThenItsRoot", f4AtTheMissingRootsBox,
                [](KeptForItsRoot& t) { t.rootBack(); }, 0},
        KeptRow{"KeptAtTheMissingRootsBoxThenAnotherRootThenItsRoot", thenAnotherRoot,
                [](KeptForItsRoot& t) { t.rootBack(); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The folder of the user's own on this computer is a file, and the root is
// missing at the start: F4 at its box programs 23807, and the box that stands
// after it says the urgent programming is on no record, with its entry.
TEST_F(KeptForItsRoot, OnNoRecordIsSaidByTheBoxAfterIt) {
    QTemporaryDir state;
    { std::ofstream(state.path().toStdString() + "/pacer") << "not a folder"; }
    rootAway();
    run().start(root(), port(),
                {{QStringLiteral("PACER_CHILD_F4_AT"), QStringLiteral("The log folder ")},
                 {QStringLiteral("XDG_STATE_HOME"), state.path()}});
    ASSERT_TRUE(run().said("F4 AT BOX", kWorkstationUpMs)) << run().seen();
    EXPECT_TRUE(boxShown(QStringLiteral("The log folder "), kOnNoRecord)) << run().seen();
    EXPECT_TRUE(boxShown(QStringLiteral("The log folder "), QString::fromStdString(kUrgentOk))) << run().seen();
}

}  // namespace
