// The record of threshold tests whose end is owed is read back from a file a
// stopped run left in the log root, and the next start sends an end on its
// word: the reader must survive any bytes, and a record it accepts must name
// tests of a model that has them (the Dual group's with the values its end
// writes back, a valid set of its model, and the writes of its steps) and be
// one the writer writes the same way.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "threshold/threshold_frames.h"
#include "threshold/threshold_record_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace threshold;
    const OwedThresholdEndsRead read = decodeOwedThresholdEnds(std::span(data, size));
    if (!read.ends && read.damage.empty()) __builtin_trap();  // refused without a reason
    if (!read.ends) return 0;
    if (read.ends->size() > kOwedThresholdEndsMax) __builtin_trap();
    for (const OwedThresholdEnd& e : *read.ends) {
        const Group group = groupOf(e.modelCode);
        if (group == Group::None) __builtin_trap();
        if (e.restore.size() != (group == Group::Dual ? kDualWriteCount : 0u)) __builtin_trap();
        if (group != Group::Dual) {
            if (!e.steps.empty()) __builtin_trap();
            continue;
        }
        // What its end would write is a set the program sends, and the steps it names are writes of the group.
        if (restoreFault(e.modelCode, static_cast<std::uint16_t>(256 * e.pacer.serHi + e.pacer.serLo), e.restore))
            __builtin_trap();
        if (e.steps.empty() || e.steps.size() > kOwedStepsMax) __builtin_trap();
        for (const auto& step : e.steps)
            if (step.size() != kDualWriteCount) __builtin_trap();
    }
    const std::string again = encodeOwedThresholdEnds(*read.ends);
    const OwedThresholdEndsRead reread =
        decodeOwedThresholdEnds(std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()));
    if (!reread.ends || *reread.ends != *read.ends) __builtin_trap();
    return 0;
}
