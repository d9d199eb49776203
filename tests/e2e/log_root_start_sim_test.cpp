// The log root at start-up, against the wand simulator over pacemaker 23807
// (model 28, whose logs go in the family folder "Halvor"):
// - a symbolic link where the family folder should be, to a folder outside
//   the root (another user's, or the user's own): named in a box, and
//   nothing is written through it, the entries an earlier run kept
//   included; the folder it leads to stays as it was;
// - a log root that is not there (its folder there or missing): said as
//   such, with Retry until it is mounted; made only when the clinician asks
//   for it; the program does not start otherwise, and nothing is made. A
//   relative PACER_LOG_ROOT is refused with a word. The default root at the
//   first start (nothing configured, nothing at its name) is offered to be
//   made on this computer; one that is a link to a share not mounted is said
//   as a share;
// - the most entries a file of kept entries holds, written at start-up while
//   the window answers.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../gui/own_log_root.h"
#include "bind_mounts.h"
#include "platform/file_owner.h"
#include "cmdlog/cmdlog_appends.h"
#include "cmdlog/journal_format.h"
#include "log_root_box_texts.h"
#include "platform/workstation.h"
#include "platform/workstation_records.h"
#include "temporary_record_fixture.h"

namespace {

using namespace temporaryrecord;
namespace fs = std::filesystem;

constexpr CmdLogHeader kHeader{28, 0x5C, 0xFF};
// As many entries as one log's earlier run leaves at the most the clinic has seen.
constexpr std::size_t kKeptEntries = 2000;
constexpr uid_t kAnotherUser = 47301;
const QString kLinkedFolders = QStringLiteral(
    "Nothing is written in these folders of the log folder: each is a symbolic link, and nothing is written through a "
    "link. Put a folder of its own in the place of each:");
const QString kWrittenNow = QStringLiteral("Entries an earlier run could not write were written into their logs now:");
const QString kStillNot =
    QStringLiteral("Entries an earlier run could not write still cannot be written, and are kept for the next start:");

// This workstation's journal in `root`.
fs::path journalIn(const fs::path& root) { return root / journal::journalFileName(thisWorkstation()); }

// Entries with the texts `texts` that an earlier run of this workstation on
// `root` left on its journal for 23807's log, in their order.
void keepEntries(const fs::path& root, const std::vector<std::string>& texts) {
    journal::Contents left;
    for (const std::string& text : texts) {
        CmdLogRecN entry;
        storeTextField(entry.Text, scrambleText(text));
        entry.RecType = 1;
        const auto bytes = entry.bytes();
        left.entries.push_back({0, "Halvor/C23807.iex", 0, kHeader, kHeader, {bytes.begin(), bytes.end()}});
    }
    std::string reason;
    ASSERT_TRUE(writeRecordFile(journalIn(root), journal::encodeJournal(left), reason)) << reason;
}

class LogRootAtStart : public commandtest::PacemakerCommands {
protected:
    // The program's window loaded on the simulator over 23807, as the
    // clinician starts it, on what the log root holds; `loaded_` false when
    // it did not start. Shown and its first activation run when it did.
    // `as`, when given, is the user (and group) the load runs as: root
    // opens anything.
    void open(std::optional<uid_t> as = std::nullopt) {
        sim_ = std::make_unique<WandSimProcess>(
            QStringList{"--model", QString::number(kModel), "--serial", QString::number(kSerial)});
        ASSERT_TRUE(sim_->started());
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
        if (!wandPort_)
            qputenv("PACER_WAND_PORT", sim_->portPath().toUtf8());
        else if (wandPort_->isEmpty())
            qunsetenv("PACER_WAND_PORT");
        else
            qputenv("PACER_WAND_PORT", wandPort_->toUtf8());
        w_ = std::make_unique<MainWindow>();
        w_->setQuitOnExit(false);
        const gid_t group = ::getegid();
        if (as) {
            ASSERT_EQ(::setegid(*as), 0);
            ASSERT_EQ(::seteuid(*as), 0);
        }
        loaded_ = w_->load();
        if (as) {
            ASSERT_EQ(::seteuid(0), 0);
            ASSERT_EQ(::setegid(group), 0);
        }
        if (!loaded_) return;
        port_ = w_->port;
        dog_ = w_->watchdog;
        w_->onActivated();
        w_->show();
    }
    // Up once the wand is found and the link is free; 23807 then interrogated.
    void upAndInterrogated() {
        ASSERT_TRUE(pumpUntil([] { return wandLink().interfaceFound && !BusyWindow::isShown(); }, kStartUpMs));
        interrogate();
        ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown() && !telemetry::linkBusy(); }, kStatusMs));
        ASSERT_EQ(appState().PacerSerial, kSerial);
    }
    std::string boxesSeen() const { return boxes_.texts.join(" | ").toStdString(); }
    // The window, its port and the simulator gone, for the next case of a
    // table run in one test.
    void closeRun() {
        BusyWindow::unload();
        if (port_) port_->close();
        w_.reset();
        port_ = nullptr;
        dog_ = nullptr;
        sim_.reset();
    }

    bool loaded_ = false;
    // The wand's device as the clinic's settings name it, in place of the
    // simulator's (empty: PACER_WAND_PORT not set).
    std::optional<QString> wandPort_;
};

