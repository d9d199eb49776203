/*
 * Checks the report sheet of models such as 2, 5, 6, 7, 9, 12 and 24, from its state before a
 * source is applied to the values shown in each mode. The model decides the layout and the
 * optional rows, the mode decides which places are filled. One place can therefore carry different
 * values: the rows from L3(20) on serve rate response, dynamic AV delay or the biventricular
 * settings. Because the panel texts are mostly the entries' own names, an expected value names its
 * source. The last test repeats the main checks on real panels.
 */
#include <gtest/gtest.h>

#include "report_sheet_test_support.h"

using namespace report_test;

namespace {

// Starting text of a value place, five dashes. It stays where the mode writes nothing. DVIR writes
// four dashes for some values and a switched-off upper rate shows three, so the lengths must not
// be confused.
constexpr const char* kUnfilled = "-----";

}  // namespace

// The design state comes before any source is applied: values hold their starting text, and
// optional rows are already captioned but hidden, so filling the sheet has to make them visible as
// well as set their values.
TEST(ReportSheetDesign, LoadSequenceState) {
    const ReportSheet s = designReportSheet("05/03/24");
    expectShown(s,
                {{"Label1", " Amsel Quvantor Ltd."},
                 {L2(0), "Patient Name"},
                 {L2(30), "Implant Date"},
                 {L2(31), "Follow up Date"},
                 {L2(27), "Pace Threshold"},
                 {L2(29), "Sens Threshold"},
                 {L2(22), "Pacemaker Srno"},
                 {L2(24), "Impedance", false},
                 {"impldt", "DD/MM/YY"},
                 {"repldt", "05/03/24"},
                 {L2(4), kUnfilled},
                 {L2(21), kUnfilled, false},
                 {L2(33), kUnfilled, false},
                 {L2(38), kUnfilled, false},
                 {L2(11), kUnfilled, false},
                 {L3(8), "V Amp", false},
                 {L3(24), "Sens AVI", false},
                 {L3(25), "Auto Pol SW", false},
                 {L2(32), "polsw", false},
                 {"Label6", "LV", false},
                 {"LVldsrno", " ", false},
                 {"lblNITRT", "Nit RT", false},
                 {"lblldmon", "Leadmon", false}},
                "design");
    // Every control of the window, each name once.
    EXPECT_EQ(s.controls.size(), 124u);
    // The lookup has to return this very element; with a name used twice, one of the two would
    // come back for both and fail the comparison.
    for (const SheetControl& c : s.controls) EXPECT_EQ(s.find(c.name), &c) << c.name;
    const SheetControl* title = s.find("Label1");
    EXPECT_EQ(title->left + title->width / 2, 4448);
    for (const SheetControl& c : s.controls) EXPECT_LE(c.left + c.width, kClientWidthTwips) << c.name;
}

TEST(ReportSheetOlder, Model12DdrShowsDddValuesAutoPolarityATachyAndRateResponse) {
    ReportSource src = namedSource(12, "DDDR");
    src.working.chkAutoPol = 1;
    tick(src, "enatachy");
    tick(src, "chkarc");
    const ReportSheet s = sheetOf(src);
    expectShown(s, {{L2(25), "DDDR"},     {L3(3), "A Amp"},    {L3(6), "A Ref"},        {L2(19), "fpol(2)"},
                    {L2(20), "fpol(1)"},  {L2(21), "fpol(3)"}, {L2(4), "lrbpm"},        {L2(5), "lam"},
                    {L2(8), "lrpp"},      {L2(9), "lhy"},      {L2(10), "lurr"},        {L2(11), "lvm"},
                    {L2(14), "lrvp"},     {L2(15), "lpvarp"},  {L2(16), "Wenkebk"},     {L2(17), "lavi"},
                    {L2(18), "lbp"},      {L2(33), "lav2"},    {L3(25), "Auto Pol SW"}, {L2(32), "ON"},
                    {L3(29), "ATEna"},    {L2(39), "Enabled"}, {L2(40), "atrigrtbpm"},  {L2(41), "entrycnt"},
                    {L2(42), "exitcnt"},  {L3(20), "ARC"},     {L3(24), "Down Time"},   {L2(34), "Enabled"},
                    {L2(35), "RRuprbpm"}, {L2(36), "RRslp"},   {L2(37), "RRuptmS"},     {L2(38), "RRdntmmin"}},
                "12 DDDR");

    // The A-tachy rows show whether or not the therapy is enabled; the
    // automatic polarity switch reads its setting.
    src.working.chkAutoPol = 0;
    // Clearing these ticks leaves the rows in place and changes their text to Disabled; chkAutoPol
    // is a working value and gives OFF instead.
    tick(src, "enatachy", false);
    tick(src, "chkarc", false);
    expectShown(sheetOf(src), {{L2(32), "OFF"}, {L2(39), "Disabled"}, {L2(34), "Disabled"}}, "12 DDDR off");
}

