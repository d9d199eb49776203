#include "cmdlog/cmdlog_file.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

#include "platform/file_writes.h"

namespace fs = std::filesystem;

namespace {

// Checks that the log can be written: a missing file (created by the write)
// or a regular one; `size` gets its length.
bool checkWritable(const fs::path& path, std::uintmax_t& size, LogWriteResult& out) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) {
        out.reason = ec.message();
        out.error = "Cannot reach the log file " + path.string() + ": " + out.reason;
        return false;
    }
    size = 0;
    if (!fs::exists(status)) return true;
    if (fs::is_symlink(status)) {
        out.reason = kLinkNotWrittenReason;
        out.error = "Cannot write the log file " + path.string() + ": " + out.reason;
        return false;
    }
    if (!fs::is_regular_file(status)) {
        out.reason = "it is not a file";
        out.error = "Cannot use " + path.string() + " as a log file: " + out.reason;
        return false;
    }
    size = fs::file_size(path, ec);
    if (ec) {
        out.reason = ec.message();
        out.error = "Cannot read the size of the log file " + path.string() + ": " + out.reason;
        return false;
    }
    return true;
}

// The bytes that stand in for the missing end of a record cut short: blanks
// in its text field (an empty text), zeros after it.
void fillMissing(std::span<std::uint8_t> record, std::size_t have) {
    for (std::size_t i = have; i < record.size(); ++i) record[i] = i < kLogTextLen ? ' ' : 0;
}

// Writes the runs into the log, a new log readable by its owner only; a
// failed write leaves the file as it was.
LogWriteResult writeRuns(const fs::path& path, std::span<const FileBytes> runs, long recordNo) {
    LogWriteResult out;
    const FileWriteOutcome written = writeFileBytes(path, runs, NewFileAccess::OwnerOnly);
    out.reason = written.reason;
    switch (written.failure) {
        case FileWriteOutcome::Failure::None:
            out.ok = true;
            out.recordNo = recordNo;
            return out;
        case FileWriteOutcome::Failure::Create:
            out.error = "Cannot create the log file " + path.string() + ": " + written.reason;
            break;
        case FileWriteOutcome::Failure::Restrict:
            out.error = "Cannot restrict the log file " + path.string() + ": " + written.reason;
            break;
        case FileWriteOutcome::Failure::Open:
            out.error = "Cannot open the log file " + path.string() + ": " + written.reason;
            break;
        case FileWriteOutcome::Failure::Write:
        case FileWriteOutcome::Failure::Link:
            out.error = "Cannot write the log file " + path.string() + ": " + written.reason;
            break;
    }
    return out;
}

}  // namespace

std::size_t logEntryCount(std::uintmax_t fileSize, std::size_t recLen) {
    if (recLen == 0 || fileSize <= recLen) return 0;
    return static_cast<std::size_t>((fileSize - recLen + recLen - 1) / recLen);
}

std::optional<std::uintmax_t> logFileSize(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

bool logEndsInsideEntry(std::uintmax_t fileSize, std::size_t recLen) {
    return recLen != 0 && fileSize > recLen && fileSize % recLen != 0;
}

namespace {

// Opens a log for reading. A missing file is no error: `exists` stays false.
bool openForReading(const fs::path& path, std::ifstream& file, std::uintmax_t& size, bool& exists, std::string* error) {
    std::error_code ec;
    exists = fs::exists(path, ec);
    if (ec) {
        *error = "Cannot reach the log file " + path.string() + ": " + ec.message();
        return false;
    }
    if (!exists) return true;
    if (!fs::is_regular_file(path, ec)) {
        *error = "Cannot use " + path.string() + " as a log file: it is not a file";
        return false;
    }
    size = fs::file_size(path, ec);
    if (ec) {
        *error = "Cannot read the size of the log file " + path.string() + ": " + ec.message();
        return false;
    }
    file.open(path, std::ios::binary);
    if (!file) {
        *error = "Cannot open the log file " + path.string();
        return false;
    }
    return true;
}

// Bytes 0 to 2; `got` tells how many the file had.
CmdLogHeader readHeaderFrom(std::ifstream& file, std::size_t& got) {
    std::array<std::uint8_t, kCmdLogHeaderLen> head{};
    file.seekg(0);
    file.read(reinterpret_cast<char*>(head.data()), head.size());
    got = static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0));
    file.clear();
    return CmdLogHeader::fromBytes(std::span(head).first(got));
}

