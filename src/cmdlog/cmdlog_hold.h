#pragma once
// The hold of a command log that reaches every machine sharing its folder,
// where the file system's locks do not (two workstations on one network
// folder): a file beside the log, "<log>.lock", that one writer at a time
// makes (a file made only where none stands is one step of the file system
// that every machine sees) and removes once its entry is written. The file
// says whose it is: the writer's host, the boot its machine runs in, its
// process space and its process. A hold of this host whose process has
// ended is taken away at once; any other (another host's, or one that says
// nothing whole: an earlier version's, or one whose writer was stopped
// before it wrote it) only once it is older than any append takes, by the
// file server's own clock: the date the server gives a file this writer has
// just made beside it, never this machine's clock, which may be far from
// the server's.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A writer of a log as its hold names it.
struct LogWriter {
    std::string host;   // its host name as a file name (workstationFileName)
    std::string boot;   // the boot its machine ran in
    std::string space;  // its process space
    long long pid = 0;
    unsigned long long started = 0;  // when its process started, in clock ticks after its machine's boot
    bool operator==(const LogWriter&) const = default;
};

// This process as a writer.
const LogWriter& thisLogWriter();

// The text of a hold made by `writer`, and the writer a hold's text names
// (none when it does not name one whole).
std::string logHoldText(const LogWriter& writer);
std::optional<LogWriter> logHoldWriter(std::string_view text);

// The hold beside `log`.
std::filesystem::path logHoldFile(const std::filesystem::path& log);

// A hold that has stood this long by the file server's clock is a killed
// writer's: far longer than any append holds it.
inline constexpr std::chrono::seconds kLogHoldLeftAfter{10};

// This writer's hold of one log, for one append: taken by take(), which
// never waits, and removed when it goes (only while the file is still the
// one it made). A hold that names this very process is this writer's own (a
// removal of it that failed, as a network folder's transient error fails
// one): take() holds the log with it again, never waiting for itself, and a
// removal that fails is tried again at the next take of any log and at the
// close (removeLeftLogHolds).
// Removes again the holds of this writer whose removal failed.
void removeLeftLogHolds();

class LogHold {
public:
    explicit LogHold(std::filesystem::path log);
    ~LogHold();
    LogHold(const LogHold&) = delete;
    LogHold& operator=(const LogHold&) = delete;

    enum class Taken : std::uint8_t {
        Held,     // this writer holds the log
        Stands,   // another writer's hold stands: try again later
        NotMade,  // no hold can be made here (a folder this user may not write in): the file's lock alone holds the log
    };
    Taken take();

private:
    enum class Standing : std::uint8_t;
    Standing judgeStanding();
    std::filesystem::path file_;
    bool held_ = false;
    unsigned long long device_ = 0;
    unsigned long long inode_ = 0;
};