TEST(ReportSheetOlder, Model24DvirShowsDviValuesAndRateResponseWithoutATachy) {
    // DVI does not sense the atrium, so the places that hold lstt, lrpp and lpvarp in DDD read
    // four dashes. L2(10) and L2(16) are not written in this mode and keep their five.
    const ReportSheet s = sheetOf(namedSource(24, "DVIR"));
    expectShown(s,
                {{L2(4), "lrbpm"},
                 {L2(5), "lam"},
                 {L2(6), "lp"},
                 {L2(7), "----"},
                 {L2(8), "----"},
                 {L2(15), "----"},
                 {L2(11), "lvm"},
                 {L2(14), "lrvp"},
                 {L2(17), "lavi"},
                 {L2(18), "lbp"},
                 {L2(10), kUnfilled},
                 {L2(16), kUnfilled},
                 {L3(25), "Auto Pol SW"},
                 {L3(20), "ARC"},
                 {L2(38), "RRdntmmin"}},
                "24 DVIR");
    expectHidden(s, {L3(26), L3(27), L3(28), L3(29), L2(39), L2(42)}, "24 DVIR");
}

TEST(ReportSheetOlder, AatrFillsTheUpperRateOnASingleModelOnly) {
    // The upper rate depends on layout as well as mode: single-chamber model 13 fills it for AATR,
    // while a dual-chamber model fills it for AAT but not once the R follows.
    const ReportSheet single = sheetOf(namedSource(13, "AATR"));
    expectShown(single,
                {{L2(10), "lurr"}, {L2(19), "fpol(3)"}, {L2(4), "lrbpm"}, {L3(20), "ARC"}, {L2(34), "Disabled"}},
                "13 AATR");
    const ReportSheet dual = sheetOf(namedSource(12, "AATR"));
    expectShown(dual, {{L2(10), kUnfilled}, {L2(19), "fpol(2)"}, {L2(4), "lrbpm"}, {L3(20), "ARC"}}, "12 AATR");
    // Exactly "AAT" fills it on a dual model too.
    expectShown(sheetOf(namedSource(5, "AAT")), {{L2(10), "lurr"}}, "5 AAT");
}

// On a dual-chamber model OFF in lur1 wins whether or not the mode has an upper rate, so DOO shows
// the three dashes as well. Single-chamber model 2 takes no notice of the caption and keeps lurr.
TEST(ReportSheetOlder, UpperRateBehaviourOffShowsDashesOnDualModelsInEveryMode) {
    for (const char* mode : {"DDD", "VVT", "AAT", "VDD", "DOO"}) {
        ReportSource dual = namedSource(5, mode);
        dual.panel.at("lur1").caption = "OFF";
        expectShown(sheetOf(dual), {{L2(10), "---"}}, std::string("5 ") + mode);
    }
    ReportSource single = namedSource(2, "AAT");
    single.panel.at("lur1").caption = "OFF";
    expectShown(sheetOf(single), {{L2(10), "lurr"}}, "2 AAT");
}

