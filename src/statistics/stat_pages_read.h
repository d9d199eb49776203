#pragma once
// One Read of the newer families' statistics: every page of a kind, one
// exchange at a time, parsed into a block of its own. The values and the
// log record come into being only when every page of the kind was accepted;
// a page that fails offers Retry (that page again) and Cancel (nothing kept).
#include <cstdint>

#include "statistics/stat_flow.h"
#include "statistics/stat_pages.h"

namespace statistics {

// The page's data bytes when `rx` holds its acceptance (status 4, echo 7,
// length = page size + 1) in a sound frame; none otherwise.
struct PageJudgement {
    enum class Verdict : std::uint8_t { Accepted, NotInterrogated, Error };
    enum class Cause : std::uint8_t { None, BadCrc, Refused, NoAcceptance };
    Verdict verdict = Verdict::Error;
    Cause cause = Cause::NoAcceptance;
    std::span<const std::uint8_t> data;  // Accepted: the page's bytes inside rx
};
PageJudgement judgeStatPageReply(int page, const telemetry::RxBuffer& rx, int extracted);

class StatPagesRead {
public:
    // `staging`: the block the record starts from (the parameter image's
    // bytes 19 to 146), whose bytes after the kind's layout are logged as they are.
    StatPagesRead(StatKind kind, const telemetry::PacerAddress& pacer, const StatPageBlock& staging);

    // The first page's request.
    FlowStep start();
    // Accepted: the next page's request, or after the last page Succeeded with
    // the entry "Statistics Read OK:" of the kind's record type (block() and
    // data() hold the reading). Damaged, refused, or no acceptance of the
    // page: ShowError (entry "Reading Statistics Error:", type 0). Refused as
    // not interrogated: AskInterrogate. A lost link: LinkLost.
    FlowStep onReply(const ExchangeReply& reply);
    // Retry asks for the same page again; Cancel ends the Read with nothing kept.
    FlowStep onRetryAnswer(bool retry);
    FlowStep onInterrogateAnswer(bool yes);

    StatKind kind() const { return kind_; }
    int currentPage() const;
    bool succeeded() const { return succeeded_; }
    std::uint8_t recordType() const { return kindRecordType(kind_); }
    // After success: the record's block and its values (lead values stored, not ohms).
    const StatPageBlock& block() const { return block_; }
    const StatPageData& data() const { return data_; }
    // The reading as the window shows it: lead values converted to ohms.
    StatPageData shownData() const;

private:
    StatKind kind_;
    telemetry::PacerAddress pacer_;
    StatPageBlock block_;  // the pages accepted so far, over the staging bytes
    StatPageData data_;
    std::size_t pageIndex_ = 0;
    bool succeeded_ = false;
};

}  // namespace statistics
