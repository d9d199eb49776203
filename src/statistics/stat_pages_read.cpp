/*
 * Runs one Read as a chain of exchanges: start asks for the kind's first page, and onReply judges
 * each answer, copies an accepted page into the block and asks for the next. pageIndex_ moves on
 * only after an acceptance, so a retry asks for the page that failed. The block is decoded once
 * the last page is in; from then on currentPage gives -1, and a further reply or retry ends the
 * flow.
 */
#include "statistics/stat_pages_read.h"

#include <algorithm>

#include "link/reply_extraction.h"
#include "statistics/stat_flows.h"
#include "statistics/stat_reply_frames.h"

namespace statistics {

namespace {
constexpr std::uint8_t kEchoReadStat = 7;
}

// The first refusal decides at once, while an acceptance of another length is passed over and the
// search goes on. The returned data points into rx, so it must be used while that buffer still
// holds the reply.
PageJudgement judgeStatPageReply(int page, const telemetry::RxBuffer& rx, int extracted) {
    PageJudgement j;
    const auto frames = replyFrames(rx, extracted);
    if (frames.empty() || !frames.front().sound) {
        j.cause = PageJudgement::Cause::BadCrc;
        return j;
    }
    // The frame's length byte counts the echo as well: a page of 20 bytes is accepted with length
    // 21.
    const std::uint8_t expected = static_cast<std::uint8_t>(statPage(page).bytes + 1);
    for (const auto& f : frames) {
        if (!f.sound || f.echo != kEchoReadStat) continue;
        if (f.status == telemetry::kStatusRefused) {
            if (f.reason() == telemetry::kReasonNotInterrogated) {
                j.verdict = PageJudgement::Verdict::NotInterrogated;
                j.cause = PageJudgement::Cause::None;
            } else {
                j.cause = PageJudgement::Cause::Refused;
            }
            return j;
        }
        if (f.status == telemetry::kStatusAccepted && f.length == expected) {
            j.verdict = PageJudgement::Verdict::Accepted;
            j.cause = PageJudgement::Cause::None;
            j.data = f.data;
            return j;
        }
    }
    // Only the last frame can be damaged, since replyFrames stops there; if it is sound, the
    // page's acceptance never came.
    j.cause = frames.back().sound ? PageJudgement::Cause::NoAcceptance : PageJudgement::Cause::BadCrc;
    return j;
}

StatPagesRead::StatPagesRead(StatKind kind, const telemetry::PacerAddress& pacer, const StatPageBlock& staging)
    : kind_(kind), pacer_(pacer), block_(staging) {}

int StatPagesRead::currentPage() const {
    const auto pages = kindPages(kind_);
    return pageIndex_ < pages.size() ? pages[pageIndex_] : -1;
}

FlowStep StatPagesRead::start() {
    pageIndex_ = 0;
    return sendStep(statPageRequest(pacer_, currentPage()));
}

FlowStep StatPagesRead::onReply(const ExchangeReply& reply) {
    if (reply.linkLost) return linkLostStep();
    const int page = currentPage();
    if (page < 0) return finishedStep();
    const PageJudgement j = judgeStatPageReply(page, reply.rx, reply.extracted);
    switch (j.verdict) {
        case PageJudgement::Verdict::NotInterrogated:
            return askInterrogateStep();
        case PageJudgement::Verdict::Error:
            return errorStep(kTextReadError);
        case PageJudgement::Verdict::Accepted:
            break;
    }
    const StatPage& p = statPage(page);
    std::copy_n(j.data.begin(), std::min<std::size_t>(p.bytes, j.data.size()), block_.begin() + p.offset);
    ++pageIndex_;
    if (pageIndex_ < kindPages(kind_).size()) return sendStep(statPageRequest(pacer_, currentPage()));

    data_ = decodeStatBlock(recordType(), block_).value_or(StatPageData{});
    succeeded_ = true;
    return succeededStep(kTextReadOk, recordType());
}

FlowStep StatPagesRead::onRetryAnswer(bool retry) {
    if (!retry || currentPage() < 0) return finishedStep();
    return sendStep(statPageRequest(pacer_, currentPage()));
}

StatPageData StatPagesRead::shownData() const {
    // Converting a copy keeps the stored lead values in data_, so a second call does not convert
    // them twice.
    StatPageData d = data_;
    if (kind_ == StatKind::Lead) convertLeadValues(d.lead);
    return d;
}

FlowStep StatPagesRead::onInterrogateAnswer(bool yes) { return finishedStep(yes); }

}  // namespace statistics
