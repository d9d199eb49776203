/*
 * Fills the report sheet for one pacemaker: design state first, then patient and identity texts,
 * then the captured values. buildReportSheet picks the layout by model family and passes it the
 * texts captured for that family. Each layout works through a Grid, which copies numbered entries
 * into the sheet's labels and shows the rows in use. Several features share the same labels, so
 * the order of the steps decides which text stays. A layout needs a freshly designed sheet,
 * because it adds to captions already there and mostly shows rows rather than hiding them.
 */
#include "reports/report_layout.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include "model/model_catalogue.h"
#include "reports/report_design.h"

namespace report {

namespace {

std::string trimBlanks(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return std::string(s.substr(b, e - b));
}

// substr shortens its count to what is there, so a text shorter than the head compares unequal
// instead of failing.
bool startsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }
bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}
bool isOneOf(std::string_view s, std::initializer_list<std::string_view> set) {
    return std::find(set.begin(), set.end(), s) != set.end();
}

// A control missing from the panel reads as an empty caption, which then fails the comparisons
// with "on" like a button that is off.
std::string captionOf(const PanelView& panel, std::string_view name) {
    const ControlState* c = panel.find(name);
    return c ? c->caption : std::string();
}

// Texts the layout puts in place of a value.
constexpr char kUpperRateOff[] = "---";        // the upper-rate behaviour is off
constexpr char kNotInDviMode[] = "----";       // A Sens, A Ref and PVARP in DVI modes
constexpr char kLvAmplitudeOlder[] = "5.0 V";  // the older bi-ventricular model's LV amplitude is fixed

// The hysteresis caption is cut to this many characters ("Hystere", "AV Hyst").
constexpr std::size_t kHysteresisCaptionLen = 7;

// The grid being laid out from the captured texts.
class Grid {
public:
    // Keeps references only, so the sheet and the texts must outlive the grid.
    Grid(ReportSheet& sheet, const ReportTexts& texts) : sheet_(sheet), texts_(texts) {}

    // An entry with its blanks at both ends removed, and as captured.
    std::string entry(std::size_t n) const { return trimBlanks(texts_[n]); }
    // The blanks are kept here, so comparisons with on or off go through entry() instead.
    const std::string& captured(std::size_t n) const { return texts_[n]; }

    // A name the sheet does not have is passed over silently, here and in show(), so a mistyped
    // label leaves no trace but a missing text.
    void set(const std::string& name, std::string_view text) {
        if (SheetControl* c = sheet_.find(name)) c->text = std::string(text);
    }
    void show(const std::string& name, bool visible = true) {
        if (SheetControl* c = sheet_.find(name)) c->visible = visible;
    }
    std::string text(const std::string& name) const { return sheet_.textOf(name); }

    // Label2(label) gets entry n.
    void value(int label, std::size_t n) { set(label2(label), entry(n)); }
    // The value labels first..last get the entries from n on, in step.
    void values(int first, int last, std::size_t n) {
        // The label and entry numbers advance together: values(4, 8, 3) puts entry 3 into label 4
        // and entry 7 into label 8.
        for (int i = first; i <= last; ++i) value(i, n + static_cast<std::size_t>(i - first));
    }
    void showValues(int first, int last) {
        for (int i = first; i <= last; ++i) show(label2(i));
    }
    void showCaptions(int first, int last) {
        for (int i = first; i <= last; ++i) show(label3(i));
    }
    void captions(int first, std::initializer_list<std::string_view> texts) {
        int i = first;
        for (std::string_view t : texts) set(label3(i++), t);
    }

private:
    ReportSheet& sheet_;
    const ReportTexts& texts_;
};

// Polarity values: the older bi-ventricular model takes every one of them
// from the ventricular pacing polarity.
struct Polarity {
    bool allVentricular = false;
    // With the flag set, entries 0 and 2 are both read as entry 1; otherwise the entry is used as
    // given.
    void operator()(Grid& g, int label, std::size_t n) const {
        constexpr std::size_t kAtrialPacing = 0, kVentricularPacing = 1, kSensing = 2;
        if (allVentricular && (n == kAtrialPacing || n == kSensing)) n = kVentricularPacing;
        g.value(label, n);
    }
};

// Which table of mode values applies.
enum class ModeValues : std::uint8_t {
    DualChamber,         // every dual-chamber model
    NewerSingleChamber,  // the newer single-chamber models: ventricular values in the left column
};

