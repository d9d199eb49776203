// The choosers of the LV polarity, the dynamic AV delay, the rate-drop
// response, the atrial tachy therapy and the V blanking.
#include <string>

#include "dialogs/picker_engine.h"
#include "dialogs/picker_models.h"
#include "dialogs/picker_text.h"
#include "editing/chooser_layouts.h"
#include "editing/chooser_support.h"
#include "model/value_tables.h"
#include "platform/text_table.h"

namespace {
using namespace mode;
// Builds the starting layouts of a group of pickers without showing a window. The public functions
// take a picker's design layout, walk its buttons by index, and write captions, colours, marks and
// pressed states from the working and programmed sets in ChooserInput. The Chooser they return is
// ready for the caller to show. Nothing is kept between calls, so they may come in any order.
// Where a button is both programmed and in conflict, the order of the painting steps in that
// function decides which colour stays.
constexpr int kTextRate = 5;
constexpr int kTextTriggerRate = 37;
constexpr int kTextFirstDetection = 38;
constexpr int kTextSecondDetection = 39;
constexpr int kTextLowerLimit = 40;
constexpr int kTextInterventionBeats = 41;
constexpr int kTextUpperLimit = 43;
constexpr int kTextEntryCounts = 48;
constexpr int kTextExitCounts = 49;
constexpr int kTextIntervention = 90;
// The last AV-delay index a dynamic AV delay can be programmed with.
constexpr int kLastDynamicDelay = 15;
constexpr int kLastDynamicDelayVdd = 14;

// Sets the colour and the mark together, but a later write of the colour leaves the mark alone.
// Called after the red test, the programmed value ends black; called before it, a conflicting
// programmed value ends red and still carries its mark.
void paintProgrammed(ButtonView& b) {
    b.colour = CaptionColour::Black;
    b.marked = true;
}

// The count pickers of the rate drop: ToolTipText captions for the
// detections, Tag captions for the duration.
void rateDropCounts(const ChooserInput& in, Chooser& c) {
    const ParamSet& w = in.working;
    const ParamSet& p = in.programmed;
    for (int i = 0; i <= 29; ++i) {
        ButtonView& b = *buttonAt(c.layout, i);
        const ValueEntry* e = valueEntry(ValueTableId::Frmbeats_rdbeats, i);
        b.colour = CaptionColour::Blue;
        if (c.selector == 11) {
            b.caption = e ? std::string(e->tooltip) : b.caption;
            b.pressed = i == w.btrtddt1;
            // First detection must lie above the second: with btrtddt2 at 3, buttons 0 to 3 turn
            // red and 4 is the first blue one. The programmed value is painted afterwards and
            // stays black even in the red range.
            if (i <= w.btrtddt2) b.colour = CaptionColour::Red;
            if (i == p.btrtddt1) paintProgrammed(b);
        } else if (c.selector == 12) {
            b.caption = e ? std::string(e->tooltip) : b.caption;
            b.pressed = i == w.btrtddt2;
            if (i >= 7) b.visible = false;
            if (i >= w.btrtddt1) b.colour = CaptionColour::Red;
            if (i == p.btrtddt2) paintProgrammed(b);
        } else {
            b.pressed = i == w.btrtdprd;
            const auto tag = entryTag(ValueTableId::Frmbeats_rdbeats, i);
            // A row without a tag gets an empty caption, while the detections above keep the
            // design caption when their row is missing.
            b.caption = tag ? std::to_string(*tag) : std::string();
            if (i >= 8) b.visible = false;
            if (i == p.btrtdprd) paintProgrammed(b);
        }
    }
    const int text = c.selector == 11   ? kTextFirstDetection
                     : c.selector == 12 ? kTextSecondDetection
                                        : kTextInterventionBeats;
    c.layout.caption = numberedText(static_cast<std::int16_t>(text));
}

// The limit pickers of the rate drop, on the rate picker's buttons.
void rateDropLimits(const ChooserInput& in, Chooser& c) {
    const ParamSet& w = in.working;
    const bool newer = isNewerFamily(in.modelCode);
    const bool lower = c.selector == 10;
    const int last = (!lower && newer) ? 45 : 44;
    // Button i reads 30 + 2i bpm in the newer family, so the lower limit offers 5 to 25, which is
    // 40 to 80 bpm, and the upper limit 10 to 35, which is 50 to 100 bpm. Other models have bounds
    // one index lower and take their captions from the table.
    const int first = lower ? (newer ? 5 : 4) : (newer ? 10 : 9);
    const int lastOffered = lower ? (newer ? 25 : 24) : (newer ? 35 : 34);
    // The intervention rate counts on its own scale. Adding this offset turns its index into one
    // on the limit scale, so btrtdrate 2 compares as limit index 27, or 84 bpm, in the newer
    // family.
    const int rateOffset = newer ? 25 : 24;
    const int pending = lower ? w.btrtdlo : w.btrtdup;
    const int programmed = lower ? in.programmed.btrtdlo : in.programmed.btrtdup;
    for (int i = 0; i <= last; ++i) {
        ButtonView& b = *buttonAt(c.layout, i);
        b.caption = blankNumber(newer ? 30 + 2 * i : entryTag(ValueTableId::Frt_sp, i).value_or(0));
        b.colour = CaptionColour::Blue;
        b.pressed = i == pending;
        if (i == programmed) paintProgrammed(b);
        if (i < first || i > lastOffered) b.visible = false;
        // Both bounds are exclusive. In the newer family with btrtdlo 10 and btrtdrate 2, the
        // upper limit is red up to 10 and from 27, leaving 11 to 26 blue, or 52 to 82 bpm. Red is
        // written last and covers the black of a programmed value that now conflicts.
        const bool red = lower ? (i >= w.btrtdup || i <= w.lrbpm) : (i <= w.btrtdlo || i >= w.btrtdrate + rateOffset);
        if (red) b.colour = CaptionColour::Red;
    }
    c.layout.caption = numberedText(lower ? kTextLowerLimit : kTextUpperLimit) + " (BPM)";
}

// The intervention rate of the rate drop.
void rateDropRate(const ChooserInput& in, Chooser& c) {
    const ParamSet& w = in.working;
    const bool newer = isNewerFamily(in.modelCode);
    const int count = static_cast<int>(c.layout.buttons.size());
    int last = count - 1;
    if (newer) {
        buttonAt(c.layout, 31)->visible = false;
        buttonAt(c.layout, 32)->visible = false;
        // The fixed indices 31 and 32 and this bound agree for a layout of 33 buttons, so change
        // them together.
        last = count - 3;
    }
    const int rateOffset = newer ? 25 : 24;
    for (int i = 0; i <= last; ++i) {
        ButtonView& b = *buttonAt(c.layout, i);
        if (i == w.btrtdrate) b.pressed = true;
        b.colour = CaptionColour::Blue;
        const auto tag = entryTag(ValueTableId::frdrt_RD, i);
        b.caption = tag ? std::to_string(*tag) : std::string();
        if (i == in.programmed.btrtdrate) paintProgrammed(b);
        // The rule of rateDropLimits from the other side: the intervention rate must be above the
        // upper limit. In the newer family btrtdup 30 turns 0 to 5 red, since 5 + 25 is still 30,
        // and 6 is the first blue one.
        if (i + rateOffset <= w.btrtdup) b.colour = CaptionColour::Red;
    }
    c.layout.caption = numberedText(kTextIntervention) + numberedText(kTextRate) + " BPM";
}
}  // namespace

