// The command logs of a log root that several writers share: workstations
// through a network folder, each with its own clock and the file server with
// its own, and the users of a clinic group. One table:
// - a killed writer's hold beside a log: one of this host whose process has
//   ended is taken at once; one of another host once it has stood 10 s by
//   the file server's clock, whether that clock is behind this machine's or
//   ahead of it (the writer runs on a shifted clock, libfaketime);
// - two workstations through two mounts of one folder (bindfs: locks that do
//   not span them), one under a host name of its own, on a clock 60 s off
//   the server's, a killed writer's hold standing: 2 x 300 entries, each
//   once;
// - the window while another writer holds the log: it answers, its entries
//   wait and go out in order once the hold has gone, and the close writes
//   what still waits;
// - a clinic group's root (two users, each a run of the program of its own):
//   a folder and log an earlier version left its owner's alone are opened to
//   the group by the owner's run; a root the owner opened to the group by
//   0770 without set-group-ID stays the group's; a log of another user that
//   this user may not open is named with its owner.
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "../gui/own_log_root.h"
#include "bind_mounts.h"
#include "planted_holds.h"
#include "cmdlog/cmdlog.h"
#include "cmdlog/cmdlog_appends.h"
#include "cmdlog/cmdlog_hold.h"
#include "platform/log_folders.h"
#include "platform/workstation.h"
#include "temporary_record_fixture.h"
#include "workstation_process.h"

namespace {

using namespace temporaryrecord;
namespace fs = std::filesystem;

constexpr CmdLogHeader kHeader{28, 0x5C, 0xFF};

// ---- A writer of its own: a process that appends entries on its own clock

inline constexpr char kWriterLogVariable[] = "PACER_LOG_WRITER_LOG";
inline constexpr char kWriterCountVariable[] = "PACER_LOG_WRITER_COUNT";
inline constexpr char kWriterWhoVariable[] = "PACER_LOG_WRITER_WHO";
constexpr char kFakeTime[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// Its entries are "<who> <n>", appended as a program without a window does
// (waiting for another writer's hold), once "go" is read on its input; then
// "DONE <ms> <failed>": how long the appends took and how many failed.
TEST(LogWriterChild, DISABLED_AppendsAsTold) {
    const QByteArray log = qgetenv(kWriterLogVariable);
    if (log.isEmpty()) GTEST_SKIP() << "run by the shared log files tests only";
    const std::string who = qgetenv(kWriterWhoVariable).toStdString();
    const int count = qgetenv(kWriterCountVariable).toInt();
    std::printf("READY\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    const auto began = std::chrono::steady_clock::now();
    int failed = 0;
    for (int n = 0; n < count; ++n) {
        CmdLogRecN entry;
        storeTextField(entry.Text, scrambleText(who + " " + std::to_string(n)));
        entry.RecType = 1;
        if (!appendLogEntry(log.toStdString(), kCmdLogRecNLen, entry.bytes(), kHeader, kHeader).ok) ++failed;
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    std::printf("DONE %lld %d\n", static_cast<long long>(ms), failed);
    std::fflush(stdout);
}

class WriterProcess {
public:
    ~WriterProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Appends `count` entries as `who` to `log`, on a clock `shiftSeconds`
    // off this machine's (0: this machine's own), under `hostName` when one
    // is given.
    void start(const fs::path& log, const std::string& who, int count, int shiftSeconds, const std::string& hostName) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kWriterLogVariable), QString::fromStdString(log.string()));
        env.insert(QString::fromLatin1(kWriterWhoVariable), QString::fromStdString(who));
        env.insert(QString::fromLatin1(kWriterCountVariable), QString::number(count));
        if (shiftSeconds != 0) {
            env.insert(QStringLiteral("LD_PRELOAD"), QString::fromLatin1(kFakeTime));
            env.insert(QStringLiteral("FAKETIME"),
                       QStringLiteral("%1%2s").arg(shiftSeconds > 0 ? "+" : "").arg(shiftSeconds));
            // The dates of files are the server's, as it gave them.
            env.insert(QStringLiteral("NO_FAKE_STAT"), QStringLiteral("1"));
        }
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setChildProcessModifier([hostName] {
            if (!hostName.empty() &&
                (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(hostName.data(), hostName.size()) != 0))
                ::_exit(126);
        });
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=LogWriterChild.DISABLED_AppendsAsTold"),
                        QStringLiteral("--gtest_also_run_disabled_tests")});
    }
    bool ready(int withinMs) { return saidLine("READY", withinMs); }
    void go() {
        process_.write("go\n");
        process_.waitForBytesWritten(1000);
    }
    // True once it said it is done, within `withinMs`.
    bool done(int withinMs) { return saidLine("DONE", withinMs); }
    long long elapsedMs() const { return field(1); }
    long long failed() const { return field(2); }
    std::string seen() const { return output_.toStdString(); }

