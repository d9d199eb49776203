/*
 * Builds a report's statistics snapshot out of command log entries, choosing the record format by
 * model family. loadStatCounts reads the log with that family's record length and passes the
 * records to statCountsFromEntries, which starts from an empty snapshot and has one of two helpers
 * fill it. Both helpers walk the entries from the back, since the newest stand last.
 */
#include "reports/report_stat_counts.h"

#include "cmdlog/cmdlog_file.h"
#include "cmdlog/cmdlog_record.h"
#include "model/model_catalogue.h"
#include "statistics/older_stat_log.h"
#include "statistics/stat_numbers.h"

namespace report {

namespace {

using statistics::StatKind;

// Stops at the first statistics entry met from the end, as that one entry carries all nine
// counters; without one the counters stay 0.
void takeOlderEntries(const std::vector<std::vector<std::uint8_t>>& entries, StatSnapshot& s) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const CmdLogRec rec = CmdLogRec::fromBytes(*it);
        if (rec.RecType != LogRecType::Statistics) continue;
        for (std::size_t k = 0; k < s.statC.size(); ++k)
            s.statC[k] = statistics::leadingCount(unscrambleText(fieldText(rec.Cnt[k])));
        return;
    }
}

void takeNewerEntries(const std::vector<std::vector<std::uint8_t>>& entries, StatSnapshot& s) {
    // One flag for each page type, indexed by its distance from the first: with a range from 61,
    // type 63 uses index 2.
    std::array<bool, LogRecType::StatPageLast - LogRecType::StatPageFirst + 1> taken{};
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const CmdLogRecN rec = CmdLogRecN::fromBytes(*it);
        if (rec.RecType < LogRecType::StatPageFirst || rec.RecType > LogRecType::StatPageLast) continue;
        bool& seen = taken[rec.RecType - LogRecType::StatPageFirst];
        if (seen) continue;
        const auto data = statistics::decodeStatBlock(rec.RecType, rec.Data);
        // A page that cannot be decoded leaves its flag unset, so an older entry of the same type
        // can still supply the values.
        if (!data) continue;
        seen = true;
        const std::string date = statistics::stampOfEntryText(entryText(*it));
        switch (*statistics::kindOfRecordType(rec.RecType)) {
            case StatKind::Rate:
                s.rate = data->rate;
                s.rateDate = date;
                break;
            case StatKind::Av:
                s.av = data->av;
                s.avDate = date;
                break;
            case StatKind::Lead:
                s.lead = data->lead;
                // Converted here, once, because the impedance table compares these values with
                // limits in ohms.
                statistics::convertLeadValues(s.lead);
                break;
            case StatKind::AtEpisodes:
                s.at = data->episodes;
                break;
            case StatKind::AfEpisodes:
                s.af = data->episodes;
                break;
            case StatKind::Other:
                // All five counters of the entry, the AF count included: the
                // report prints five values under five headings.
                s.other = data->other;
                s.otherDate = date;
                break;
        }
    }
}

}  // namespace

StatSnapshot statCountsFromEntries(int modelCode, const std::vector<std::vector<std::uint8_t>>& entries) {
    StatSnapshot s;
    if (isNewerFamily(static_cast<std::int16_t>(modelCode))) {
        takeNewerEntries(entries, s);
    } else {
        takeOlderEntries(entries, s);
    }
    return s;
}

StatLoad loadStatCounts(int modelCode, const std::filesystem::path& cmdLog) {
    const bool newer = isNewerFamily(static_cast<std::int16_t>(modelCode));
    const LogFileContents log = readLogFile(cmdLog, newer ? kCmdLogRecNLen : kCmdLogRecLen);
    StatLoad out;
    // On failure the snapshot stays empty and the error is set, with a general text when the
    // reader gives none.
    if (!log.ok) {
        out.error = log.error.empty() ? std::string("The command log could not be read.") : log.error;
        return out;
    }
    out.snapshot = statCountsFromEntries(modelCode, log.records);
    return out;
}

}  // namespace report
