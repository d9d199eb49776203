#pragma once
// The record of a temporary program on disk, as its temporary programming
// keeps it: written before the start frame goes out (a program that could
// not be found again after the program stopped is never started), kept while
// the program may run, removed once the record clears, and left standing
// when it was given up with its end not confirmed.
#include <filesystem>
#include <string>

#include "services/temporary_record_format.h"

namespace services {

class TempRecordStore {
public:
    // The file stands for `record`: written unless it already holds it.
    // False, with `reason`, when it could not be written; the file then
    // holds nothing of this record.
    bool keep(const std::filesystem::path& file, const StoredTempRecord& record, std::string& reason);
    // A record kept on disk by an earlier run stands for this one as it is.
    void adopt(const StoredTempRecord& record);
    // The record cleared: its file goes, or stays when `leaveFile` (given up
    // with its end not confirmed). False when no file stood for a record.
    bool clear(const std::filesystem::path& file, bool leaveFile);
    // A record that could not be written is not asked about again.
    void markTold(const StoredTempRecord& record);

private:
    bool written_ = false;     // the file stands for `record_`
    StoredTempRecord record_;  // what it holds
};

}  // namespace services
