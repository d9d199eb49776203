#include "ecg/marker_decoder.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>

#include "model/model_catalogue.h"

namespace {

// Which models a rule serves: a trait of the model catalogue.
using ModelTest = bool (*)(std::int16_t);

// The older dual-chamber and the dual-chamber rate-responsive families:
// 5, 6, 7, 8, 10, 12, 24.
bool isOlderDualOrDualRate(std::int16_t m) { return isOlderDual(m) || isDualRate(m); }
// The dual-chamber models whose mode sits in image byte 19: the DR family
// and the newer dual-chamber models (12, 21, 24, 28).
bool hasDualModeInByte19(std::int16_t m) { return isScaleFamily(m) && isDualChamber(m); }

// ---- Dual-chamber families: each event item is atrial or ventricular by
// its low four bits c = code And 15.
struct DualItemRule {
    ModelTest models;
    std::uint16_t atrialCs;         // bit c set: an atrial item
    std::uint16_t ventricularCs;    // bit c set: a ventricular item
    int atrialMask;                 // atrial code = code And atrialMask
    int ventricularMask;            // ventricular code = code And ventricularMask
    bool codeZeroIsAtrial;          // a code of 0 counts as an atrial item
    bool c6AtrialInTriggeredModes;  // c = 6 is atrial while the working mode is AAT or AATR
    bool c6ClearsCode;              // c = 6 is an atrial item whose code becomes 0
    ModelTest c8Both;               // these models read c = 8 as AS and AP together (none: nullptr)
    bool lateFlags;                 // an event without its own time stamp is late
};

constexpr std::uint16_t bits(std::initializer_list<int> cs) {
    std::uint16_t m = 0;
    for (int c : cs) m = static_cast<std::uint16_t>(m | (1u << c));
    return m;
}

constexpr int kModeAAT = 6;
constexpr int kModeAATR = 24;

constexpr std::array<DualItemRule, 2> kDualItemRules{{
    {isNewerDualChamber, bits({1, 3, 11}), bits({2, 4, 6, 12}), 7, 6, true, true, false, nullptr, false},
    {isOlderDualOrDualRate, bits({1, 3, 6, 8, 11}), bits({2, 4, 12, 14}), 3, 6, false, false, true,
     isDualRateWithAutoMeasure, true},
}};

// ---- Dual-chamber interval labels, by the mode byte of the image.
struct DualLabelRule {
    ModelTest models;
    int imageByte;  // 19 or 24
    int modeMask;
    std::initializer_list<int> atrialOnly;
    std::initializer_list<int> ventricularOnly;
    int noAvMode;            // the mode that shows no AV interval without an atrial event
    bool bivMarksVentricle;  // bi-ventricular pacing sets bit 0x80 of the ventricular code
};

constexpr std::array<DualLabelRule, 2> kDualLabelRules{{
    {hasDualModeInByte19, 19, 124, {4, 16, 20, 28}, {68, 80, 84, 92}, 120, false},
    {isOlderDual, 24, 63, {0, 4, 8}, {16, 20, 24}, 33, true},
}};
constexpr int kAtrialModeClearingGap = 16;       // OAO: the A-A count starts again
constexpr int kVentricularModeClearingGap = 80;  // OVO: the V-V count starts again

// ---- Single-chamber families: the mode says which chamber; the code maps to
// an event by one masked value.
struct CodeMap {
    int value;
    int event;
};
enum class ModeSource { Image19, ProgrammedMode };
struct SingleRule {
    ModelTest models;  // nullptr: every model no other row names
    ModeSource modeSource;
    int modeMask;
    std::initializer_list<int> atrialModes;
    int codeMask;
    std::initializer_list<CodeMap> atrialMap;
    int ventricularMask;
    std::initializer_list<CodeMap> ventricularMap;
};

constexpr std::array<SingleRule, 4> kSingleRules{{
    {usesTrevMLayout,
     ModeSource::Image19,
     127,
     {11, 19, 27, 59},
     7,
     {{4, kEventAP}, {2, kEventAS}},
     7,
     {{4, kEventVP}, {2, kEventVS}}},
    {isSingleRate,
     ModeSource::Image19,
     248,
     {8, 16, 24, 56, 144, 152, 184},
     240,
     {{16, kEventAP}, {80, kEventAP}, {32, kEventAS}, {48, kEventASAP}},
     240,
     {{16, kEventVP}, {80, kEventVP}, {32, kEventVS}, {48, kEventVSVP}}},
    {isNewerSingleChamber,
     ModeSource::ProgrammedMode,
     0xFFFF,
     {4, 5, 6, 7, 22, 23, 24},
     7,
     {{4, kEventAP}, {2, kEventAS}, {6, kEventASAP}},
     6,
     {{0, 0}, {2, kEventVS}, {4, kEventVP}, {6, kEventVSVP}}},
    // The older single-chamber family but model 11 (and any model the rows
    // above do not serve).
    {nullptr,
     ModeSource::Image19,
     248,
     {8, 16, 24, 56},
     7,
     {{4, kEventAP}, {2, kEventAS}},
     7,
     {{4, kEventVP}, {2, kEventVS}}},
}};

bool contains(std::initializer_list<int> list, int v) { return std::find(list.begin(), list.end(), v) != list.end(); }

template <typename Rule, std::size_t N>
const Rule* ruleFor(const std::array<Rule, N>& rules, int modelCode) {
    if (modelCode < std::numeric_limits<std::int16_t>::min() || modelCode > std::numeric_limits<std::int16_t>::max())
        return nullptr;  // not a model code
    for (const Rule& r : rules)
        if (r.models && r.models(static_cast<std::int16_t>(modelCode))) return &r;
    return nullptr;
}

const SingleRule& singleRuleFor(int modelCode) {
    if (const SingleRule* r = ruleFor(kSingleRules, modelCode)) return *r;
    return kSingleRules.back();
}

std::optional<int> mapCode(int code, int mask, std::initializer_list<CodeMap> map) {
    for (const CodeMap& m : map)
        if ((code & mask) == m.value) return m.event;
    return std::nullopt;
}

long long columnsOf(long long units) { return static_cast<long long>(units / kUnitsPerColumn); }
std::string msText(long long units) { return std::to_string(roundHalfEven(units / 2.0)); }
bool labelsDue(bool eventSeen, long long gap) { return eventSeen && roundHalfEven(gap / 2.0) > 17; }

void dualItem(MarkerState& s, const DualItemRule& rule, const MarkerParams& params, int& code) {
    const int c = code & 15;
    const bool atrial = ((rule.atrialCs >> c) & 1) || (rule.codeZeroIsAtrial && code == 0) ||
                        (rule.c6AtrialInTriggeredModes && c == 6 &&
                         (params.workingMode == kModeAAT || params.workingMode == kModeAATR)) ||
                        (rule.c6ClearsCode && c == 6);
    if (atrial) {
        if (rule.c6ClearsCode && c == 6) code = 0;
        const bool c8Both = rule.c8Both && rule.c8Both(static_cast<std::int16_t>(params.modelCode));
        s.MarkAEvent = (c == 8 && c8Both) ? kEventASAP : (code & rule.atrialMask);
        s.ASeen = true;
        s.AEventKept = s.MarkAEvent;
        s.GapToA = s.EventGap;
        s.MarkAPos = columnsOf(s.EventOffset);
        if (rule.lateFlags && s.MarkAEvent > 0 && !s.StampSeen) s.MarkALate = true;
        return;
    }
    if (!((rule.ventricularCs >> c) & 1)) return;  // a code of neither chamber changes no event
    s.MarkVEvent = code & rule.ventricularMask;
    s.GapToV = s.EventGap;
    if (rule.lateFlags && s.MarkVEvent > 0 && !s.StampSeen) s.MarkVLate = true;
    s.MarkVPos = columnsOf(s.EventOffset);
    const bool addAtrial = rule.lateFlags ? (!s.MarkALate && (s.MarkAEvent > 0 || s.MarkVLate)) : s.MarkAEvent > 0;
    if (addAtrial) s.MarkVPos += s.MarkAPos;
}

void dualLabels(MarkerState& s, const MarkerParams& params, bool eventSeen, MarkerTexts& texts) {
    const DualLabelRule* rule = ruleFor(kDualLabelRules, params.modelCode);
    if (!rule || !labelsDue(eventSeen, s.EventGap)) return;
    const int mode = (rule->imageByte == 19 ? params.image19 : params.image24) & rule->modeMask;
    if (contains(rule->atrialOnly, mode)) {
        s.Laprd = msText(s.GapToA);
        s.Lvprd = "0";
        s.Lavprd = "0";
        if (mode == kAtrialModeClearingGap) s.GapToA = 0;
        return;
    }
    if (contains(rule->ventricularOnly, mode)) {
        s.Laprd = "0";
        s.Lvprd = msText(s.GapToV);
        texts.TxtV = s.Lvprd;
        s.Lavprd = "0";
        if (mode == kVentricularModeClearingGap) s.GapToV = 0;
        return;
    }
    if (s.MarkAEvent > 0) s.Laprd = msText(s.LastAV + s.GapToA);  // A-A
    if (s.MarkVEvent == 0) return;
    if (rule->bivMarksVentricle && params.biv) s.MarkVEvent |= 128;
    if (s.ASeen) {
        s.Lvprd = msText(s.GapToV + s.GapToA);  // V-V
        texts.TxtV = s.Lvprd;
        if (mode != rule->noAvMode || s.AEventKept > 0) {
            s.Lavprd = msText(s.GapToV);  // AV
        } else {
            s.Laprd = "0";
            s.Lavprd = "0";
        }
    } else {
        s.Laprd = "0";
        s.Lvprd = msText(s.GapToV);
        texts.TxtV = s.Lvprd;
        s.Lavprd = "0";
    }
    s.ASeen = false;
    s.AEventKept = 0;
    s.LastAV = s.GapToV;
}

// One chamber's side of the single-chamber label step.
struct ChamberSide {
    int& event;
    long long& pos;
    bool& otherLate;
    std::string& label;
    std::string& otherLabel;
    std::optional<std::string>& text;
    int mask;
    std::initializer_list<CodeMap> map;
};

void singleLabels(MarkerState& s, const MarkerParams& params, int code, bool eventSeen, MarkerTexts& texts) {
    const SingleRule& rule = singleRuleFor(params.modelCode);
    const int modeValue = rule.modeSource == ModeSource::Image19 ? params.image19 : params.programmedMode;
    const bool atrialMode = contains(rule.atrialModes, modeValue & rule.modeMask);
    const ChamberSide side = atrialMode
                                 ? ChamberSide{s.MarkAEvent, s.MarkAPos, s.MarkVLate,   s.Laprd,
                                               s.Lvprd,      texts.TxtA, rule.codeMask, rule.atrialMap}
                                 : ChamberSide{s.MarkVEvent, s.MarkVPos, s.MarkALate,          s.Lvprd,
                                               s.Laprd,      texts.TxtV, rule.ventricularMask, rule.ventricularMap};
    if (auto e = mapCode(code, side.mask, side.map)) side.event = *e;
    side.pos = columnsOf(s.EventOffset);
    side.otherLate = false;
    if (labelsDue(eventSeen, s.EventGap)) {
        side.label = msText(s.EventGap);
        side.text = side.label;
        side.otherLabel = "0";
    }
}

}  // namespace

