// The workstation's journal is read back from a file a stopped run left in
// the log root, and the next start writes the entries it names into their
// logs and resolves its commands: the reader must survive any bytes, read a
// piece at a time as it reads whole, every log an entry it accepts names
// lies inside the log root under a name the program gives its logs, and what
// it accepts is what the writer writes the same way.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "cmdlog/journal_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const journal::JournalRead read = journal::decodeJournal(std::span(data, size));
    if (!read.contents && read.damage.empty()) __builtin_trap();  // refused without a reason
    // Read in two pieces, cut where the input says: the same.
    journal::JournalReader pieces;
    const std::size_t cut = size == 0 ? 0 : data[0] % size;
    pieces.feed(std::span(data, cut));
    pieces.feed(std::span(data + cut, size - cut));
    if (pieces.finish() != read.contents || pieces.damage() != read.damage) __builtin_trap();
    if (!read.contents) return 0;
    const std::filesystem::path root = "/clinic/LogFiles";
    for (const journal::Entry& e : read.contents->entries) {
        const std::optional<std::filesystem::path> log = journal::logAtPlace(root, e.place);
        if (!log || journal::logPlaceInRoot(root, *log) != e.place) __builtin_trap();
        const std::string inside = log->lexically_normal().string();
        if (!inside.starts_with(root.string() + "/") || inside.find("..") != std::string::npos) __builtin_trap();
        if (e.bytes.size() != kCmdLogRecLen && e.bytes.size() != kCmdLogRecNLen) __builtin_trap();
    }
    for (const journal::Command& c : read.contents->commands)
        if (c.id == 0 || (c.state != journal::Command::State::Sent && c.kind != journal::CommandKind::Urgent))
            __builtin_trap();
    const std::string again = journal::encodeJournal(*read.contents);
    const journal::JournalRead reread =
        journal::decodeJournal(std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()));
    if (!reread.contents || *reread.contents != *read.contents) __builtin_trap();
    return 0;
}