TEST(ReportSheetOlder, Model6TakesEveryPolarityFromTheVentricleAndShowsItsBiventricularRows) {
    ReportSource src = namedSource(6, "DDD");
    expectShown(sheetOf(src), {{L2(19), "fpol(3)"}, {L2(20), "fpol(3)"}, {L2(21), "fpol(3)"}}, "6 DDD");
    expectHidden(sheetOf(src), {L3(20), L2(34)}, "6 DDD biv off");

    src.panel.at("lbiv").caption = "ON";
    // The amplitude is not copied as it stands: 2.5 V on the panel is shown as 5.0 V. The
    // biventricular settings need four of the five rows, so the last one stays hidden.
    src.panel.at("Lv2a").caption = "2.5 V";
    expectShown(sheetOf(src),
                {{L3(20), "Bi Vent"},
                 {L2(34), "ON"},
                 {L3(21), "LV PW"},
                 {L2(35), "lv2pw"},
                 {L3(22), "LV AMP"},
                 {L2(36), "5.0 V"},
                 {L3(23), "A-LV"},
                 {L2(37), "lalvi"},
                 {L3(24), nullptr, false},
                 {L2(38), nullptr, false}},
                "6 DDD biv on");
}

TEST(ReportSheetOlder, DynamicAvDelayRowsOnlyOnTheModelsThatHaveIt) {
    ReportSource src = namedSource(5, "DDD");
    // ON puts the state of the dynamic delay where lav2 would stand and opens the rate and AV
    // rows. Models 6, 12 and 24 get the same ON below and still show lav2.
    src.panel.at("ldyavi").caption = "ON";
    expectShown(sheetOf(src),
                {{L3(19), "Dynamic AVD"},
                 {L2(33), "ON"},
                 {L3(20), "Rate1"},
                 {L2(34), "dyrt1"},
                 {L3(21), "Rate2"},
                 {L2(35), "dyrt2"},
                 {L3(22), "AV1"},
                 {L2(36), "avi(0)"},
                 {L3(24), "AV3"},
                 {L2(38), "avi(2)"}},
                "5 DDD");
    for (std::int16_t model : {6, 12, 24}) {
        ReportSource other = namedSource(model, "DDD");
        other.panel.at("ldyavi").caption = "ON";
        expectShown(sheetOf(other), {{L3(19), "Sens AVI"}, {L2(33), "lav2"}}, std::to_string(model));
        expectHidden(sheetOf(other), {L2(36), L3(22)}, std::to_string(model));
    }
}

// In a mode name the first letter is the paced chamber, the second the sensed one and the third
// the response. The table follows this: AOO paces the atrium without sensing, so lp is filled and
// the place of lstt is not, while VDD paces the ventricle alone but senses both chambers, so lstt
// appears without lam.
TEST(ReportSheetOlder, ModeTablesOfTheDualChamberGroup) {
    struct Case {
        const char* mode;
        // The member merely refers to its entries. Written in place within the array initialiser,
        // they live as long as cases; a list assigned later from a temporary would dangle.
        std::initializer_list<Shown> shown;
    };
    const Case cases[] = {
        {"AOO", {{L2(19), "fpol(2)"}, {L2(20), kUnfilled}, {L2(6), "lp"}, {L2(7), kUnfilled}, {L2(11), kUnfilled}}},
        {"VVI",
         {{L2(21), "fpol(3)"},
          {L2(20), "fpol(1)"},
          {L2(19), kUnfilled},
          {L2(5), kUnfilled},
          {L2(11), "lvm"},
          {L2(14), "lrvp"},
          {L2(10), kUnfilled}}},
        {"VOO", {{L2(21), "fpol(3)"}, {L2(11), "lvm"}, {L2(12), "lvp"}, {L2(13), kUnfilled}}},
        {"VDD",
         {{L2(19), kUnfilled},
          {L2(5), kUnfilled},
          {L2(7), "lstt"},
          {L2(10), "lurr"},
          {L2(16), "Wenkebk"},
          {L2(17), kUnfilled},
          {L2(33), "lav2"}}},
        {"DDI", {{L2(7), "lstt"}, {L2(15), "lpvarp"}, {L2(16), kUnfilled}, {L2(10), kUnfilled}, {L2(33), kUnfilled}}},
        {"DOO", {{L2(19), "fpol(2)"}, {L2(20), kUnfilled}, {L2(12), "lvp"}, {L2(7), kUnfilled}}},
        {"ODO", {{L2(20), "fpol(1)"}, {L2(7), "lstt"}, {L2(14), "lrvp"}, {L2(4), kUnfilled}}},
        {"OAO", {{L2(7), "lstt"}, {L2(13), kUnfilled}}},
        {"OVO", {{L2(7), kUnfilled}, {L2(13), "lstv"}}},
        {"OOO", {{L2(4), kUnfilled}, {L2(20), kUnfilled}, {L2(9), "lhy"}}},
    };
    for (const Case& c : cases) expectShown(sheetOf(namedSource(7, c.mode)), c.shown, std::string("7 ") + c.mode);
}

