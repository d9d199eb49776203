// The record of a temporary program is read back from a file a stopped run
// of the program left behind: the reader must survive any bytes, and a
// record it accepts must be one the writer writes the same way.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "services/temporary_record_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const services::TempRecordRead read = services::decodeTempRecord(std::span(data, size));
    if (!read.record && read.damage.empty()) __builtin_trap();  // refused without a reason
    if (read.record) {
        const std::string again = services::encodeTempRecord(*read.record);
        const auto reread =
            services::decodeTempRecord(std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()));
        if (!reread.record || !(*reread.record == *read.record)) __builtin_trap();
    }
    return 0;
}
