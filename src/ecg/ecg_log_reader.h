#pragma once
// Reading a saved ECG log (.mex) or threshold log (.thx) record by record,
// for the log viewer and its printing. The log is opened for reading only, so
// a log being viewed is never written through the viewer; a file cut short or
// full of garbage reads as the whole records it holds.
#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <string>

#include "ecg/ecg_log_record.h"

enum class EcgLogLayout : std::uint8_t {
    Ecg,       // .mex, 45-byte records
    Threshold  // .thx, 51-byte records
};
std::size_t recordLength(EcgLogLayout layout);

class EcgLogReader {
public:
    // Reads from `in`, whose whole records are counted once here.
    EcgLogReader(std::unique_ptr<std::istream> in, EcgLogLayout layout);

    // Opens a log file for reading; none when it cannot be opened, with the
    // reason in `error` when given.
    static std::optional<EcgLogReader> open(const std::filesystem::path& path, EcgLogLayout layout,
                                            std::string* error = nullptr);

    EcgLogLayout layout() const { return layout_; }
    // N: the whole records the log held when it was opened.
    std::int64_t count() const { return count_; }
    // Record `recNo` (1 to N). A threshold record carries its value under
    // test; an ECG record reads ThrVal as blanks. None past the end, or when
    // the file can no longer be read.
    std::optional<ThrLogRec> read(std::int64_t recNo);

    bool isOpen() const { return in_ != nullptr; }
    // Lets go of the file.
    void close() { in_.reset(); }

private:
    std::unique_ptr<std::istream> in_;
    EcgLogLayout layout_;
    std::int64_t count_ = 0;
};
