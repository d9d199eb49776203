#pragma once
// The temporary program's record kept on disk: its file in the log root is
// written and flushed before the start frame goes out (a program that could
// not be found again after the program stopped is never started) and stands
// until the record clears, so a program that stopped while a pacemaker ran a
// temporary program finds it at its next start. It names every program that
// may run (one given up with its end not confirmed among them), and each goes
// from it only once its end is known.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "services/temporary_programming.h"
#include "services/temporary_record_format.h"

namespace services {

// This workstation's record in the log root.
std::filesystem::path thisWorkstationsTempRecord();

class TemporaryRecordKeeper {
public:
    // The record of a program about to be started (`stored`: every program
    // on record, that one last), on disk before its start frame. False, with
    // `reason`, when it could not be written: the program is not to be
    // started.
    bool keepBeforeStart(const std::vector<StoredTempRecord>& stored, std::string& reason);
    // Brings the file in line with `records` (every program that may run;
    // none: the record cleared). For a program this one did not start (found
    // running), a file that cannot be written is told once, from the top of
    // the event loop; the program goes on.
    void keep(const std::vector<TempRecord>& records);
    // The record came from the file at `path`: it stands there already, and
    // goes from there when it clears. (A record that names no workstation
    // and could not be taken is read where it stands.)
    void adopted(const std::vector<StoredTempRecord>& stored, const std::filesystem::path& path) {
        stands(stored, path);
    }

private:
    void stands(const std::vector<StoredTempRecord>& stored, std::filesystem::path path);
    // The record's file stands for this record.
    bool fileWritten() const { return !standsAt_.empty(); }

    std::vector<StoredTempRecord> written_;  // what the file holds
    std::filesystem::path standsAt_;         // where it stands; empty while none does
};

}  // namespace services
