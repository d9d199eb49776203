#pragma once
// The workstation's journal of commands and entries, as it stands on disk
// (cmdlog/journal.h keeps it): every command whose entry a log will hold is
// on it before its first byte leaves for the pacemaker, and every entry is on
// it before it is written into its log, until that log holds it. A run that
// ends however it ends leaves on it what the next start resolves, each item
// into exactly one log, once.
//
// The file is lines of ASCII text, the last one a CRC-16 of the lines before
// it, so that a journal cut short or damaged is told from a sound one:
//
//     COMMAND JOURNAL 1
//     root 2F636C696E69632F4C6F6746696C6573 run
//     command 7 2024-03-05 15:07:09 programming 28 28 23807 sent
//     command 8 2024-03-05 15:07:11 urgent - - - accepted 2024-03-05 15:07:12 - - - -
//     command 9 2024-03-05 15:07:20 urgent 28 28 23807 accepted 2024-03-05 15:07:21 28 28 23807 clear
//     entry 7 Halvor/C23807.iex 4 1C5CFF 1C5CFF <the entry's bytes in hexadecimal>
//     unnamed 10 2024-03-05 15:07:30 0 keep waits <the entry's text in hexadecimal>
//     check 5A3C
//
// A journal kept on this computer rather than in the log root names the root
// it waits for (the path in hexadecimal), and who kept it: "start", a start
// at its boxes about the root before it had it (ids of its own), or "run", a
// run on that root whose journal there could not be written (ids that go on
// from the journal in the root, so an entry here tells which of that
// journal's commands it answers). A journal in the log root has no such line.
//
// A command: its id, the moment it was pressed, what it is, the pacemaker it
// was meant for as its log is named (model code, telemetry code and serial;
// "-" for each when none was), and what the stream showed of it:
//  - "sent": its first request may have left; nothing of its answer is known;
//  - "accepted" (urgent programming, whose answer carries no address): the
//    moment it was accepted, the pacemaker identified under the wand before
//    its request ("-" for each when none was), and whether a running
//    program's statuses that were not that pacemaker's own came between
//    ("clear", "statuses", "-" with none);
//  - "unnameable": accepted with no pacemaker identified before it, and the
//    stream can no longer name the one that took it (the link was lost
//    before any identification did): it is told, never put in a log.
// A command leaves the journal once its first entry is on it (an entry
// names the log it goes into), or once its run let go of the link with
// nothing to log.
//
// An entry: the id of the command it tells of (0: none), its log's place in
// the log root (a family folder and the log's name, or the log's name alone;
// never a path from outside the root), the entries that log held when it was
// put on the journal (it stands after them once written, so the next start
// tells an entry written just before the run stopped from one still
// missing), the header it writes ("-": none) and the one a new log gets, and
// its bytes, one entry of either layout.
//
// An unnamed entry: one logged while no pacemaker was in hand or named under
// the wand, which waits until an identification names the pacemaker it
// belongs to ("waits"), or can no longer be given one ("told": the link was
// lost first) and is told at the next start. Its id, the moment it was
// logged, its entry type, whether it keeps its log's header ("keep") or
// writes it ("header"), and its text.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmdlog/cmdlog_record.h"
#include "link/link_frame.h"
#include "link/request_catalogue.h"

