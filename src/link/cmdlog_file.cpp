/*
 * Reads and writes command logs as files of equal-length slots: the header starts the first,
 * entries fill those after it. Slots count from 0 but record numbers from 1, so the first entry is
 * slot 1 and record 2. logEntryCount tells readers and appendLogEntry alike how many entries there
 * are, counting one cut short, and fillMissing gives its lost end the same bytes on reading as on
 * appending. No file stays open between calls, and file errors come back in the result or as
 * nullopt.
 */
#include "link/cmdlog_file.h"

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// With an empty code the text comes from errno, which successful calls do not reset; callers
// therefore zero errno before the stream work they report on.
std::string reason(const std::error_code& ec) {
    return ec ? ec.message() : (errno != 0 ? std::string(std::strerror(errno)) : std::string("I/O error"));
}

// Creates an empty file readable and writable by its owner only.
bool createEmpty(const fs::path& path, std::string* error) {
    errno = 0;
    {
        // Append mode does not truncate, so content written by someone else since the existence
        // check survives. The inner scope closes the stream before the permissions are changed.
        std::ofstream create(path, std::ios::binary | std::ios::app);
        if (!create) {
            *error = "Cannot create the log file " + path.string() + ": " + reason({});
            return false;
        }
    }
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    if (ec) {
        *error = "Cannot restrict the log file " + path.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// Opens an existing or new file for reading and writing; `size` gets its length.
bool openForUpdate(const fs::path& path, std::fstream& file, std::uintmax_t& size, std::string* error) {
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    if (ec) {
        *error = "Cannot reach the log file " + path.string() + ": " + ec.message();
        return false;
    }
    // Opening with in and out does not create a file, so a missing one has to be made first. Only
    // a file made here gets the owner-only permissions; an existing one keeps its own.
    if (!exists && !createEmpty(path, error)) return false;
    if (!fs::is_regular_file(path, ec)) {
        *error = "Cannot use " + path.string() + " as a log file: it is not a file";
        return false;
    }
    // This is the length before any write of the caller; appendLogEntry works out its slot from
    // it.
    size = fs::file_size(path, ec);
    if (ec) {
        *error = "Cannot read the size of the log file " + path.string() + ": " + ec.message();
        return false;
    }
    errno = 0;
    file.open(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!file) {
        *error = "Cannot open the log file " + path.string() + ": " + reason({});
        return false;
    }
    return true;
}

// The bytes that stand in for the missing end of a record cut short: blanks
// in its text field (an empty text), zeros after it.
void fillMissing(std::span<std::uint8_t> record, std::size_t have) {
    for (std::size_t i = have; i < record.size(); ++i) record[i] = i < kLogTextLen ? ' ' : 0;
}

// A failed seek or write leaves the stream in a failed state, so the one check at the end covers
// both.
bool writeAt(std::fstream& file, std::uintmax_t offset, std::span<const std::uint8_t> bytes) {
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

}  // namespace

// The header takes up a whole slot, and the rest is rounded up so that a partial entry counts.
// With recLen 100, a size of 100 gives 0 entries, 101 gives 1, and both 250 and 300 give 2.
std::size_t logEntryCount(std::uintmax_t fileSize, std::size_t recLen) {
    if (recLen == 0 || fileSize <= recLen) return 0;
    return static_cast<std::size_t>((fileSize - recLen + recLen - 1) / recLen);
}

// A missing file and an unreadable size both give nullopt.
std::optional<std::uintmax_t> logFileSize(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::nullopt;
    return size;
}

// With recLen 100, 250 bytes end inside an entry and 300 do not; 60 bytes give false, since no
// entry has begun.
bool logEndsInsideEntry(std::uintmax_t fileSize, std::size_t recLen) {
    return recLen != 0 && fileSize > recLen && fileSize % recLen != 0;
}

LogFileContents readLogFile(const fs::path& path, std::size_t recLen) {
    LogFileContents out;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        // A missing file is a success with `exists` false; only a failed lookup is an error.
        out.ok = !ec;
        if (ec) out.error = "Cannot reach the log file " + path.string() + ": " + ec.message();
        return out;
    }
    out.exists = true;
    if (!fs::is_regular_file(path, ec)) {
        out.error = "Cannot use " + path.string() + " as a log file: it is not a file";
        return out;
    }
    out.size = fs::file_size(path, ec);
    if (ec) {
        out.error = "Cannot read the size of the log file " + path.string() + ": " + ec.message();
        return out;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        out.error = "Cannot open the log file " + path.string();
        return out;
    }
    std::array<std::uint8_t, kCmdLogHeaderLen> head{};
    file.read(reinterpret_cast<char*>(head.data()), head.size());
    // Only the bytes really read are handed on. A short read sets the stream's fail state, which
    // must be cleared or the later seeks and reads would fail.
    out.header = CmdLogHeader::fromBytes(std::span(head).first(static_cast<std::size_t>(file.gcount())));
    file.clear();

    const std::size_t count = logEntryCount(out.size, recLen);
    out.records.reserve(count);
    for (std::size_t k = 1; k <= count; ++k) {
        std::vector<std::uint8_t> rec(recLen, 0);
        // k is the slot, and slot 0 holds the header. For 250 bytes and recLen 100, k = 2 reads at
        // 200, gets 50 bytes, and fillMissing supplies the other 50.
        file.seekg(static_cast<std::streamoff>(k * recLen));
        file.read(reinterpret_cast<char*>(rec.data()), static_cast<std::streamsize>(recLen));
        const auto have = static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0));
        const bool cutShort = have < recLen;
        file.clear();
        if (cutShort) fillMissing(rec, have);
        if (cutShort && k < count) {
            // The file shrank while being read: keep what was read completely.
            break;
        }
        out.records.push_back(std::move(rec));
    }
    out.ok = true;
    return out;
}

