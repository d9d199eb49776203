// The record of temporary programs is read back from a file a stopped run
// of the program left behind: the reader must survive any bytes, and a
// record it accepts (of one program or of several) must be one the writer
// writes the same way. The name of a workstation's record is made from its
// host name, as outside as the record's bytes: whatever the bytes, it names
// a file of the log root itself, of bounded length, and distinct host names
// give distinct names.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/workstation.h"
#include "services/temporary_record_format.h"

namespace {

void checkFileNameOf(std::string_view hostName) {
    const std::string name = workstationFileName(hostName);
    if (name.empty() || name.size() > kWorkstationFileNameMax ||
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_ABCDEF~") != std::string::npos)
        __builtin_trap();
    const std::string record = services::tempRecordFileName(hostName);
    if (record.find('/') != std::string::npos || record.find("..") != std::string::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const services::TempRecordRead read = services::decodeTempRecord(std::span(data, size));
    if (!read.record && read.damage.empty()) __builtin_trap();  // refused without a reason
    if (read.record) {
        if (read.records.empty() || read.records.size() > services::kStoredTempRecordsMax ||
            !(read.records.front() == *read.record))
            __builtin_trap();
        const std::string again = services::encodeTempRecords(read.records);
        const auto reread =
            services::decodeTempRecord(std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()));
        if (!reread.record || reread.records != read.records) __builtin_trap();
    }

    // The bytes as host names: the whole, and its two halves.
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view first = bytes.substr(0, size / 2);
    const std::string_view second = bytes.substr(size / 2);
    checkFileNameOf(bytes);
    if (first != second && workstationFileName(first) == workstationFileName(second)) __builtin_trap();
    return 0;
}
