// An urgent programming's record is never lost when the log root goes away
// while the program runs, and goes only into the root the run started with.
// The program runs in a process of its own (as a clinician runs it) against
// the wand simulator over 23807 (model 28); every box is answered with its
// first button. 23807 interrogated, the root is renamed away (a share
// dropping out), with or without a folder made at its name (the share's mount
// point), F4, the root back, Interrogate:
//  - "Urgent Programming OK:" is in 23807's log of that root exactly once,
//    written in that run, after the entries before it;
//  - nothing is ever made in a folder that stands where the root was.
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
    QString port() const { return wand_->portPath(); }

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
        const fs::path terminal = fs::canonical(port().toStdString());
        ::chmod(terminal.c_str(), 0666);
        const fs::path home = root_.parent_path() / "home";
        fs::create_directories(home / "state");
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
    QTemporaryDir state_;
};

TEST_P(KeptForItsRoot, IsWrittenOnceIntoItsOwnRoot) { checkRow(GetParam()); }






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
        KeptRow{"RootAwayAndBackInTheRun", [](KeptForItsRoot& t) { awayAndBackInTheRun(t, false); }, {}, 1},
        KeptRow{"AFolderWhereTheRootWasThenTheRootBack", [](KeptForItsRoot& t) { awayAndBackInTheRun(t, true); },
                {}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