// The mode values of the dual-chamber table (and its newer single-chamber
// variant): the first row whose test holds applies. L3 is the first three
// characters of the mode M; exact tests compare M whole.
void applyModeValues(Grid& g, const std::string& M, ModeValues table, Polarity pol) {
    // substr allows a mode shorter than three characters, even an empty one. Such a mode matches
    // no row, so the labels keep the texts they had.
    const std::string L3 = M.substr(0, 3);
    const bool single = table == ModeValues::NewerSingleChamber;
    if (L3 == "AAT" || L3 == "AAI") {
        pol(g, 19, 0), pol(g, 20, 2);
        g.values(4, 8, 3), g.value(9, 17);
        // Compares the whole mode, so AATR, which shares this row through its first three letters,
        // does not get entry 8.
        if (M == "AAT") g.value(10, 8);
    } else if (L3 == "AOO") {
        pol(g, 19, 0);
        g.value(4, 3), g.value(5, 4), g.value(6, 5);
    } else if (L3 == "VVT" || L3 == "VVI") {
        // The ventricular entries 9 to 12 go to labels 5 to 8 on a single-chamber sheet and to
        // labels 11 to 14 on a dual-chamber one; the pacing polarity moves likewise from label 21
        // to 19.
        pol(g, single ? 19 : 21, 1), pol(g, 20, 2);
        g.value(4, 3);
        if (single)
            g.values(5, 8, 9);
        else
            g.values(11, 14, 9);
        g.value(9, 17);
        if (M == "VVT") g.value(10, 8);
    } else if (L3 == "VOO") {
        pol(g, single ? 19 : 21, 1);
        g.value(4, 3);
        if (single)
            g.value(5, 9), g.value(6, 10);
        else
            g.value(11, 9), g.value(12, 10);
    } else if (L3 == "DDD") {
        pol(g, 19, 0), pol(g, 20, 2), pol(g, 21, 1);
        // Labels 10 to 18 take entries 8 to 16. Label 9 is left out because beginLayout has
        // already given it entry 17.
        g.values(4, 8, 3), g.values(10, 18, 8), g.value(33, 18);
    } else if (L3 == "DVI" || L3 == "DDI") {
        pol(g, 19, 0), pol(g, 20, 2), pol(g, 21, 1);
        g.values(4, 8, 3), g.values(11, 15, 9), g.value(17, 15), g.value(18, 16);
        // Must follow the copying above, which has just put entries 6, 7 and 13 into these three
        // labels.
        if (L3 == "DVI")
            for (int i : {7, 8, 15}) g.set(label2(i), kNotInDviMode);
    } else if (L3 == "VDD") {
        pol(g, 20, 2), pol(g, 21, 1);
        // Skips the atrial pacing polarity and labels 5 and 6, which the DDD row fills.
        g.value(4, 3), g.value(7, 6), g.value(8, 7), g.value(10, 8), g.values(11, 16, 9), g.value(33, 18);
    } else if (L3 == "DOO") {
        pol(g, 19, 0), pol(g, 21, 1);
        g.value(4, 3), g.value(5, 4), g.value(6, 5), g.value(11, 9), g.value(12, 10);
    } else if (M == "OAO" || M == "ODO" || M == "OVO") {
        pol(g, 20, 2);
        // OAO fills only the atrial pair 7 and 8, OVO only the ventricular pair 13 and 14, and ODO
        // both.
        if (M != "OVO") g.value(7, 6), g.value(8, 7);
        if (M != "OAO") g.value(13, 11), g.value(14, 12);
    }
}

// The mode values of the older single-chamber models.
void applyOlderSingleModeValues(Grid& g, const std::string& M) {
    // Atrial and ventricular modes share one set of labels here, and the pacing polarity is entry
    // 1 for both.
    const std::string L3 = M.substr(0, 3);
    if (isOneOf(L3, {"AAT", "VVT", "AAI", "VVI"})) {
        g.value(19, 1), g.value(20, 2);
        g.values(4, 8, 3), g.value(9, 17);
        // Tests the three-letter head, so AATR and VVTR get entry 8 as well, unlike in the
        // dual-chamber table.
        if (L3 == "AAT" || L3 == "VVT") g.value(10, 8);
    } else if (L3 == "AOO" || L3 == "VOO") {
        g.value(19, 1);
        g.value(4, 3), g.value(5, 4), g.value(6, 5);
    } else if (L3 == "OAO" || L3 == "OVO") {
        g.value(20, 2);
        g.value(7, 6), g.value(8, 7);
    }
}