// Record slot `index` (0 = the header's slot); a record cut short is
// completed as the listing shows it. `have` tells how many bytes the file had.
std::vector<std::uint8_t> readRecordAt(std::ifstream& file, std::size_t recLen, std::uintmax_t index,
                                       std::size_t& have) {
    std::vector<std::uint8_t> rec(recLen, 0);
    file.seekg(static_cast<std::streamoff>(index * recLen));
    file.read(reinterpret_cast<char*>(rec.data()), static_cast<std::streamsize>(recLen));
    have = static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0));
    file.clear();
    if (have < recLen) fillMissing(rec, have);
    return rec;
}

}  // namespace

LogFileContents readLogFile(const fs::path& path, std::size_t recLen) {
    LogFileContents out;
    std::ifstream file;
    if (!openForReading(path, file, out.size, out.exists, &out.error)) return out;
    out.ok = true;
    if (!out.exists) return out;
    std::size_t have = 0;
    out.header = readHeaderFrom(file, have);
    const std::size_t count = logEntryCount(out.size, recLen);
    out.records.reserve(count);
    for (std::size_t k = 1; k <= count; ++k) {
        auto rec = readRecordAt(file, recLen, k, have);
        // A file that shrank while being read keeps the records read whole.
        if (have == 0 || (have < recLen && k < count)) break;
        out.records.push_back(std::move(rec));
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> readLogRecord(const fs::path& path, std::size_t recLen, long recordNo) {
    std::ifstream file;
    std::uintmax_t size = 0;
    bool exists = false;
    std::string error;
    if (recLen == 0 || recordNo < 2 || !openForReading(path, file, size, exists, &error) || !exists)
        return std::nullopt;
    const auto index = static_cast<std::uintmax_t>(recordNo - 1);
    if (index > logEntryCount(size, recLen)) return std::nullopt;
    std::size_t have = 0;
    auto rec = readRecordAt(file, recLen, index, have);
    if (have == 0) return std::nullopt;
    return rec;
}

LogHeaderRead readLogHeader(const fs::path& path) {
    LogHeaderRead out;
    std::ifstream file;
    std::uintmax_t size = 0;
    if (!openForReading(path, file, size, out.exists, &out.error)) return out;
    out.ok = true;
    if (!out.exists) return out;
    std::size_t got = 0;
    out.header = readHeaderFrom(file, got);
    out.empty = got == 0;
    return out;
}

LogWriteResult appendLogEntry(const fs::path& path, std::size_t recLen, std::span<const std::uint8_t> entry,
                              const std::optional<CmdLogHeader>& header, const CmdLogHeader& newFileHeader) {
    LogWriteResult out;
    if (recLen < kCmdLogHeaderLen || entry.size() != recLen) {
        out.error = "Wrong record length for the log file " + path.string();
        return out;
    }
    std::uintmax_t size = 0;
    if (!checkWritable(path, size, out)) return out;

    std::vector<FileBytes> runs;
    std::array<std::uint8_t, kCmdLogHeaderLen> head{};
    if (header) {
        head = header->bytes();
        runs.push_back({0, head});
    } else if (size < kCmdLogHeaderLen) {
        head = newFileHeader.bytes();
        runs.push_back({0, head});
    }
    const std::uintmax_t recordIndex = 1 + logEntryCount(size, recLen);  // 0-based record slot
    std::vector<std::uint8_t> rest;
    if (size > recLen && size < recordIndex * recLen) {
        // The file was found with its last record cut short (a crash while
        // it was written): complete it as the readers see it. A failed write
        // of our own never leaves such a fragment, it is cut back.
        const std::size_t have = static_cast<std::size_t>(size % recLen);
        rest.assign(recLen, 0);
        fillMissing(rest, have);
        runs.push_back({size, std::span<const std::uint8_t>(rest).subspan(have)});
    }
    runs.push_back({recordIndex * recLen, entry});
    return writeRuns(path, runs, static_cast<long>(recordIndex + 1));
}

LogWriteResult writeLogHeader(const fs::path& path, const CmdLogHeader& header) {
    LogWriteResult out;
    std::uintmax_t size = 0;
    if (!checkWritable(path, size, out)) return out;
    const std::array<std::uint8_t, kCmdLogHeaderLen> head = header.bytes();
    const FileBytes run{0, head};
    return writeRuns(path, std::span(&run, 1), 1);
}