// ---- A link where a family folder should be

struct LinkCase {
    const char* name;
    bool anotherUsers;  // the folder it leads to: another user's, open to all; else the user's own
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class LinkedFamilyFolder : public LogRootAtStart, public ::testing::WithParamInterface<LinkCase> {};

// The family folder of 23807 is a link to a folder outside the root: the
// start names it; the entry an earlier run kept for 23807's log and the
// interrogation's entry are refused, each named with why; the folder it
// leads to gets nothing and keeps its access; the kept entry stays kept.
TEST_P(LinkedFamilyFolder, NothingIsWrittenOutsideTheRoot) {
    const LinkCase& c = GetParam();
    if (c.anotherUsers && ::geteuid() != 0) GTEST_SKIP() << "another user's folder needs root to make";
    resetProgramState();
    const OwnLogRoot root;
    QTemporaryDir outside;
    const fs::path target = fs::path(outside.path().toStdString()) / "folder";
    fs::create_directory(target);
    const mode_t mode = c.anotherUsers ? 0777 : 0700;
    const uid_t owner = c.anotherUsers ? kAnotherUser : ::geteuid();
    ASSERT_EQ(::chown(target.c_str(), owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    const fs::path linked = root.path() / "Halvor";
    fs::create_directory_symlink(target, linked);
    ASSERT_NO_FATAL_FAILURE(keepEntries(root.path(), {"Kept before"}));

    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(loaded_) << boxesSeen();
    ASSERT_NO_FATAL_FAILURE(upAndInterrogated());

    EXPECT_TRUE(boxes_.texts.contains(kLinkedFolders + QStringLiteral("\n") + QString::fromStdString(linked.string())))
        << boxesSeen();
    const QString refused =
        QStringLiteral("Cannot write the log file %1: its folder is a symbolic link, and nothing is written through a link")
            .arg(QString::fromStdString((linked / "C23807.iex").string()));
    // What became of the kept entry is told once it was tried.
    EXPECT_TRUE(pumpUntil([&] { return !boxes_.texts.filter(kStillNot).isEmpty(); }, kStartUpMs)) << boxesSeen();
    EXPECT_EQ(boxes_.texts.filter(kStillNot + QStringLiteral("\nKept before (Halvor/C23807.iex): ") + refused).size(), 1)
        << boxesSeen();
    EXPECT_TRUE(boxes_.texts.contains(refused)) << "the interrogation's entry is refused as well: " << boxesSeen();
    EXPECT_TRUE(fs::is_empty(target));
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_TRUE(fs::exists(journalIn(root.path()))) << "the kept entry stays kept";
}

INSTANTIATE_TEST_SUITE_P(LogRoot, LinkedFamilyFolder,
                         ::testing::Values(LinkCase{"ToAnotherUsersFolder", true}, LinkCase{"ToTheUsersOwnFolder", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- A log root that is not there

enum class Root : std::uint8_t {
    FolderThere,    // the folder it lies in is there (a mount point), the root is not
    FolderMissing,  // neither is there
    Relative,       // PACER_LOG_ROOT names no full path
    Default,        // PACER_LOG_ROOT not set: $HOME/LogFiles, not there yet
    DefaultLinked,  // PACER_LOG_ROOT not set: $HOME/LogFiles a link to a share not mounted
};
enum class Clinician : std::uint8_t {
    MountsAndRetries,  // mounts the share while the box stands, then Retry
    DeclinesToMake,    // Cancel, then No to its creation
    HasItMade,         // Cancel, then Yes
    Reads,             // OK on the one box
};

struct MissingCase {
    const char* name;
    Root root;
    Clinician does;
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingLogRoot : public LogRootAtStart, public ::testing::WithParamInterface<MissingCase> {
protected:
    void TearDown() override {
        if (!savedFolder_.empty()) fs::current_path(savedFolder_);
        qputenv("PACER_LOG_ROOT", savedRoot_);
        qputenv("HOME", savedHome_);
        LogRootAtStart::TearDown();
    }
    fs::path savedFolder_;
    QByteArray savedRoot_ = qgetenv("PACER_LOG_ROOT");
    QByteArray savedHome_ = qgetenv("HOME");
};

// Nothing is made silently: the box names the root; Retry takes it once it
// is there; Cancel asks whether to make it, and only Yes makes it (with the
// folder it lies in), its owner's alone. Without it the program does not
// start and nothing is made anywhere.
TEST_P(MissingLogRoot, IsSaidAndMadeOnlyWhenAskedFor) {
    const MissingCase& c = GetParam();
    resetProgramState();
    QTemporaryDir temporary;
    const fs::path share = fs::path(temporary.path().toStdString()) / "share";
    if (c.root == Root::FolderThere) fs::create_directory(share);
    fs::path root = share / "LogFiles";
    if (c.root == Root::Relative) {
        // Taken from the working folder it would be made in.
        savedFolder_ = fs::current_path();
        fs::current_path(temporary.path().toStdString());
        root = "LogFiles";
    }
    const bool byDefault = c.root == Root::Default || c.root == Root::DefaultLinked;
    if (byDefault) {
        // Nothing configured: the root in the user's home.
        const fs::path home = fs::path(temporary.path().toStdString()) / "home";
        fs::create_directory(home);
        qputenv("HOME", QByteArray::fromStdString(home.string()));
        qunsetenv("PACER_LOG_ROOT");
        if (c.root == Root::DefaultLinked) fs::create_directory_symlink(root, home / "LogFiles");
        root = home / "LogFiles";
    } else {
        qputenv("PACER_LOG_ROOT", QByteArray::fromStdString(root.string()));
    }
    const QString shownRoot = QString::fromStdString(root.string());
    bool madeBeforeAsked = false;
    boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
        if (text == kNotThere.arg(shownRoot) || text == kCreate.arg(shownRoot) ||
            text == kNotAFullPath.arg(shownRoot) || text == kFirstStart.arg(shownRoot))
            madeBeforeAsked =
                madeBeforeAsked || fs::exists(root) || (c.root == Root::FolderMissing && fs::exists(share));
        if (text == kNotThere.arg(shownRoot)) {
            if (c.does != Clinician::MountsAndRetries) return 2;
            // The share mounted (where the link leads, for a root that is one).
            fs::create_directories(c.root == Root::DefaultLinked ? fs::read_symlink(root) : root);
            return 1;
        }
        if (text == kCreate.arg(shownRoot) || text == kFirstStart.arg(shownRoot))
            return c.does == Clinician::HasItMade ? 1 : 2;
        return std::nullopt;
    };

    ASSERT_NO_FATAL_FAILURE(open());
    EXPECT_FALSE(madeBeforeAsked) << "made before the clinician answered";
    switch (c.does) {
        case Clinician::MountsAndRetries:
            EXPECT_EQ(boxes_.texts.mid(0, 1), QStringList{kNotThere.arg(shownRoot)});
            EXPECT_EQ(boxes_.buttons.mid(0, 1), QStringList{QStringLiteral("Retry/Cancel")});
            break;
        case Clinician::DeclinesToMake:
        case Clinician::HasItMade:
            if (c.root == Root::Default) {
                // Words for a folder to be made here, never for a share.
                EXPECT_EQ(boxes_.texts.mid(0, 1), QStringList{kFirstStart.arg(shownRoot)});
                EXPECT_EQ(boxes_.buttons.mid(0, 1), QStringList{QStringLiteral("Yes/No")});
                EXPECT_TRUE(boxes_.texts.filter(QStringLiteral("connect or mount")).isEmpty()) << boxesSeen();
                break;
            }
            EXPECT_EQ(boxes_.texts.mid(0, 2), (QStringList{kNotThere.arg(shownRoot), kCreate.arg(shownRoot)}));
            EXPECT_EQ(boxes_.buttons.mid(0, 2), (QStringList{QStringLiteral("Retry/Cancel"), QStringLiteral("Yes/No")}));
            break;
        case Clinician::Reads:
            EXPECT_EQ(boxes_.texts, QStringList{kNotAFullPath.arg(shownRoot)});
            break;
    }
    const bool starts = c.does == Clinician::MountsAndRetries || c.does == Clinician::HasItMade;
    EXPECT_EQ(loaded_, starts) << boxesSeen();
    if (!starts) {
        EXPECT_FALSE(fs::exists(root));
        EXPECT_EQ(fs::exists(share), c.root == Root::FolderThere);
        EXPECT_FALSE(port_ != nullptr && port_->isOpen());
        return;
    }
    ASSERT_NO_FATAL_FAILURE(upAndInterrogated());
    struct stat st {};
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    if (c.does == Clinician::HasItMade) {
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    const std::vector<std::string> entries = logOf({kModel, kSerial}, root);
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& text) { return text.starts_with("Interrogation OK"); }),
              1)
        << boxesSeen();
}

INSTANTIATE_TEST_SUITE_P(
    LogRoot, MissingLogRoot,
    ::testing::Values(MissingCase{"MountedThenRetried", Root::FolderThere, Clinician::MountsAndRetries},
                      MissingCase{"NotMadeWhenDeclined", Root::FolderThere, Clinician::DeclinesToMake},
                      MissingCase{"NotMadeNorItsFolder", Root::FolderMissing, Clinician::DeclinesToMake},
                      MissingCase{"MadeWithItsFolderWhenAskedFor", Root::FolderMissing, Clinician::HasItMade},
                      MissingCase{"RelativeRefused", Root::Relative, Clinician::Reads},
                      MissingCase{"DefaultMadeAtTheFirstStart", Root::Default, Clinician::HasItMade},
                      MissingCase{"DefaultNotMadeWhenDeclined", Root::Default, Clinician::DeclinesToMake},
                      MissingCase{"DefaultLinkedToAShareIsSaidAsAShare", Root::DefaultLinked,
                                  Clinician::MountsAndRetries}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A root behind a folder the user may not enter

// The share is mounted and the root on it is there, but the folder it lies
// in keeps the user out (made by `mkdir -p` under a umask of 027): the box
// names that folder, whose it is and what to do, never a share to mount;
// Cancel ends the start, and nothing is made.
TEST_F(LogRootAtStart, ARootBehindAFolderTheUserMayNotEnterIsSaidSo) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's start needs root to make";
    resetProgramState();
    QTemporaryDir temporary;
    const fs::path top(temporary.path().toStdString());
    fs::permissions(top, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    const fs::path share = top / "share";
    const fs::path root = share / "LogFiles";
    fs::create_directories(root);
    fs::permissions(share, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::replace);
    const QByteArray savedRoot = qgetenv("PACER_LOG_ROOT");
    qputenv("PACER_LOG_ROOT", QByteArray::fromStdString(root.string()));
    boxes_.answerFor = [](const QString&) -> std::optional<int> { return 2; };
    ASSERT_NO_FATAL_FAILURE(open(kAnotherUser));
    qputenv("PACER_LOG_ROOT", savedRoot);
    const QString user = QString::fromStdString(userName(kAnotherUser));
    EXPECT_EQ(boxes_.texts, QStringList{kNotEntered.arg(QString::fromStdString(root.string()),
                                                        QString::fromStdString(share.string()), user,
                                                        QString::fromStdString(userName(::geteuid())),
                                                        QString::fromStdString(groupName(::getegid())),
                                                        QStringLiteral("0750"))});
    EXPECT_EQ(boxes_.buttons, QStringList{QStringLiteral("Retry/Cancel")});
    EXPECT_FALSE(loaded_);
    EXPECT_TRUE(fs::is_empty(root));
}

// A root on a disk mounted read-only is said at the start, before any
// command: no command can reach a pacemaker while it stays so.
TEST_F(LogRootAtStart, AReadOnlyRootIsSaidAtTheStart) {
    if (const std::string why = BindMounts::unavailable(); !why.empty()) GTEST_SKIP() << why;
    resetProgramState();
    QTemporaryDir temporary;
    const fs::path folder = fs::path(temporary.path().toStdString()) / "folder";
    const fs::path root = fs::path(temporary.path().toStdString()) / "LogFiles";
    fs::create_directories(folder);
    BindMounts mounts;
    std::string output;
    ASSERT_TRUE(mounts.mount(folder, root, output, {QStringLiteral("-r")})) << output;
    const QByteArray savedRoot = qgetenv("PACER_LOG_ROOT");
    qputenv("PACER_LOG_ROOT", QByteArray::fromStdString(root.string()));
    ASSERT_NO_FATAL_FAILURE(open());
    qputenv("PACER_LOG_ROOT", savedRoot);
    EXPECT_TRUE(loaded_) << boxesSeen();
    const QString said = QStringLiteral("No command can reach a pacemaker from this program: each goes only with its "
                                        "record on this workstation's journal in the log folder %1, which cannot be "
                                        "written (Read-only file system)")
                             .arg(QString::fromStdString(root.string()));
    EXPECT_EQ(boxes_.texts.filter(said).size(), 1) << boxesSeen();
}

// ---- What start-pacer could not take from the clinic's settings file

// Said in the program's first box, before anything about the log root: the
// lines left out, and the start goes on; a file the user may not read ends
// the start.
TEST_F(LogRootAtStart, WhatTheSettingsFileLeftOutIsTheFirstBox) {
    struct Case {
        const char* what;
        bool unreadable;
    };
    for (const Case c : {Case{"lines left out", false}, Case{"a file the user may not read", true}}) {
        SCOPED_TRACE(c.what);
        resetProgramState();
        const OwnLogRoot root;
        const QString file = QStringLiteral("/opt/pacer/pacer.env");
        const QString lines = QStringLiteral("line 3: PACER LOG ROOT /srv/clinic\nline 7: 2X=1");
        qputenv("PACER_SETTINGS_FILE", file.toUtf8());
        if (c.unreadable)
            qputenv("PACER_SETTINGS_UNREADABLE", "1");
        else
            qputenv("PACER_SETTINGS_LEFT_OUT", lines.toUtf8());
        boxes_.clear();
        ASSERT_NO_FATAL_FAILURE(open());
        const QString first = c.unreadable
                                  ? kSettingsUnreadable.arg(file, QString::fromStdString(userName(::geteuid())))
                                  : kSettingsLeftOut.arg(file, lines);
        EXPECT_EQ(boxes_.texts.mid(0, 1), QStringList{first});
        EXPECT_EQ(loaded_, !c.unreadable) << boxesSeen();
        EXPECT_FALSE(qEnvironmentVariableIsSet("PACER_SETTINGS_FILE")) << "said once";
        closeRun();
    }
}

// ---- A wand's device that PACER_WAND_PORT names wrongly

// "Interface not Found" names the device PACER_WAND_PORT names and what
// became of it, and Retry (which tries the same device) says it again; with
// the variable not set the box stays the system's own text.
TEST_F(LogRootAtStart, InterfaceNotFoundNamesTheDeviceTried) {
    const QString tail = QStringLiteral(
        ".\nRetry tries the same device: a PACER_WAND_PORT corrected in pacer.env counts from the "
        "program's next start");
    QTemporaryDir temporary;
    const QString missing = temporary.filePath(QStringLiteral("ttyUSB9"));
    const QString danglingLink = temporary.filePath(QStringLiteral("usb-WAND-if00-port0"));
    ASSERT_EQ(::symlink(missing.toLocal8Bit().constData(), danglingLink.toLocal8Bit().constData()), 0);
    // A serial device with nothing behind it that streams.
    const int silentMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(silentMaster, 0);
    ASSERT_EQ(::grantpt(silentMaster), 0);
    ASSERT_EQ(::unlockpt(silentMaster), 0);
    const QString silent = QString::fromLocal8Bit(::ptsname(silentMaster));
    struct Case {
        const char* what;
        QString port;
        QString said;
    };
    const QString notFound = QStringLiteral("Interface not Found");
    const Case cases[] = {
        {"a device that is not there", missing,
         notFound + QStringLiteral("\nPACER_WAND_PORT names %1, which is not there").arg(missing) + tail},
        {"a link to a device that is not there", danglingLink,
         notFound + QStringLiteral("\nPACER_WAND_PORT names %1, which is not there").arg(danglingLink) + tail},
        {"a terminal that sends no ECG", silent,
         notFound + QStringLiteral("\nPACER_WAND_PORT names %1, from which no ECG came").arg(silent) + tail},
        {"PACER_WAND_PORT not set", QString(), notFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetProgramState();
        const OwnLogRoot root;
        wandPort_ = c.port;
        boxes_.clear();
        int asked = 0;
        boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
            if (!text.startsWith(notFound)) return std::nullopt;
            return ++asked == 1 ? 1 : 2;  // Retry, then Cancel
        };
        ASSERT_NO_FATAL_FAILURE(open());
        ASSERT_TRUE(loaded_) << boxesSeen();
        ASSERT_TRUE(pumpUntil([&] { return asked == 2 && !BusyWindow::isShown(); }, kStatusMs)) << boxesSeen();
        EXPECT_EQ(boxes_.texts.filter(notFound).join(" || ").toStdString(),
                  (QStringList{c.said, c.said}).join(" || ").toStdString());
        EXPECT_FALSE(wandLink().interfaceFound);
        boxes_.answerFor = nullptr;
        closeRun();
    }
    ::close(silentMaster);
}

// ---- The entries an earlier run kept, written while the window answers

// 2,000 entries an earlier run left on the journal for 23807's log: the
// start writes each once, in their order, and says so in one box; the
// window answers all along (the longest pause between two turns of its
// event loop is measured), the journal is read and checked a piece at a
// time and never written again while they are taken up (each write of it,
// flushed to a slow disk, stops the window), and it is gone once they are
// written.
TEST_F(LogRootAtStart, KeptEntriesAreWrittenWhileTheWindowAnswers) {
    resetProgramState();
    const OwnLogRoot root;
    std::vector<std::string> texts;
    for (std::size_t n = 0; n < kKeptEntries; ++n) texts.push_back("Kept " + std::to_string(n));
    ASSERT_NO_FATAL_FAILURE(keepEntries(root.path(), texts));
    const fs::path kept = journalIn(root.path());

    ASSERT_NO_FATAL_FAILURE(open());
    ASSERT_TRUE(loaded_) << boxesSeen();
    QElapsedTimer sinceTurn;
    qint64 longestPause = 0;
    QTimer turns;
    // The journal as it stood, and each file that took its place since.
    const auto inodeOf = [&kept] {
        struct stat st {};
        return ::stat(kept.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    ino_t journalFile = inodeOf();
    int rewrites = 0;
    QObject::connect(&turns, &QTimer::timeout, [&] {
        longestPause = std::max(longestPause, sinceTurn.restart());
        if (const ino_t now = inodeOf(); now != 0 && now != journalFile) {
            ++rewrites;
            journalFile = now;
        }
    });
    sinceTurn.start();
    turns.start(5);
    QElapsedTimer took;
    took.start();
    const bool taken = pumpUntil([&] { return !boxes_.texts.filter(kWrittenNow).isEmpty(); }, 60000);
    // The pause that ends with the box counts too.
    pumpFor(50);
    longestPause = std::max(longestPause, sinceTurn.elapsed());
    turns.stop();
    RecordProperty("longestPauseMs", static_cast<int>(longestPause));
    RecordProperty("takenUpMs", static_cast<int>(took.elapsed()));
    ASSERT_TRUE(taken) << boxesSeen().substr(0, 2000);
    EXPECT_LT(longestPause, 250) << "ms the window did not answer";
    EXPECT_EQ(rewrites, 0) << "the journal of 2,000 entries was written again while they were taken up";
    EXPECT_EQ(boxes_.texts.filter(kWrittenNow).size(), 1);
    EXPECT_EQ(logOf({kModel, kSerial}), texts);
    EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
