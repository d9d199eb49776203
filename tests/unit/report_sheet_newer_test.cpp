/*
 * Checks which captions and values the report sheet shows for models 16, 19, 21 and 28, depending
 * on the mode and on which features are switched on. A test makes a source for one model and mode,
 * changes a few settings, and compares selected controls of the sheet built from it; after a
 * further change the sheet is built again. In sources made by namedSource the panel texts are
 * mostly the entries' own names, so an expected lam or lurr tells which entry supplied the value.
 * The last test uses real panels instead and looks at the form of the values.
 */
#include <gtest/gtest.h>

#include "report_sheet_test_support.h"

using namespace report_test;

namespace {

// Text of a value place that the mode has left unwritten; it differs from the three dashes shown
// when the upper rate behaviour is off.
constexpr const char* kUnfilled = "-----";

// More than one test checks a row as a whole. Because the list is initialised directly in its
// declaration, the strings behind it live as long as the list does.
const std::initializer_list<std::string> kNightRow = {"lblNITRT",    "lblNitRTVal", "lblNitTM",
                                                      "lblNitTMVal", "lblDTM",      "lblDTMVal"};
const std::initializer_list<std::string> kLvRow = {"lblLVAM",    "lblLVAMVal", "lblLVPW",
                                                   "lblLVPWVal", "lblLVVVD",   "lblLVVVDVal"};

}  // namespace

// On model 28 the A-tachy rows are present while the therapy is ticked and hidden otherwise,
// unlike on model 12, where they stay and read Disabled.
TEST(ReportSheetNewer, Model28DddrWithATachyTherapy) {
    ReportSource src = namedSource(28, "DDDR");
    src.working.chkAutoPol = 1;
    tick(src, "enatachy");
    tick(src, "chkarc");
    const ReportSheet s = sheetOf(src);
    expectShown(s, {{L3(3), "A Amp"},        {L2(19), "fpol(2)"},    {L2(20), "fpol(1)"},    {L2(21), "fpol(3)"},
                    {L2(5), "lam"},          {L2(10), "lurr"},       {L2(17), "lavi"},       {L2(33), "lav2"},
                    {L3(25), "Auto Pol SW"}, {L2(32), "ON"},         {L3(29), "ATEna"},      {L2(39), "ON"},
                    {L3(28), "AT RT"},       {L2(40), "atrigrtbpm"}, {L3(27), "AT Ent Cnt"}, {L2(41), "entrycnt"},
                    {L3(26), "AT Ext Cnt"},  {L2(42), "exitcnt"},    {L3(20), "ARC"},        {L2(34), "ON"},
                    {L2(35), "RRuprbpm"},    {L2(36), "RRslp"},      {L2(37), "RRuptm S"},   {L2(38), "RRdntmmin"}},
                "28 DDDR");
    expectHidden(s, kNightRow, "28 DDDR");
    expectHidden(s, kLvRow, "28 DDDR");
    expectHidden(s, {"Label6", "lvimp", "LVldsrno"}, "28 has no LV boxes");

    // The automatic polarity row stays and turns to OFF, while the A-tachy rows go away.
    src.working.chkAutoPol = 0;
    tick(src, "enatachy", false);
    const ReportSheet off = sheetOf(src);
    expectShown(off, {{L2(32), "OFF"}}, "28 DDDR off");
    expectHidden(off, {L3(26), L3(27), L3(28), L3(29), L2(39), L2(42)}, "A-tachy not ticked");
}