// The five rate-response rows: ARC, sensor rate, slope, up and down time,
// from the entries from `firstEntry` on.
void showRateResponse(Grid& g, std::size_t firstEntry) {
    // Caption 20 + i belongs to value label 34 + i. The dynamic AV delay, bi-ventricular and
    // rate-drop rows use labels from the same ranges, so whichever is written last shows.
    g.captions(20, {"ARC", "R Rate", "Slope", "Up Time", "Down Time"});
    g.showCaptions(20, 24);
    g.values(34, 38, firstEntry);
    g.showValues(34, 38);
}

bool isSingleChamberRateMode(std::string_view M) {
    return isOneOf(M, {"VOOR", "VVIR", "VVTR", "AAIR", "AOOR", "AATR"});
}

// The steps both layouts begin with: the mode text and the hysteresis row.
std::string beginLayout(Grid& g, const ReportSource& source) {
    // A missing frame gives an empty caption; a caption shorter than the limit is taken whole.
    const std::string hysteresis = captionOf(source.panel, "Frhys");
    g.set(label3(7), hysteresis.substr(0, std::min(hysteresis.size(), kHysteresisCaptionLen)));
    g.value(9, 17);
    // The blanks must go because later tests compare the whole mode and its last letter: "DDDR "
    // would not count as ending in R.
    return trimBlanks(captionOf(source.panel, "lmo"));
}

void writeImpedances(Grid& g, const ReportSource& source) {
    g.set("aimp", source.impA);
    g.set("vimp", source.impV);
    g.set("lvimp", source.impLV);
}

// The older dual-chamber models with a dynamic AV delay (the first
// generation, the 35-volt models and the VDD models, not the bi-ventricular one).
bool hasDynamicAvDelay(std::int16_t m) { return isOlderDual(m) && !hasLvChannel(m); }
// The older bi-ventricular model.
bool isOlderBiventricular(std::int16_t m) { return isOlderDual(m) && hasLvChannel(m); }

void olderDualAdditions(Grid& g, const ReportSource& source, const std::string& M) {
    const std::int16_t m = source.modelCode;
    // Comes after the mode values, since the DDD and VDD rows write entry 8 into label 10 and
    // would otherwise overwrite the dashes.
    if (g.entry(14) == kOff) g.set(label2(10), kUpperRateOff);

    // This block and the bi-ventricular one write the same labels but cannot both run: one needs a
    // model without a left-ventricular channel, the other a model with one.
    if (captionOf(source.panel, "ldyavi") == kOn && hasDynamicAvDelay(m)) {
        g.captions(19, {"Dynamic AVD", "Rate1", "Rate2", "AV1", "AV2", "AV3"});
        g.showCaptions(19, 24);
        g.value(33, 19);
        g.values(34, 38, 20);
        g.showValues(34, 38);
    }

    if (captionOf(source.panel, "lbiv") == kOn && isOlderBiventricular(m)) {
        g.captions(20, {"Bi Vent", "LV PW", "LV AMP", "A-LV"});
        g.showValues(34, 37);
        g.showCaptions(20, 23);
        g.set(label2(34), kOn);
        // Only the pulse width and the delay come from entries; the other two rows get fixed
        // texts.
        g.value(35, 26);
        g.set(label2(36), kLvAmplitudeOlder);
        g.value(37, 27);
    }

    if (isDualRate(m)) {
        // The modes starting with O (OAO, OVO, ODO) leave this row hidden.
        if (!startsWith(M, "O")) {
            g.show(label3(25));
            g.show(label2(32));
            g.set(label2(32), g.captured(45));
        }
        if (isOneOf(M, {"DDIR", "DDDR", "DVIR", "VDDR", "DDD", "VDD", "DDI", "DVI"})) {
            // Labels 39 to 42 take entries 41 to 44, except in the DVI modes, where the four rows
            // stay as they were.
            if (M != "DVIR" && M != "DVI") {
                g.showCaptions(26, 29);
                g.values(39, 42, 41);
                g.showValues(39, 42);
            }
            if (endsWith(M, "R")) showRateResponse(g, 36);
        }
        // None of these modes is in the dual-chamber list above, so the rate response is written
        // at most once.
        if (isSingleChamberRateMode(M)) showRateResponse(g, 36);
    }
}