TEST(ReportSheetOlder, ModeOooCarriesOnlyModeBatteryHysteresisModelAndSerial) {
    // Hysteresis is filled even though nothing is paced or sensed, and the serial number keeps its
    // leading blank.
    const ReportSheet s = sheetOf(namedSource(2, "OOO"));
    expectShown(s,
                {{L2(25), "OOO"},
                 {L2(26), "2.78 V  OK"},
                 {L2(9), "lhy"},
                 {L2(28), "Model-2"},
                 {"pacerno", " 512"},
                 {L2(4), kUnfilled},
                 {L2(5), kUnfilled},
                 {L2(19), kUnfilled},
                 {L2(20), kUnfilled},
                 {L2(10), kUnfilled}},
                "2 OOO");
}

// One column serves either chamber from the same entries: VVT, VVI and OVO all take lrpp, and OVO
// shows lstt where dual-chamber model 7 shows lstv in a place of its own. The triggered VVT has
// the upper rate lurr, the inhibited VVI does not.
TEST(ReportSheetOlder, SingleChamberModeTable) {
    expectShown(sheetOf(namedSource(2, "VVT")),
                {{L3(16), "Upper Rate"},
                 {L3(17), "Pace Pol"},
                 {L3(18), "SENS POL"},
                 {L2(19), "fpol(3)"},
                 {L2(20), "fpol(1)"},
                 {L2(5), "lam"},
                 {L2(8), "lrpp"},
                 {L2(10), "lurr"},
                 {L3(3), "Amp"},
                 {L2(21), kUnfilled, false}},
                "2 VVT");
    expectShown(sheetOf(namedSource(2, "VVI")), {{L2(10), kUnfilled}, {L2(8), "lrpp"}}, "2 VVI");
    expectShown(sheetOf(namedSource(2, "AOO")), {{L2(6), "lp"}, {L2(7), kUnfilled}, {L2(20), kUnfilled}}, "2 AOO");
    expectShown(sheetOf(namedSource(2, "OVO")), {{L2(7), "lstt"}, {L2(8), "lrpp"}, {L2(4), kUnfilled}}, "2 OVO");
    // No model identified takes the single-chamber layout.
    expectShown(sheetOf(namedSource(0, "VVI")), {{L2(19), "fpol(3)"}, {L3(8), nullptr, false}}, "0 VVI");
}

TEST(ReportSheetOlder, Model27VvirShowsRateResponseAndTheAutoMeasureRow) {
    // This model reuses the place captioned V Amp in the design state for AM. It gets the rate
    // response rows but no automatic polarity row.
    const ReportSheet s = sheetOf(namedSource(27, "VVIR"));
    expectShown(s,
                {{L3(8), "AM"},
                 {L2(11), "btAM"},
                 {L3(20), "ARC"},
                 {L3(21), "R Rate"},
                 {L3(22), "Slope"},
                 {L3(23), "Up Time"},
                 {L3(24), "Down Time"},
                 {L2(35), "RRuprbpm"},
                 {L2(37), "RRuptmS"}},
                "27 VVIR");
    expectHidden(s, {L3(25), L2(32), L3(26)}, "27 VVIR");
}