private:
    bool saidLine(const char* start, int withinMs) {
        const bool said = pumpUntil(
            [&] {
                output_ += process_.readAllStandardOutput();
                return lineStarting(start) != nullptr || process_.state() == QProcess::NotRunning;
            },
            withinMs);
        output_ += process_.readAllStandardOutput();
        return said && lineStarting(start) != nullptr;
    }
    const QByteArray* lineStarting(const char* start) {
        lines_ = output_.split('\n');
        for (const QByteArray& line : lines_)
            if (line.startsWith(start)) return &line;
        return nullptr;
    }
    long long field(int n) const {
        for (const QByteArray& line : output_.split('\n'))
            if (line.startsWith("DONE ")) return line.split(' ').value(n).toLongLong();
        return -1;
    }
    QProcess process_;
    QByteArray output_;
    QList<QByteArray> lines_;
};

// ---- Holds

// A writer of this host whose process has ended.
LogWriter deadWriterOfThisHost() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    LogWriter w = thisLogWriter();
    w.pid = pid;
    return w;
}

// The entries of a log of the newer layout, oldest first: each one's text
// up to the remarks after its ':' ("Interrogation OK: …" is "Interrogation
// OK").
std::vector<std::string> entriesOf(const fs::path& log) {
    std::vector<std::string> texts;
    for (const auto& rec : readLogFile(log, kCmdLogRecNLen).records) {
        const std::string text = entryText(rec);
        texts.push_back(text.substr(0, text.find(':')));
    }
    return texts;
}

// ---- The users of a clinic group

constexpr gid_t kClinic = 47100;
struct User {
    uid_t uid;
    gid_t gid;  // its own group; kClinic besides
};
constexpr User kOwner{47101, 47101};  // owns the root
constexpr User kMember{47102, 47102};

// ---- The table

enum class Kind : std::uint8_t {
    KilledWriter,   // one writer appends one entry beside a killed writer's hold
    TwoMounts,      // two workstations, 300 entries each, through two mounts
    Window,         // the window logs while another writer holds the log
    EarlierLog,     // the owner's run opens what an earlier version left
    GroupRoot0770,  // a root opened to the group by 0770
    ShutLog,        // a log of the owner the member may not open
};
enum class HoldOf : std::uint8_t { None, ThisHostDeadProcess, AnotherHost };

struct SharedLogCase {
    const char* name;
    Kind kind;
    HoldOf hold = HoldOf::None;
    int clockShift = 0;  // seconds the writers' clocks are off the server's
};

void PrintTo(const SharedLogCase& c, std::ostream* os) { *os << c.name; }