void olderSingleAdditions(Grid& g, const ReportSource& source) {
    if (!isSingleWithAutoMeasure(source.modelCode)) return;
    g.show(label3(8)), g.show(label3(9)), g.show(label2(11)), g.show(label2(12));
    g.set(label3(8), "AM");
    g.set(label3(9), "RT Drop");
    g.value(12, 28);
    g.value(11, 35);
    // The two summary rows stay visible with the rate drop off; only the six detail rows depend on
    // the button.
    if (captionOf(source.panel, "btrtdrp") != kOn) return;
    g.showCaptions(10, 15);
    g.showValues(13, 18);
    struct RateDropRow {
        int caption;
        std::string_view text;
        int value;
        std::size_t entry;
    };
    // The table is needed because captions and values do not run in step: caption 12 belongs to
    // value 17, caption 13 to value 16 and caption 14 to value 15. The entries 29 to 34 follow in
    // order.
    constexpr RateDropRow kRows[] = {
        {10, "RD Rate", 13, 29},   {11, "RD Prd", 14, 30},        {12, "RD Up Lmt", 17, 31},
        {14, "RD Lo Lmt", 15, 32}, {15, "1st detection", 18, 33}, {13, "2nd Detection", 16, 34},
    };
    for (const RateDropRow& r : kRows) {
        g.set(label3(r.caption), r.text);
        g.value(r.value, r.entry);
    }
}

}  // namespace

void layOutOlderFamilies(ReportSheet& sheet, const ReportTexts& texts, const ReportSource& source) {
    Grid g(sheet, texts);
    const std::int16_t m = source.modelCode;
    const std::string M = beginLayout(g, source);
    if (isOlderDual(m) || isDualRate(m)) {
        g.showValues(11, 18), g.show(label2(21)), g.show(label2(33));
        g.showCaptions(8, 19);
        // Puts the atrial mark before the design caption, so a second layout of the same sheet
        // would add it twice.
        for (int i = 3; i <= 6; ++i) g.set(label3(i), "A " + g.text(label3(i)));
        applyModeValues(g, M, ModeValues::DualChamber, Polarity{isOlderBiventricular(m)});
        olderDualAdditions(g, source, M);
    } else {
        g.showCaptions(16, 18);
        applyOlderSingleModeValues(g, M);
        olderSingleAdditions(g, source);
        if (isSingleChamberRateMode(M)) showRateResponse(g, 36);
    }
    // Stands outside both branches, so it depends on the model alone. It writes the same caption
    // and entry as the AM row of olderSingleAdditions, so running both changes nothing.
    if (isSingleRate(m)) {
        g.show(label3(8));
        g.set(label3(8), "AM");
        g.show(label2(11));
        g.value(11, 35);
    }
    writeImpedances(g, source);
}

