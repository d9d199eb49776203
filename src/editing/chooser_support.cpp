#include "editing/chooser_support.h"

#include "dialogs/picker_text.h"

namespace {
// An interval of a rate that is not positive keeps every rule on it quiet.
constexpr int kNoInterval = 1 << 30;
int intervalOf(int rate) { return rate > 0 ? 60000 / rate : kNoInterval; }
}  // namespace

Intervals scaleIntervals(const ParamSet& w, int basicBase, int upperBase) {
    return {intervalOf(basicBase + 2 * w.lrbpm), intervalOf(upperBase + 2 * w.lurr),
            intervalOf(upperBase + 2 * w.RRupr)};
}

int captionNumber(std::string_view caption, std::size_t maxChars) {
    return static_cast<int>(leadingValue(caption, maxChars));
}
