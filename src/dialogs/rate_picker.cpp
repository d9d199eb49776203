// The rate picker: basic rate (in bpm or as an interval) of the older
// single-chamber and the newer families, night rate, rate-drop limits and
// the temporary-programming rate.
#include <string>

#include "dialogs/picker_engine.h"
#include "dialogs/picker_models.h"
#include "dialogs/picker_text.h"
#include "dialogs/scale_timing.h"

namespace {
// Rate selectors of this picker.
constexpr int kBasicBpm = 0, kBasicMs = 2, kTemporary = 3, kDropUpper = 9, kDropLower = 10, kNewerBpm = 20,
              kNightRate = 21, kNewerMs = 26;

constexpr int kMinuteMs = 60000;

bool isBpmView(int selector) { return selector == kBasicBpm || selector == kNewerBpm || selector == kNightRate; }
bool isMsView(int selector) { return selector == kBasicMs || selector == kNewerMs; }

bool serialInAutoRange(std::uint32_t serial) { return serial >= 9000 && serial <= 9050; }

// The conflicts of rate index i on the 2-bpm scale of the newer families.
bool newerRateConflicts(const PickerInput& in, int i, bool bpmView) {
    using namespace mode;
    const ParamSet& w = in.working;
    const ScaleTiming t(w);
    const int m = w.lmo;
    const int rate = 30 + 2 * i;
    const int interval = kMinuteMs / rate;
    const int k = bpmView ? 7 : 0;
    const int extension = t.avHysteresis + (bpmView ? t.lvOffset : 0);

    bool red = false;
    if (in.rateHysOn == kTrue && rate - 4 * w.lhy < 30) red = true;
    if (isAnyOf(m, {VVT, AAT, DDD, VDD}) && rate >= t.upperRate) red = true;
    // The single-chamber models show their chamber's refractory period on
    // the second row in the atrial modes too.
    const int atrialRefractory = isNewerSingleChamber(in.modelCode) ? t.vrp : t.arp;
    if (isAnyOf(m, {AAI, AAT, AAIR, AATR}) && atrialRefractory + k >= interval) red = true;
    if (isAnyOf(m, {VVI, VVT, VVIR, VVTR}) && t.vrp + k >= interval) red = true;
    if (isAnyOf(m, {DDDR, VDDR, VVTR, AATR}) && (rate >= t.upperRate || rate >= t.sensorRate)) red = true;
    if (isAnyOf(m, {DOOR, DDIR, DVIR, VVIR, VOOR, AAIR, AOOR}) && rate >= t.sensorRate) red = true;
    if (isAnyOf(m, {DDD, DDI, DDDR, DDIR}) && t.pavi + extension + t.pvarp + 5 > interval) red = true;
    if (isAnyOf(m, {DDD, DDI, DVI, DDDR, DDIR, DVIR}) && t.pavi + extension + t.vrp + 5 > interval) red = true;
    if (isAnyOf(m, {VDD, VDDR}) &&
        (t.savi + extension + t.pvarp + 5 > interval || t.savi + extension + t.vrp + 5 > interval)) {
        red = true;
    }
    if (isAnyOf(m, {DDD, VDD, DDDR, VDDR}) && (!bpmView || in.enatachy) && t.tachyRate <= rate + 4) red = true;
    if (isAnyOf(m, {DOO, DOOR}) && interval - t.pavi <= 250) red = true;
    if (in.selector == kNightRate && i >= w.lrbpm) red = true;
    if ((in.selector == kNewerBpm || in.selector == kNewerMs) && in.chkNite && i <= w.butNiteRT) red = true;
    if (w.btrtdrp == 1 && i >= w.btrtdlo) red = true;
    return red;
}

void layoutNewer(const PickerInput& in, PickerLayout& layout, bool bpmView) {
    const bool night = in.selector == kNightRate;
    const int first = night ? 1 : 0;
    const int last = night ? 35 : 98;
    const int pending = night ? in.working.butNiteRT : in.working.lrbpm;
    const int programmed = night ? in.programmed.butNiteRT : in.programmed.lrbpm;
    layout.outerHeightTwips = night ? 2095 : 4095;
    // Only the rates of the scale show: the night rate's window would show
    // design captions past its last rate.
    showRange(layout, 0, last, true);
    if (first == 1) buttonAt(layout, 0)->visible = false;
    for (int i = first; i <= last; ++i) {
        ButtonView& b = *buttonAt(layout, i);
        b.visible = i <= 75;
        const int rate = 30 + 2 * i;
        b.caption = std::to_string(bpmView ? rate : kMinuteMs / rate);
        markValue(layout, i, pending, programmed);
        if (newerRateConflicts(in, i, bpmView)) paintRed(layout, i);
    }
}

// The older single-chamber families: rates and intervals of the table.
void layoutOlder(const PickerInput& in, PickerLayout& layout, bool bpmView) {
    const ParamSet& w = in.working;
    const bool autoRange = isAutoPolaritySeries(in.modelCode, in.pacerSerial);
    const int last = autoRange ? 64 : 44;
    if (autoRange) layout.outerHeightTwips = 3360;
    // The buttons past the table's last rate keep their design captions and
    // store indexes the encoder turns into codes beyond the table: none shows.
    showRange(layout, 0, last, true);
    const std::string& shownMode = in.captions.lmo;
    const bool triggered = shownMode == "AAT" || shownMode == "VVT";
    const bool singleInhibited = triggered || shownMode == "AAI" || shownMode == "VVI";
    const double upperShown = leadingValue(in.captions.lurr, 4);
    const double refractoryShown = leadingValue(in.captions.lrpp, 3);
    const double hysteresisPercent = [&] {
        const ValueEntry* e = valueEntry(ValueTableId::fhy_shp, w.lhy);
        return e && e->tag != kNoTag ? static_cast<double>(e->tag) : 0.0;
    }();
    for (int i = 0; i <= last; ++i) {
        const ValueEntry* e = valueEntry(ValueTableId::Frt_sp, i);
        if (!e) break;
        const std::string tagText = std::to_string(e->tag);
        ButtonView& b = *buttonAt(layout, i);
        b.caption = bpmView ? tagText : std::string(e->tooltip);
        markValue(layout, i, w.lrbpm, in.programmed.lrbpm);
        const double interval = leadingValue(e->tooltip);
        bool red = false;
        if (triggered && upperShown <= leadingValue(tagText, 4)) red = true;
        if (singleInhibited && storedHysteresisMs(hysteresisPercent, interval) + interval > 1992) red = true;
        if (w.btrtdrp == 1 && (!bpmView || !serialInAutoRange(in.pacerSerial)) && i >= w.btrtdlo) red = true;
        if (isSingleWithAutoMeasure(in.modelCode) && singleInhibited && refractoryShown > interval) red = true;
        if (red) paintRed(layout, i);
    }
}
}  // namespace

