#include "reports/report_capture.h"

#include <string_view>
#include <utility>

#include "model/model_catalogue.h"

namespace report {

namespace {

std::string captionOf(const PanelView& panel, std::string_view name) {
    const ControlState* c = panel.find(name);
    return c ? c->caption : std::string();
}

// A check box counts as ticked only when it is ticked (a greyed box is not).
bool ticked(const PanelView& panel, std::string_view name) {
    const ControlState* c = panel.find(name);
    return c && c->checked;
}

const char* onOff(bool on) { return on ? kOn : kOff; }

// Entries 0 to 18: the same buttons for both captures.
constexpr std::pair<std::size_t, std::string_view> kCommonEntries[] = {
    {0, "fpol(2)"},  // atrial pacing polarity
    {1, "fpol(3)"},  // ventricular pacing polarity
    {2, "fpol(1)"},  // sensing polarity
    {3, "lrbpm"},    // basic rate
    {4, "lam"},      // atrial amplitude
    {5, "lp"},       // atrial pulse width
    {6, "lstt"},     // atrial sensitivity
    {7, "lrpp"},     // atrial refractory period
    {8, "lurr"},     // upper rate
    {9, "lvm"},      // ventricular amplitude
    {10, "lvp"},     // ventricular pulse width
    {11, "lstv"},    // ventricular sensitivity
    {12, "lrvp"},    // ventricular refractory period
    {13, "lpvarp"},  // PVARP
    {14, "lur1"},    // upper-rate behaviour
    {15, "lavi"},    // paced AV delay
    {16, "lbp"},     // ventricular blanking
    {17, "lhy"},     // hysteresis
    {18, "lav2"},    // sensed AV delay
};

// Entries 19 to 35 of the older families.
constexpr std::pair<std::size_t, std::string_view> kOlderEntries[] = {
    {19, "ldyavi"},     // dynamic AV delay on/off
    {20, "dyrt1"},      // dynamic AV delay, first rate limit
    {21, "dyrt2"},      // dynamic AV delay, second rate limit
    {22, "avi(0)"},     // the three dynamic AV delays
    {23, "avi(1)"},     //
    {24, "avi(2)"},     //
    {26, "lv2pw"},      // LV pulse width
    {27, "lalvi"},      // A-LV delay
    {28, "btrtdrp"},    // rate drop on/off
    {29, "btrtdrate"},  // rate-drop intervention rate
    {30, "btrtdprd"},   // rate-drop intervention duration
    {31, "btrtdup"},    // rate-drop upper limit
    {32, "btrtdlo"},    // rate-drop lower limit
    {33, "btrtddt1"},   // rate-drop first detection
    {34, "btrtddt2"},   // rate-drop second detection
    {35, "btAM"},       // automatic threshold measurement
};

// Captions of the newer family copied as shown.
constexpr std::pair<std::size_t, std::string_view> kNewerEntries[] = {
    {20, "butNiteRT"},   // night rate
    {21, "butNitehrs"},  // night-time start, hours
    {22, "butNitemin"},  // night-time start, minutes
    {23, "butDayhrs"},   // day-time start, hours
    {24, "butDaymin"},   // day-time start, minutes
    {27, "lv2pw"},       // LV pulse width
    {28, "lalvi"},       // A-LV delay
    {29, "Lv2a"},        // LV amplitude
    {32, "btrtdrate"},   // rate-drop intervention rate
    {33, "btrtdprd"},    // rate-drop intervention duration
    {34, "btrtdup"},     // rate-drop upper limit
    {35, "btrtdlo"},     // rate-drop lower limit
    {36, "btrtddt1"},    // rate-drop first detection
    {37, "btrtddt2"},    // rate-drop second detection
    {41, "RRslp"},       // rate-response slope
    {47, "entrycnt"},    // AT entry count
    {48, "exitcnt"},     // AT exit count
};

// Check boxes of the newer family shown as "ON" or "OFF".
constexpr std::pair<std::size_t, std::string_view> kNewerChecks[] = {
    {19, "chkNite"},   // night rate
    {26, "chkBiv"},    // bi-ventricular pacing
    {31, "chkRtDrp"},  // rate drop
    {39, "chkarc"},    // ARC
    {44, "enatachy"},  // A-tachy therapy
    {50, "chkVSP"},    //
    {51, "chkPVC"},    //
    {52, "chkNCAP"},   //
    {53, "chkAF"},     //
};

ReportTexts startCapture(const ReportSource& source) {
    ReportTexts t{};
    t[kEntryModelCode] = std::to_string(source.modelCode);
    for (const auto& [entry, name] : kCommonEntries) t[entry] = captionOf(source.panel, name);
    return t;
}

}  // namespace

ReportIdentity captureIdentity(const PanelView& panel) {
    return {captionOf(panel, "sno"), captionOf(panel, "model"), captionOf(panel, "bats"), captionOf(panel, "lmo")};
}

ReportTexts captureOlderFamilies(const ReportSource& source) {
    const PanelView& p = source.panel;
    ReportTexts t = startCapture(source);
    for (const auto& [entry, name] : kOlderEntries) t[entry] = captionOf(p, name);
    t[36] = ticked(p, "chkarc") ? kEnabled : kDisabled;
    t[37] = captionOf(p, "RRupr") + "bpm";   // sensor rate
    t[38] = captionOf(p, "RRslp");           // slope
    t[39] = captionOf(p, "RRuptm") + "S";    // up time
    t[40] = captionOf(p, "RRdntm") + "min";  // down time
    if (isDualRate(source.modelCode)) {
        t[41] = ticked(p, "enatachy") ? kEnabled : kDisabled;  // A-tachy therapy
        t[42] = captionOf(p, "atrigrt") + "bpm";               // trigger rate
        t[43] = captionOf(p, "entrycnt");
        t[44] = captionOf(p, "exitcnt");
        // The automatic polarity switch, from its setting as the newer family shows it.
        t[45] = onOff(source.working.chkAutoPol == 1);
    }
    return t;
}

ReportTexts captureNewerFamily(const ReportSource& source) {
    const PanelView& p = source.panel;
    const ParamSet& w = source.working;
    ReportTexts t = startCapture(source);
    for (const auto& [entry, name] : kNewerEntries) t[entry] = captionOf(p, name);
    for (const auto& [entry, name] : kNewerChecks) t[entry] = onOff(ticked(p, name));
    std::string am;
    if (w.btAMA == 1) am = "A ON ";
    if (w.btAMV == 1) am += " V ON";
    t[38] = am;
    t[40] = captionOf(p, "RRupr") + "bpm";
    t[42] = captionOf(p, "RRuptm") + " S";
    t[43] = captionOf(p, "RRdntm") + "min";
    t[45] = captionOf(p, "atrigrt") + "bpm";
    t[49] = onOff(w.chkAutoPol == 1);
    t[54] = onOff(w.butLdMon == 1);
    return t;
}

}  // namespace report