class SharedLogFiles : public commandtest::PacemakerCommands, public ::testing::WithParamInterface<SharedLogCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        real_ = folder_.path().toStdString();
        const SharedLogCase& c = GetParam();
        if (c.clockShift != 0 && !fs::exists(kFakeTime))
            GTEST_SKIP() << "a writer on a clock of its own needs libfaketime (scripts/deps installs faketime)";
        if (c.kind == Kind::TwoMounts) {
            if (const std::string why = whyNoHostNameOfItsOwn(); !why.empty())
                GTEST_SKIP() << "a second workstation needs a host name of its own (a UTS namespace): " << why;
            if (const std::string why = BindMounts::unavailable(); !why.empty()) GTEST_SKIP() << why;
        }
        if ((c.kind == Kind::EarlierLog || c.kind == Kind::GroupRoot0770 || c.kind == Kind::ShutLog) &&
            ::geteuid() != 0)
            GTEST_SKIP() << "runs as two users of a group: needs root to take their ids";
    }
    void TearDown() override {
        owner_.kill();
        member_.kill();
        mounts_.unmountAll();
        PacemakerCommands::TearDown();
    }

    // One writer, one entry, beside a killed writer's hold.
    void killedWriter(const SharedLogCase& c) {
        const fs::path log = real_ / "C23807.iex";
        if (c.hold == HoldOf::ThisHostDeadProcess) {
            // In this process: the hold is taken at once.
            ASSERT_NO_FATAL_FAILURE(plantHold(log, deadWriterOfThisHost(), 0));
            CmdLogRecN entry;
            storeTextField(entry.Text, scrambleText("A 0"));
            QElapsedTimer took;
            took.start();
            const LogWriteResult written = appendLogEntry(log, kCmdLogRecNLen, entry.bytes(), kHeader, kHeader);
            EXPECT_TRUE(written.ok) << written.error;
            EXPECT_LT(took.elapsed(), 500) << "ms to take the hold of a writer whose process has ended";
        } else {
            // On a clock a minute off the server's: the hold, 6.5 s old by
            // the server's clock, is taken once it is 10 s old, 3.5 s on.
            WriterProcess writer;
            writer.start(log, "A", 1, c.clockShift, {});
            ASSERT_TRUE(writer.ready(kWorkstationUpMs)) << writer.seen();
            ASSERT_NO_FATAL_FAILURE(plantHold(log, writerOfAnotherHost(), 6500));
            writer.go();
            ASSERT_TRUE(writer.done(15000)) << writer.seen();
            EXPECT_EQ(writer.failed(), 0);
            EXPECT_GE(writer.elapsedMs(), 3000) << "the hold was taken before it stood 10 s by the server's clock";
            EXPECT_LT(writer.elapsedMs(), 6500) << "the hold was not taken once it stood 10 s by the server's clock";
        }
        EXPECT_EQ(entriesOf(log), std::vector<std::string>{"A 0"});
        EXPECT_FALSE(fs::exists(fs::symlink_status(logHoldFile(log))));
    }

    // Two workstations through two mounts, a killed writer's hold of a third
    // standing 11 s by the server's clock: every entry of both, once.
    void twoMounts(const SharedLogCase& c) {
        constexpr int kEach = 300;
        fs::create_directories(real_ / "shared");
        for (const char* mount : {"first", "second"}) {
            std::string output;
            ASSERT_TRUE(mounts_.mount(real_ / "shared", real_ / mount, output)) << output;
        }
        const std::string name = "C23807.iex";
        ASSERT_NO_FATAL_FAILURE(plantHold(real_ / "shared" / name, writerOfAnotherHost(), 11000));
        WriterProcess one;
        WriterProcess two;
        one.start(real_ / "first" / name, "A", kEach, c.clockShift, {});
        two.start(real_ / "second" / name, "B", kEach, c.clockShift,
                  thisWorkstation() == "ws-two" ? "ws-three" : "ws-two");
        ASSERT_TRUE(one.ready(kWorkstationUpMs)) << one.seen();
        ASSERT_TRUE(two.ready(kWorkstationUpMs)) << two.seen();
        one.go();
        two.go();
        for (WriterProcess* w : {&one, &two}) {
            ASSERT_TRUE(w->done(30000)) << "not done within 30 s: " << w->seen();
            EXPECT_EQ(w->failed(), 0);
        }
        const std::vector<std::string> texts = entriesOf(real_ / "shared" / name);
        std::map<std::string, int> times;
        for (const std::string& t : texts) ++times[t];
        int lost = 0;
        int doubled = 0;
        for (const char* who : {"A", "B"})
            for (int n = 0; n < kEach; ++n) {
                const int seen = times[std::string(who) + " " + std::to_string(n)];
                lost += seen == 0;
                doubled += seen > 1;
            }
        EXPECT_EQ(lost, 0) << "entries lost";
        EXPECT_EQ(doubled, 0) << "entries doubled";
        EXPECT_EQ(texts.size(), 2u * kEach);
    }

    // The window logs an interrogation and two events while another
    // workstation holds 23807's log: it answers all along (the longest
    // pause between two turns of its event loop is measured), the entries
    // wait; the hold goes and they are written in their order. One more
    // waits at the close, beside a hold that stands 9 s by the server's
    // clock: the close writes it.
    void window() {
        // Its own log root: the entries and record numbers counted are this row's.
        const OwnLogRoot root;
        ASSERT_NO_FATAL_FAILURE(start(kModel, QStringLiteral("65535"), {"--serial", QString::number(kSerial)}));
        ASSERT_NO_FATAL_FAILURE(interrogateFresh());
        ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown() && !telemetry::linkBusy(); }, kStatusMs));
        const fs::path log = currentLogPath(kExtCmdLog);
        const std::vector<std::string> before = entriesOf(log);
        ASSERT_EQ(before, std::vector<std::string>{"Interrogation OK"});

        ASSERT_NO_FATAL_FAILURE(plantHold(log, writerOfAnotherHost(), 0));
        QElapsedTimer sinceTurn;
        qint64 longestPause = 0;
        QTimer turns;
        QObject::connect(&turns, &QTimer::timeout, [&] { longestPause = std::max(longestPause, sinceTurn.restart()); });
        sinceTurn.start();
        turns.start(5);
        interrogate();
        ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown() && !telemetry::linkBusy(); }, kStatusMs));
        logCommandEvent(QStringLiteral("First while held"), kRecTypeGeneral, true);
        logCommandEvent(QStringLiteral("Second while held"), kRecTypeGeneral, true);
        pumpFor(200);
        turns.stop();
        RecordProperty("longestPauseMs", static_cast<int>(longestPause));
        EXPECT_LT(longestPause, 250) << "ms the window did not answer";
        EXPECT_EQ(entriesOf(log), before) << "written while another writer held the log";
        QTableWidget* grid = mainLogGrid();
        ASSERT_NE(grid, nullptr);
        ASSERT_GE(grid->rowCount(), 4);
        EXPECT_TRUE(gridRowText(grid, grid->rowCount() - 1).startsWith(QStringLiteral("Second while held")));

        fs::remove(logHoldFile(log));  // its writer is done
        const std::vector<std::string> all{"Interrogation OK", "Interrogation OK", "First while held",
                                           "Second while held"};
        EXPECT_TRUE(pumpUntil([&] { return entriesOf(log) == all; }, 2000))
            << "entries " << entriesOf(log).size() << ", boxes " << boxes_.texts.join(" | ").toStdString();
        ASSERT_TRUE(pumpUntil([&] { return gridRowRecord(grid, grid->rowCount() - 1) == 5; }, 1000));
        EXPECT_EQ(gridRowRecord(grid, grid->rowCount() - 2), 4);
        EXPECT_EQ(gridRowRecord(grid, grid->rowCount() - 3), 3);

        ASSERT_NO_FATAL_FAILURE(plantHold(log, writerOfAnotherHost(), 9000));
        logCommandEvent(QStringLiteral("At the close"), kRecTypeGeneral, true);
        boxes_.answerFor = [](const QString&) -> std::optional<int> { return 2; };  // save the parameters? NO
        w_->close();
        EXPECT_FALSE(w_->isVisible());
        std::vector<std::string> closed = all;
        closed.push_back("At the close");
        EXPECT_EQ(entriesOf(log), closed) << boxes_.texts.join(" | ").toStdString();
        EXPECT_TRUE(boxes_.texts.filter(QStringLiteral("log file")).isEmpty())
            << boxes_.texts.join(" | ").toStdString();
        EXPECT_FALSE(fs::exists(fs::symlink_status(logHoldFile(log))));
    }

    // ---- The clinic's users, each a run of the program of its own

    void shareWithClinic(const fs::path& folder, mode_t mode) {
        fs::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), kOwner.uid, kClinic), 0);
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    }
    // The log root, the wand and the users' homes.
    void clinicRoot(mode_t rootMode) {
        fs::permissions(real_, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        root_ = real_ / "LogFiles";
        ASSERT_NO_FATAL_FAILURE(shareWithClinic(root_, rootMode));
        for (const User& user : {kOwner, kMember}) {
            const fs::path home = homeOf(user);
            fs::create_directory(home);
            ASSERT_EQ(::chown(home.c_str(), user.uid, kClinic), 0);
            fs::permissions(home, fs::perms::owner_all);
        }
        wand_ = std::make_unique<WandSimProcess>(
            QStringList{"--model", QString::number(kModel), "--serial", QString::number(kSerial)});
        ASSERT_TRUE(wand_->started());
    }
    fs::path homeOf(const User& user) const { return real_ / ("home" + std::to_string(user.uid)); }
    // A run of `user`, a member of the clinic group with a strict umask.
    void startAs(WorkstationProcess& run, const User& user) {
        const fs::path terminal = fs::canonical(wand_->portPath().toStdString());
        ASSERT_EQ(::chmod(terminal.c_str(), 0666), 0);
        const QString home = QString::fromStdString(homeOf(user).string());
        run.start(root_, QString::fromStdString(terminal.string()),
                  {{QStringLiteral("HOME"), home},
                   {QStringLiteral("TMPDIR"), home},
                   {QStringLiteral("XDG_RUNTIME_DIR"), home}},
                  asMemberOf(kClinic, user.uid, user.gid));
    }
    // A run of `user` that is up, does `command` ("interrogate" or none) and
    // ends as a close does; the boxes it showed.
    QStringList runAs(WorkstationProcess& run, const User& user, const char* command) {
        startAs(run, user);
        EXPECT_TRUE(run.said("UP", kWorkstationUpMs)) << run.seen();
        if (command != nullptr) {
            run.tell(command);
            EXPECT_TRUE(run.said("INTERROGATED", 2 * kStatusMs)) << run.seen();
        }
        const QStringList boxes = run.boxes();
        EXPECT_TRUE(run.finish(kWorkstationUpMs)) << run.seen();
        return boxes;
    }
    fs::path logIn(const fs::path& root) const { return root / "Halvor" / "C23807.iex"; }
    std::vector<std::string> entriesHere() const { return entriesOf(logIn(root_)); }
    // The folder or file: its group, its mode.
    static std::pair<gid_t, mode_t> accessOf(const fs::path& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return {st.st_gid, st.st_mode & 07777};
    }
    // Every folder and file in the root the clinic's alone: folders 2770,
    // files 0660.
    void expectTheClinicsAlone() {
        EXPECT_EQ(accessOf(root_), std::make_pair(kClinic, mode_t{02770}));
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            const mode_t wanted = entry.is_directory() ? 02770 : 0660;
            EXPECT_EQ(accessOf(entry.path()), std::make_pair(kClinic, wanted)) << entry.path();
        }
    }
    // A log of the owner's own group, 0600, in a folder 0700, as an earlier
    // version made them: its header and one entry.
    void earlierVersionsLog(mode_t folderMode) {
        const fs::path folder = root_ / "Halvor";
        fs::create_directories(folder);
        CmdLogRecN entry;
        storeTextField(entry.Text, scrambleText("Interrogation OK"));
        entry.RecType = 1;
        ASSERT_TRUE(appendLogEntry(logIn(root_), kCmdLogRecNLen, entry.bytes(), kHeader, kHeader).ok);
        for (const fs::path& made : {folder, logIn(root_)}) ASSERT_EQ(::chown(made.c_str(), kOwner.uid, kOwner.gid), 0);
        ASSERT_EQ(::chmod(folder.c_str(), folderMode), 0);
        ASSERT_EQ(::chmod(logIn(root_).c_str(), 0600), 0);
    }

    void clinic(const SharedLogCase& c) {
        switch (c.kind) {
            case Kind::EarlierLog: {
                ASSERT_NO_FATAL_FAILURE(clinicRoot(02770));
                ASSERT_NO_FATAL_FAILURE(earlierVersionsLog(0700));
                EXPECT_TRUE(runAs(owner_, kOwner, nullptr).isEmpty()) << owner_.seen();
                EXPECT_EQ(accessOf(root_ / "Halvor"), std::make_pair(kClinic, mode_t{02770}));
                EXPECT_EQ(accessOf(logIn(root_)), std::make_pair(kClinic, mode_t{0660}));
                EXPECT_TRUE(runAs(member_, kMember, "interrogate").isEmpty()) << member_.seen();
                EXPECT_EQ(entriesHere(), (std::vector<std::string>{"Interrogation OK", "Interrogation OK"}));
                break;
            }
            case Kind::GroupRoot0770: {
                ASSERT_NO_FATAL_FAILURE(clinicRoot(0770));
                EXPECT_TRUE(runAs(owner_, kOwner, "interrogate").isEmpty()) << owner_.seen();
                EXPECT_TRUE(runAs(member_, kMember, "interrogate").isEmpty()) << member_.seen();
                EXPECT_EQ(entriesHere(), (std::vector<std::string>{"Interrogation OK", "Interrogation OK"}));
                expectTheClinicsAlone();
                break;
            }
            case Kind::ShutLog: {
                ASSERT_NO_FATAL_FAILURE(clinicRoot(02770));
                ASSERT_NO_FATAL_FAILURE(earlierVersionsLog(02770));
                ASSERT_EQ(::chown((root_ / "Halvor").c_str(), kOwner.uid, kClinic), 0);
                ASSERT_EQ(::chmod((root_ / "Halvor").c_str(), 02770), 0);
                const QStringList boxes = runAs(member_, kMember, "interrogate");
                const QString told =
                    QStringLiteral("Cannot open the log file %1: Permission denied: the file is user %2's")
                        .arg(QString::fromStdString(logIn(root_).string()))
                        .arg(kOwner.uid);
                EXPECT_TRUE(boxes.contains(told)) << member_.seen();
                EXPECT_EQ(accessOf(logIn(root_)), std::make_pair(kOwner.gid, mode_t{0600}));
                break;
            }
            default:
                break;
        }
    }

    QTemporaryDir folder_;
    fs::path real_;
    fs::path root_;
    BindMounts mounts_;
    std::unique_ptr<WandSimProcess> wand_;
    WorkstationProcess owner_;
    WorkstationProcess member_;
};

