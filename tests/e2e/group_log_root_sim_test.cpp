// A log root shared by a group of users, the way clinics share folders: the
// root and its family folders are user A's, group "clinic", mode 2770, and
// users A and B (both in the group) run the program on this one workstation,
// each in a process of its own under its own user id, against the wand
// simulator over pacemaker 23807. Whoever starts first, both reach every
// log, nobody else gets any access and nobody is told otherwise; one run of
// the workstation at a time, whoever runs it; and B's record of a temporary
// program is B's: read where the group may, never set aside.
#include <QTemporaryDir>

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/log_folders.h"
#include "platform/workstation.h"
#include "services/temporary_record_format.h"
#include "temporary_record_fixture.h"
#include "workstation_process.h"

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
            fs::permissions(real / home, fs::perms::owner_all);
        }
        removeSerialLocksOfTheUsers();  // left by an earlier test's killed runs
        wand_ = std::make_unique<WandSimProcess>(
            QStringList{"--model", QString::number(kModel), "--serial", QString::number(kSerial)});
        ASSERT_TRUE(wand_->started());
    }

    void TearDown() override {
        first_.kill();
        second_.kill();
        removeSerialLocksOfTheUsers();
    }

    void shareWithClinic(const fs::path& folder) {
        fs::create_directories(folder);
        ASSERT_EQ(::chown(folder.c_str(), kUserA.uid, kClinic), 0);
        ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
    }
    fs::path homeOf(const User& user) const {
        return fs::path(folder_.path().toStdString()) / (user.uid == kUserA.uid ? "homeA" : "homeB");
    }
    void start(WorkstationProcess& run, const User& user) {
        // The wand's terminal, open to each user of the workstation.
        const fs::path terminal = fs::canonical(wand_->portPath().toStdString());
        ASSERT_EQ(::chmod(terminal.c_str(), 0666), 0);
        // A user of the clinic group, with a strict umask, and a home of its own.
        const QString home = QString::fromStdString(homeOf(user).string());
        run.start(root_, QString::fromStdString(terminal.string()),
                  {{QStringLiteral("HOME"), home},
                   {QStringLiteral("TMPDIR"), home},
                   {QStringLiteral("XDG_RUNTIME_DIR"), home}},
                  [user] {
                      const gid_t groups[] = {kClinic};
                      ::umask(077);
                      if (::setgroups(1, groups) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
                          ::setresuid(user.uid, user.uid, user.uid) != 0)
                          ::_exit(126);
                  });
    }
    fs::path record() const { return root_ / services::tempRecordFileName(thisWorkstation()); }

    // What a restart of the killed run's computer clears of its hold on the
    // wand: the serial lock file (its user's alone, in a folder where only the
    // owner removes a file; another user's run finds no interface while it
    // stands) and the terminal's exclusive mode (a wand's USB device loses it
    // when the killed run's port closes; a pseudo-terminal keeps it while the
    // simulator holds the other side). The wand and the pacemaker go on.
    void restartAfterTheKill() {
        removeSerialLocksOfTheUsers();
        const fs::path terminal = fs::canonical(wand_->portPath().toStdString());
        const int fd = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << terminal;
        EXPECT_EQ(::ioctl(fd, TIOCNXCL), 0);
        ::close(fd);
    }
    static void removeSerialLocksOfTheUsers() {
        for (const char* folder : {"/run/lock", "/var/lock"}) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(folder, error)) {
                struct stat st {};
                if (::lstat(entry.path().c_str(), &st) != 0) continue;
                if (st.st_uid == kUserA.uid || st.st_uid == kUserB.uid) fs::remove(entry.path(), error);
            }
        }
    }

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
    WorkstationProcess first_;
    WorkstationProcess second_;
};

TEST_P(GroupLogRoot, EachUserOfTheGroupReachesTheRoot) {
    const GroupCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(start(first_, c.first));
    ASSERT_TRUE(first_.said("UP", kWorkstationUpMs)) << first_.seen();
    switch (c.does) {
        case First::Interrogates:
            first_.tell("interrogate");
            ASSERT_TRUE(first_.said("INTERROGATED", 2 * kStatusMs)) << first_.seen();
            first_.kill();
            ASSERT_NO_FATAL_FAILURE(restartAfterTheKill());
            break;
        case First::StaysUp:
            break;
        case First::ProgramKilled:
        case First::ProgramKilledShut:
            first_.tell("program");
            ASSERT_TRUE(first_.said("RUNNING", 2 * kStatusMs)) << first_.seen();
            first_.kill();
            ASSERT_NO_FATAL_FAILURE(restartAfterTheKill());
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
            ASSERT_TRUE(second_.said("REFUSED", kWorkstationUpMs)) << second_.seen();
            EXPECT_EQ(second_.boxes(), QStringList{kRefusedText.arg(shownRoot)});
            EXPECT_TRUE(first_.running());
            break;
        case Second::ToldOf23807:
            ASSERT_TRUE(second_.said("UP", kWorkstationUpMs)) << second_.seen();
            EXPECT_FALSE(second_.boxes().filter(QStringLiteral("23807")).isEmpty()) << second_.seen();
            EXPECT_TRUE(second_.boxes().filter(QStringLiteral("could not be read")).isEmpty()) << second_.seen();
            EXPECT_TRUE(setAside().empty());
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

}  // namespace
