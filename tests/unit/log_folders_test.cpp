// The log root and its family folders.
#include <filesystem>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/file_owner.h"
#include "platform/file_writes.h"
#include "platform/file_writes_testing.h"
#include "platform/log_folders.h"
#include "platform/log_folders_testing.h"

namespace fs = std::filesystem;

namespace {

struct TempDir {
    fs::path path;
    TempDir() {
        char tmpl[] = "/tmp/pacer_logXXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
};

TEST(LogFolders, RootFromOverrideOrHome) {
    struct Case {
        std::optional<std::string> override, home;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/data/logs", "/home/a", "/data/logs"},
        {"", "/home/a", "/home/a/LogFiles"},
        {std::nullopt, "/home/a", "/home/a/LogFiles"},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = logRootFor(c.override, c.home);
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->string(), *c.expected);
        }
    }
}

// A log root that is not there (a network folder not mounted) is never made
// by the families' creation, whether the folder it lies in is there or not:
// only createLogRoot makes it (the clinician asked for it), its owner's
// alone, with the folders it lies in; the families follow.
TEST(LogFolders, TheRootIsMadeOnlyWhenAskedFor) {
    for (const bool parentThere : {true, false}) {
        SCOPED_TRACE(parentThere ? "its folder there" : "its folder missing");
        TempDir tmp;
        const fs::path parent = tmp.path / "share";
        if (parentThere) fs::create_directory(parent);
        const fs::path root = parent / "LogFiles";
        EXPECT_FALSE(createLogFolders(root));
        EXPECT_FALSE(fs::exists(root));
        EXPECT_EQ(fs::exists(parent), parentThere);

        std::string reason;
        ASSERT_TRUE(createLogRoot(root, reason)) << reason;
        struct stat st {};
        ASSERT_EQ(stat(root.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_TRUE(fs::is_empty(root));
        ASSERT_TRUE(createLogFolders(root));
        for (auto family : kFamilyFolders) EXPECT_TRUE(fs::is_directory(root / family)) << family;
        EXPECT_TRUE(createLogRoot(root, reason)) << "one that stands is kept: " << reason;
    }
}

TEST(LogFolders, MissingFamiliesAreCreatedAgainExistingLeftAlone) {
    struct Case {
        const char* what;
        std::vector<std::string_view> removed;
    };
    const Case cases[] = {
        {"first family lost", {"YSMER"}},
        {"a later family lost", {"Halvor"}},
        {"several lost", {"Trevane", "DaDeza", "Quelo"}},
    };
    for (const Case& c : cases) {
        TempDir tmp;
        const fs::path root = tmp.path / "LogFiles";
        fs::create_directory(root);
        ASSERT_TRUE(createLogFolders(root));
        std::ofstream(root / "Miroka" / "keep.iex") << "x";
        for (auto f : c.removed) fs::remove_all(root / f);
        EXPECT_TRUE(createLogFolders(root)) << c.what;
        for (auto family : kFamilyFolders) EXPECT_TRUE(fs::is_directory(root / family)) << c.what << family;
        EXPECT_TRUE(fs::exists(root / "Miroka" / "keep.iex")) << c.what;
    }
}

TEST(LogFolders, FamiliesMadeUnderAnExistingRootAreOwnerOnly) {
    TempDir tmp;
    const fs::path root = tmp.path / "LogFiles";
    fs::create_directory(root);
    ASSERT_TRUE(createLogFolders(root));
    for (auto family : kFamilyFolders) {
        struct stat st {};
        ASSERT_EQ(stat((root / family).c_str(), &st), 0) << family;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << family;
    }
}

TEST(LogFolders, UnwritableRootReportsMissingFolders) {
    if (geteuid() == 0) GTEST_SKIP() << "root ignores permissions";
    TempDir tmp;
    const fs::path root = tmp.path / "LogFiles";
    fs::create_directory(root);
    fs::permissions(root, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    EXPECT_FALSE(createLogFolders(root));
}

// A process that has ended (its id free, unless the system reuses it).
pid_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// PACER_LOG_ROOT names `root` while this lives.
class RootOfThisRun {
public:
    explicit RootOfThisRun(const fs::path& root) {
        if (const char* before = std::getenv("PACER_LOG_ROOT")) saved_ = before;
        ::setenv("PACER_LOG_ROOT", root.c_str(), 1);
    }
    ~RootOfThisRun() {
        if (saved_)
            ::setenv("PACER_LOG_ROOT", saved_->c_str(), 1);
        else
            ::unsetenv("PACER_LOG_ROOT");
    }
    RootOfThisRun(const RootOfThisRun&) = delete;
    RootOfThisRun& operator=(const RootOfThisRun&) = delete;

private:
    std::optional<std::string> saved_;
};

// Sets a file's (or a link's own) last change two days back.
void makeTwoDaysOld(const fs::path& p) {
    const timespec old{std::time(nullptr) - 2 * 24 * 60 * 60, 0};
    const timespec times[2] = {old, old};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// What killed saves left in the log root and its family folders, where
// reports and patient sheets are saved by default, goes at start-up: files
// of this user under a save's name whose writer surely runs no more. A name
// with this machine's mark tells its process: the file goes once that
// process has ended. Another machine's name, or the older name without a
// mark, goes only once unchanged for more than a day: a save under way on
// another machine sharing the folder holds no lock that shows here. Saves
// under way, this process's own files, another user's file, a folder, a
// link and other names stay.
TEST(LogFolders, StartUpRemovesWhatKilledSavesLeft) {
    TempDir tmp;
    const fs::path root = tmp.path / "LogFiles";
    fs::create_directory(root);
    ASSERT_TRUE(createLogFolders(root));
    const std::string mark = file_writes_testing::machineMark();
    const std::string ended = std::to_string(endedProcess());
    const auto make = [](const fs::path& p, bool old) {
        std::ofstream(p) << "%PDF-1.3 patient";
        if (old) makeTwoDaysOld(p);
    };
    const fs::path leftovers[] = {
        root / (".pacer-save." + mark + "." + ended + ".abcd1234"),
        root / "Trevane" / ".pacer-save.othermac.1234.abcd1234",
        root / "DaDeza" / ".pacer-save.123.AbCdEfGh",
    };
    make(leftovers[0], false);
    make(leftovers[1], true);
    make(leftovers[2], true);
    std::vector<fs::path> kept = {
        root / "Trevane" / ".P512.PDF.a1B2c3",
        root / "Halvor" / ".pacer-save.12.short",
        root / "Halvor" / ".pacer-save.x.AbCdEfGh",
        root / "Halvor" / "C4000.imd",
        root / "Halvor" / ".pacer-save.othermac.1234.abcd1234",
        root / "Halvor" / ".pacer-save.77.UnderWay",
        root / "Miroka" / (".pacer-save." + mark + "." + std::to_string(::getpid()) + ".abcd1234"),
        root / "Miroka" / (".pacer-save." + mark + "." + std::to_string(::getppid()) + ".abcd1234"),
    };
    for (const fs::path& p : kept) make(p, p.filename() == "C4000.imd");
    const fs::path folder = root / "Quelo" / ".pacer-save.5.Folder00";
    fs::create_directories(folder);
    makeTwoDaysOld(folder);
    kept.push_back(folder);
    const fs::path link = root / "Quelo" / ".pacer-save.othermac.1.abcd1234";
    fs::create_symlink(root / "Halvor" / "C4000.imd", link);
    makeTwoDaysOld(link);
    kept.push_back(link);
    if (::geteuid() == 0) {
        const fs::path others = root / "Quelo" / ".pacer-save.9.Others00";
        make(others, false);
        ASSERT_EQ(::chown(others.c_str(), 65534, 65534), 0);
        makeTwoDaysOld(others);
        kept.push_back(others);
    }

    removeLogFolderLeftovers(root);
    for (const fs::path& p : leftovers) EXPECT_FALSE(fs::exists(fs::symlink_status(p))) << p;
    for (const fs::path& p : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(p))) << p;
}

// A symbolic link where a family folder should be, to a folder outside the
// log root (the user's own, open to others), is never followed: it is not
// made again, the folder it leads to keeps its access, nothing is written
// there (a log's records, a document saved whole, under any access) and a
// killed save's leftover there stays; it is named. The log root itself may
// be a link the clinic set up (to where a share is mounted): the families in
// it take their files.
TEST(LogFolders, ALinkedFamilyFolderIsNeverFollowed) {
    TempDir tmp;
    const fs::path mounted = tmp.path / "mounted";
    const fs::path root = tmp.path / "LogFiles";
    fs::create_directory(mounted);
    fs::create_directory_symlink(mounted, root);
    const fs::path elsewhere = tmp.path / "elsewhere";
    fs::create_directory(elsewhere);
    fs::permissions(elsewhere, static_cast<fs::perms>(0755), fs::perm_options::replace);
    const fs::path leftover =
        elsewhere / (".pacer-save." + file_writes_testing::machineMark() + "." + std::to_string(endedProcess()) + ".abcd1234");
    std::ofstream(leftover) << "%PDF-1.3 patient";
    fs::create_directory_symlink(elsewhere, root / "Halvor");
    const RootOfThisRun run(root);

    EXPECT_FALSE(createLogFolders(root)) << "a link is no family folder";
    EXPECT_TRUE(fs::is_symlink(root / "Halvor"));
    for (auto family : kFamilyFolders) {
        if (family != "Halvor") {
            EXPECT_TRUE(fs::is_directory(mounted / family)) << family;
        }
    }
    EXPECT_TRUE(restrictLogFolders(root).empty());
    EXPECT_EQ(fs::status(elsewhere).permissions(), static_cast<fs::perms>(0755));
    removeLogFolderLeftovers(root);
    EXPECT_TRUE(fs::exists(leftover));
    EXPECT_EQ(linkedLogFolders(root), std::vector<fs::path>{root / "Halvor"});
    EXPECT_EQ(linkedLogFoldersNotice(linkedLogFolders(root)),
              std::string(kLinkedLogFoldersText) + "\r\n" + (root / "Halvor").string());

    errno = 0;
    EXPECT_LT(openFolderForFiles(root / "Halvor"), 0);
    EXPECT_EQ(errno, ELOOP);
    const std::uint8_t bytes[] = {1, 2, 3};
    const FileBytes run1{0, bytes};
    const FileWriteOutcome written = writeFileBytes(root / "Halvor" / "C23807.mex", std::span(&run1, 1),
                                                    NewFileAccess::OwnerOnly);
    EXPECT_EQ(written.failure, FileWriteOutcome::Failure::Link);
    EXPECT_EQ(written.reason, kLinkedFolderNotWrittenReason);
    for (const NewFileAccess access : {NewFileAccess::OwnerOnly, NewFileAccess::Default}) {
        FileReplacement document;
        EXPECT_FALSE(document.open(root / "Halvor" / "C23807.PDF", access));
        EXPECT_EQ(document.reason(), kLinkedFolderNotWrittenReason);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 1) << "only the leftover";

    EXPECT_TRUE(writeFileBytes(root / "Trevane" / "C23807.mex", std::span(&run1, 1), NewFileAccess::OwnerOnly).ok());
    EXPECT_TRUE(fs::exists(mounted / "Trevane" / "C23807.mex"));
}

// A log root and family folders that others may enter (made by an earlier
// version, or by hand) become their owner's alone at start-up, and what they
// hold stays; folders already closed, and missing ones, are left as they
// are. Nothing is left to report.
TEST(LogFolders, OpenFoldersBecomeTheOwnersAlone) {
    const struct {
        const char* what;
        unsigned rootMode;
        unsigned familyMode;
    } cases[] = {
        {"everything open to all", 0777, 0777},
        {"readable by all, as made by an earlier version", 0755, 0755},
        {"the root open, the families closed", 0750, 0700},
        {"the root closed, the families open", 0700, 0711},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        const fs::path root = tmp.path / "LogFiles";
        fs::create_directory(root);
        ASSERT_TRUE(createLogFolders(root));
        std::ofstream(root / "Miroka" / "C23807.mex") << "records";
        fs::remove(root / "Halvor");
        fs::permissions(root, static_cast<fs::perms>(c.rootMode), fs::perm_options::replace);
        for (auto family : kFamilyFolders)
            if (family != "Halvor")
                fs::permissions(root / family, static_cast<fs::perms>(c.familyMode), fs::perm_options::replace);

        EXPECT_TRUE(restrictLogFolders(root).empty());
        struct stat st {};
        ASSERT_EQ(::stat(root.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        for (auto family : kFamilyFolders) {
            if (family == "Halvor") continue;
            ASSERT_EQ(::stat((root / family).c_str(), &st), 0) << family;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << family;
        }
        EXPECT_FALSE(fs::exists(root / "Halvor"));
        std::ifstream in(root / "Miroka" / "C23807.mex");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "records");
    }
}

// A folder whose access cannot be restricted (another owner's, which a test
// run as root cannot make: the switch refuses it as the system would) is
// named, with the system's words, in one notice after the lead; a closed
// folder is never named, whatever would refuse it.
TEST(LogFolders, FoldersThatStayOpenAreNamedInOneNotice) {
    TempDir tmp;
    const fs::path root = tmp.path / "LogFiles";
    fs::create_directory(root);
    ASSERT_TRUE(createLogFolders(root));
    fs::permissions(root, static_cast<fs::perms>(0755), fs::perm_options::replace);
    fs::permissions(root / "Trevane", static_cast<fs::perms>(0777), fs::perm_options::replace);
    fs::permissions(root / "Quelo", static_cast<fs::perms>(0755), fs::perm_options::replace);
    log_folders_testing::refuseRestricting([&](const fs::path& folder) {
        return folder == root || folder == root / "Trevane" || folder == root / "DaDeza" ? EPERM : 0;
    });
    const std::vector<OpenLogFolder> open = restrictLogFolders(root);
    log_folders_testing::refuseRestricting({});
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(open[0].folder, root);
    EXPECT_EQ(open[1].folder, root / "Trevane");
    struct stat st {};
    ASSERT_EQ(::stat((root / "Quelo").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(openLogFoldersNotice(open), std::string(kOpenLogFoldersText) + "\r\n" + root.string() +
                                              ": Operation not permitted\r\n" + (root / "Trevane").string() +
                                              ": Operation not permitted");
}

// A file saved in the log root, in a family folder or anywhere below it (a
// report or picture under its default name, or another name there) is made
// as patient data, its owner's alone; elsewhere as the process makes files.
// Folders are compared as the system finds them, through links and dots.
TEST(LogFolders, SavesInTheLogRootAreTheOwnersAlone) {
    TempDir tmp;
    const fs::path root = tmp.path / "LogFiles";
    fs::create_directory(root);
    ASSERT_TRUE(createLogFolders(root));
    fs::create_directories(tmp.path / "Reports");
    fs::create_directories(tmp.path / "LogFilesOld");
    fs::create_directory_symlink(root / "Trevane", tmp.path / "latest");
    fs::create_directory_symlink(root, tmp.path / "root-link");
    const struct {
        fs::path target;
        fs::path root;
        NewFileAccess access;
    } cases[] = {
        {root / "Trevane" / "C23807.PDF", root, NewFileAccess::OwnerOnly},
        {root / "Trevane" / "C23807.jpg", root, NewFileAccess::OwnerOnly},
        {root / "report.pdf", root, NewFileAccess::OwnerOnly},
        {root / "Trevane" / "new" / "r.pdf", root, NewFileAccess::OwnerOnly},
        {tmp.path / "latest" / "C23807.PDF", root, NewFileAccess::OwnerOnly},
        {root / "Trevane" / "C23807.PDF", tmp.path / "root-link", NewFileAccess::OwnerOnly},
        {root / "Trevane" / ".." / "x.pdf", root, NewFileAccess::OwnerOnly},
        {root / ".." / "x.pdf", root, NewFileAccess::Default},
        {tmp.path / "Reports" / "C23807.PDF", root, NewFileAccess::Default},
        {tmp.path / "LogFilesOld" / "C23807.PDF", root, NewFileAccess::Default},
        {tmp.path / "LogFiles.pdf", root, NewFileAccess::Default},
    };
    for (const auto& c : cases)
        EXPECT_EQ(accessForSaveAt(c.target, c.root), c.access) << c.target << " with the root " << c.root;
}

// A root given to a group (set-group-ID, or access for a group other than
// its owner's own) in modes that keep the group's users from sharing it:
// without set-group-ID each user's run keeps what it makes its own, and a
// group that may not write cannot keep its logs there. A root given to no
// group (its owner's own, or the owner's own group), and one shared as it
// should be, have no fault.
TEST(LogFolders, ARootGivenToAGroupInModesItCannotShareIsFound) {
    constexpr unsigned kClinic = 47000;
    constexpr unsigned kOwners = 1000;
    const struct {
        const char* what;
        unsigned mode;
        unsigned group;
        std::optional<unsigned> ownersGroup;
        std::optional<RootShareFault> fault;
    } cases[] = {
        {"the clinic's, open to others without set-group-ID", 0775, kClinic, kOwners, RootShareFault{true, false}},
        {"the clinic's to read, as an administrator makes it", 0755, kClinic, kOwners, RootShareFault{true, true}},
        {"the clinic's to read and enter only", 0750, kClinic, kOwners, RootShareFault{true, true}},
        {"set-group-ID, the group may not write", 02750, kClinic, kOwners, RootShareFault{false, true}},
        {"set-group-ID on the owner's own group, not writable by it", 02755, kOwners, kOwners,
         RootShareFault{false, true}},
        {"the owner not listed, set-group-ID, the group may not write", 02750, kClinic, std::nullopt,
         RootShareFault{false, true}},
        {"shared: set-group-ID and the group's write", 02770, kClinic, kOwners, std::nullopt},
        {"shared, open to others too", 02775, kClinic, kOwners, std::nullopt},
        {"shared: the group's alone without set-group-ID", 0770, kClinic, kOwners, std::nullopt},
        {"the owner's alone", 0700, kClinic, kOwners, std::nullopt},
        {"a user's own, its own group writing", 0775, kOwners, kOwners, std::nullopt},
        {"a user's own, readable by all", 0755, kOwners, kOwners, std::nullopt},
        {"the owner not listed, no set-group-ID", 0775, kClinic, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(rootShareFaultOf(c.mode, c.group, c.ownersGroup), c.fault) << c.what;
}

// The notice names the root, its group and mode, what is wrong and what to
// do; a root shared as it should be has none.
TEST(LogFolders, ARootItsGroupCannotShareIsSaidWithWhatToDo) {
    TempDir tmp;
    const fs::path root = tmp.path / "LogFiles";
    fs::create_directory(root);
    ASSERT_EQ(::chmod(root.c_str(), 02750), 0);
    struct stat st {};
    ASSERT_EQ(::stat(root.c_str(), &st), 0);
    EXPECT_EQ(rootShareNotice(root), "The log folder " + root.string() + " (group " + groupName(st.st_gid) +
                                         ", mode 2750) cannot be shared by the users of its group: its group may not "
                                         "write in it, so the others of the group cannot keep their logs there. Its "
                                         "owner or the administrator of this computer should set it with chmod 2770 " +
                                         root.string() +
                                         " and give the group what it holds already (see the README); this program "
                                         "goes on meanwhile");
    ASSERT_EQ(::chmod(root.c_str(), 02770), 0);
    EXPECT_EQ(rootShareNotice(root), std::nullopt);
    EXPECT_EQ(rootShareNotice(tmp.path / "missing"), std::nullopt);
    if (::geteuid() != 0) return;
    // The clinic's root as an administrator leaves it: open to others, without set-group-ID.
    ASSERT_EQ(::chown(root.c_str(), 0, 47000), 0);
    ASSERT_EQ(::chmod(root.c_str(), 0775), 0);
    EXPECT_EQ(rootShareNotice(root), "The log folder " + root.string() + " (group " + groupName(47000) +
                                         ", mode 0775) cannot be shared by the users of its group: it has no "
                                         "set-group-ID bit, so what each user's run makes in it stays that user's "
                                         "alone. Its owner or the administrator of this computer should set it with "
                                         "chmod 2770 " +
                                         root.string() +
                                         " and give the group what it holds already (see the README); this program "
                                         "goes on meanwhile");
}

}  // namespace
