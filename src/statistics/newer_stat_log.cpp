/*
 * Turns a freshly read statistics block into a command-log entry, and logged records back into
 * readings with their stamps. The way back goes from file contents to full-length records to
 * decoded blocks, dropping records that do not decode as statistics.
 */
#include "statistics/newer_stat_log.h"

#include <algorithm>

#include "statistics/older_stat_log.h"
#include "statistics/stat_flow.h"

namespace statistics {

CmdLogRecN newerStatisticsEntry(std::uint8_t recordType, const StatPageBlock& block, const LogClock& when) {
    CmdLogRecN entry;
    const std::string text = stampLogMsg(std::string(kReadOkText) + ":", when, true);
    storeTextField(entry.Text, scrambleText(text.substr(0, kLogTextLen)));
    std::copy(block.begin(), block.end(), entry.Data.begin());
    entry.RecType = recordType;
    return entry;
}

NewerHistory newerHistoryFromRecords(const std::vector<std::vector<std::uint8_t>>& records) {
    NewerHistory h;
    for (const auto& record : records) {
        if (record.size() < kCmdLogRecNLen) continue;  // a last record cut short
        const CmdLogRecN rec = CmdLogRecN::fromBytes(record);
        auto data = decodeStatBlock(rec.RecType, rec.Data);
        if (!data) continue;
        // The block is logged as it was read, so lead values are converted here and callers get
        // ohms.
        if (data->recordType == kindRecordType(StatKind::Lead)) convertLeadValues(data->lead);
        h.readings.push_back({std::move(*data), stampOfEntryText(entryText(record))});
    }
    return h;
}

NewerHistory newerHistory(const LogFileContents& log) {
    // A missing log is an empty history, not an error.
    if (!log.exists) return {};
    if (!log.ok) {
        NewerHistory h;
        h.error = log.error.empty() ? std::string("The command log could not be read.") : log.error;
        return h;
    }
    // The copy lets an unfinished tail be cut: with a size of two entries plus 10 bytes, the last
    // record shrinks to 10 bytes and newerHistoryFromRecords skips it.
    std::vector<std::vector<std::uint8_t>> records = log.records;
    if (logEndsInsideEntry(log.size, kCmdLogRecNLen) && !records.empty())
        records.back().resize(static_cast<std::size_t>(log.size % kCmdLogRecNLen));
    return newerHistoryFromRecords(records);
}

}  // namespace statistics
