/*
 * Writes a reading's counters and stamp into a command log entry and rebuilds readings from such
 * entries. olderStatisticsEntry builds the entry, with counterField making each counter's text;
 * loggedOlderReading reverses both steps for one record, and olderHistory applies it to the whole
 * log in file order. The two directions must agree on field layout and scrambling.
 */
#include "statistics/older_stat_log.h"

#include "statistics/stat_flow.h"
#include "statistics/stat_numbers.h"

namespace statistics {

std::array<std::uint8_t, kLogCounterLen> counterField(const std::optional<std::int64_t>& counter) {
    std::array<std::uint8_t, kLogCounterLen> field{};
    std::string digits;
    if (counter) digits = countText(*counter > kCounterFieldMax ? kCounterFieldMax : *counter);
    storeTextField(field, scrambleText(digits));
    return field;
}

void fillCounterFields(CmdLogRec& entry, const OlderCounters& counters) {
    for (std::size_t k = 0; k < kCounterCount; ++k) entry.Cnt[k] = counterField(counters.c[k]);
}

CmdLogRec olderStatisticsEntry(const OlderCounters& counters, const LogClock& when,
                               std::span<const std::uint8_t> paraImage) {
    CmdLogRec entry;
    const std::string text = stampLogMsg(std::string(kReadOkText) + ":", when, false);
    // The text is cut to the field's length before scrambling, so the cut is made on plain
    // characters.
    storeTextField(entry.Text, scrambleText(text.substr(0, kLogTextLen)));
    copyImageToEntry(entry, paraImage);
    fillCounterFields(entry, counters);
    entry.RecType = LogRecType::Statistics;
    return entry;
}

std::string stampOfEntryText(std::string_view text) {
    const auto cr = text.find('\r');
    if (cr == std::string_view::npos) return " ";
    return std::string(text.substr(cr + 1));
}

std::optional<LoggedOlderReading> loggedOlderReading(std::span<const std::uint8_t> record) {
    const CmdLogRec rec = CmdLogRec::fromBytes(record);
    if (rec.RecType != LogRecType::Statistics) return std::nullopt;
    LoggedOlderReading r;
    r.stamp = stampOfEntryText(entryText(record));
    for (std::size_t k = 0; k < kCounterCount; ++k) {
        // A replayed reading cannot tell an unset counter from a 0, because both end up as a set
        // value; negative numbers are raised to 0.
        const std::int64_t v = leadingCount(unscrambleText(fieldText(rec.Cnt[k])));
        r.counters.c[k] = v < 0 ? 0 : v;
    }
    return r;
}

OlderHistory olderHistoryFromRecords(const std::vector<std::vector<std::uint8_t>>& records) {
    OlderHistory h;
    for (const auto& record : records) {
        // A last record cut short is not a whole entry (the loader never
        // reads past the last whole record).
        if (record.size() < kCmdLogRecLen) continue;
        if (auto r = loggedOlderReading(record)) h.readings.push_back(std::move(*r));
    }
    return h;
}

OlderHistory olderHistory(const LogFileContents& log) {
    // A missing log is an empty history without an error, unlike one that exists but could not be
    // read.
    if (!log.exists) return {};
    if (!log.ok) {
        OlderHistory h;
        h.error = log.error.empty() ? std::string("The command log could not be read.") : log.error;
        return h;
    }
    // Copied because the last record may be shortened. With 149-byte records a 400-byte file ends
    // 102 bytes into its third entry, so that record is cut to 102 bytes and
    // olderHistoryFromRecords drops it by its length.
    std::vector<std::vector<std::uint8_t>> records = log.records;
    // readLogFile pads a last record that was cut short; it is skipped.
    if (logEndsInsideEntry(log.size, kCmdLogRecLen) && !records.empty())
        records.back().resize(static_cast<std::size_t>(log.size % kCmdLogRecLen));
    return olderHistoryFromRecords(records);
}

}  // namespace statistics
