// The rate-drop intervention rate picker and the counts-and-times picker of
// rate drop, rate response and atrial tachy therapy.
#include <string>

#include "dialogs/picker_engine.h"
#include "dialogs/picker_models.h"

namespace {
constexpr int kSlope = 14;

// The field a counts-and-times selector edits.
std::int16_t ParamSet::*beatsField(int selector) {
    switch (selector) {
        case 11:
            return &ParamSet::btrtddt1;
        case 12:
            return &ParamSet::btrtddt2;
        case 13:
            return &ParamSet::btrtdprd;
        case 14:
            return &ParamSet::RRslp;
        case 15:
            return &ParamSet::RRdntm;
        case 16:
            return &ParamSet::RRuptm;
        case 18:
            return &ParamSet::entrycnt;
        case 19:
            return &ParamSet::exitcnt;
        default:
            return nullptr;
    }
}

// Models whose slope field holds the slope code itself: every model of the
// single-chamber rate-responsive layout, whose codec and panel read the field
// as a code of `SlopeCodes`.
bool slopeHoldsCode(std::int16_t model) { return isSingleRate(model); }

// The slope button of a stored slope code; -1 for a code not in the table.
int slopeIndex(int code) {
    for (std::size_t i = 0; i < SlopeCodes.size(); ++i) {
        if (SlopeCodes[i] == code) return static_cast<int>(i);
    }
    return -1;
}
}  // namespace

void layoutDropRate(const PickerInput& in, PickerLayout& layout) {
    for (int i = 0; i < static_cast<int>(layout.buttons.size()); ++i) {
        if (auto tag = entryTag(ValueTableId::frdrt_RD, i)) buttonAt(layout, i)->caption = std::to_string(*tag);
        markValue(layout, i, in.working.btrtdrate, in.programmed.btrtdrate);
    }
}

PickOutcome pickDropRate(const PickerInput& in, int index) {
    PickOutcome out;
    out.working = in.working;
    out.working.btrtdrate = static_cast<std::int16_t>(index);
    return out;
}

void layoutBeats(const PickerInput& in, PickerLayout& layout) {
    const auto field = beatsField(in.selector);
    if (!field) return;
    int pending = in.working.*field;
    int programmed = in.programmed.*field;
    int last = static_cast<int>(layout.buttons.size()) - 1;
    if (in.selector == kSlope && slopeHoldsCode(in.modelCode)) {
        last = static_cast<int>(SlopeCodes.size()) - 1;
        pending = slopeIndex(pending);
        programmed = slopeIndex(programmed);
    }
    showRange(layout, 0, last, true);
    for (int i = 0; i <= last; ++i) markValue(layout, i, pending, programmed);
}

PickOutcome pickBeats(const PickerInput& in, int index) {
    PickOutcome out;
    out.working = in.working;
    out.rateSel = 0;
    const auto field = beatsField(in.selector);
    if (!field) return out;
    if (in.selector == kSlope && slopeHoldsCode(in.modelCode)) {
        // Only the slope buttons of the table are offered; any other stores nothing.
        if (index < static_cast<int>(SlopeCodes.size())) {
            out.working.RRslp = SlopeCodes[static_cast<std::size_t>(index)];
        }
        return out;
    }
    out.working.*field = static_cast<std::int16_t>(index);
    return out;
}
