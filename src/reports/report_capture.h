#pragma once
// The first step of laying out the report sheet: the texts the main window
// shows at this moment (the panel's button captions, its check boxes as
// words, a few fields of the working set) copied into the report text table
// `RptText`, some of them re-worded. Nothing is decoded from the parameter
// image, so the sheet always agrees with the panel, pending edits included.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "model/param_set.h"
#include "panel/panel_view.h"

namespace report {

// What the report reads of the rest of the program when it opens.
struct ReportSource {
    std::int16_t modelCode = 0;  // `ModelCode`
    PanelView panel;             // the main window's panel as it stands (captions, check states)
    ParamSet working;            // `WorkingParams`: btAMA, btAMV, chkAutoPol, butLdMon
    // The last lead impedance results of the run (`ImpA`, `ImpV`, `ImpLV`):
    // "NA", "<<250", ">>1500" or the value in ohms; empty before any measurement.
    std::string impA, impV, impLV;
};

// `RptText`: the report text table, entries 0 to 60. An entry the capture
// does not fill is empty.
inline constexpr std::size_t kReportTextCount = 61;
using ReportTexts = std::array<std::string, kReportTextCount>;

// Entry 46 of both capture tables: the model code's decimal digits.
inline constexpr std::size_t kEntryModelCode = 46;

// The identity texts every capture copies unchanged (blanks included).
struct ReportIdentity {
    std::string serial;   // `sno`, into `pacerno`
    std::string model;    // `model`, into Label2(28)
    std::string battery;  // `bats`, into Label2(26)
    std::string mode;     // the mode button `lmo`, into Label2(25)
};
ReportIdentity captureIdentity(const PanelView& panel);

// The capture of the older families (every model code but the newer family's).
ReportTexts captureOlderFamilies(const ReportSource& source);
// The capture of the newer family (model codes of isNewerFamily).
ReportTexts captureNewerFamily(const ReportSource& source);

// The words the captures make of a check box or a flag.
inline constexpr char kEnabled[] = "Enabled";
inline constexpr char kDisabled[] = "Disabled";
inline constexpr char kOn[] = "ON";
inline constexpr char kOff[] = "OFF";

}  // namespace report
