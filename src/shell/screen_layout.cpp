/*
 * Turns the measured client area, bars and screen into rectangles and font sizes, driven by
 * constant tables that name each item and the item it hangs on. layOutScreen places the window's
 * own controls first, derives the column and row units from the panel, then runs the frame table,
 * the control table and the font table in that order. Later stages read what earlier ones stored
 * in the result, and a table row may refer only to rows above it. Window and frame geometry is in
 * pixels, control geometry in twips, and nothing here touches a widget. A negative size ends the
 * work early with a partly filled result.
 */
#include "shell/screen_layout.h"

#include <algorithm>

#include <cmath>
#include <vector>

namespace {

// ---- Panel frames (pixels of the panel).

enum class FW { Wide, Narrow, DoubleFrate, Tall, AsFrate, One, InitialTwips };
// After starts past the right edge of lRef plus the gap. LeftOf shares the left edge of lRef
// rather than standing beside it; LeftOfMinusOwn is the one that stands to its left, ending
// exactly where lRef begins, without a gap.
enum class FL { Column, After, LeftOf, LeftOfMinusOwn, One };
// Below leaves the vertical gap under tRef, while TopOf lines up the two top edges.
enum class FT { Initial, Below, TopOf };
// TwoRows is two bare row units: it does not add the gap between the rows it spans, so it ends one
// gap above the lower edge of the second row.
enum class FH { Row, TwoRows, TwiceHeightOf, HeightOfPlus, InitialTwips };

// One row of the frame table. The kinds w, l, t and h decide which of the other fields are read; a
// reference is nullptr and a value 0 where its kind has no use for it. A kind that needs a
// reference must have one, since the pointer is used as a map key without a check.
struct FrameRule {
    const char* name;
    FW w;
    double wTwips;  // for InitialTwips
    FL l;
    const char* lRef;
    FT t;
    const char* tRef;
    double tTwips;  // for Initial
    FH h;
    const char* hRef;
    double hValue;  // twips for InitialTwips, pixels added for HeightOfPlus
};

// Rows: 0 is the initial top, each further row starts under the left-column
// frame of the row above (Frame6, Frate, Frhys, Frupp, Fravd).
constexpr double kColumnLeftTwips = 360;
// Order matters: each pass of layOutScreen walks this table once from top to bottom, so lRef, tRef
// and hRef must name earlier rows, and Frate must stand before the rows sized from it. Some frames
// share a place on purpose of the rules: frmrtdrp lands exactly on frvm, frmrtdrate on Fravd, and
// v2a on the left part of fdyavi. The layout does not decide which of them shows. The table is
// built during static initialisation, so layOutScreen must not be called from another file's
// static initialiser.
const std::vector<FrameRule> kFrames = {
    {"Frame6", FW::Wide, 0, FL::Column, nullptr, FT::Initial, nullptr, 0, FH::Row, nullptr, 0},
    {"Frame8", FW::Narrow, 0, FL::After, "Frame6", FT::Initial, nullptr, 0, FH::Row, nullptr, 0},
    {"Frame9", FW::One, 0, FL::One, nullptr, FT::Initial, nullptr, 960, FH::Row, nullptr, 0},
    {"Fmrr", FW::Narrow, 0, FL::After, "Frame8", FT::Initial, nullptr, 0, FH::Row, nullptr, 0},
    {"Fpolarity", FW::Narrow, 0, FL::After, "Fmrr", FT::Initial, nullptr, 0, FH::TwoRows, nullptr, 0},
    {"Frate", FW::Wide, 0, FL::Column, nullptr, FT::Below, "Frame6", 0, FH::Row, nullptr, 0},
    {"Fram", FW::Narrow, 0, FL::After, "Frate", FT::Below, "Frame6", 0, FH::Row, nullptr, 0},
    {"Frpw", FW::Narrow, 0, FL::After, "Fram", FT::Below, "Frame6", 0, FH::Row, nullptr, 0},
    {"Frhys", FW::AsFrate, 0, FL::Column, nullptr, FT::Below, "Frate", 0, FH::Row, nullptr, 0},
    {"Frsen", FW::Narrow, 0, FL::After, "Frhys", FT::Below, "Frate", 0, FH::Row, nullptr, 0},
    {"Frref", FW::Narrow, 0, FL::After, "Frsen", FT::Below, "Frate", 0, FH::Row, nullptr, 0},
    {"Frblk", FW::Narrow, 0, FL::After, "Frref", FT::Below, "Frate", 0, FH::Row, nullptr, 0},
    {"Frupp", FW::AsFrate, 0, FL::Column, nullptr, FT::Below, "Frhys", 0, FH::Row, nullptr, 0},
    {"frvm", FW::Narrow, 0, FL::After, "Frupp", FT::Below, "Frhys", 0, FH::Row, nullptr, 0},
    {"Frvpw", FW::Narrow, 0, FL::After, "frvm", FT::Below, "Frhys", 0, FH::Row, nullptr, 0},
    {"PVARP", FW::Narrow, 0, FL::After, "Frvpw", FT::Below, "Frhys", 0, FH::Row, nullptr, 0},
    {"Fravd", FW::AsFrate, 0, FL::Column, nullptr, FT::Below, "Frupp", 0, FH::Row, nullptr, 0},
    {"Frvsen", FW::Narrow, 0, FL::After, "Fravd", FT::Below, "Frupp", 0, FH::Row, nullptr, 0},
    {"Frvref", FW::Narrow, 0, FL::After, "Frvsen", FT::Below, "Frupp", 0, FH::Row, nullptr, 0},
    {"Fbv", FW::Narrow, 0, FL::After, "Frvref", FT::Below, "Frvref", 0, FH::Row, nullptr, 0},
    {"FrmAM", FW::Narrow, 0, FL::After, "Frvref", FT::TopOf, "Frvref", 0, FH::Row, nullptr, 0},
    {"frmFeatures", FW::InitialTwips, 3615, FL::LeftOf, "Frvsen", FT::Below, "Frvsen", 0, FH::InitialTwips, nullptr,
     975},
    {"fdyavi", FW::DoubleFrate, 0, FL::Column, nullptr, FT::Below, "Fravd", 0, FH::Row, nullptr, 0},
    {"v2a", FW::Narrow, 0, FL::LeftOf, "fdyavi", FT::Below, "Fravd", 0, FH::Row, nullptr, 0},
    {"FV2PW", FW::Narrow, 0, FL::After, "v2a", FT::Below, "Fravd", 0, FH::Row, nullptr, 0},
    {"falv", FW::Narrow, 0, FL::After, "FV2PW", FT::Below, "Fravd", 0, FH::Row, nullptr, 0},
    {"frmrtdrp", FW::Narrow, 0, FL::LeftOf, "Frsen", FT::TopOf, "frvm", 0, FH::Row, nullptr, 0},
    {"frmrtdrate", FW::AsFrate, 0, FL::LeftOf, "Frate", FT::TopOf, "Fravd", 0, FH::Row, nullptr, 0},
    {"frmrtdlmt", FW::AsFrate, 0, FL::LeftOf, "frmrtdrp", FT::TopOf, "Fravd", 0, FH::Row, nullptr, 0},
    {"frmrtddt", FW::AsFrate, 0, FL::LeftOf, "Frref", FT::TopOf, "frmrtdrp", 0, FH::Row, nullptr, 0},
    {"frmRR", FW::Narrow, 0, FL::After, "Fpolarity", FT::TopOf, "Fpolarity", 0, FH::Row, nullptr, 0},
    {"fRRPARA", FW::Tall, 0, FL::LeftOfMinusOwn, "frmRR", FT::TopOf, "Fpolarity", 0, FH::TwiceHeightOf, "fdyavi", 0},
    {"frmAT", FW::Narrow, 0, FL::After, "Fpolarity", FT::TopOf, "Frref", 0, FH::Row, nullptr, 0},
    {"frmatachy", FW::Tall, 0, FL::LeftOfMinusOwn, "frmAT", FT::TopOf, "Frref", 0, FH::HeightOfPlus, "fRRPARA", 5},
    {"frmNight", FW::Narrow, 0, FL::After, "Fpolarity", FT::TopOf, "Frvref", 0, FH::Row, nullptr, 0},
    {"frmNitePara", FW::Tall, 0, FL::LeftOfMinusOwn, "frmNight", FT::TopOf, "Frvref", 0, FH::HeightOfPlus, "fRRPARA",
     15},
};

// ---- Controls inside the frames (twips of the frame).

enum class CW { Btn, Btn13, Btn13Plus65, Half, Fixed };
// Only BtnPlus and Fixed read hValue: the first adds it to the button height (a negative value
// makes the control lower, as for Lcolon1), the second takes it as the whole height.
enum class CH { Btn, BtnPlus, Fixed };
// As with the frames, LeftOf means the same left edge as lRef, shifted by lValue, and RightOf
// starts at its right edge plus lValue.
enum class CL { Fixed, RightOf, LeftOf };
// FixedOrBelow: the fixed top, or lower where the row above (tRef) reaches
// down to it: its bottom plus the gap.
enum class CT { Fixed, BtnTop, TopOf, BottomOf, FixedOrBelow };

// One row of the control table, all values in twips. References are to controls laid out by
// earlier rows, normally in the same frame, because each position counts from the control's own
// frame.
struct ContentRule {
    const char* name;
    CW w;
    double wValue;
    CH h;
    double hValue;
    CL l;
    const char* lRef;
    double lValue;  // the left for Fixed, added otherwise
    CT t;
    const char* tRef;
    // FixedOrBelow reads this as the smallest top allowed; the distance kept to the row above is
    // then kGap, not this value.
    double tValue;  // the top for Fixed, added otherwise
};

// Standard value buttons: BtnWidth wide, BtnHeight high, at BtnTop.
ContentRule standard(const char* name, double left = 120) {
    // Only the left varies. The top is left to BtnTop, which is known only once the work area's
    // height has been looked at, so it cannot be written into the table.
    return {name, CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, left, CT::BtnTop, nullptr, 0};
}
// The top is again BtnTop and not taken from ref, so the pair lines up only when ref is itself a
// BtnTop control. The gap is in twips and may be 0, which makes the two touch.
ContentRule standardRightOf(const char* name, const char* ref, double gap, CW w = CW::Btn) {
    return {name, w, 0, CH::Btn, 0, CL::RightOf, ref, gap, CT::BtnTop, nullptr, 0};
}

// The gaps inside frames are the panel gaps read as twips (3).
constexpr double kGap = 3;

const std::vector<ContentRule>& contentRules() {
    // Built on the first call and shared afterwards. The order is part of the data: layOutScreen
    // resolves each row at once, so a row moved above the one it refers to would be placed against
    // an empty rectangle at 0, 0.
    static const std::vector<ContentRule> rules = {
        standard("sno"),
        standardRightOf("model", "sno", 80),
        standard("bats", 150),
        standard("lmo"),
        standard("lrbpm"),
        standardRightOf("lrms", "lrbpm", 60),
        standard("lam"),
        standard("lp"),
        standard("lhy"),
        standardRightOf("lsii", "lhy", 60),
        standardRightOf("Hsrch", "lhy", 60),
        standard("lstt"),
        standard("lrpp"),
        standard("lbp"),
        standard("lurr"),
        standardRightOf("lur1", "lurr", 60),
        standard("lvm"),
        standard("lvp"),
        standard("lpvarp"),
        {"lavi", CW::Btn13, 0, CH::Btn, 0, CL::Fixed, nullptr, 120, CT::BtnTop, nullptr, 0},
        standardRightOf("lav2", "lavi", 0, CW::Btn13),
        standardRightOf("ldyavi", "lav2", 0, CW::Btn13),
        standard("lstv"),
        standard("lrvp"),
        standard("lbiv"),
        standard("btAM"),
        standard("lv2pw"),
        standard("lalvi"),
        standard("Lv2a"),
        // Polarity column.
        {"fpol(2)", CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, 120, CT::Fixed, nullptr, 240},
        {"fpol(3)", CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, 120, CT::BottomOf, "fpol(2)", kGap},
        {"fpol(1)", CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, 120, CT::BottomOf, "fpol(3)", kGap},
        {"butLdMon", CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, 120, CT::BottomOf, "fpol(1)", kGap},
        // Shown with the lead monitor button on some models: the row below it.
        {"chkAutoPol", CW::Fixed, 1215, CH::Fixed, 255, CL::Fixed, nullptr, 240, CT::BottomOf, "butLdMon", kGap},
        // Dynamic AV delay.
        {"Label2", CW::Btn13, 0, CH::BtnPlus, 5, CL::Fixed, nullptr, 120, CT::Fixed, nullptr, 240},
        {"dyrt1", CW::Btn13, 0, CH::Btn, 0, CL::RightOf, "Label2", 0, CT::TopOf, "Label2", 0},
        {"Label6", CW::Btn13Plus65, 0, CH::Btn, 0, CL::RightOf, "dyrt1", 120 * kGap, CT::TopOf, "Label2", 0},
        {"dyrt2", CW::Btn13, 0, CH::Btn, 0, CL::RightOf, "Label6", 120 * kGap, CT::TopOf, "Label2", 0},
        {"Label9", CW::Btn13, 0, CH::Btn, 0, CL::RightOf, "dyrt2", 6 * kGap, CT::TopOf, "Label2", 0},
        {"avi(0)", CW::Btn13, 0, CH::Btn, 0, CL::LeftOf, "dyrt1", -3 * kGap, CT::BottomOf, "dyrt1", 0},
        {"avi(1)", CW::Btn13, 0, CH::Btn, 0, CL::LeftOf, "Label6", kGap, CT::BottomOf, "Label6", 0},
        {"avi(2)", CW::Btn13, 0, CH::Btn, 0, CL::LeftOf, "dyrt2", 3 * kGap, CT::BottomOf, "dyrt2", 0},
        // Rate drop.
        {"btrtdrp", CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, 240, CT::Fixed, nullptr, 300},
        {"btrtdrate", CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, 120, CT::Fixed, nullptr, 345},
        {"btrtdprd", CW::Btn, 0, CH::Btn, 0, CL::RightOf, "btrtdrate", 60, CT::Fixed, nullptr, 345},
        {"btrtdup", CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, 195, CT::Fixed, nullptr, 360},
        {"btrtdlo", CW::Btn, 0, CH::Btn, 0, CL::RightOf, "btrtdup", 60, CT::Fixed, nullptr, 330},
        {"btrtddt1", CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, 195, CT::Fixed, nullptr, 315},
        {"btrtddt2", CW::Btn, 0, CH::Btn, 0, CL::RightOf, "btrtddt1", 60, CT::Fixed, nullptr, 315},
        // Rate response.
        {"LRRupr", CW::Btn, 0, CH::BtnPlus, 65, CL::Fixed, nullptr, 120, CT::Fixed, nullptr, 255},
        {"LRRuptm", CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, 120, CT::BottomOf, "LRRupr", kGap},
        {"LRRdntm", CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, 120, CT::BottomOf, "LRRuptm", kGap},
        {"LRRslp", CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, 120, CT::BottomOf, "LRRdntm", kGap},
        {"RRupr", CW::Btn13, 0, CH::Btn, 0, CL::RightOf, "LRRupr", 0, CT::TopOf, "LRRupr", 0},
        {"RRuptm", CW::Btn13, 0, CH::Btn, 0, CL::RightOf, "LRRuptm", 0, CT::TopOf, "LRRuptm", 0},
        {"RRdntm", CW::Btn13, 0, CH::Btn, 0, CL::RightOf, "LRRdntm", 0, CT::TopOf, "LRRdntm", 0},
        {"RRslp", CW::Btn13, 0, CH::Btn, 0, CL::RightOf, "LRRslp", 0, CT::TopOf, "LRRslp", 0},
        {"chkarc", CW::Fixed, 735, CH::Fixed, 315, CL::RightOf, "RRupr", 40, CT::Fixed, nullptr, 240},
        // Atrial tachycardia therapy.
        {"Latrigrt", CW::Btn, 0, CH::BtnPlus, 65, CL::Fixed, nullptr, 120, CT::Fixed, nullptr, 375},
        {"Lentrycnt", CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, 120, CT::BottomOf, "Latrigrt", kGap + 85},
        {"Lexitcnt", CW::Btn, 0, CH::BtnPlus, 65, CL::Fixed, nullptr, 120, CT::BottomOf, "Lentrycnt", kGap + 85},
        {"atrigrt", CW::Btn13, 0, CH::Btn, 0, CL::RightOf, "Latrigrt", 0, CT::TopOf, "Latrigrt", 0},
        {"entrycnt", CW::Btn13, 0, CH::Btn, 0, CL::RightOf, "Lentrycnt", 0, CT::TopOf, "Lentrycnt", 0},
        {"exitcnt", CW::Btn13, 0, CH::Btn, 0, CL::RightOf, "Lexitcnt", 0, CT::TopOf, "Lexitcnt", 0},
        {"enatachy", CW::Fixed, 855, CH::Fixed, 315, CL::RightOf, "atrigrt", 40, CT::Fixed, nullptr, 360},
        // Night rate: three rows at fixed tops while the buttons are low
        // enough, each under the one above once they grow taller.
        {"LNiteRT", CW::Btn, 0, CH::BtnPlus, 65, CL::Fixed, nullptr, 120, CT::Fixed, nullptr, 360},
        {"LniteTM", CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, 120, CT::FixedOrBelow, "LNiteRT", 720},
        {"LdayTM", CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, 120, CT::FixedOrBelow, "LniteTM", 1080},
        {"chkSwdayrt", CW::Fixed, 1575, CH::Fixed, 255, CL::Fixed, nullptr, 120, CT::BottomOf, "LdayTM", kGap},
        {"butNiteRT", CW::Half, 0, CH::Btn, 0, CL::RightOf, "LNiteRT", 0, CT::Fixed, nullptr, 360},
        {"chkNite", CW::Fixed, 975, CH::Fixed, 255, CL::RightOf, "butNiteRT", 10, CT::Fixed, nullptr, 240},
        {"butNitehrs", CW::Half, 0, CH::Btn, 0, CL::RightOf, "LniteTM", 0, CT::TopOf, "LniteTM", 0},
        {"Lcolon1", CW::Fixed, 120, CH::BtnPlus, -30, CL::RightOf, "butNitehrs", 0, CT::TopOf, "butNitehrs", -50},
        {"butNitemin", CW::Half, 0, CH::Btn, 0, CL::RightOf, "Lcolon1", 0, CT::TopOf, "LniteTM", 15},
        {"butDayhrs", CW::Half, 0, CH::Btn, 0, CL::RightOf, "LdayTM", 0, CT::TopOf, "LdayTM", 0},
        {"Lcolon2", CW::Fixed, 120, CH::BtnPlus, -30, CL::RightOf, "butDayhrs", 0, CT::TopOf, "butDayhrs", 0},
        {"butDaymin", CW::Half, 0, CH::Btn, 0, CL::RightOf, "Lcolon2", 0, CT::TopOf, "LdayTM", 15},
        // The "Show" switches of the tall frames.
        {"butRR", CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, 120, CT::Fixed, nullptr, 360},
        {"butAT", CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, 120, CT::Fixed, nullptr, 360},
        {"butNight", CW::Btn, 0, CH::Btn, 0, CL::Fixed, nullptr, 120, CT::Fixed, nullptr, 360},
    };
    return rules;
}

// ---- Font sizes: offset from BtnFontSize.

struct FontRule {
    // Names a control or a frame; both go into one map of sizes, so a name has to be unique across
    // the two.
    const char* name;
    // Points added to BtnFontSize, zero or negative in this table. With a button size of 9, an
    // offset of -3 gives 6.
    int offset;
};

const std::vector<FontRule>& fontRules() {
    // The lambda lets the grouped name lists be flattened once into a constant vector. Names left
    // out here, such as Lcolon1 or frmFeatures, get no entry in the fonts map, so whoever applies
    // the sizes has to allow for a missing name.
    static const std::vector<FontRule> rules = [] {
        std::vector<FontRule> r;
        for (const char* n :
             {"sno", "Label2", "Label6", "Label9", "Hsrch", "lmo", "lrbpm", "lrms", "lam", "lp", "fpol(1)", "fpol(2)",
              "fpol(3)", "lhy", "lsii", "lstt", "lrpp", "lbp", "lurr", "lur1", "lvm", "lvp", "lpvarp", "lavi", "lav2",
              "ldyavi", "lstv", "lrvp", "lbiv", "btAM", "dyrt1", "dyrt2", "avi(0)", "avi(1)", "avi(2)", "lv2pw",
              "lalvi", "Lv2a", "btrtdrp", "btrtdrate", "btrtdprd", "btrtdup", "btrtdlo", "btrtddt1", "btrtddt2",
              "RRupr", "RRuptm", "RRdntm", "RRslp", "entrycnt", "exitcnt", "chkLvFst", "chkLVOnly",
              // frame captions
              "Frame6", "Frame8", "Frame9", "Fmrr", "Fpolarity", "Frate", "Fram", "Frpw", "Frhys", "Frsen", "Frref",
              "Frblk", "Frupp", "frvm", "Frvpw", "PVARP", "Fravd", "Frvsen", "Frvref", "Fbv", "fdyavi", "FV2PW", "v2a",
              "falv", "frmrtdrp", "frmrtdrate", "frmrtdlmt", "frmrtddt", "FrmAM", "fRRPARA", "frmRR", "frmatachy",
              "frmAT", "frmNitePara", "frmNight"})
            r.push_back({n, 0});
        r.push_back({"bats", -1});
        // Should a name ever stand in two groups, the later one wins, because layOutScreen assigns
        // the sizes in table order.
        for (const char* n :
             {"LRRupr", "LRRuptm", "LRRdntm", "LRRslp", "Latrigrt", "Lentrycnt", "Lexitcnt", "LNiteRT", "LniteTM",
              "LdayTM", "atrigrt", "butNiteRT", "butNitehrs", "butNitemin", "butDayhrs", "butDaymin"})
            r.push_back({n, -2});
        for (const char* n : {"model", "chkAutoPol", "butRR", "butAT", "butNight"}) r.push_back({n, -3});
        r.push_back({"butLdMon", -4});
        return r;
    }();
    return rules;
}

// Uses the fixed design rate, not the screen's twipsPerPixel, so the sizes written in twips come
// out as the same number of pixels on every screen: 1050 is 70 pixels everywhere.
double px(double designTwips) { return designTwips / kDesignTwipsPerPixel; }

}  // namespace

