#pragma once
// Files of fixed-length records, numbered from 1, as the ECG and threshold
// logs use them, and the writing of one frame's record with late events.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

// ---- Files of fixed-length records, numbered from 1.

// Number of whole records of the file (0 when it cannot be read).
std::int64_t wholeRecords(const std::filesystem::path& file, std::size_t recLen);
// The counter when a recording starts: 2 for a file of fewer than two
// records, n + 1 for n records. The next record goes to the number after it.
std::int64_t recordCounterStart(const std::filesystem::path& file, std::size_t recLen);
// The files hold patient data: one the write creates is readable by its owner
// only, and a name that is a symbolic link is never written through. Where a
// write fails, `why` (when given) gets the reason.

// Opens the file for reading and writing, creating it empty when it does not
// exist, and closes it again; false when it cannot be opened.
bool openRecordFile(const std::filesystem::path& file, std::string* why = nullptr);
// Writes `record` as record number `recNo` (1-based), zero-filling any gap. A
// write that fails leaves the file as it was.
bool putRecord(const std::filesystem::path& file, std::int64_t recNo, std::span<const std::uint8_t> record,
               std::string* why = nullptr);
// Reads record `recNo`; none when the file does not hold it whole.
std::optional<std::vector<std::uint8_t>> getRecord(const std::filesystem::path& file, std::size_t recLen,
                                                   std::int64_t recNo);

// Which chambers' events of the frame came late and belong to the previous frame.
struct LateEvents {
    bool atrial = false;
    bool ventricular = false;
    bool any() const { return atrial || ventricular; }
};
// Writes one frame's record and advances `recNo`, which names the last record
// written. On time: the record goes to recNo + 1. With late events: the late
// chambers' event bytes and interval texts are moved into the previous record
// (recNo), and the frame's record, with its own samples and those event bytes
// cleared, goes to recNo + 1. Returns false when the file cannot be written;
// then the file, recNo included, stays as it was.
bool writeFrameRecord(const std::filesystem::path& file, std::int64_t& recNo, std::span<const std::uint8_t> record,
                      LateEvents late, std::string* why = nullptr);
