// A log root shared by a group of users, the way clinics share folders: the
// root and its family folders are user A's, group "clinic", mode 2770, and
// users A and B (both in the group) run the program on this one workstation,
// each in a process of its own under its own user id, against the wand
// simulator over pacemaker 23807. Whoever starts first, both reach every
// log, nobody else gets any access and nobody is told otherwise; one run of
// the workstation at a time, whoever runs it; and B's record of a temporary
// program is B's: read where the group may, never set aside.
#include <QProcess>
#include <QTemporaryDir>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/log_folders.h"
#include "platform/workstation.h"
#include "services/temporary_record_format.h"
#include "temporary_record_fixture.h"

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
constexpr int kChildUpMs = 30000;  // a process of the program started, on a loaded machine
const QString kRefusedText =
    QStringLiteral("Another program is using the log folder %1 and the wand: this program does not start");

// A run of the program (the child of shared_log_root_sim_test.cpp) as a user
// of the clinic group, with a strict umask, on the log root and wand given.
class UserRun {
public:
    ~UserRun() { kill(); }

    void start(const User& user, const fs::path& root, const QString& wand, const fs::path& home) {
        output_.clear();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PACER_WORKSTATION_CHILD_ROOT"), QString::fromStdString(root.string()));
        env.insert(QStringLiteral("PACER_WAND_PORT"), wand);
        env.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
        env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(home.string()));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(home.string()));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setChildProcessModifier([user] {
            const gid_t groups[] = {kClinic};
            ::umask(077);
            if (::setgroups(1, groups) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
                ::setresuid(user.uid, user.uid, user.uid) != 0)
                ::_exit(126);
        });
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=WorkstationChild.DISABLED_RunsTheProgramAsTold"),
                        QStringLiteral("--gtest_also_run_disabled_tests")});
    }
    bool said(const char* line, int withinMs) {
        pumpUntil(
            [&] {
                output_ += process_.readAllStandardOutput();
                return output_.split('\n').contains(line) || process_.state() == QProcess::NotRunning;
            },
            withinMs);
        return output_.split('\n').contains(line);
    }
    void tell(const char* command) {
        process_.write(QByteArray(command) + '\n');
        process_.waitForBytesWritten(1000);
    }
    void kill() {
        if (process_.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished(5000);
    }
    bool running() const { return process_.state() == QProcess::Running; }
    QStringList boxes() {
        output_ += process_.readAllStandardOutput();
        QStringList texts;
        for (const QByteArray& line : output_.split('\n'))
            if (line.startsWith("BOX ")) texts << QString::fromUtf8(line.mid(4));
        return texts;
    }
    std::string seen() { return output_.toStdString(); }

private:
    QProcess process_;
    QByteArray output_;
};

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

class GroupLogRoot : public ::testing::TestWithParam<GroupCase> {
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
        }
        wand_ = std::make_unique<WandSimProcess>(
            QStringList{"--model", QString::number(kModel), "--serial", QString::number(kSerial)});
        ASSERT_TRUE(wand_->started());
    }

    void shareWithClinic(const fs::path& folder) {
        fs::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), kUserA.uid, kClinic), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
    }
    fs::path homeOf(const User& user) const {
        return fs::path(folder_.path().toStdString()) / (user.uid == kUserA.uid ? "homeA" : "homeB");
    }
    void start(UserRun& run, const User& user) {
        // The simulator gives each run a terminal of its own: the user opens it.
        const fs::path terminal = fs::canonical(wand_->portPath().toStdString());
        ASSERT_EQ(::chmod(terminal.c_str(), 0666), 0);
        run.start(user, root_, QString::fromStdString(terminal.string()), homeOf(user));
    }
    fs::path record() const { return root_ / services::tempRecordFileName(thisWorkstation()); }

    // Every folder and file in the root: none open to others, each folder
    // the clinic's (2770), each file the clinic's to read and write.
    void expectSharedWithClinicAlone() {
        for (const auto& entry : fs::recursive_directory_iterator(root_)) {
            struct stat st {};
            ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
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
    UserRun first_;
    UserRun second_;
};

// Off until the second user's run reaches the simulator's terminal: it
// starts after the first run was killed and finds no interface.
TEST_P(GroupLogRoot, DISABLED_EachUserOfTheGroupReachesTheRoot) {
    const GroupCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(first_, c.first));
    ASSERT_TRUE(first_.said("UP", kChildUpMs)) << first_.seen();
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
            ASSERT_TRUE(second_.said("UP", kChildUpMs)) << second_.seen();
            second_.tell("interrogate");
            ASSERT_TRUE(second_.said("INTERROGATED", 2 * kStatusMs)) << second_.seen();
            EXPECT_TRUE(second_.boxes().isEmpty()) << second_.seen();
            qputenv("PACER_LOG_ROOT", QByteArray::fromStdString(root_.string()));
            int interrogations = 0;
            for (const std::string& text : logOf({kModel, kSerial}))
                interrogations += text.starts_with("Interrogation OK");
            EXPECT_EQ(interrogations, 2);
            qunsetenv("PACER_LOG_ROOT");
            expectSharedWithClinicAlone();
            break;
        }
        case Second::Refused:
            ASSERT_TRUE(second_.said("REFUSED", kChildUpMs)) << second_.seen();
            EXPECT_EQ(second_.boxes(), QStringList{kRefusedText.arg(shownRoot)});
            EXPECT_TRUE(first_.running());
            break;
        case Second::ToldOf23807:
            ASSERT_TRUE(second_.said("UP", kChildUpMs)) << second_.seen();
            EXPECT_FALSE(second_.boxes().filter(QStringLiteral("23807")).isEmpty()) << second_.seen();
            EXPECT_TRUE(second_.boxes().filter(QStringLiteral("could not be read")).isEmpty()) << second_.seen();
            EXPECT_TRUE(setAside().empty());
            break;
        case Second::ToldWhoseRecord: {
            ASSERT_TRUE(second_.said("UP", kChildUpMs)) << second_.seen();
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

}  // namespace
