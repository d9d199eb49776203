#pragma once
// The report window `Fprin` as plain data: every label and text box of the
// window with its object name, text, visibility, design position and font,
// in the window's control order, plus the pacemaker's identity texts. The
// sheet functions lay it out from the panel, the window applies it and reads
// it back (the clinician types into the patient sheet's boxes), and the
// printouts, the PDF report and the patient sheet file work from it.
//
// Positions and sizes are the window's design units, twips (1/1440 inch),
// measured from the top-left corner of the window's client area (below the
// menu bar). The window turns them into pixels once; the PDF report reads
// them in millimetres (twipsToMillimetres).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// ---- Units and the window's design size
inline constexpr int kTwipsPerInch = 1440;
inline constexpr double kMillimetresPerInch = 25.4;
// The window's outer size at design (frame and caption included).
inline constexpr int kWindowWidthTwips = 9120;
inline constexpr int kWindowHeightTwips = 8910;
// The client area below the menu bar: wide enough for the remark box (to
// 9015), high enough for the last row of the sheet (at 8160).
inline constexpr int kClientWidthTwips = 9030;
inline constexpr int kClientHeightTwips = 8400;

double twipsToMillimetres(int twips);
double twipsToPoints(int twips);

// ---- Controls
enum class ControlKind : std::uint8_t {
    Label,    // prints its caption
    TextBox,  // prints its text
};

// Fonts of the window: every control uses the default one but the few the
// design names.
inline constexpr std::string_view kDefaultFontName = "MS Sans Serif";
inline constexpr double kDefaultFontSize = 8.25;  // points

struct SheetControl {
    std::string name;  // object name; elements of a control array as "Label2(25)"
    ControlKind kind = ControlKind::Label;
    std::string text;  // a label's caption, a text box's text
    bool visible = true;
    int left = 0, top = 0;      // twips in the client area
    int width = 0, height = 0;  // twips; for an auto-size label the design size, the window sizes it to its text
    bool autoSize = false;      // the label sizes itself to its text
    bool centred = false;       // the text is centred in the control (the company title)
    bool multiLine = false;     // the remark box
    bool enabled = true;        // the pacemaker serial box is read-only
    std::string fontName{kDefaultFontName};
    double fontSize = kDefaultFontSize;  // points
    bool bold = false;

    bool operator==(const SheetControl&) const = default;
};

// "Label2(25)": the object name of element `index` of a control array.
std::string arrayName(std::string_view array, int index);
inline std::string label2(int index) { return arrayName("Label2", index); }  // value labels (and sheet captions)
inline std::string label3(int index) { return arrayName("Label3", index); }  // caption labels of the report grid

// ---- The patient sheet: the 17 text boxes the patient file stores, in
// the order of its fields.
enum class PatientField : std::uint8_t {
    pname,       // patient name
    drname,      // doctor's name
    hname,       // hospital
    ldsrno,      // atrial lead serial number
    Vldsrno,     // ventricular lead serial number
    LVldsrno,    // left-ventricular lead serial number
    thrimpl,     // first threshold row ("Pace Threshold"), atrial
    Vthrimpl,    // first threshold row, ventricular
    LVthrimpl,   // first threshold row, left-ventricular
    thr3mnth,    // second threshold row ("Sens Threshold"), atrial
    Vthr3mnth,   // second threshold row, ventricular
    LVthr3mnth,  // second threshold row, left-ventricular
    impldt,      // implant date, "DD/MM/YY" as typed or picked
    aimp,        // atrial lead impedance
    vimp,        // ventricular lead impedance
    lvimp,       // left-ventricular lead impedance
    txtRemark,   // remark
};
inline constexpr std::size_t kPatientFieldCount = 17;
// Object names of the text boxes, indexed by PatientField.
inline constexpr std::array<std::string_view, kPatientFieldCount> kPatientFieldNames = {
    "pname",    "drname",    "hname",      "ldsrno", "Vldsrno", "LVldsrno", "thrimpl", "Vthrimpl",  "LVthrimpl",
    "thr3mnth", "Vthr3mnth", "LVthr3mnth", "impldt", "aimp",    "vimp",     "lvimp",   "txtRemark",
};

struct PatientSheet {
    std::array<std::string, kPatientFieldCount> fields;  // plain texts, indexed by PatientField

    std::string& operator[](PatientField f) { return fields[static_cast<std::size_t>(f)]; }
    const std::string& operator[](PatientField f) const { return fields[static_cast<std::size_t>(f)]; }
    bool operator==(const PatientSheet&) const = default;
};

// Other object names the printouts and the PDF report name.
inline constexpr std::string_view kCompanyTitle = "Label1";  // " Amsel Quvantor Ltd."
inline constexpr std::string_view kSerialBox = "pacerno";    // pacemaker serial number (read-only box)
inline constexpr std::string_view kFollowUpDate = "repldt";  // follow-up date, not stored in the patient file
inline constexpr int kModelLabel = 28;                       // Label2(28): model name
inline constexpr int kSerialCaption = 22;                    // Label2(22): "Pacemaker Srno"
inline constexpr int kModeLabel = 25;                        // Label2(25): pacing mode
inline constexpr int kBatteryLabel = 26;                     // Label2(26): battery

// ---- The whole sheet
struct ReportSheet {
    int modelCode = 0;                   // the internal model code the sheet was laid out for
    std::string model;                   // the panel's model label, as Label2(28) shows it
    std::string serial;                  // the panel's serial label, as `pacerno` shows it
    std::string battery;                 // the panel's battery label, as Label2(26) shows it
    std::string mode;                    // the mode button's caption, as Label2(25) shows it
    std::vector<SheetControl> controls;  // every label and text box, in the window's control order

    // The control of that name, or nullptr.
    const SheetControl* find(std::string_view name) const;
    SheetControl* find(std::string_view name);
    // The caption or text of a control; empty when there is none.
    std::string textOf(std::string_view name) const;
    // True when the control exists and is visible.
    bool isVisible(std::string_view name) const;

    // The patient sheet as its text boxes hold it, and the reverse.
    PatientSheet patient() const;
    void setPatient(const PatientSheet& sheet);

    bool operator==(const ReportSheet&) const = default;
};

}  // namespace report
