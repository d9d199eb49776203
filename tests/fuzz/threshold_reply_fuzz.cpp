// Reply frames from the wand as a threshold exchange extracts them: the
// classification must never read outside the bytes it is given, and the
// test must take any answer (or none) to any frame it sent without harm.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/power_on_defaults.h"
#include "threshold/threshold_replies.h"
#include "threshold/threshold_test.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint8_t codes[] = {4, 6, 27};
    const std::vector<std::uint8_t> replies(data + 2, data + size);
    for (std::uint8_t code : codes) (void)threshold::classifyReplies(replies, code);

    // Drive a test through a few steps, each answered by a slice of the input.
    static const std::int16_t kModels[] = {5, 12, 16, 21, 25, 28, 2, 9, 11};
    const std::int16_t model = kModels[data[0] % (sizeof kModels / sizeof kModels[0])];
    threshold::StepContext ctx;
    ctx.modelCode = model;
    if (const auto defaults = powerOnDefaultsForModel(model, {}, {})) {
        ctx.working = defaults->working;
        ctx.programmed = defaults->programmed;
        ctx.image = defaults->image;
    }
    ctx.encode.modelCode = model;
    ctx.tested = static_cast<threshold::Tested>(1 + data[1] % 3);
    ctx.chamber = data[1] / 3 % 4 - 1;
    threshold::ThresholdTest test(model);
    std::uint32_t box = 0;
    std::size_t at = 0;
    auto note = [&](const threshold::Actions& acts) {
        for (const auto& a : acts) {
            if (a.kind == threshold::Action::Kind::SetWorking) ctx.working = a.working;
            if (a.kind == threshold::Action::Kind::SetImage) ctx.image = a.image;
            if (a.boxId) box = a.boxId;
        }
    };
    note(test.press(ctx));
    for (int round = 0; round < 12 && at < replies.size(); ++round) {
        const std::size_t len = replies[at] % 24;
        const std::size_t end = std::min(replies.size(), at + 1 + len);
        threshold::ReplyInput in;
        in.link =
            static_cast<threshold::ReplyInput::Link>(replies[at] % 3 == 2 && len % 5 == 0 ? 2 : (len == 0 ? 1 : 0));
        in.replies.assign(replies.begin() + static_cast<std::ptrdiff_t>(at + 1),
                          replies.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
        note(test.reply(in, ctx));
        if (test.waitingForAnswer()) note(test.answer(1 + round % 2, box, ctx));
        if (!test.waitingForReply())
            note(round % 4 == 3 ? test.end(threshold::EndReason::WindowClosed, ctx) : test.press(ctx));
    }
    return 0;
}
