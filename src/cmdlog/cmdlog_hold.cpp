#include "cmdlog/cmdlog_hold.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/file_writes.h"
#include "platform/workstation.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHoldHeading = "pacer log hold";
// The longest text a hold holds, and more.
constexpr std::size_t kHoldTextMax = 1024;
// Rounds of one take: a hold found killed is taken away and the log tried
// again; more rounds mean other writers took it meanwhile.
constexpr int kTakeRounds = 4;

// When process `pid` started, in clock ticks after its machine's boot; none
// when the system does not tell.
std::optional<unsigned long long> processStarted(long long pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    // The fields after the process's name, which may hold any byte but
    // ends with the last ')': the state is field 3, the start time field 22.
    const std::size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) return std::nullopt;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string field;
    for (int n = 3; n <= 22; ++n)
        if (!(fields >> field)) return std::nullopt;
    try {
        return std::stoull(field);
    } catch (...) {
        return std::nullopt;
    }
}

// True when the writer, a process of this host, boot and process space,
// has ended: no process has its id, or the one that has it started at
// another time (the id was given again).
bool writerEnded(const LogWriter& writer) {
    if (writer.pid <= 0) return false;
    if (::kill(static_cast<pid_t>(writer.pid), 0) != 0 && errno == ESRCH) return true;
    const auto started = processStarted(writer.pid);
    return started && *started != writer.started;
}

bool sameMachineAndSpace(const LogWriter& a, const LogWriter& b) {
    return a.host == b.host && a.boot == b.boot && a.space == b.space && !a.boot.empty() && !a.space.empty();
}

long long nanoseconds(const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; }

// The file server's clock now: the date it gives a file made in `folder`
// this moment. None when no file can be made there.
std::optional<long long> serverNow(const fs::path& folder) {
    const fs::path probe = folder / shortLivedFileName();
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    const bool dated = ::fstat(fd, &st) == 0;
    ::close(fd);
    ::unlink(probe.c_str());
    if (!dated) return std::nullopt;
    return nanoseconds(st.st_mtim);
}

// Removes the hold `file` when it is still the file `device`/`inode`: it is
// first moved aside under a name of this process's own (one step, so that
// no other writer's hold made meanwhile is removed in its place), and put
// back when it proves to be another. False when it could not be moved (a
// network folder's transient error): it stands yet.
bool removeHoldIfStill(const fs::path& file, unsigned long long device, unsigned long long inode) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const fs::path aside = folder / shortLivedFileName();
    if (const int err = renameFile(file, aside); err != 0) return err == ENOENT;
    struct stat st {};
    const bool same = ::lstat(aside.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode;
    // Another writer's hold, made after the one meant went: it goes back,
    // unless a third writer made one meanwhile.
    if (!same && ::link(aside.c_str(), file.c_str()) != 0 && errno != EEXIST)
        (void)::renameat2(AT_FDCWD, aside.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE);
    ::unlink(aside.c_str());
    return true;
}

// This writer's holds whose removal failed: each is removed again at the
// next take of any log, and at the close, until it goes.
struct LeftHold {
    fs::path file;
    unsigned long long device = 0;
    unsigned long long inode = 0;
};
std::vector<LeftHold>& leftHolds() {
    static std::vector<LeftHold> left;
    return left;
}

void removeOrLeave(const fs::path& file, unsigned long long device, unsigned long long inode) {
    if (!removeHoldIfStill(file, device, inode)) leftHolds().push_back({file, device, inode});
}

// The hold `file` is this writer's again (taken anew): it is no longer left.
void forgetLeftHold(const fs::path& file) {
    std::erase_if(leftHolds(), [&file](const LeftHold& h) { return h.file == file; });
}

}  // namespace

const LogWriter& thisLogWriter() {
    static LogWriter self;
    // Read again in a process forked since: it is another writer.
    if (self.pid != ::getpid()) {
        self.host = workstationFileName(thisWorkstation());
        self.boot = thisBoot();
        self.space = thisProcessSpace();
        self.pid = ::getpid();
        self.started = processStarted(self.pid).value_or(0);
    }
    return self;
}

std::string logHoldText(const LogWriter& writer) {
    std::ostringstream text;
    text << kHoldHeading << "\nhost " << writer.host << "\nboot " << writer.boot << "\nspace " << writer.space
         << "\nprocess " << writer.pid << ' ' << writer.started << '\n';
    return text.str();
}