// Entry numbers follow the newer capture and differ from the older one: the rate response starts
// at 39 instead of 36, and the AM text is 38 instead of 35.
void layOutNewerFamily(ReportSheet& sheet, const ReportTexts& texts, const ReportSource& source) {
    Grid g(sheet, texts);
    const std::int16_t m = source.modelCode;
    const std::string M = beginLayout(g, source);
    // For another model the sheet has by now only the hysteresis caption and label 9 changed.
    if (!isNewerFamily(m)) return;
    const bool dual = isNewerDualChamber(m);

    if (dual) g.showValues(11, 18);
    g.show(label2(21)), g.show(label2(33));
    if (dual) {
        g.showCaptions(8, 19);
        for (int i = 3; i <= 6; ++i) g.set(label3(i), "A " + g.text(label3(i)));
    } else {
        g.showCaptions(16, 18);
    }
    applyModeValues(g, M, dual ? ModeValues::DualChamber : ModeValues::NewerSingleChamber, Polarity{});

    if (g.entry(14) == kOff) g.set(label2(10), kUpperRateOff);
    if (!startsWith(M, "O")) {
        g.show(label3(25)), g.show(label2(32));
        g.set(label2(32), g.captured(49));
    }
    // Entry 44 is both the switch and the first value shown; entry 46 is passed over, so the four
    // labels take 44, 45, 47 and 48.
    if (g.entry(44) == kOn) {
        g.showCaptions(26, 29);
        g.value(39, 44), g.value(40, 45), g.value(41, 47), g.value(42, 48);
        g.showValues(39, 42);
    }
    if (endsWith(M, "R")) showRateResponse(g, 39);
    // Kept in a variable because the night row below depends on it too.
    const bool rateDrop = g.entry(31) == kOn;
    if (rateDrop) {
        constexpr std::pair<int, std::string_view> kCaptions[] = {
            {20, "RD Rate"}, {21, "RD Prd"}, {23, "RD UP"}, {24, "RD LO"}};
        // Uses four of the five rate-response rows, leaving out caption 22 and value 36. It runs
        // after showRateResponse, so its texts stand in the shared labels.
        for (const auto& [i, text] : kCaptions) g.set(label3(i), text), g.show(label3(i));
        g.value(34, 32), g.value(35, 33), g.value(37, 34), g.value(38, 35);
        for (int i : {34, 35, 37, 38}) g.show(label2(i));
    }
    writeImpedances(g, source);

    // The night row; while the night rate is off and the rate drop on, its
    // first two pairs carry the rate drop's two detections instead (the
    // panel never has both on).
    const bool night = g.entry(19) == kOn;
    if (night) {
        g.set("lblNitRTVal", g.captured(20) + "bpm");
        // Hours and minutes are separate entries: "22" and "30" become "22:30".
        g.set("lblNitTMVal", g.captured(21) + ":" + g.captured(22));
        g.set("lblDTMVal", g.captured(23) + ":" + g.captured(24));
    }
    for (const char* name : {"lblNITRT", "lblNitRTVal", "lblNitTM", "lblNitTMVal", "lblDTM", "lblDTMVal"})
        g.show(name, night);
    // Must follow the loop above, which has just hidden these labels because the night rate is
    // off. The third pair, lblDTM, stays hidden.
    if (!night && rateDrop) {
        g.set("lblNITRT", "RD 1st");
        g.set("lblNitRTVal", g.captured(36));
        g.set("lblNitTM", "RD 2nd");
        g.set("lblNitTMVal", g.captured(37));
        for (const char* name : {"lblNITRT", "lblNitRTVal", "lblNitTM", "lblNitTMVal"}) g.show(name);
    }

    // Entries 27, 28 and 29 are pulse width, VV delay and amplitude, so the labels are not filled
    // in entry order.
    const bool lv = g.entry(26) == kOn;
    if (lv) {
        g.set("lblLVAMVal", g.captured(29));
        g.set("lblLVPWVal", g.captured(27));
        g.set("lblLVVVDVal", g.captured(28));
    }
    for (const char* name : {"lblLVAM", "lblLVAMVal", "lblLVPW", "lblLVPWVal", "lblLVVVD", "lblLVVVDVal"})
        g.show(name, lv);

    struct Feature {
        const char* caption;
        const char* value;
        std::size_t entry;
    };
    constexpr Feature kFeatures[] = {
        {"lblVSP", "lblVSPVal", 50},  {"lblncap", "lblNCAPVal", 52}, {"lblAF", "lblAFVal", 53},
        {"lblldmon", "lblldVal", 54}, {"lblPVC", "lblPVCVal", 51},
    };
    for (const Feature& f : kFeatures) {
        // The text is written even when the feature is off; only the visibility follows the
        // trimmed entry.
        g.set(f.value, g.captured(f.entry));
        const bool on = g.entry(f.entry) == kOn;
        g.show(f.caption, on), g.show(f.value, on);
    }
    g.set("lblAMVal", g.captured(38));
    // Unlike the features above, this row shows for whatever text was captured and hides only when
    // there is none.
    const bool am = !g.captured(38).empty();
    g.show("lblAM", am), g.show("lblAMVal", am);
}

ReportSheet buildReportSheet(const ReportSource& source, const std::optional<PatientSheet>& patient,
                             std::string_view followUpDate) {
    ReportSheet sheet = designReportSheet(followUpDate);
    // Without a patient sheet the boxes keep their design contents.
    if (patient) sheet.setPatient(*patient);

    const ReportIdentity id = captureIdentity(source.panel);
    sheet.modelCode = source.modelCode;
    sheet.serial = id.serial;
    sheet.model = id.model;
    sheet.battery = id.battery;
    sheet.mode = id.mode;
    auto setText = [&](const std::string& name, const std::string& text) {
        if (SheetControl* c = sheet.find(name)) c->text = text;
    };
    // Written after the patient sheet, so these four controls end up with the identity read from
    // the panel.
    setText(std::string(kSerialBox), id.serial);
    setText(label2(kModelLabel), id.model);
    setText(label2(kBatteryLabel), id.battery);
    setText(label2(kModeLabel), id.mode);

    if (isNewerFamily(source.modelCode)) {
        // The capture must match the layout, since both rely on the same entry numbers.
        layOutNewerFamily(sheet, captureNewerFamily(source), source);
        if (isNewerBiventricular(source.modelCode))
            for (std::string_view name : kLvPatientControls)
                if (SheetControl* c = sheet.find(name)) c->visible = true;
    } else {
        layOutOlderFamilies(sheet, captureOlderFamilies(source), source);
    }
    return sheet;
}

}  // namespace report
