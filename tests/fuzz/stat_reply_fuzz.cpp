// Any bytes as the replies extraction left in RxBuf for a statistics read,
// a page read or a reset, for every model: judging and decoding must never
// read past RxBuf, and a decoded reading must only come from sound frames.
// The same bytes as raw input pass through extraction first.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "link/reply_extraction.h"
#include "statistics/older_statistics.h"
#include "statistics/stat_flows.h"
#include "statistics/stat_pages_read.h"

using namespace statistics;

namespace {

void judgeAll(const telemetry::RxBuffer& rx, int extracted) {
    for (int model : {3, 9, 12, 24, 25}) {
        const auto j = judgeOlderStatReply(model, rx, extracted, {});
        if (j.verdict == OlderReadJudgement::Verdict::Decoded && extracted < 5) __builtin_trap();
    }
    for (int page = 0; page < kStatPageCount; ++page) {
        const auto j = judgeStatPageReply(page, rx, extracted);
        if (j.verdict == PageJudgement::Verdict::Accepted && j.data.size() != statPage(page).bytes) __builtin_trap();
    }
    (void)judgeStatResetReply(rx, extracted);

    ExchangeReply reply;
    reply.rx = rx;
    reply.extracted = extracted;
    StatPagesRead read(StatKind::AtEpisodes, {}, StatPageBlock{});
    read.start();
    for (int i = 0; i < 4; ++i) read.onReply(reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    telemetry::RxBuffer rx{};
    const std::size_t n = std::min(size, rx.size());
    std::copy_n(data, n, rx.begin());
    judgeAll(rx, static_cast<int>(n));
    judgeAll(rx, static_cast<int>(size));  // a count larger than RxBuf

    std::vector<std::uint8_t> in(data, data + size);
    telemetry::RxBuffer extractedRx{};
    const int extracted = telemetry::extractReplies(in, static_cast<int>(in.size()) + 2, extractedRx);
    judgeAll(extractedRx, extracted);
    return 0;
}
