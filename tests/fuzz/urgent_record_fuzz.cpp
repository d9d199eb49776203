// The record of urgent programmings whose entry was not placed yet is read
// back from a file a stopped run left in the log root, and the next start
// writes an entry into a patient's log on its word: the reader must survive
// any bytes, and a record it accepts must name pacemakers whose log can be
// named and be one the writer writes the same way.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "commands/urgent_record_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace commands;
    const UrgentAcceptancesRead read = decodeUrgentAcceptances(std::span(data, size));
    if (!read.accepted && read.damage.empty()) __builtin_trap();  // refused without a reason
    if (!read.accepted) return 0;
    if (read.accepted->size() > kUrgentAcceptancesMax) __builtin_trap();
    for (const UrgentAcceptance& a : *read.accepted) {
        if (a.namedBefore && (a.namedBefore->modelCode < 1 || a.namedBefore->modelCode > 255)) __builtin_trap();
        if (a.namedBefore && a.namedBefore->pacer.serHi == 255 && a.namedBefore->pacer.serLo == 255) __builtin_trap();
    }
    const std::string again = encodeUrgentAcceptances(*read.accepted);
    const UrgentAcceptancesRead reread =
        decodeUrgentAcceptances(std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()));
    if (!reread.accepted || *reread.accepted != *read.accepted) __builtin_trap();
    return 0;
}
