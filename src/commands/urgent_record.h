#pragma once
// The urgent programmings a pacemaker accepted, on this workstation's record
// in the log root (urgent_record_format.h) from the moment of acceptance
// until the stream has told whose log each entry goes into and it is
// written there: a run that ends before (a kill, a signal, the window's
// close) leaves them for the next start, however it ends.
#include <QString>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/urgent_record_format.h"
#include "platform/workstation_records.h"

namespace commands {

// This workstation's record in the log root.
std::filesystem::path thisWorkstationsUrgentRecord();

// An accepted urgent programming is on record, flushed; its ticket, to take
// it off the record once its entry is written. One that cannot be written
// to disk (`reason` says why) is kept for this run all the same.
std::uint64_t keepUrgentAcceptance(const UrgentAcceptance& accepted, std::string& reason);
// Its entry is written: off the record.
void clearUrgentAcceptance(std::uint64_t ticket);
// Its entry is not written yet.
bool urgentAcceptanceKept(std::uint64_t ticket);
// Another program's statuses came after it before any identification named
// who took it: the pacemaker identified before it can no longer be given it
// on the stream's word alone.
void urgentAcceptanceShownOthers(std::uint64_t ticket);
// This run's urgent programmings that no identification has named a
// pacemaker for yet (none was identified before them): the moments they were
// accepted.
std::vector<LogClock> unnamedUrgentAcceptances();

// What stands on the record when this run begins: the urgent programmings an
// earlier run of the workstation left, each on record under a ticket of this
// run until it is taken up (takeUpUrgentProgrammingLeft, commands.h).
struct UrgentRecordLeft {
    using File = RecordStanding;  // Sound: `accepted`
    File file = File::None;
    std::string damage;
    std::string owner;
    std::vector<std::pair<std::uint64_t, UrgentAcceptance>> accepted;
};
// Read once at start, before this run keeps any of its own.
UrgentRecordLeft readUrgentRecordLeft();

// Nothing on record any more in this process (the file stays): for a start
// on another log root.
void forgetUrgentAcceptances();

// What is said of an urgent programming accepted at `when` that no
// identification could name a pacemaker for: at the next start, and in the
// box of a link lost before any naming.
QString unidentifiedUrgentText(const LogClock& when);

}  // namespace commands