bool isDualChamberMarkerModel(int modelCode) { return ruleFor(kDualItemRules, modelCode) != nullptr; }

MarkerTexts decodeMarkerFrame(MarkerState& s, const MarkerParams& params, const EcgFrameView& frame) {
    MarkerTexts texts;
    if (!frame.markerFits) return texts;
    const DualItemRule* dual = ruleFor(kDualItemRules, params.modelCode);
    int code = 0;
    bool eventSeen = false;

    s.FrameStamp = frame.stamp;
    const auto items = frame.markerItems;
    std::size_t p = 0;
    while (p < items.size()) {
        const std::size_t left = items.size() - p;
        if (left > 1 && items[p] == kStampItem) {
            s.EventStamp = items[p + 1];
            s.StampDelta = absdiff(s.LastStamp, s.EventStamp);
            s.SinceEvent += s.StampDelta;
            s.EventGap = s.SinceEvent;
            s.LastStamp = s.EventStamp;
            s.StampSeen = true;
            s.EventOffset = dual ? s.StampDelta : s.EventOffset + s.StampDelta;
            p += 2;
            continue;
        }
        code = items[p];
        if (dual) dualItem(s, *dual, params, code);
        s.SinceEvent = 0;
        if (dual) s.StampSeen = false;
        eventSeen = true;
        ++p;
    }
    // A single-chamber time stamp whose event item did not come in this
    // frame: the event arrives with the next frame, one frame late.
    if (!dual && code == 0 && s.StampSeen) {
        s.MarkALate = true;
        s.MarkVLate = true;
    }
    s.StampSeen = false;
    s.SinceEvent += absdiff(s.LastStamp, s.FrameStamp);
    s.LastStamp = s.FrameStamp;

    if (dual) {
        dualLabels(s, params, eventSeen, texts);
    } else {
        singleLabels(s, params, code, eventSeen, texts);
    }
    return texts;
}
