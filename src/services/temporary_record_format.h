#pragma once
// The record of temporary programs as it is kept on disk while they may run
// in pacemakers: for each, which pacemaker (model code, telemetry code,
// serial) and the rate it was started at. A program that stops (a crash, a
// kill, a machine switched off) while a pacemaker runs a temporary program
// finds the record at its next start and has that pacemaker's program ended
// before anything else reaches it.
//
// The file is a few lines of ASCII text, the last one a CRC-16 of the lines
// before it, so that a record cut short or damaged is told from a sound one:
//
//     TEMPORARY PROGRAM 1
//     model 28
//     code 104
//     serial 23807
//     rate 150 BPM
//     started 2026-12-18 08:51:49
//     check 5A3C
//
// The "started" line names the program: the moment it was started (or found
// running), on this workstation's clock; an End logged later than that is
// the end of this program, never one logged before it. A record without it
// (written before records named their moment) names no moment: no End found
// anywhere counts as its own.
//
// A record of several programs (one stood away from the wand while another
// pacemaker's was followed) repeats the lines of a program for each,
// oldest first, before the one check line; a record of one is as above.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cmdlog/cmdlog_record.h"
#include "link/request_catalogue.h"
#include "platform/workstation_records.h"

namespace services {

struct StoredTempRecord {
    std::int16_t modelCode = 0;
    telemetry::PacerAddress pacer;
    std::string rateCaption;  // as the window showed it ("150 BPM")
    std::optional<LogClock> since;  // the moment it started or was found running
    bool operator==(const StoredTempRecord& o) const;
};

// The moment `a` is `b`'s, to the second; and whether it is later.
bool sameMoment(const LogClock& a, const LogClock& b);
bool laterThan(const LogClock& a, const LogClock& b);

// Longest rate caption kept; longer ones are cut (they are for the clinician's eye only).
inline constexpr std::size_t kStoredRateCaptionMax = 32;
// Most programs a record names.
inline constexpr std::size_t kStoredTempRecordsMax = 8;
// Longest record file read; anything longer is damaged.
inline constexpr std::size_t kStoredTempRecordMaxBytes = 1024;

// The file's bytes for a record of one program, and of several (oldest first).
std::string encodeTempRecord(const StoredTempRecord& record);
std::string encodeTempRecords(std::span<const StoredTempRecord> records);

// A record read back: its programs (`record` the first of them), or why the
// bytes are none.
struct TempRecordRead {
    std::optional<StoredTempRecord> record;
    std::vector<StoredTempRecord> records;
    std::string damage;  // empty when the record is sound
};
TempRecordRead decodeTempRecord(std::span<const std::uint8_t> bytes);

}  // namespace services

namespace services {

// The record belongs to a workstation (see platform/workstation.h): its file
// in the log root is "TemporaryProgram.<the host name as a file name>.rec",
// so workstations that share the log root keep theirs apart.
std::string tempRecordFileName(std::string_view hostName);
// The name a record had before records named their workstation.
inline constexpr char kUnnamedTempRecordFileName[] = "TemporaryProgram.rec";

// What the record's file holds.
struct TempRecordFile {
    using State = RecordStanding;  // None: no program is known to run
    State state = State::None;
    StoredTempRecord record;                // Sound: the first program it names
    std::vector<StoredTempRecord> records;  // Sound: every program it names, oldest first
    std::string damage;
    std::string owner;  // the user whose record it is, when it is another user's
};
TempRecordFile readTempRecordFile(const std::filesystem::path& path);

// Writes the record as a record file (platform/workstation_records.h): its owner's
// alone, and the group's of a log root shared with a group, whole or not at
// all, on the disk when this returns true. False, with `reason` (the file that
// failed and the system's words), when any step fails; the record then stands
// as it was before.
bool writeTempRecordFile(const std::filesystem::path& path, const StoredTempRecord& record, std::string& reason);
bool writeTempRecordFile(const std::filesystem::path& path, std::span<const StoredTempRecord> records,
                         std::string& reason);

// What became of a record that names no workstation when a workstation
// looked for it (takeUnnamedTempRecord).
enum class UnnamedTempRecord : std::uint8_t {
    None,       // none stands there (none was kept, or another workstation took it first)
    Taken,      // it is the workstation's own record now
    OwnStands,  // the workstation has a record of its own; the other is left for a later start
    Unmovable,  // it cannot be moved: it stays where it is, and is read there
};
// A record that names no workstation is taken by the workstation that finds
// it while it has none of its own: it is renamed to `own`, the name of that
// workstation's record. A rename is one step of the file system, so of
// workstations that look for it at the same moment one takes it and the
// others find it gone. The note that it was told (noteUnmovedRecordTold)
// goes once it is gone.
UnnamedTempRecord takeUnnamedTempRecord(const std::filesystem::path& unnamed, const std::filesystem::path& own);

// A damaged record is set aside, told until seen, or told once where it
// cannot be moved, as every record file is (platform/workstation_records.h).

}  // namespace services