TEST(ReportSheetOlder, Model9ShowsAutoMeasureAndRateDropRows) {
    ReportSource src = namedSource(9, "VVI");
    expectShown(sheetOf(src), {{L3(8), "AM"}, {L2(11), "btAM"}, {L3(9), "RT Drop"}, {L2(12), "OFF"}}, "9 off");
    expectHidden(sheetOf(src), {L3(10), L2(13)}, "9 off");

    // Rate drop opens its setting rows when this reads ON. Caption and value numbers do not run in
    // step: L3(11) pairs with L2(14), but L3(12) with L2(17) and L3(14) with L2(15).
    src.panel.at("btrtdrp").caption = "ON";
    expectShown(sheetOf(src),
                {{L2(12), "ON"},
                 {L3(10), "RD Rate"},
                 {L2(13), "btrtdrate"},
                 {L3(11), "RD Prd"},
                 {L2(14), "btrtdprd"},
                 {L3(12), "RD Up Lmt"},
                 {L2(17), "btrtdup"},
                 {L3(14), "RD Lo Lmt"},
                 {L2(15), "btrtdlo"},
                 {L3(15), "1st detection"},
                 {L2(18), "btrtddt1"},
                 {L3(13), "2nd Detection"},
                 {L2(16), "btrtddt2"}},
                "9 on");
}

TEST(ReportSheetOlder, HysteresisCaptionIsCutToSevenCharacters) {
    ReportSource src = namedSource(12, "DDD");
    expectShown(sheetOf(src), {{L3(7), "Hystere"}}, "rate");
    // The seven characters include the blank, so AV Hysteresis becomes AV Hyst.
    src.panel.at("Frhys").caption = "AV Hysteresis";
    expectShown(sheetOf(src), {{L3(7), "AV Hyst"}}, "AV");
}

TEST(ReportSheetOlder, ValuesAreTrimmedIdentityAsShownImpedancesFromTheLastMeasurement) {
    ReportSource src = namedSource(2, " VVI ");
    // Panel values lose their outer blanks, giving 70 BPM here, while the mode and the serial
    // number keep theirs.
    src.panel.at("lrbpm").caption = "  70 BPM ";
    PatientSheet patient;
    patient[PatientField::pname] = "Ann";
    // The typed 999 is not shown: both impedances come from the measurement held in the source,
    // here NA and 650.
    patient[PatientField::aimp] = "999";
    const ReportSheet s = buildReportSheet(src, patient, "05/03/24");
    expectShown(s,
                {{L2(25), " VVI "},
                 {L2(4), "70 BPM"},
                 {"pname", "Ann"},
                 {"aimp", "NA"},
                 {"vimp", "650"},
                 {"lvimp", "<<250", false}},
                "trim");
    EXPECT_EQ(s.mode, " VVI ");
    EXPECT_EQ(s.serial, " 512");
    EXPECT_EQ(s.battery, "2.78 V  OK");
}

TEST(ReportSheetOlder, RealPanelsOfModels2And12) {
    const ReportSheet two = sheetOf(panelSource(2, modeIndex("VVI")));
    EXPECT_EQ(two.textOf(L2(25)), "VVI");
    EXPECT_NE(two.textOf(L2(4)), kUnfilled);
    // The digits depend on the real panel, so the checks ask for the unit at the end and for a
    // place that was written.
    EXPECT_TRUE(two.textOf(L2(4)).ends_with("BPM")) << two.textOf(L2(4));
    EXPECT_TRUE(two.textOf(L2(5)).ends_with("V")) << two.textOf(L2(5));
    EXPECT_FALSE(two.isVisible(L3(8)));

    const ReportSheet twelve = sheetOf(panelSource(12, modeIndex("DDDR")));
    EXPECT_EQ(twelve.textOf(L2(25)), "DDDR");
    for (int i : {4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18}) EXPECT_NE(twelve.textOf(L2(i)), kUnfilled) << i;
    EXPECT_TRUE(twelve.isVisible(L3(25)));
    EXPECT_TRUE(twelve.isVisible(L3(29)));
    EXPECT_EQ(twelve.textOf(L3(20)), "ARC");
    EXPECT_TRUE(twelve.textOf(L2(35)).ends_with("bpm"));
}