Chooser lvPolarityChooser(const ChooserInput& in) {
    Chooser c{PickerId::UpperRateMode, 28, designLayout(PickerId::UpperRateMode)};
    c.layout.outerHeightTwips = 1455;
    const char* captions[] = {"Uni", "Bi", "LVTip-RVRing"};
    for (int i = 0; i <= 2; ++i) buttonAt(c.layout, i)->caption = captions[i];
    for (int i = 0; i <= 3; ++i) {
        ButtonView& b = *buttonAt(c.layout, i);
        b.colour = CaptionColour::Blue;
        b.pressed = i == in.working.btlvPol;
        if (i == in.programmed.btlvPol) paintProgrammed(b);
    }
    return c;
}

Chooser dynamicAvDelayChooser(const ChooserInput& in, int element) {
    Chooser c{PickerId::AvDelay, 5 + element, designLayout(PickerId::AvDelay)};
    const ParamSet& w = in.working;
    auto delayOf = [](int index) { return entryTooltipNumber(ValueTableId::Fav_sav, index).value_or(0); };
    // Element 0 lives in lav2 rather than in an avi field, which is why element 1 below is checked
    // against lav2 as its predecessor.
    const int programmed = element == 0 ? in.programmed.lav2 : element == 1 ? in.programmed.avi1 : in.programmed.avi2;
    // Each dynamic delay is programmed in a 4-bit field; in VDD the first
    // one is the sensed delay, whose field holds it plus one.
    const int last = element == 0 && w.lmo == VDD ? kLastDynamicDelayVdd : kLastDynamicDelay;
    showRange(c.layout, 0, last, true);
    for (int j = 0; j <= last; ++j) {
        ButtonView& b = *buttonAt(c.layout, j);
        b.caption = blankNumber(entryTag(ValueTableId::Fav_sav, j).value_or(0));
        b.colour = CaptionColour::Blue;
        b.marked = false;
        // The rules compare the table's tooltip numbers, not the indices, and equal delays pass.
        // If avi1 reads 100 and lavi 160, element 0 is red below 100 and above 160. Element 2 has
        // no successor and so just an upper bound, avi1.
        const double v = delayOf(j);
        // Each delay lies between the one after it and the one before it.
        const bool red = element == 0   ? (delayOf(w.avi1) > v || delayOf(w.lavi) < v)
                         : element == 1 ? (delayOf(w.avi2) > v || delayOf(w.lav2) < v)
                                        : delayOf(w.avi1) < v;
        if (red) b.colour = CaptionColour::Red;
        if (j == programmed) paintProgrammed(b);
    }
    return c;
}

