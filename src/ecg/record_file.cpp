/*
 * Reads and writes fixed-length records by turning a 1-based record number into the byte offset
 * (number - 1) * length. Writes go through one helper, so they share the same file access and
 * failure reporting, while reads check the file size first and then open the file themselves. No
 * state is kept between calls: the record count comes from the file size each time, and the caller
 * holds the counter that a frame write advances.
 */
#include "ecg/record_file.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "ecg/ecg_log_record.h"
#include "platform/file_writes.h"

std::int64_t wholeRecords(const std::filesystem::path& file, std::size_t recLen) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || recLen == 0) return 0;
    // Integer division leaves out a partial record at the end: 250 bytes at length 100 count as 2.
    return static_cast<std::int64_t>(size / recLen);
}

std::int64_t recordCounterStart(const std::filesystem::path& file, std::size_t recLen) {
    // With 5 records the counter starts at 6 and the first frame goes to 7, so record 6 is a gap.
    return std::max<std::int64_t>(2, wholeRecords(file, recLen) + 1);
}

namespace {

// Writes the runs into a file of patient data; the reason of a failure goes
// to `why`.
bool writeRecordRuns(const std::filesystem::path& file, std::span<const FileBytes> runs, std::string* why) {
    const FileWriteOutcome written = writeFileBytes(file, runs, NewFileAccess::OwnerOnly);
    if (!written.ok() && why) *why = written.reason;
    return written.ok();
}

}  // namespace

// An empty run list carries no bytes, so existing records are not overwritten.
bool openRecordFile(const std::filesystem::path& file, std::string* why) { return writeRecordRuns(file, {}, why); }

bool putRecord(const std::filesystem::path& file, std::int64_t recNo, std::span<const std::uint8_t> record,
               std::string* why) {
    // Refused before any write, so `why` stays untouched.
    if (recNo < 1 || record.empty()) return false;
    const FileBytes run{static_cast<std::uintmax_t>(recNo - 1) * record.size(), record};
    return writeRecordRuns(file, std::span(&run, 1), why);
}

std::optional<std::vector<std::uint8_t>> getRecord(const std::filesystem::path& file, std::size_t recLen,
                                                   std::int64_t recNo) {
    if (recNo < 1 || recLen == 0 || recNo > wholeRecords(file, recLen)) return std::nullopt;
    std::ifstream f(file, std::ios::binary);
    if (!f) return std::nullopt;
    std::vector<std::uint8_t> out(recLen);
    f.seekg(static_cast<std::streamoff>(recNo - 1) * static_cast<std::streamoff>(recLen));
    f.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(recLen));
    // Catches a file that shrank after its size was checked; a short record is never returned.
    if (f.gcount() != static_cast<std::streamsize>(recLen)) return std::nullopt;
    return out;
}

bool writeFrameRecord(const std::filesystem::path& file, std::int64_t& recNo, std::span<const std::uint8_t> record,
                      LateEvents late, std::string* why) {
    if (record.size() < kEcgLogRecLen) return false;
    std::vector<std::uint8_t> current(record.begin(), record.end());
    if (late.any() && recNo >= 1) {
        // The late events were drawn in the previous frame's columns: they
        // belong to its record, which keeps its own samples.
        std::vector<std::uint8_t> previous =
            getRecord(file, record.size(), recNo).value_or(std::vector<std::uint8_t>(record.size(), 0));
        // `previous` starts as zeros when record recNo is not in the file yet, as on the first
        // frame after the counter start.
        auto move = [&](std::size_t event, std::size_t pos, std::size_t text) {
            previous[event] = current[event];
            previous[pos] = current[pos];
            std::copy_n(current.begin() + static_cast<std::ptrdiff_t>(text), kTxtLen,
                        previous.begin() + static_cast<std::ptrdiff_t>(text));
            // Cleared so that the event does not appear in both records.
            current[event] = 0;
            current[pos] = 0;
        };
        if (late.atrial) move(kOffAEvent, kOffAPos, kOffTxtA);
        if (late.ventricular) move(kOffVEvent, kOffVPos, kOffTxtV);
        // Both records in one write: when it fails, the previous record keeps
        // its late events out as well.
        const auto len = static_cast<std::uintmax_t>(record.size());
        const FileBytes runs[] = {{static_cast<std::uintmax_t>(recNo - 1) * len, previous},
                                  {static_cast<std::uintmax_t>(recNo) * len, current}};
        if (!writeRecordRuns(file, runs, why)) return false;
    } else if (!putRecord(file, recNo + 1, current, why)) {
        return false;
    }
    // Advanced only after a successful write, so a failed frame's number is used again.
    ++recNo;
    return true;
}
