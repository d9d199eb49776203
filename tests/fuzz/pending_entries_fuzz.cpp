// The entries a run could not write are read back from a file a stopped run
// left in the log root, and the next start writes them into the logs they
// name: the reader must survive any bytes, every log an entry it accepts
// names lies inside the log root under a name the program gives its logs,
// and entries it accepts are ones the writer writes the same way.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "cmdlog/pending_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const PendingEntriesRead read = decodePendingEntries(std::span(data, size));
    if (!read.entries && read.damage.empty()) __builtin_trap();  // refused without a reason
    if (!read.entries) return 0;
    const std::filesystem::path root = "/clinic/LogFiles";
    for (const PendingEntry& e : *read.entries) {
        const std::optional<std::filesystem::path> log = logAtPlace(root, e.place);
        if (!log || logPlaceInRoot(root, *log) != e.place) __builtin_trap();
        const std::string inside = log->lexically_normal().string();
        if (!inside.starts_with(root.string() + "/") || inside.find("..") != std::string::npos) __builtin_trap();
        if (e.bytes.size() != kCmdLogRecLen && e.bytes.size() != kCmdLogRecNLen) __builtin_trap();
    }
    const std::string again = encodePendingEntries(*read.entries);
    const PendingEntriesRead reread =
        decodePendingEntries(std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()));
    if (!reread.entries || *reread.entries != *read.entries) __builtin_trap();
    return 0;
}