Chooser dynamicRateChooser(const ChooserInput& in, int limit) {
    Chooser c{PickerId::ScaleRate, limit == 1 ? 5 : 6, designLayout(PickerId::ScaleRate)};
    const ParamSet& w = in.working;
    const bool hideFast = isOlderDual(in.modelCode) && !hasLvChannel(in.modelCode);
    const int pending = limit == 1 ? w.dyrt1 : w.dyrt2;
    const int programmed = limit == 1 ? in.programmed.dyrt1 : in.programmed.dyrt2;
    for (int j = 0; j < static_cast<int>(c.layout.buttons.size()); ++j) {
        ButtonView& b = *buttonAt(c.layout, j);
        if (hideFast && j > 38) b.visible = false;
        b.colour = CaptionColour::Blue;
        b.marked = false;
        b.pressed = false;
        const int t = entryTag(ValueTableId::Furd_surd, j).value_or(0);
        if (in.lur1 != "OFF") {
            const bool red = limit == 1 ? (t < w.dyrt2 || j + 15 < w.lrbpm) : (t <= w.lurr || t > w.dyrt1);
            if (red) b.colour = CaptionColour::Red;
        }
        // dyrt1 and dyrt2 are matched against the row's tag, not the button index, so they hold
        // the tag's value itself.
        if (t == pending) b.pressed = true;
        if (t == programmed) paintProgrammed(b);
    }
    return c;
}

Chooser rateDropChooser(const ChooserInput& in, int rateSel) {
    if (rateSel == 8) {
        Chooser c{PickerId::RateDropRate, 8, designLayout(PickerId::RateDropRate)};
        rateDropRate(in, c);
        return c;
    }
    if (rateSel == 9 || rateSel == 10) {
        Chooser c{PickerId::Rate, rateSel, designLayout(PickerId::Rate)};
        rateDropLimits(in, c);
        return c;
    }
    // Selectors 11 and 12 are the detections; rateDropCounts treats whatever else arrives here as
    // the duration.
    Chooser c{PickerId::Counts, rateSel, designLayout(PickerId::Counts)};
    rateDropCounts(in, c);
    return c;
}