void layoutRate(const PickerInput& in, PickerLayout& layout) {
    const bool bpmView = isBpmView(in.selector);
    if (!bpmView && !isMsView(in.selector)) return;  // the opener lays these out
    if (isNewerFamily(in.modelCode)) {
        layoutNewer(in, layout, bpmView);
    } else if (bpmView || in.selector == kBasicMs) {
        layoutOlder(in, layout, bpmView);
    }
}

PickOutcome pickRate(const PickerInput& in, int index) {
    PickOutcome out;
    out.working = in.working;
    ParamSet& w = out.working;
    const std::int16_t m = in.modelCode;
    const auto value = static_cast<std::int16_t>(index);
    if (in.selector == kTemporary) {
        out.refresh = false;
        out.tempRateIdx = index;
        if (isSingleRate(m)) {
            out.tempRate = index;
            return out;  // the caption is the button's own, followed by " BPM"
        }
        const int rate = 80 + 5 * index;
        const double interval = static_cast<double>(kMinuteMs) / rate;
        if (isScaleFamily(m)) {
            out.tempRate = 255 - static_cast<int>(interval / 7.8125);
        } else if (isOlderDual(m)) {
            out.tempRate = static_cast<int>(interval / 15.625);
        } else {
            out.tempRate = static_cast<int>(interval / 7.8125 - 3);
        }
        out.tempRateCaption = std::to_string(rate) + " BPM";
        return out;
    }
    switch (in.selector) {
        case kBasicBpm:
        case kBasicMs:
        case kNewerBpm:
        case kNewerMs:
            w.lrbpm = value;
            break;
        case kNightRate:
            w.butNiteRT = value;
            break;
        case kDropUpper:
            w.btrtdup = value;
            break;
        case kDropLower:
            w.btrtdlo = value;
            break;
        default:
            break;
    }
    // The refractory period of model code 4 (Miroka) follows its basic rate.
    constexpr std::int16_t kMirokaModel = 4;
    if (m == kMirokaModel) {
        w.lrpp = w.lrbpm < 12 ? 15 : w.lrbpm < 23 ? 8 : w.lrbpm < 32 ? 5 : 0;
    }
    return out;
}
