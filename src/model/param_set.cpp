/*
 * Describes the parameter fields, converts a set between its working and programmed forms, and
 * compares the two. Three flags differ between the forms: kTrue or kFalse when working, 1 or 0
 * when programmed. The comparison converts the working side only, so the two sets must not be
 * swapped.
 */
#include "model/param_set.h"

const std::array<ParamFieldInfo, kParamFieldCount> kParamFields = {{
#define PACER_PARAM_INFO(name) {#name, &ParamSet::name},
    PACER_PARAM_FIELDS(PACER_PARAM_INFO)
#undef PACER_PARAM_INFO
}};

// btAMV must stay the last field: its index plus one has to equal the table size, or the build
// stops.
static_assert(static_cast<std::size_t>(ParamField::btAMV) + 1 == kParamFieldCount);

bool isConvertedFlag(ParamField f) {
    return f == ParamField::ldyavi || f == ParamField::chkarc || f == ParamField::MRI;
}

bool isUncomparedField(ParamField f) {
    return f == ParamField::rsv41;
}

ParamSet programmedFormOf(const ParamSet& working) {
    ParamSet programmed = working;
    programmed.ldyavi = working.ldyavi == kTrue ? 1 : 0;
    programmed.chkarc = working.chkarc == kTrue ? 1 : 0;
    programmed.MRI = working.MRI == kTrue ? 1 : 0;
    return programmed;
}

ParamSet cancelEdits(const ParamSet& programmed) {
    ParamSet working = programmed;
    working.ldyavi = programmed.ldyavi == 1 ? kTrue : kFalse;
    working.chkarc = programmed.chkarc == 1 ? kTrue : kFalse;
    // Unlike the two flags above, anything but 0 counts as set: a stored 2 gives kTrue here but
    // kFalse there.
    working.MRI = programmed.MRI == 0 ? kFalse : kTrue;
    return working;
}

bool fieldChanged(const ParamSet& working, const ParamSet& programmed, ParamField f) {
    std::int16_t w = fieldValue(working, f);
    // A working kTrue compares as 1, so a flag that was just saved shows no change.
    if (isConvertedFlag(f)) w = (w == kTrue) ? 1 : 0;
    return w != fieldValue(programmed, f);
}

bool changesPending(const ParamSet& working, const ParamSet& programmed) {
    for (std::size_t i = 0; i < kParamFieldCount; ++i) {
        const auto f = static_cast<ParamField>(i);
        // A difference in rsv41 alone does not count as a pending change, though fieldChanged
        // reports it.
        if (!isUncomparedField(f) && fieldChanged(working, programmed, f)) return true;
    }
    return false;
}