// The size follows the mean of the width and height ratios against 800 by 600. For 15360 by 11520
// twips that is 1024 by 768, both ratios are 1.28, and the result is 8 + 10 * 0.28 = 10.8 points.
double buttonFontSize(double screenWidthTwips, double screenHeightTwips) {
    // The division by 15 is fixed, whatever the screen's real setting.
    const double r = ((screenWidthTwips / 15.0) / 800.0 + (screenHeightTwips / 15.0) / 600.0) / 2.0;
    // A case of its own, not the formula's value: at a ratio of exactly 1 the formula would give
    // 8. A screen of 12000 by 9000 twips takes this branch; a ratio just above or below 1 gives a
    // size close to 8.
    if (r == 1.0) return 9.0;
    return 8.0 + 10.0 * (r - 1.0);
}

namespace {

// A frame's lower edge, inside which its contents end.
constexpr double kFrameEdgePx = 2;

// The polarity column: three polarity buttons, the lead monitor button and
// the Auto Pol box, one under another. Where the frame is too low for them at
// the standard button height (a low screen), the four buttons share the
// height it has, so the box stays inside the frame.
void fitPolarityColumn(LayoutResult& out, double twipsPerPixel) {
    // Works on the finished contents, so it must run after the whole control table. Only tops and
    // heights change; lefts and widths stay as the table set them.
    auto& c = out.contents;
    const auto frame = out.frames.find("Fpolarity");
    // The find and count calls avoid creating entries. Only two of the five controls are tested;
    // the at calls below rely on the table supplying the other three and would throw if one were
    // taken out.
    if (frame == out.frames.end() || !c.count("chkAutoPol") || !c.count("fpol(2)")) return;
    // The frame is in pixels and its contents in twips, so the limit is converted at the screen's
    // actual rate. A frame 160 pixels high at 15 twips per pixel gives (160 - 2) * 15 = 2370.
    const double bottom = (frame->second.height - kFrameEdgePx) * twipsPerPixel;
    // The box is the lowest of the column, so when it fits, all of it fits and the standard
    // heights stay.
    if (c.at("chkAutoPol").bottom() <= bottom) return;
    constexpr const char* kColumn[] = {"fpol(2)", "fpol(3)", "fpol(1)", "butLdMon"};
    constexpr double kRows = std::size(kColumn);
    const double top = c.at("fpol(2)").top;
    // What is left after the box, the top margin and one gap under each button is split evenly.
    // With a limit of 2370, a box of 255 and a top of 240 that is (2370 - 255 - 240 - 12) / 4 =
    // 465.75, where the standard height for this frame would be 480.
    const double height = (bottom - c.at("chkAutoPol").height - top - kRows * kGap) / kRows;
    // With no room even for the gaps the column keeps its standard geometry and runs past the
    // frame, rather than getting buttons of zero or negative height.
    if (height <= 0) return;
    double y = top;
    for (const char* name : kColumn) {
        c.at(name).top = y;
        c.at(name).height = height;
        y += height + kGap;
    }
    // y already includes the gap under the last button, so the box ends exactly on the limit: in
    // the example 240 + 4 * 468.75 = 2115, plus 255 is 2370.
    c.at("chkAutoPol").top = y;
}

}  // namespace

