#pragma once
// The temporary program's record kept on disk: its file in the log root
// stands from the start frame until the record clears, so a program that
// stopped while a pacemaker ran a temporary program finds it at its next
// start. A record given up with its end not confirmed is kept, to be told at
// the next start.
#include <optional>

#include "services/temporary_programming.h"
#include "services/temporary_record_format.h"

namespace services {

class TemporaryRecordKeeper {
public:
    // Brings the file in line with `record` (none, or idle: the record
    // cleared). A file that cannot be written is told once, from the top of
    // the event loop; the program goes on.
    void keep(const std::optional<TempRecord>& record, bool givenUp);
    // The record came from the file: it stands there already.
    void adopted() { fileWritten_ = true; }

private:
    bool fileWritten_ = false;  // the record's file stands for this record
    StoredTempRecord written_;  // what it holds
};

}  // namespace services