TEST_P(SharedLogFiles, EveryEntryOnceAndTheWindowAnswers) {
    const SharedLogCase& c = GetParam();
    switch (c.kind) {
        case Kind::KilledWriter:
            killedWriter(c);
            break;
        case Kind::TwoMounts:
            twoMounts(c);
            break;
        case Kind::Window:
            window();
            break;
        case Kind::EarlierLog:
        case Kind::GroupRoot0770:
        case Kind::ShutLog:
            clinic(c);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    LogRoot, SharedLogFiles,
    ::testing::Values(
        SharedLogCase{"KilledWriterOfThisHostTakenAtOnce", Kind::KilledWriter, HoldOf::ThisHostDeadProcess},
        SharedLogCase{"KilledWriterOfAnotherHostServerBehind", Kind::KilledWriter, HoldOf::AnotherHost, +60},
        SharedLogCase{"KilledWriterOfAnotherHostServerAhead", Kind::KilledWriter, HoldOf::AnotherHost, -60},
        SharedLogCase{"TwoMountsServerBehind", Kind::TwoMounts, HoldOf::AnotherHost, +60},
        SharedLogCase{"TwoMountsServerAhead", Kind::TwoMounts, HoldOf::AnotherHost, -60},
        SharedLogCase{"WindowAnswersWhileAHoldStands", Kind::Window, HoldOf::AnotherHost},
        SharedLogCase{"EarlierVersionsLogOpenedByItsOwner", Kind::EarlierLog},
        SharedLogCase{"RootOpenedByTheOwnerKeptForTheGroup", Kind::GroupRoot0770},
        SharedLogCase{"ShutLogNamesItsOwner", Kind::ShutLog}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