// Gives nullopt for any failure, without a reason. With recLen 100 and 250 bytes, record 3 is slot
// 2 and is read from offset 200, while record 4 would be slot 3, beyond the 2 entries counted.
std::optional<std::vector<std::uint8_t>> readLogRecord(const fs::path& path, std::size_t recLen, long recordNo) {
    std::error_code ec;
    if (recLen == 0 || recordNo < 2 || !fs::is_regular_file(path, ec)) return std::nullopt;
    const auto size = fs::file_size(path, ec);
    if (ec || static_cast<std::uintmax_t>(recordNo - 1) > logEntryCount(size, recLen)) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::vector<std::uint8_t> rec(recLen, 0);
    file.seekg(static_cast<std::streamoff>(static_cast<std::uintmax_t>(recordNo - 1) * recLen));
    file.read(reinterpret_cast<char*>(rec.data()), static_cast<std::streamsize>(recLen));
    const auto have = static_cast<std::size_t>(std::max<std::streamsize>(file.gcount(), 0));
    // Nothing read although the size promised an entry: report no record, not one made up of
    // filler.
    if (have == 0) return std::nullopt;
    if (have < recLen) fillMissing(rec, have);
    return rec;
}

// Needs no record length, so callers can use it first and derive the length from the header's
// code.
LogHeaderRead readLogHeader(const fs::path& path) {
    LogHeaderRead out;
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        out.ok = !ec;
        if (ec) out.error = "Cannot reach the log file " + path.string() + ": " + ec.message();
        return out;
    }
    out.exists = true;
    std::ifstream file(path, std::ios::binary);
    // On some platforms a directory opens as a stream, hence the extra check for a regular file.
    if (!file || !fs::is_regular_file(path, ec)) {
        out.error = "Cannot open the log file " + path.string();
        return out;
    }
    std::array<std::uint8_t, kCmdLogHeaderLen> head{};
    file.read(reinterpret_cast<char*>(head.data()), head.size());
    const auto got = static_cast<std::size_t>(file.gcount());
    // Only a file of zero bytes counts as empty; a partial header is passed on with the bytes it
    // has.
    out.empty = got == 0;
    out.header = CmdLogHeader::fromBytes(std::span(head).first(got));
    out.ok = true;
    return out;
}

LogWriteResult appendLogEntry(const fs::path& path, std::size_t recLen, std::span<const std::uint8_t> entry,
                              const std::optional<CmdLogHeader>& header, const CmdLogHeader& newFileHeader) {
    LogWriteResult out;
    // A slot shorter than the header would let the first entry, written at offset recLen,
    // overwrite the header's end.
    if (recLen < kCmdLogHeaderLen || entry.size() != recLen) {
        out.error = "Wrong record length for the log file " + path.string();
        return out;
    }
    std::fstream file;
    std::uintmax_t size = 0;
    if (!openForUpdate(path, file, size, &out.error)) return out;

    errno = 0;
    bool written = true;
    // A given header replaces the one in the file. Otherwise newFileHeader is written only where
    // the file is too short to hold a header, as a new one is.
    if (header) {
        written = writeAt(file, 0, header->bytes());
    } else if (size < kCmdLogHeaderLen) {
        written = writeAt(file, 0, newFileHeader.bytes());
    }
    // With recLen 100, 250 bytes hold 2 entries, so the new one goes to slot 3 at offset 300, and
    // bytes 250 to 299 are filled first. At 300 bytes the slot is the same and nothing needs
    // filling; a new file gives slot 1.
    const std::uintmax_t recordIndex = 1 + logEntryCount(size, recLen);  // 0-based record slot
    if (written && size > recLen && size < recordIndex * recLen) {
        // The last record was cut short: complete it as the readers see it.
        const std::size_t have = static_cast<std::size_t>(size % recLen);
        std::vector<std::uint8_t> rest(recLen, 0);
        fillMissing(rest, have);
        written = writeAt(file, size, std::span(rest).subspan(have));
    }
    if (written) written = writeAt(file, recordIndex * recLen, entry);
    // Flushing brings out errors of buffered writes while they can still be noted; closing may
    // fail too, so the stream is tested again after it.
    if (written) written = static_cast<bool>(file.flush());
    file.close();
    if (!written || file.fail()) {
        out.error = "Cannot write the log file " + path.string() + ": " + reason({});
        return out;
    }
    out.ok = true;
    // Turns the slot into the number readLogRecord takes: slot 3 is record 4.
    out.recordNo = static_cast<long>(recordIndex + 1);
    return out;
}

// Overwrites just the header's bytes and leaves the entries as they are; a missing file is created
// with the header alone.
LogWriteResult writeLogHeader(const fs::path& path, const CmdLogHeader& header) {
    LogWriteResult out;
    std::fstream file;
    std::uintmax_t size = 0;
    if (!openForUpdate(path, file, size, &out.error)) return out;
    errno = 0;
    bool written = writeAt(file, 0, header.bytes());
    if (written) written = static_cast<bool>(file.flush());
    file.close();
    if (!written || file.fail()) {
        out.error = "Cannot write the log file " + path.string() + ": " + reason({});
        return out;
    }
    out.ok = true;
    out.recordNo = 1;
    return out;
}