Chooser atrialTachyChooser(const ChooserInput& in, int rateSel) {
    const ParamSet& w = in.working;
    const ParamSet& p = in.programmed;
    if (rateSel == 17) {
        Chooser c{PickerId::ScaleRate, 17, designLayout(PickerId::ScaleRate)};
        c.layout.caption = numberedText(kTextTriggerRate);
        c.layout.outerHeightTwips = 3720;
        for (int i = 0; i <= 50; ++i) {
            ButtonView& b = *buttonAt(c.layout, i);
            b.visible = true;
            b.caption = std::to_string(80 + 2 * i);
            b.marked = false;
            b.colour = CaptionColour::Blue;
            b.pressed = i == w.atrigrt;
            if (i == p.atrigrt) paintProgrammed(b);
            // A detection rate lies more than 4 bpm above the basic and the
            // upper rate, and in DDDR and VDDR above the sensor rate.
            const int r = 80 + 2 * i;
            // The margin is inclusive. With lrbpm 30 (90 bpm) and lurr 20 (120 bpm), rates up to
            // 124 are red and 126, button 23, is the first blue one outside DDDR and VDDR. Written
            // last, red covers the black of a programmed value in conflict.
            const bool red = r <= 30 + 2 * w.lrbpm + 4 || r <= 80 + 2 * w.lurr + 4 ||
                             (isAnyOf(w.lmo, {DDDR, VDDR}) && r <= 80 + 2 * w.RRupr + 4);
            if (red) b.colour = CaptionColour::Red;
        }
        return c;
    }
    Chooser c{PickerId::Counts, rateSel, designLayout(PickerId::Counts)};
    const int pending = rateSel == 18 ? w.entrycnt : w.exitcnt;
    const int programmed = rateSel == 18 ? p.entrycnt : p.exitcnt;
    for (int i = 0; i <= 29; ++i) {
        ButtonView& b = *buttonAt(c.layout, i);
        b.colour = CaptionColour::Blue;
        b.pressed = i == pending;
        if (i >= 4) b.visible = false;
        if (i == programmed) paintProgrammed(b);
    }
    // 4 shifted left by i gives 4, 8, 16 and 32; the fields hold the button index 0 to 3, not the
    // count.
    for (int i = 0; i <= 3; ++i) buttonAt(c.layout, i)->caption = std::to_string(4 << i);
    c.layout.outerHeightTwips = 1000;
    c.layout.caption = numberedText(rateSel == 18 ? kTextEntryCounts : kTextExitCounts);
    return c;
}

std::optional<Chooser> blankingChooser(const ChooserInput& in) {
    if (isSingleWithAutoMeasure(in.modelCode)) return std::nullopt;
    Chooser c{PickerId::Blanking, 0, designLayout(PickerId::Blanking)};
    const ParamSet& w = in.working;
    const int avi = avDelayMs(w.lavi);
    for (int i = 0; i <= 3; ++i) {
        ButtonView& b = *buttonAt(c.layout, i);
        if (i == in.programmed.lbp) paintProgrammed(b);
        if (i == w.lbp) b.pressed = true;
        const int tag = entryTag(ValueTableId::Fbl_sbl, i).value_or(0);
        // Automatic measurement needs the longest blanking; the paced AV
        // delay must outlast the blanking (by 20 ms in DDD and DDDR).
        if (w.btAMA == 1 && i < 3) b.colour = CaptionColour::Red;
        // With lavi 4 the delay is 20 + 60 = 80 ms. A blanking of 70 ms is then red in DDD,
        // because 80 is below 90, but not in DDI, where 80 against 70 is enough.
        if (isAnyOf(w.lmo, {DDD, DDDR}) && avi < tag + 20) b.colour = CaptionColour::Red;
        if (isAnyOf(w.lmo, {DDI, DVI, DDIR, DVIR}) && avi < tag) b.colour = CaptionColour::Red;
    }
    return c;
}