// Rate drop takes over four of the five rate response rows. The one in the middle, at index 22,
// keeps Slope with RRslp because the mode ends in R.
TEST(ReportSheetNewer, Model21DddrWithRateDropReplacesFourRateResponseRows) {
    ReportSource src = namedSource(21, "DDDR");
    tick(src, "chkRtDrp");
    const ReportSheet s = sheetOf(src);
    expectShown(s,
                {{L3(20), "RD Rate"},
                 {L2(34), "btrtdrate"},
                 {L3(21), "RD Prd"},
                 {L2(35), "btrtdprd"},
                 {L3(22), "Slope"},
                 {L2(36), "RRslp"},
                 {L3(23), "RD UP"},
                 {L2(37), "btrtdup"},
                 {L3(24), "RD LO"},
                 {L2(38), "btrtdlo"},
                 // The two detections, in the night row's first two pairs
                 // while the night rate is off.
                 {"lblNITRT", "RD 1st"},
                 {"lblNitRTVal", "btrtddt1"},
                 {"lblNitTM", "RD 2nd"},
                 {"lblNitTMVal", "btrtddt2"},
                 {"lblDTM", nullptr, false},
                 {"lblDTMVal", nullptr, false},
                 // The newer bi-ventricular model shows the LV boxes of the patient sheet.
                 {"Label6", "LV"},
                 {"Label9", "LV"},
                 {"lvimp", "<<250"},
                 {"LVthrimpl", ""},
                 {"LVthr3mnth", ""},
                 {"LVldsrno", " "}},
                "21 DDDR rate drop");

    // Rate drop without rate response: only the four rate-drop pairs.
    ReportSource ddd = namedSource(21, "DDD");
    // DDD has no rate response, so nothing is left for the Slope row and it is hidden.
    tick(ddd, "chkRtDrp");
    const ReportSheet plain = sheetOf(ddd);
    expectShown(plain, {{L3(20), "RD Rate"}, {L3(24), "RD LO"}}, "21 DDD rate drop");
    expectHidden(plain, {L3(22), L2(36)}, "21 DDD rate drop");
}

// Models 16 and 19 use one value column for either chamber: VVI fills it from the ventricular
// entries lvm and fpol(3), AAI from the atrial lam and fpol(2). VVT also gets the upper rate lurr,
// which VVI leaves unfilled.
TEST(ReportSheetNewer, Model16VviCarriesTheVentricularValuesInTheLeftColumn) {
    const ReportSheet s = sheetOf(namedSource(16, "VVI"));
    expectShown(s,
                {{L3(3), "Amp"},
                 {L2(19), "fpol(3)"},
                 {L2(20), "fpol(1)"},
                 {L2(4), "lrbpm"},
                 {L2(5), "lvm"},
                 {L2(6), "lvp"},
                 {L2(7), "lstv"},
                 {L2(8), "lrvp"},
                 {L2(9), "lhy"},
                 {L2(10), kUnfilled},
                 {L2(21), kUnfilled},
                 {L2(33), kUnfilled},
                 {L3(16), "Upper Rate"},
                 {L3(8), nullptr, false},
                 {L2(11), nullptr, false},
                 {L3(25), "Auto Pol SW"},
                 {L2(32), "OFF"}},
                "16 VVI");
    expectShown(sheetOf(namedSource(19, "VOO")), {{L2(19), "fpol(3)"}, {L2(5), "lvm"}, {L2(6), "lvp"}}, "19 VOO");
    expectShown(sheetOf(namedSource(16, "VVT")), {{L2(10), "lurr"}}, "16 VVT");
    expectShown(sheetOf(namedSource(16, "AAI")), {{L2(19), "fpol(2)"}, {L2(5), "lam"}}, "16 AAI");
    // The dual-chamber models keep the ventricular values in the middle column.
    expectShown(sheetOf(namedSource(28, "VVI")), {{L2(21), "fpol(3)"}, {L2(11), "lvm"}, {L2(5), kUnfilled}}, "28 VVI");
}

TEST(ReportSheetNewer, NightRow) {
    ReportSource src = namedSource(19, "VVIR");
    tick(src, "chkNite");
    // The leading blanks of these entries survive: 22 and 30 join to " 22: 30", and the rate gets
    // bpm appended.
    src.panel.at("butNiteRT").caption = " 50";
    src.panel.at("butNitehrs").caption = " 22";
    src.panel.at("butNitemin").caption = " 30";
    src.panel.at("butDayhrs").caption = " 7";
    src.panel.at("butDaymin").caption = " 0";
    expectShown(sheetOf(src),
                {{"lblNITRT", "Nit RT"},
                 {"lblNitRTVal", " 50bpm"},
                 {"lblNitTM", "Nit TM"},
                 {"lblNitTMVal", " 22: 30"},
                 {"lblDTM", "DayTM"},
                 {"lblDTMVal", " 7: 0"}},
                "night on");
    tick(src, "chkNite", false);
    expectHidden(sheetOf(src), kNightRow, "night off");
}

