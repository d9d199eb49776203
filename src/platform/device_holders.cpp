#include "platform/device_holders.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

// The words of one line, split at blanks.
std::vector<std::string_view> wordsOf(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t from = line.find_first_not_of(" \t", at);
        if (from == std::string_view::npos) break;
        const std::size_t to = std::min(line.find_first_of(" \t", from), line.size());
        words.push_back(line.substr(from, to - from));
        at = to;
    }
    return words;
}

template <typename Number>
std::optional<Number> numberIn(std::string_view text, int base) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// The file a lock line names, "MAJOR:MINOR:INODE": the device's numbers in
// hexadecimal, the inode's in decimal.
struct NamedFile {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long inode = 0;
};

std::optional<NamedFile> fileNamedBy(std::string_view word) {
    const std::size_t first = word.find(':');
    const std::size_t second = first == std::string_view::npos ? first : word.find(':', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto major = numberIn<unsigned>(word.substr(0, first), 16);
    const auto minor = numberIn<unsigned>(word.substr(first + 1, second - first - 1), 16);
    const auto ino = numberIn<unsigned long long>(word.substr(second + 1), 10);
    if (!major || !minor || !ino) return std::nullopt;
    return NamedFile{*major, *minor, *ino};
}

bool namesFile(std::string_view word, dev_t device, ino_t inode) {
    const std::optional<NamedFile> named = fileNamedBy(word);
    return named && named->major == ::major(device) && named->minor == ::minor(device) &&
           named->inode == static_cast<unsigned long long>(inode);
}

// The same inode on a file system the system numbers itself (major 0), under
// whichever such number: some of them (btrfs subvolumes, overlayfs) list
// their files under another number than the one stat gives.
bool namesFileOfAnyNumberedDevice(std::string_view word, dev_t device, ino_t inode) {
    const std::optional<NamedFile> named = fileNamedBy(word);
    return named && named->inode == static_cast<unsigned long long>(inode) &&
           (::major(device) == 0 ? named->major == 0
                                 : named->major == ::major(device) && named->minor == ::minor(device));
}

// The processes `locks` lists as holding an flock on a file `names` takes for
// the one looked for.
template <typename Names>
std::vector<pid_t> flockHoldersWhere(std::string_view locks, Names names) {
    std::vector<pid_t> holders;
    while (!locks.empty()) {
        const std::size_t end = std::min(locks.find('\n'), locks.size());
        const std::vector<std::string_view> words = wordsOf(locks.substr(0, end));
        locks.remove_prefix(std::min(end + 1, locks.size()));
        // "1: FLOCK  ADVISORY  WRITE 4242 00:19:5 0 EOF"; a waiter's line has "->" after its number.
        if (words.size() < 6 || words[1] != "FLOCK") continue;
        const auto pid = numberIn<pid_t>(words[4], 10);
        // A holder in a process this system does not show here has no number.
        if (!pid || *pid <= 0 || !names(words[5])) continue;
        if (std::find(holders.begin(), holders.end(), *pid) == holders.end()) holders.push_back(*pid);
    }
    return holders;
}

std::optional<std::string> systemLocks() {
    std::ifstream in("/proc/locks");
    if (!in) return std::nullopt;
    std::string locks((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return locks;
}

}  // namespace

std::vector<pid_t> flockHoldersIn(std::string_view locks, dev_t device, ino_t inode) {
    return flockHoldersWhere(locks, [&](std::string_view word) { return namesFile(word, device, inode); });
}

bool flockHeldIn(std::string_view locks, dev_t device, ino_t inode) {
    return !flockHoldersWhere(locks, [&](std::string_view word) {
                return namesFileOfAnyNumberedDevice(word, device, inode);
            }).empty();
}

std::optional<bool> flockHeldOn(dev_t device, ino_t inode) {
    const std::optional<std::string> locks = systemLocks();
    if (!locks) return std::nullopt;
    return flockHeldIn(*locks, device, inode);
}

std::vector<std::string> usersHoldingFlockOn(const std::filesystem::path& path) { return flockHoldersOf(path).users; }

FlockHolders flockHoldersOf(const std::filesystem::path& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) return {};
    const std::string locks = systemLocks().value_or(std::string());
    // This program's executable, by its file: a process that runs the same
    // file is a run of this program.
    struct stat own {};
    const bool ownKnown = ::stat("/proc/self/exe", &own) == 0;
    FlockHolders holders;
    for (const pid_t pid : flockHoldersIn(locks, file.st_dev, file.st_ino)) {
        const std::string proc = "/proc/" + std::to_string(pid);
        struct stat process {};
        if (::stat(proc.c_str(), &process) != 0) continue;
        std::string user = userName(process.st_uid);
        if (std::find(holders.users.begin(), holders.users.end(), user) == holders.users.end())
            holders.users.push_back(std::move(user));
        struct stat exe {};
        if (ownKnown && ::stat((proc + "/exe").c_str(), &exe) == 0 && exe.st_dev == own.st_dev &&
            exe.st_ino == own.st_ino)
            holders.thisProgram = true;
    }
    return holders;
}
