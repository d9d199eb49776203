// Any bytes as a saved command log: reading, listing, opening and loading a
// row must never read past a buffer or crash; the same bytes as an answer to
// the range prompt and as a grid row to print.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

#include "cmdlog/cmdlog_file.h"
#include "cmdlog/cmdlog_open.h"
#include "cmdlog/cmdlog_print.h"
#include "cmdlog/cmdlog_record.h"

namespace {

const std::filesystem::path& scratchFile() {
    static const std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("cmdlog_read_fuzz_" + std::to_string(::getpid()) + ".iex");
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const auto head = readLogHeader(scratchFile());
    for (std::size_t len : {kCmdLogRecLen, kCmdLogRecNLen}) {
        const auto log = readLogFile(scratchFile(), len);
        std::optional<std::span<const std::uint8_t>> first;
        if (!log.records.empty()) first = std::span<const std::uint8_t>(log.records.front());
        const auto plan = planLogOpen(head.header, first, head.header.Code);
        (void)plan;
        for (long r : {2L, 3L, static_cast<long>(log.records.size()) + 1, static_cast<long>(log.records.size()) + 2}) {
            const auto one = readLogRecord(scratchFile(), len, r);
            if (one && one->size() != len) __builtin_trap();
        }
        (void)logEndsInsideEntry(log.size, len);
        for (const auto& rec : log.records) {
            const std::string text = entryText(rec);
            (void)thermalRowLines(text);
            (void)planRowLoad(head.header.Code, std::span<const std::uint8_t>(rec));
        }
    }
    // The raw bytes as record images of every length seen in the program.
    const std::span<const std::uint8_t> bytes(data, size);
    (void)CmdLogRec::fromBytes(bytes);
    (void)CmdLogRecN::fromBytes(bytes);
    (void)planRowLoad(28, bytes);
    (void)planRowLoad(25, bytes);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)parseRecordRange(text, static_cast<int>(size % 100));
    (void)thermalRowLines(text);
    (void)printerPageLines(text, text, text, {std::string(text)});
    (void)unscrambleText(text);
    return 0;
}
