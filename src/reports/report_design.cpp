/*
 * Builds the report sheet as a list of labels and text boxes with their names, texts, positions
 * and visibility. designReportSheet adds the patient part, then the grid of caption and value
 * labels, and afterwards goes over the grid by object name to fix widths, mark values as unfilled
 * and hide rows. The names tie these steps together: the second pass reaches a control only if the
 * first created it under the same name. The last setting wins, so a text or visible flag in the
 * grid tables need not be the final one.
 */
#include "reports/report_design.h"

#include "platform/text_table.h"

namespace report {

namespace {

constexpr int kLabelHeight = 240;      // twips
constexpr int kTextBoxHeight = 285;    // twips
constexpr int kValueWidth = 1215;      // the fixed-width value labels of the grid
constexpr int kWideValueWidth = 1335;  // mode and battery
constexpr int kAutoWidth = 0;          // sized to its text by the window

// Caption columns and value columns of the report grid.
constexpr int kCaptionX[] = {720, 3120, 5880};
// Indexed, like kCaptionX, by a cell's place in its row; both have three entries, which limits a
// grid row to three cells.
constexpr int kValueX[] = {1560, 4200, 7080};

constexpr int kTitleWidth = 2475;
constexpr int kTitleHeight = 300;
constexpr int kTitleCentreX = 4448;  // the company title is centred here

// Starts each label as self-sizing with width 0. A caller that wants another size or font changes
// the returned control before it is copied into the list.
SheetControl label(std::string name, std::string text, int left, int top, bool visible = true) {
    SheetControl c;
    c.name = std::move(name);
    c.kind = ControlKind::Label;
    c.text = std::move(text);
    c.visible = visible;
    c.left = left;
    c.top = top;
    c.width = kAutoWidth;
    c.height = kLabelHeight;
    c.autoSize = true;
    return c;
}

SheetControl textBox(std::string name, std::string text, int left, int top, int width, bool visible = true) {
    SheetControl c;
    c.name = std::move(name);
    c.kind = ControlKind::TextBox;
    c.text = std::move(text);
    c.visible = visible;
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = kTextBoxHeight;
    return c;
}

// These captions take their wording from the numbered text table; the ones given as literals below
// are worded here.
std::string res(int id) { return numberedText(static_cast<std::int16_t>(id)); }

void addPatientSheet(std::vector<SheetControl>& v, std::string_view followUpDate) {
    // The left edge follows from centre and width: 2475 / 2 is 1237 in whole numbers, so the title
    // starts at 4448 - 1237 = 3211.
    SheetControl title =
        label(std::string(kCompanyTitle), std::string(kCompanyTitleText), kTitleCentreX - kTitleWidth / 2, 120);
    title.width = kTitleWidth;
    title.height = kTitleHeight;
    title.centred = true;
    title.fontName = "Arial";
    title.fontSize = 12;
    title.bold = true;
    v.push_back(title);

    v.push_back(label(label2(0), res(kTextPatientName), 720, 480));
    v.push_back(textBox("pname", "", 2040, 480, 2055));
    v.push_back(label(label2(1), res(kTextDrName), 720, 840));
    v.push_back(textBox("drname", "", 2040, 840, 2055));
    v.push_back(label(label2(2), res(kTextHospital), 720, 1200));
    v.push_back(textBox("hname", "", 2040, 1200, 2535));
    v.push_back(label(label2(30), res(kTextImplant) + " " + res(kTextDate), 4200, 480));
    v.push_back(textBox("impldt", std::string(kImplantDateHint), 5400, 480, 1095));
    v.push_back(label(label2(31), res(kTextFollowUp) + " " + res(kTextDate), 4200, 840));
    v.push_back(textBox(std::string(kFollowUpDate), std::string(followUpDate), 5400, 840, 1095));
    v.push_back(label("Label10", "Remark", 7080, 480));
    SheetControl remark = textBox("txtRemark", "", 7080, 720, 1935);
    // Replaces the one-line height: starting at 720, the box reaches down to 2655, just above the
    // serial number row at 2700.
    remark.height = 1935;
    remark.multiLine = true;
    v.push_back(remark);

    v.push_back(label(label2(23), res(kTextImpedance), 720, 1560));
    v.push_back(label("Label4", "A", 2040, 1560));
    v.push_back(label("Label5", "V", 3120, 1560));
    // The LV controls of this part start hidden but are still created, so that they can be found
    // by name and shown without rebuilding the sheet.
    v.push_back(label("Label6", "LV", 4200, 1560, false));
    v.push_back(textBox("aimp", "", 2280, 1560, 735));
    v.push_back(textBox("vimp", " ", 3360, 1560, 735));
    v.push_back(textBox("lvimp", " ", 4440, 1560, 735, false));
    v.push_back(label(label2(27), res(kTextPace) + " " + res(kTextThreshold), 705, 1950));
    v.push_back(textBox("thrimpl", "", 2280, 1920, 735));
    v.push_back(textBox("Vthrimpl", "", 3360, 1920, 735));
    v.push_back(textBox("LVthrimpl", "", 4440, 1920, 735, false));
    v.push_back(label(label2(29), res(kTextSens) + " " + res(kTextThreshold), 720, 2280));
    v.push_back(textBox("thr3mnth", "", 2280, 2280, 735));
    v.push_back(textBox("Vthr3mnth", "", 3360, 2280, 735));
    v.push_back(textBox("LVthr3mnth", "", 4440, 2280, 735, false));
    v.push_back(label(label2(3), res(kTextLeadSrno), 5280, 1320));
    v.push_back(label("Label7", "A", 5280, 1560));
    v.push_back(label("Label8", "V", 5280, 1920));
    v.push_back(label("Label9", "LV", 5280, 2280, false));
    v.push_back(textBox("ldsrno", " ", 5520, 1560, 1455));
    v.push_back(textBox("Vldsrno", " ", 5520, 1920, 1455));
    v.push_back(textBox("LVldsrno", " ", 5520, 2280, 1455, false));
    v.push_back(label(label2(kSerialCaption), res(kTextPacemakerSrno), 720, 2700));
    SheetControl serial = textBox(std::string(kSerialBox), " ", 2040, 2760, 1215);
    // Disabled, so the user can read the serial number but not type over it.
    serial.enabled = false;
    serial.fontName = "Arial";
    serial.bold = true;
    v.push_back(serial);
    SheetControl model = label(label2(kModelLabel), "Model", 3720, 2760);
    model.fontName = "Arial";
    model.fontSize = 9.75;
    model.bold = true;
    v.push_back(model);
    v.push_back(label(label2(24), res(kTextImpedance), 8040, 1080, false));
}

// One row of the report grid: three pairs of caption and value labels.
struct GridCell {
    // The views point at string literals in the tables below, and addGridRow copies them into the
    // controls, so a cell need not outlive that call.
    std::string_view caption;  // object name of the caption label
    std::string_view captionText;
    bool captionVisible;
    std::string_view value;  // object name of the value label
    std::string_view valueText;
    bool valueVisible;
    int valueX = 0;    // 0: the column's value position
    int captionX = 0;  // 0: the column's caption position
};

// A cell's place in the list picks its column. A hidden cell therefore still holds its place;
// leaving it out would move the cells after it one column to the left.
void addGridRow(std::vector<SheetControl>& v, int top, std::initializer_list<GridCell> cells) {
    int column = 0;
    for (const GridCell& cell : cells) {
        // Zero means the column's own position: the caption lblldmon goes to 3000 instead of 3120,
        // while its value, given as 0, stays at 4200.
        const int cx = cell.captionX ? cell.captionX : kCaptionX[column];
        const int vx = cell.valueX ? cell.valueX : kValueX[column];
        v.push_back(label(std::string(cell.caption), std::string(cell.captionText), cx, top, cell.captionVisible));
        v.push_back(label(std::string(cell.value), std::string(cell.valueText), vx, top, cell.valueVisible));
        ++column;
    }
}

// The value labels that keep their design width instead of sizing to their text.
bool isFixedWidthValue(int index) { return (index >= 4 && index <= 17) || index == 25 || index == 26; }

// The texts of values 4 to 21 and 33 to 38 are replaced before the sheet is returned; the other
// values keep the ones given here. The names are written out and must stay equal to what label2
// and label3 build for the same index, or the later steps miss the label.
void addReportGrid(std::vector<SheetControl>& v) {
    addGridRow(v, 3120,
               {{"Label3(0)", "Mode", true, "Label2(25)", "Mode", true},
                {"Label3(1)", "BAT", true, "Label2(26)", "Bat", true},
                {"Label3(25)", "Auto Pol SW", false, "Label2(32)", "polsw", false, 7200}});
    // Row 3480 carries a second pacing polarity value beside the first.
    v.push_back(label(label3(2), "Rate", kCaptionX[0], 3480));
    v.push_back(label(label2(4), "Rate", kValueX[0], 3480));
    v.push_back(label(label3(17), "Pace Pol", kCaptionX[1], 3480));
    v.push_back(label(label2(19), "P Pol", kValueX[1], 3480));
    // This extra value is why the row is built label by label: addGridRow pairs each caption with
    // exactly one value.
    v.push_back(label(label2(21), "P Pol", 4680, 3480));
    v.push_back(label(label3(18), "SENS POL", kCaptionX[2], 3480));
    v.push_back(label(label2(20), "Sens Pol", kValueX[2], 3480));
    addGridRow(v, 3840,
               {{"Label3(3)", "Amp", true, "Label2(5)", "Amp", true},
                {"Label3(8)", "V Amp", true, "Label2(11)", "VAmp/AM", false},
                {"Label3(12)", "Pace AVI", true, "Label2(17)", "pAVI/rdup1", false}});
    addGridRow(v, 4200,
               {{"Label3(4)", "PW", true, "Label2(6)", "PW", true},
                {"Label3(9)", "V PW", true, "Label2(12)", "VPW/rdonoff", false},
                {"Label3(14)", "PVARP", true, "Label2(15)", "PVARP /rdlort ", false}});
    addGridRow(v, 4560,
               {{"Label3(5)", "Sens", true, "Label2(7)", "Sens", true},
                {"Label3(10)", "V Sens", true, "Label2(13)", "VSens/rdrate", false},
                {"Label3(15)", "Blanking", true, "Label2(18)", "Blanking/rdw1", true}});
    addGridRow(v, 4920,
               {{"Label3(6)", "Ref", true, "Label2(8)", "Ref", true},
                {"Label3(11)", "V Ref", true, "Label2(14)", "VRef/rdprd", false},
                {"Label3(13)", "UR Behav", true, "Label2(16)", "URBehavior/rdw2", false}});
    addGridRow(v, 5280,
               {{"Label3(7)", "Hyst", true, "Label2(9)", "Hyst", true},
                {"Label3(16)", "Upper Rate", true, "Label2(10)", "URate", true},
                {"Label3(19)", "Sens AVI", true, "Label2(33)", "S AVI/dyonoff", true}});
    addGridRow(v, 5640,
               {{"Label3(20)", "SAVI", true, "Label2(34)", "av1/bionoff/arc", true},
                {"Label3(21)", "Sens AVI", true, "Label2(35)", "av2/lvpw/tur", true},
                {"Label3(22)", "Sens AVI", true, "Label2(36)", "av3/lamp/slp", true}});
    addGridRow(v, 6000,
               {{"Label3(23)", "SAVI", true, "Label2(37)", "rt1/alvi/uptm", true},
                {"Label3(24)", "Sens AVI", true, "Label2(38)", "rt2/dntm", true},
                {"Label3(29)", "ATEna", false, "Label2(39)", "atachy_ena", false}});
    addGridRow(v, 6360,
               {{"Label3(28)", "AT RT", false, "Label2(40)", "atachy_rt", false},
                {"Label3(27)", "AT Ent Cnt", false, "Label2(41)", "atachy_entry", false},
                {"Label3(26)", "AT Ext Cnt", false, "Label2(42)", "atachy_ext", false}});
    // From here down the names carry no index, so the loops in designReportSheet do not reach
    // them: these rows leave this code hidden and with the texts given here.
    addGridRow(v, 6720,
               {{"lblNITRT", "Nit RT", false, "lblNitRTVal", "---", false},
                {"lblNitTM", "Nit TM", false, "lblNitTMVal", "---", false},
                {"lblDTM", "DayTM", false, "lblDTMVal", "---", false}});
    addGridRow(v, 7200,
               {{"lblLVAM", "LVAM", false, "lblLVAMVal", "---", false},
                {"lblLVPW", "LVPW", false, "lblLVPWVal", "---", false},
                {"lblLVVVD", "VVD", false, "lblLVVVDVal", "---", false}});
    addGridRow(v, 7680,
               {{"lblAM", "AM", false, "lblAMVal", "AM", false},
                {"lblldmon", "Leadmon", false, "lblldVal", "Lead Val", false, 0, 3000},
                {"lblVSP", "VSP", false, "lblVSPVal", "VSPVal", false}});
    addGridRow(v, 8160,
               {{"lblncap", "NCAP", false, "lblNCAPVal", "NCAPVal", false},
                {"lblAF", "AF", false, "lblAFVal", "AFVal", false},
                {"lblPVC", "PVC", false, "lblPVCVal", "PVC", false}});
}

// An unknown name changes nothing and gives no sign, so a mistyped one shows only as a label that
// kept its design text.
void setText(ReportSheet& s, const std::string& name, std::string_view text) {
    if (SheetControl* c = s.find(name)) c->text = std::string(text);
}
void setVisible(ReportSheet& s, const std::string& name, bool visible) {
    if (SheetControl* c = s.find(name)) c->visible = visible;
}

}  // namespace

ReportSheet designReportSheet(std::string_view followUpDate) {
    ReportSheet s;
    addPatientSheet(s.controls, followUpDate);
    addReportGrid(s.controls);
    // Only the indexes isFixedWidthValue accepts are changed: value 12 becomes 1215 wide, mode and
    // battery 1335, while 18 to 24 go on sizing to their text.
    for (int i = 4; i <= kBatteryLabel; ++i) {
        SheetControl* c = isFixedWidthValue(i) ? s.find(label2(i)) : nullptr;
        if (!c) continue;
        // Has to go off along with setting the width, because a self-sizing label takes its width
        // from its text.
        c->autoSize = false;
        c->width = (i == kModeLabel || i == kBatteryLabel) ? kWideValueWidth : kValueWidth;
    }
    // The rest of the load sequence: the value labels start unfilled and the
    // rows only some models use start hidden.
    for (int i = 4; i <= 21; ++i) setText(s, label2(i), kUnfilledValue);
    // The grid builds these six values visible, so it is this loop that hides them.
    for (int i = 33; i <= 38; ++i) {
        setText(s, label2(i), kUnfilledValue);
        setVisible(s, label2(i), false);
    }
    // Values 11 to 17 are already hidden in the grid; 18, the blanking value, is built visible and
    // is hidden only here.
    for (int i = 11; i <= 18; ++i) setVisible(s, label2(i), false);
    setVisible(s, label2(21), false);
    // Leaves captions 0 to 7 as the only visible ones of the grid, since 25 to 29 are built
    // hidden. Caption and value are separate controls, so showing a fully hidden pair later takes
    // a change to both.
    for (int i = 8; i <= 24; ++i) setVisible(s, label3(i), false);
    return s;
}

}  // namespace report
