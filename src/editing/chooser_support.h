#pragma once
// Arithmetic the choosers share: the scale families' periods and delays,
// the intervals of the rates on their scales, and captions read as numbers.
#include <string_view>

#include "model/param_set.h"

// Intervals in ms (whole ms, rounded down) of the basic, upper and sensor
// rates on the scales basicBase + 2i and upperBase + 2i bpm.
struct Intervals {
    int basic = 0;
    int upper = 0;
    int sensor = 0;
};
Intervals scaleIntervals(const ParamSet& w, int basicBase, int upperBase);

// A refractory period or PVARP on the scale 200 + 25i ms.
inline int periodMs(int index) { return 200 + 25 * index; }
// An AV delay on the scale 20 + 15i ms.
inline int avDelayMs(int index) { return 20 + 15 * index; }
// The A-LV delay that bi-ventricular pacing adds to the AV delays, in ms.
inline int alvTerm(const ParamSet& w) { return w.lbiv == kTrue ? 10 * w.lalvi : 0; }

// The leading number of a caption's first `maxChars` characters, as a whole
// number (a caption of "328 ms" reads 328; one without a number reads 0).
int captionNumber(std::string_view caption, std::size_t maxChars);