std::optional<LogWriter> logHoldWriter(std::string_view text) {
    std::istringstream lines{std::string(text)};
    std::string line;
    if (!std::getline(lines, line) || line != kHoldHeading) return std::nullopt;
    LogWriter w;
    const auto field = [&lines, &line](std::string_view name, std::string& into) {
        if (!std::getline(lines, line) || !line.starts_with(name) || line.size() <= name.size() ||
            line[name.size()] != ' ')
            return false;
        into = line.substr(name.size() + 1);
        return !into.empty();
    };
    std::string process;
    if (!field("host", w.host) || !field("boot", w.boot) || !field("space", w.space) || !field("process", process))
        return std::nullopt;
    // The last line is whole only with its end.
    if (!text.ends_with('\n')) return std::nullopt;
    std::istringstream numbers(process);
    if (!(numbers >> w.pid >> w.started) || w.pid <= 0) return std::nullopt;
    return w;
}

fs::path logHoldFile(const fs::path& log) { return log.string() + ".lock"; }

LogHold::LogHold(fs::path log) : file_(logHoldFile(log)) {}

LogHold::~LogHold() {
    if (held_) removeOrLeave(file_, device_, inode_);
}

void removeLeftLogHolds() {
    for (const LeftHold& hold : std::exchange(leftHolds(), {})) removeOrLeave(hold.file, hold.device, hold.inode);
}

// What stands where this writer would make its hold.
enum class LogHold::Standing : std::uint8_t {
    Gone,       // nothing now: a killed writer's hold was taken away, or its writer removed it meanwhile
    Own,        // this writer's own, left by an append whose removal of it failed: held again
    Stands,     // a hold of a writer that may still write
    NotJudged,  // no file can be made beside it to read the server's clock
};

LogHold::Taken LogHold::take() {
    // Holds of this writer that could not be removed before go first.
    if (!leftHolds().empty()) removeLeftLogHolds();
    const fs::path folder = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
    for (int round = 0; round < kTakeRounds; ++round) {
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              static_cast<mode_t>(patientDataMode(folder)));
        if (fd >= 0) {
            // Other writers read whose it is; one that finds it still
            // without its text judges it by its date, as it is new.
            (void)givePatientDataAccess(fd, folder);
            const std::string text = logHoldText(thisLogWriter());
            (void)::write(fd, text.data(), text.size());
            struct stat st {};
            if (::fstat(fd, &st) == 0) {
                device_ = st.st_dev;
                inode_ = st.st_ino;
            }
            ::close(fd);
            held_ = true;
            return Taken::Held;
        }
        if (errno != EEXIST) return Taken::NotMade;
        switch (judgeStanding()) {
            case Standing::Gone:
                continue;
            case Standing::Own:
                return Taken::Held;
            case Standing::Stands:
                return Taken::Stands;
            case Standing::NotJudged:
                return Taken::NotMade;
        }
    }
    return Taken::Stands;
}

// Looks at the hold that stands and takes it away when it is a killed
// writer's.
LogHold::Standing LogHold::judgeStanding() {
    struct stat st {};
    std::optional<LogWriter> writer;
    const int fd = ::open(file_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        std::string text(kHoldTextMax, '\0');
        const bool dated = ::fstat(fd, &st) == 0;
        const ssize_t n = dated ? ::read(fd, text.data(), text.size()) : -1;
        ::close(fd);
        if (!dated) return Standing::Stands;
        // What cannot be read (no file) names no writer: it is judged by its date.
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        writer = logHoldWriter(text);
    } else if (::lstat(file_.c_str(), &st) != 0) {
        // Gone meanwhile: made again at once; a hold that can be neither
        // read nor looked at is waited for.
        return errno == ENOENT ? Standing::Gone : Standing::Stands;
    }
    // This very process's hold (its removal failed): this writer never waits
    // for itself; it holds the log again, and removes the hold after this append.
    if (writer && *writer == thisLogWriter()) {
        held_ = true;
        device_ = st.st_dev;
        inode_ = st.st_ino;
        forgetLeftHold(file_);
        return Standing::Own;
    }
    bool killed = false;
    if (writer && sameMachineAndSpace(*writer, thisLogWriter())) {
        killed = writerEnded(*writer);
        if (!killed) return Standing::Stands;
    } else {
        const fs::path folder = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
        const std::optional<long long> now = serverNow(folder);
        if (!now) return Standing::NotJudged;
        const long long age = *now - nanoseconds(st.st_mtim);
        killed = age > std::chrono::duration_cast<std::chrono::nanoseconds>(kLogHoldLeftAfter).count();
    }
    if (!killed) return Standing::Stands;
    (void)removeHoldIfStill(file_, st.st_dev, st.st_ino);
    return Standing::Gone;
}