TEST(ReportSheetNewer, LeftVentricleRow) {
    ReportSource src = namedSource(21, "DDD");
    tick(src, "chkBiv");
    // The amplitude is shown here as it stands on the panel; model 6 shows 5.0 V for a caption of
    // 2.5 V.
    src.panel.at("Lv2a").caption = "3.5 V";
    expectShown(sheetOf(src),
                {{"lblLVAM", "LVAM"},
                 {"lblLVAMVal", "3.5 V"},
                 {"lblLVPW", "LVPW"},
                 {"lblLVPWVal", "lv2pw"},
                 {"lblLVVVD", "VVD"},
                 {"lblLVVVDVal", "lalvi"}},
                "biv on");
    tick(src, "chkBiv", false);
    expectHidden(sheetOf(src), kLvRow, "biv off");
}

TEST(ReportSheetNewer, AutoMeasureTexts) {
    struct Case {
        std::int16_t a, v;
        const char* text;
    } cases[] = {{1, 0, "A ON "}, {0, 1, " V ON"}, {1, 1, "A ON  V ON"}};
    // Each half keeps its own blank, so "A ON " and " V ON" together give two blanks in the
    // middle. With both values zero the caption is hidden too.
    for (const Case& c : cases) {
        ReportSource src = namedSource(28, "DDD");
        src.working.btAMA = c.a;
        src.working.btAMV = c.v;
        expectShown(sheetOf(src), {{"lblAM", "AM"}, {"lblAMVal", c.text}}, c.text);
    }
    expectHidden(sheetOf(namedSource(28, "DDD")), {"lblAM", "lblAMVal"}, "neither");
}

TEST(ReportSheetNewer, FeatureRowsShowTheTickedFeatures) {
    ReportSource src = namedSource(28, "DDD");
    tick(src, "chkVSP");
    tick(src, "chkAF");
    src.working.butLdMon = 1;
    const ReportSheet s = sheetOf(src);
    expectShown(s,
                {{"lblVSP", "VSP"},
                 {"lblVSPVal", "ON"},
                 {"lblAF", "AF"},
                 {"lblAFVal", "ON"},
                 {"lblldmon", "Leadmon"},
                 {"lblldVal", "ON"}},
                "features");
    expectHidden(s, {"lblncap", "lblNCAPVal", "lblPVC", "lblPVCVal"}, "features");
}

TEST(ReportSheetNewer, NoAutoPolarityRowInModesBeginningWithO) {
    for (const char* mode : {"ODO", "OOO", "OVO"}) expectHidden(sheetOf(namedSource(21, mode)), {L3(25), L2(32)}, mode);
}

TEST(ReportSheetNewer, UpperRateBehaviourOff) {
    ReportSource src = namedSource(21, "DDD");
    // OFF in lur1 puts three dashes in place of the upper rate, even in DDD, a mode that has one.
    src.panel.at("lur1").caption = "OFF";
    expectShown(sheetOf(src), {{L2(10), "---"}}, "21 DDD");
}

TEST(ReportSheetNewer, RealPanelsOfModels21And28) {
    const ReportSheet s21 = sheetOf(panelSource(21, modeIndex("DDD")));
    EXPECT_EQ(s21.textOf(L2(25)), "DDD");
    // The panel values are not spelled out here, so this shows that each place was written, not
    // which entry it came from.
    for (int i : {4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 33}) EXPECT_NE(s21.textOf(L2(i)), kUnfilled) << i;
    EXPECT_TRUE(s21.isVisible("lvimp"));
    const ReportSheet s28 = sheetOf(panelSource(28, modeIndex("DDDR")));
    EXPECT_EQ(s28.textOf(L3(20)), "ARC");
    // The blank before the S is part of the form used on this model; model 12 writes RRuptmS
    // without it.
    EXPECT_TRUE(s28.textOf(L2(37)).ends_with(" S")) << s28.textOf(L2(37));
    EXPECT_TRUE(s28.isVisible(L3(25)));
}