namespace journal {

// A pacemaker as its log is named.
struct Pacemaker {
    std::int16_t modelCode = 0;
    telemetry::PacerAddress pacer;
    bool operator==(const Pacemaker&) const = default;
};

// What a command is, as the journal and the next start name it.
enum class CommandKind : std::uint8_t {
    Interrogation,
    Programming,
    Urgent,
    TemporaryStart,
    TemporaryEnd,
    ThresholdStep,
    ThresholdEnd,
    MarkerOn,
    MarkerOff,
    Reset,
    StatisticsRead,
    StatisticsReset,
    ClockRead,
    ClockWrite,
    ImplantDataRead,
    ImplantDataWrite,
    Impedance,
    Activity,
};

// The command a request of `command` belongs to; none for a request that
// goes on no journal (an identification, the interface's own frames).
std::optional<CommandKind> commandKindOf(telemetry::Command command);
// A command that changes what the pacemaker holds: one whose answer a run
// did not learn is "Result Unknown". The reads change nothing.
bool changesPacemaker(CommandKind kind);
// The name a command's "<what> Result Unknown:" entry gives it; empty for a read.
std::string_view unknownEntryName(CommandKind kind);

struct Command {
    enum class State : std::uint8_t { Sent, Accepted, Unnameable };
    std::uint64_t id = 0;
    LogClock pressedAt;
    CommandKind kind = CommandKind::Programming;
    std::optional<Pacemaker> meant;
    State state = State::Sent;
    // Accepted and Unnameable:
    LogClock acceptedAt;
    std::optional<Pacemaker> namedBefore;
    bool othersShown = false;
    bool operator==(const Command& o) const;
};

struct Entry {
    std::uint64_t command = 0;  // the command it tells of; 0: none
    std::string place;          // the log's place in the log root ("Halvor/C1234.iex")
    std::uint64_t after = 0;    // entries the log held when it was put on the journal
    std::optional<CmdLogHeader> header;
    CmdLogHeader newFileHeader;
    std::vector<std::uint8_t> bytes;  // kCmdLogRecLen or kCmdLogRecNLen of them
    bool operator==(const Entry&) const = default;
};

struct Unnamed {
    std::uint64_t id = 0;
    LogClock loggedAt;
    std::uint8_t recType = 0;
    bool keepHeader = true;
    bool told = false;  // it can no longer be named: told at the next start
    std::string text;   // single-byte text, at most kUnnamedTextMax bytes
    bool operator==(const Unnamed& o) const;
};

struct Contents {
    // Kept on this computer: the log root it waits for, and whether a run on
    // that root kept it (its ids go on from the root's journal).
    std::string root;
    bool keptByARunOnTheRoot = false;
    std::vector<Command> commands;
    std::vector<Entry> entries;
    std::vector<Unnamed> unnamed;
    bool operator==(const Contents&) const = default;
    bool empty() const { return commands.empty() && entries.empty() && unnamed.empty(); }
    std::size_t size() const { return commands.size() + entries.size() + unnamed.size(); }
};

// Most items and bytes a journal holds; anything longer is damaged.
inline constexpr std::size_t kJournalItemsMax = 4000;
inline constexpr std::size_t kJournalMaxBytes = 2 << 20;
inline constexpr std::size_t kUnnamedTextMax = 200;

// The file's bytes: commands, then entries, then unnamed entries, each in
// their order.
std::string encodeJournal(const Contents& contents);

// The journal read back a piece at a time (a long one is read over several
// turns of the event loop), or why its bytes are none: they are checked
// line by line as they come, and taken only once the check line at their
// end matches.
class JournalReader {
public:
    // The next bytes of the file. False once the bytes read so far are
    // damaged (damage() says why): nothing more is taken.
    bool feed(std::span<const std::uint8_t> bytes);
    // The file's end: its contents when sound.
    std::optional<Contents> finish();
    const std::string& damage() const { return damage_; }

private:
    bool takeLine(std::string_view line);
    bool damaged(std::string why);

    Contents contents_;
    std::string partial_;  // a line not ended yet
    std::uint16_t crc_ = telemetry::kCrcStart;
    bool started_ = false;  // the heading was read
    std::optional<std::string> check_;
    std::size_t bytes_ = 0;
    std::string damage_;
};

// The whole file at once (a reader fed once).
struct JournalRead {
    std::optional<Contents> contents;
    std::string damage;  // empty when it is sound
};
JournalRead decodeJournal(std::span<const std::uint8_t> bytes);

// The journal of workstation `hostName`: "Journal.<the host name as a file name>.rec".
std::string journalFileName(std::string_view hostName);

// The place in `root` of the log at `log`: its family folder and name, or its
// name alone in the root itself; none for a log elsewhere or not named as the
// program names logs.
std::optional<std::string> logPlaceInRoot(const std::filesystem::path& root, const std::filesystem::path& log);
// The log at `place` in `root`; none when `place` is not a log's place.
std::optional<std::filesystem::path> logAtPlace(const std::filesystem::path& root, std::string_view place);

// Whether an entry stands in its log already (the run that put it on the
// journal wrote it before it stopped): among the records of the log
// (records[0] is its first entry), the index of the first one at or after
// `from` that holds the very bytes of `entry`; none when it is not there.
// `from` is the entry's `after`, or the record after the one an earlier entry
// of the same log was found at, whichever is later.
std::optional<std::size_t> entryWrittenAt(std::span<const std::vector<std::uint8_t>> records,
                                          std::span<const std::uint8_t> entry, std::size_t from);

// The moment as the clinician reads it: "05/03/24 15:07:09".
std::string momentText(const LogClock& when);

}  // namespace journal