LayoutResult layOutScreen(const LayoutInput& in) {
    LayoutResult out;
    auto& win = out.window;

    // Panel, strip and the small strip button.
    LayoutRect fpar{3, in.toolbarTop + in.toolbarHeight + 3, in.clientWidth * 0.75, in.clientHeight * 0.58};
    // Nothing has been stored yet, so the caller gets empty maps and zero units. The comma
    // expression clears the flag first and then returns the result.
    if (fpar.width < 0 || fpar.height < 0) return out.complete = false, out;
    win["fpar"] = fpar;
    LayoutRect strip{fpar.left, fpar.bottom() + 3, fpar.width, 0};
    // Fills the space down to 3 pixels above the status bar. A window too low for that makes it
    // negative, and the result then holds only fpar.
    strip.height = in.statusBarTop - strip.top - 3;
    if (strip.height < 0) return out.complete = false, out;
    win["Picture1"] = strip;
    win["ecgSize"] = {strip.width - 3, strip.top, px(255), px(615)};

    // Command-log grid, ending at the client area's right edge.
    LayoutRect grid{fpar.width + 6, in.buttonRowTop + in.buttonRowHeight + 3, 0, 0};
    // The grid starts 3 pixels right of the panel (the panel's left is 3, hence width + 6), so
    // taking 3 off the remaining width puts its right edge exactly on clientWidth.
    grid.width = in.clientWidth - (fpar.left + fpar.width) - 3;
    grid.height = std::floor(fpar.height * 0.6);
    if (grid.width < 0 || grid.height < 0) return out.complete = false, out;
    win["list1"] = grid;
    // Counts 2 twips less for each pixel than the screen has, which leaves the column narrower
    // than the grid: at 15 twips per pixel, a grid of 200 pixels gets 2600 of its 3000 twips.
    out.list1Column0Twips = std::round(grid.width * (in.twipsPerPixel - 2));

    // Button row beside each other, 5 pixels apart.
    const double bw = px(1050), bh = px(375), btop = px(600);
    win["tbLvint"] = {grid.left, btop, bw, bh};
    win["tbLvprg"] = {win["tbLvint"].right() + 5, btop, bw, bh};
    win["tbLvcancel"] = {win["tbLvprg"].right() + 5, btop, bw, bh};

    // Units.
    out.ColUnit = fpar.width / 3.8;
    out.RowUnit = fpar.height / 6.5;
    out.PanelGapX = 3;
    out.PanelGapY = 3;
    // From pixels to twips: half a column unit is a narrow frame's width, and 12 twips for each of
    // its pixels is 80% of it at 15 twips per pixel. A unit of 300 gives 1800 twips, or 120 of the
    // frame's 150 pixels. The height likewise takes 6 twips per pixel of the row, 40% of it.
    out.BtnWidth = (out.ColUnit / 2) * 12;
    out.BtnHeight = out.RowUnit * 6;
    const double gx = out.PanelGapX, gy = out.PanelGapY;

    // Panel frames: widths, lefts, heights, tops, each step over the whole table.
    auto& fr = out.frames;
    // The passes depend on each other: LeftOfMinusOwn needs the frame's own width, and Below needs
    // the height of the frame above, so widths come before lefts and heights before tops. Looking
    // up an unknown name would silently add an empty frame to the result instead of failing.
    for (const FrameRule& f : kFrames) {
        double w = 0;
        switch (f.w) {
            case FW::Wide:
                w = out.ColUnit + gx;
                break;
            case FW::Narrow:
                w = out.ColUnit / 2;
                break;
            case FW::DoubleFrate:
                w = 2 * fr["Frate"].width;
                break;
            case FW::Tall:
                w = (out.ColUnit / 2) * 2 + 20;
                break;
            case FW::AsFrate:
                w = fr["Frate"].width;
                break;
            case FW::One:
                w = 1;
                break;
            case FW::InitialTwips:
                w = px(f.wTwips);
                break;
        }
        fr[f.name].width = w;
    }
    for (const FrameRule& f : kFrames) {
        // The reference stays valid although the lookups below may insert, because a std::map
        // never moves its elements.
        LayoutRect& r = fr[f.name];
        switch (f.l) {
            case FL::Column:
                r.left = px(kColumnLeftTwips);
                break;
            case FL::After:
                r.left = fr[f.lRef].right() + gx;
                break;
            case FL::LeftOf:
                r.left = fr[f.lRef].left;
                break;
            case FL::LeftOfMinusOwn:
                r.left = fr[f.lRef].left - r.width;
                break;
            case FL::One:
                r.left = 1;
                break;
        }
    }
    for (const FrameRule& f : kFrames) {
        LayoutRect& r = fr[f.name];
        switch (f.h) {
            case FH::Row:
                r.height = out.RowUnit;
                break;
            case FH::TwoRows:
                r.height = 2 * out.RowUnit;
                break;
            case FH::TwiceHeightOf:
                // fdyavi is one row high, so fRRPARA gets two row units, and the two frames
                // measured from it get 5 and 15 pixels more.
                r.height = 2 * fr[f.hRef].height;
                break;
            case FH::HeightOfPlus:
                r.height = fr[f.hRef].height + f.hValue;
                break;
            case FH::InitialTwips:
                r.height = px(f.hValue);
                break;
        }
    }
    for (const FrameRule& f : kFrames) {
        LayoutRect& r = fr[f.name];
        switch (f.t) {
            case FT::Initial:
                r.top = px(f.tTwips);
                break;
            case FT::Below:
                r.top = fr[f.tRef].bottom() + gy;
                break;
            case FT::TopOf:
                r.top = fr[f.tRef].top;
                break;
        }
    }

    // Right column: after the origin shift the panel's left reads 9, so these
    // frames stand the panel's width + 9 pixels from the client's left edge.
    const double columnLeft = fpar.left + fpar.width + 6;
    LayoutRect count{columnLeft, grid.bottom() + 10, px(3015), px(1695)};
    win["Frcount"] = count;
    // Keeps the marker and ECG frames clear of Frcount when it reaches down past the strip's top.
    // With the strip at 480, a count frame ending at 500 puts them at 510, and one ending at 470
    // puts them at 490. Both frames get the same corner and so overlap.
    const double markerTop = count.bottom() > strip.top ? count.bottom() + 10 : strip.top + 10;
    win["frmMrk"] = {columnLeft, markerTop, px(2535), px(1095)};
    win["Frecg"] = {columnLeft, markerTop, px(3015), px(1335)};

    // Controls inside the frames.
    auto& ct = out.contents;
    // Must be set before the loop, which reads it for each BtnTop control. Exactly 9000 twips
    // still counts as a low screen and takes 290.
    out.BtnTop = in.workAreaHeightTwips > 9000 ? 390 : 290;
    for (const ContentRule& c : contentRules()) {
        LayoutRect r;
        switch (c.w) {
            case CW::Btn:
                r.width = out.BtnWidth;
                break;
            case CW::Btn13:
                r.width = out.BtnWidth / 1.3;
                break;
            case CW::Btn13Plus65:
                r.width = out.BtnWidth / 1.3 + 65;
                break;
            case CW::Half:
                r.width = out.BtnWidth / 2;
                break;
            case CW::Fixed:
                r.width = c.wValue;
                break;
        }
        switch (c.h) {
            case CH::Btn:
                r.height = out.BtnHeight;
                break;
            case CH::BtnPlus:
                r.height = out.BtnHeight + c.hValue;
                break;
            case CH::Fixed:
                r.height = c.hValue;
                break;
        }
        switch (c.l) {
            case CL::Fixed:
                r.left = c.lValue;
                break;
            case CL::RightOf:
                // The lookup needs the finished rectangle of the other control, which is there
                // only because each row is stored at the end of its own turn.
                r.left = ct[c.lRef].right() + c.lValue;
                break;
            case CL::LeftOf:
                r.left = ct[c.lRef].left + c.lValue;
                break;
        }
        switch (c.t) {
            case CT::Fixed:
                r.top = c.tValue;
                break;
            case CT::BtnTop:
                r.top = out.BtnTop;
                break;
            case CT::TopOf:
                r.top = ct[c.tRef].top + c.tValue;
                break;
            case CT::BottomOf:
                r.top = ct[c.tRef].bottom() + c.tValue;
                break;
            case CT::FixedOrBelow:
                // With a button height of 300, LNiteRT ends at 360 + 365 = 725, so LniteTM moves
                // from 720 to 728. It then ends at 1028, and LdayTM can keep its fixed 1080.
                r.top = std::max(c.tValue, ct[c.tRef].bottom() + kGap);
                break;
        }
        ct[c.name] = r;
    }
    // Comes after the loop because it compares the placed Auto Pol box with the frame, and changes
    // heights the loop took from BtnHeight.
    fitPolarityColumn(out, in.twipsPerPixel);

    out.BtnFontSize = buttonFontSize(in.screenWidthTwips, in.screenHeightTwips);
    // Fonts do not affect any rectangle here, so this step could not disturb the geometry above.
    // After an early return the map stays empty and BtnFontSize is 0.
    for (const FontRule& f : fontRules()) out.fonts[f.name] = out.BtnFontSize + f.offset;
    return out;
}
