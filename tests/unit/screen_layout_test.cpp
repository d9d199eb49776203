// The main window's layout against its worked example and the font-size rule.
#include <gtest/gtest.h>

#include "shell/screen_layout.h"

namespace {

// The input that several tests below copy and then vary. Client area, toolbar, status bar and
// button row are in pixels, the screen and work area in twips at 15 to the pixel. statusBarTop is
// an input of its own and does not follow clientHeight, so a test that changes the height moves
// both to keep the 700 - 675 = 25 pixels between them.
LayoutInput workedExample() {
    LayoutInput in;
    in.clientWidth = 1200;
    in.clientHeight = 700;
    in.toolbarTop = 0;
    in.toolbarHeight = 31;
    in.statusBarTop = 675;
    in.buttonRowTop = 40;
    in.buttonRowHeight = 25;
    in.screenWidthTwips = 1280 * 15;
    in.screenHeightTwips = 1024 * 15;
    in.workAreaHeightTwips = 990 * 15;
    in.twipsPerPixel = 15;
    return in;
}

TEST(ScreenLayout, WorkedExampleWindowLevel) {
    const LayoutResult r = layOutScreen(workedExample());
    // A layout that stopped early has no Picture1, so the lookups below make sense only once the
    // result is complete.
    ASSERT_TRUE(r.complete);
    struct Case {
        const char* name;
        double left, top, width, height;  // negative: not checked
    };
    // The figures hang together. fpar starts at 0 + 31 + 3 = 34 and ends at 440; Picture1 follows
    // 3 pixels lower at 443 and ends at 672, 3 above the status bar. On the right, list1 starts at
    // 3 + 900 + 3 = 906, takes the rest of the 1200 and lies under the buttons at 40 + 25 + 3 =
    // 68.
    const Case cases[] = {
        {"fpar", 3, 34, 900, 406},        {"Picture1", 3, 443, 900, 229},  {"ecgSize", 897, 443, -1, -1},
        {"list1", 906, 68, 294, 243},     {"tbLvint", 906, 40, 70, 25},    {"tbLvprg", 981, 40, 70, 25},
        {"tbLvcancel", 1056, 40, 70, 25}, {"Frcount", 909, 321, 201, 113}, {"frmMrk", 909, 453, -1, -1},
        {"Frecg", 909, 453, -1, -1},
    };
    for (const Case& c : cases) {
        const LayoutRect& g = r.window.at(c.name);
        EXPECT_NEAR(g.left, c.left, 0.01) << c.name;
        EXPECT_NEAR(g.top, c.top, 0.01) << c.name;
        if (c.width >= 0) {
            EXPECT_NEAR(g.width, c.width, 0.01) << c.name;
        }
        if (c.height >= 0) {
            EXPECT_NEAR(g.height, c.height, 0.01) << c.name;
        }
    }
    // In twips, unlike the rectangles: 3822 / 15 = 254.8 pixels, which fits into list1's 294.
    EXPECT_DOUBLE_EQ(r.list1Column0Twips, 3822);
    // In the shifted coordinates the right column reads 915 and the panel 9.
    EXPECT_NEAR(r.window.at("Frcount").left + kOriginShiftPx, 915, 0.01);
    // Together the two checks fix the shift at 6 pixels: 909 + 6 = 915 and 3 + 6 = 9.
    EXPECT_NEAR(r.window.at("fpar").left + kOriginShiftPx, 9, 0.01);
}

TEST(ScreenLayout, WorkedExampleUnitsAndFrames) {
    const LayoutResult r = layOutScreen(workedExample());
    // The units are pixels but the button sizes are twips. BtnWidth comes to six times ColUnit and
    // BtnHeight to six times RowUnit, which at 15 twips per pixel is 0.4 of a unit.
    EXPECT_NEAR(r.ColUnit, 236.84, 0.01);
    EXPECT_NEAR(r.RowUnit, 62.46, 0.01);
    EXPECT_NEAR(r.BtnWidth, 1421.05, 0.01);
    EXPECT_NEAR(r.BtnHeight, 374.77, 0.01);
    EXPECT_EQ(r.PanelGapX, 3);
    EXPECT_EQ(r.PanelGapY, 3);

    // Row tops, each read from the left-column frame of that row.
    struct Row {
        const char* frame;
        double top;
    };
    // Each row lies one RowUnit plus PanelGapY under the one before, 62.46 + 3 = 65.46. The steps
    // add up unrounded, which is why the fifth top is 261.85 and not 4 * 65.46 = 261.84.
    for (const Row& row : {Row{"Frame6", 0}, Row{"Frate", 65.46}, Row{"Frhys", 130.92}, Row{"Frupp", 196.38},
                           Row{"Fravd", 261.85}, Row{"fdyavi", 327.31}})
        EXPECT_NEAR(r.frames.at(row.frame).top, row.top, 0.01) << row.frame;

    struct Frame {
        const char* name;
        double left, width;
    };
    // Neighbours are 3 pixels apart: Frame6 ends at 24 + 239.84 = 263.84 and Frame8 starts at
    // 266.84. Frame6 is one ColUnit plus 3 wide, the other four half a ColUnit.
    const Frame row0[] = {{"Frame6", 24, 239.84},
                          {"Frame8", 266.84, 118.42},
                          {"Fmrr", 388.26, 118.42},
                          {"Fpolarity", 509.68, 118.42},
                          {"frmRR", 631.11, 118.42}};
    for (const Frame& f : row0) {
        EXPECT_NEAR(r.frames.at(f.name).left, f.left, 0.01) << f.name;
        EXPECT_NEAR(r.frames.at(f.name).width, f.width, 0.01) << f.name;
    }
    // Frames that share places and the tall frames that end where their
    // check-box frames begin.
    const auto& fr = r.frames;
    // From here on computed values are mostly compared with each other, so 1e-9 is enough; the
    // figures above are typed with two decimals and need 0.01.
    EXPECT_NEAR(fr.at("Fpolarity").height, 2 * r.RowUnit, 1e-9);
    EXPECT_NEAR(fr.at("fRRPARA").right(), fr.at("frmRR").left, 1e-9);
    EXPECT_NEAR(fr.at("frmatachy").right(), fr.at("frmAT").left, 1e-9);
    EXPECT_NEAR(fr.at("frmNitePara").right(), fr.at("frmNight").left, 1e-9);
    EXPECT_NEAR(fr.at("fRRPARA").height, 2 * fr.at("fdyavi").height, 1e-9);
    EXPECT_NEAR(fr.at("frmatachy").height, fr.at("fRRPARA").height + 5, 1e-9);
    EXPECT_NEAR(fr.at("frmNitePara").height, fr.at("fRRPARA").height + 15, 1e-9);
    EXPECT_NEAR(fr.at("fdyavi").width, 2 * fr.at("Frate").width, 1e-9);
    EXPECT_NEAR(fr.at("Fbv").top, fr.at("Frvref").bottom() + 3, 1e-9);
    EXPECT_NEAR(fr.at("FrmAM").top, fr.at("Frvref").top, 1e-9);
    EXPECT_NEAR(fr.at("frmFeatures").width, 241, 1e-9);
    EXPECT_NEAR(fr.at("frmrtddt").left, fr.at("Frref").left, 1e-9);
    EXPECT_NEAR(fr.at("frmrtddt").top, fr.at("frvm").top, 1e-9);
}

TEST(ScreenLayout, FrameContents) {
    const LayoutResult r = layOutScreen(workedExample());
    const auto& c = r.contents;
    const double bw = r.BtnWidth, bh = r.BtnHeight;
    // The work area of 14850 twips is above the 9000 limit, hence 390 and not 290.
    EXPECT_EQ(r.BtnTop, 390);
    // The polarity frame (about 125 pixels) is too low for four standard
    // buttons and the Auto Pol box: the buttons share what it has.
    const double ph = ((r.frames.at("Fpolarity").height - 2) * 15 - 255 - 240 - 4 * 3) / 4;
    // In numbers: the frame is 2 * 62.46 = 124.92 pixels high, and less 2 pixels that is 1843.85
    // twips. Taking off the box (255), the top offset (240) and four gaps of 3 leaves 1336.85, so
    // ph is about 334.2 against the standard 374.77.
    struct Case {
        const char* name;
        double left, top, width, height;
    };
    // Twips, measured inside the frame. LniteTM shows the push-down: 360 + 374.77 + 65 + 3 =
    // 802.77 is past the fixed top of 720, so the computed place wins.
    const Case cases[] = {
        {"sno", 120, 390, bw, bh},
        {"model", 120 + bw + 80, 390, bw, bh},
        {"bats", 150, 390, bw, bh},
        {"lrms", 120 + bw + 60, 390, bw, bh},
        {"Hsrch", 120 + bw + 60, 390, bw, bh},
        {"ldyavi", 120 + 2 * bw / 1.3, 390, bw / 1.3, bh},
        {"fpol(2)", 120, 240, bw, ph},
        {"fpol(1)", 120, 240 + 2 * (ph + 3), bw, ph},
        // Under the lead monitor button, the last of the column.
        {"chkAutoPol", 240, 240 + 4 * (ph + 3), 1215, 255},
        {"Label6", 120 + 2 * bw / 1.3 + 360, 240, bw / 1.3 + 65, bh},
        {"avi(0)", 120 + bw / 1.3 - 9, 240 + bh, bw / 1.3, bh},
        {"Lentrycnt", 120, 375 + bh + 65 + 88, bw, bh},
        // The night rows are taller than their fixed tops allow: each goes
        // under the one above.
        {"LniteTM", 120, 360 + bh + 65 + 3, bw, bh},
        {"Lcolon1", 120 + bw + bw / 2, 360 + bh + 65 + 3 - 50, 120, bh - 30},
        {"butNitemin", 120 + bw + bw / 2 + 120, 360 + bh + 65 + 3 + 15, bw / 2, bh},
        {"LdayTM", 120, 360 + 2 * bh + 65 + 6, bw, bh},
        {"Lcolon2", 120 + bw + bw / 2, 360 + 2 * bh + 65 + 6, 120, bh - 30},
        {"chkNite", 120 + bw + bw / 2 + 10, 240, 975, 255},
    };
    for (const Case& k : cases) {
        const LayoutRect& g = c.at(k.name);
        EXPECT_NEAR(g.left, k.left, 1e-6) << k.name;
        EXPECT_NEAR(g.top, k.top, 1e-6) << k.name;
        EXPECT_NEAR(g.width, k.width, 1e-6) << k.name;
        EXPECT_NEAR(g.height, k.height, 1e-6) << k.name;
    }
}

TEST(ScreenLayout, NightRowsKeepTheirFixedTopsWhileTheButtonsAreLowEnough) {
    LayoutInput in = workedExample();
    in.clientHeight = 400;
    in.statusBarTop = 375;
    const LayoutResult r = layOutScreen(in);
    // Makes sure the input reaches the case under test: BtnHeight must be below 292, or the rows
    // would be pushed down as in FrameContents. The third row lies another 360 lower, so the same
    // bound covers it.
    ASSERT_LT(360 + r.BtnHeight + 65, 720 - 3);
    struct Case {
        const char* name;
        double top;
    };
    // Rows are 360 twips apart, and the minute buttons sit 15 below the top of their row.
    for (const Case& k : {Case{"LNiteRT", 360}, Case{"LniteTM", 720}, Case{"butNitehrs", 720}, Case{"butNitemin", 735},
                          Case{"LdayTM", 1080}, Case{"butDayhrs", 1080}, Case{"butDaymin", 1095}})
        EXPECT_NEAR(r.contents.at(k.name).top, k.top, 1e-6) << k.name;
}

// The closing check chooses its expectation from the computed sizes, not from the client height.
// At 700, 240 + 4 * 377.77 + 255 = 2006.08 is more than 1873.85 - 30 = 1843.85, so there the
// buttons must come out lower than BtnHeight.
TEST(ScreenLayout, PolarityColumnStaysInsideItsFrameOnLowScreens) {
    for (const double clientHeight : {500.0, 600.0, 700.0, 1000.0}) {
        LayoutInput in = workedExample();
        in.clientHeight = clientHeight;
        in.statusBarTop = clientHeight - 25;
        const LayoutResult r = layOutScreen(in);
        const auto& c = r.contents;
        // Frames are in pixels and their contents in twips, so the height is converted before the
        // two are compared.
        const double frameTwips = r.frames.at("Fpolarity").height * 15;
        EXPECT_LE(c.at("chkAutoPol").bottom(), frameTwips) << clientHeight;
        // One under another, the lead monitor button as high as the others.
        EXPECT_NEAR(c.at("fpol(2)").top, 240, 1e-6) << clientHeight;
        EXPECT_NEAR(c.at("butLdMon").height, c.at("fpol(2)").height, 1e-6) << clientHeight;
        EXPECT_NEAR(c.at("chkAutoPol").top, c.at("butLdMon").bottom() + 3, 1e-6) << clientHeight;
        // Buttons keep the standard height wherever the frame has room for it.
        if (240 + 4 * (r.BtnHeight + 3) + 255 <= frameTwips - 30)
            EXPECT_NEAR(c.at("butLdMon").height, r.BtnHeight, 1e-6) << clientHeight;
        else
            EXPECT_LT(c.at("butLdMon").height, r.BtnHeight) << clientHeight;
    }
}

TEST(ScreenLayout, FontSizeByScreen) {
    struct Case {
        int w, h;
        double size;
    };
    // The size does not simply grow with the screen: 832 x 624 gives 8.4, less than the 9 of 800 x
    // 600. A plain scale factor would fail here.
    const Case cases[] = {{800, 600, 9}, {1024, 768, 10.8},    {1280, 1024, 14.5333}, {1920, 1080, 19},
                          {640, 480, 6}, {1366, 768, 12.9375}, {832, 624, 8.4}};
    for (const Case& c : cases) {
        EXPECT_NEAR(buttonFontSize(c.w * 15.0, c.h * 15.0), c.size, 1e-3) << c.w << "x" << c.h;
    }
    // The offsets of the font table at 800 x 600.
    LayoutInput in;
    in.clientWidth = 800;
    in.clientHeight = 500;
    in.toolbarHeight = 31;
    in.statusBarTop = 480;
    in.screenWidthTwips = 800 * 15;
    in.screenHeightTwips = 600 * 15;
    const LayoutResult r = layOutScreen(in);
    struct Font {
        const char* name;
        double size;
    };
    // Offsets from the base size of 9: bats is 1 smaller, atrigrt 2, model 3 and butLdMon 4, while
    // the others keep the base.
    for (const Font& f : {Font{"lmo", 9}, Font{"Frame6", 9}, Font{"bats", 8}, Font{"atrigrt", 7}, Font{"entrycnt", 9},
                          Font{"model", 6}, Font{"butLdMon", 5}, Font{"chkLvFst", 9}})
        EXPECT_DOUBLE_EQ(r.fonts.at(f.name), f.size) << f.name;
}

TEST(ScreenLayout, ButtonTopAndMarkerLegendThresholds) {
    struct Case {
        double workAreaTwips;
        int btnTop;
    };
    // The limit belongs to the lower case: 9000 twips, or 600 pixels, still gives 290, and one
    // twip more gives 390.
    for (const Case& c : {Case{9000, 290}, Case{9001, 390}, Case{7000, 290}}) {
        LayoutInput in = workedExample();
        in.workAreaHeightTwips = c.workAreaTwips;
        EXPECT_EQ(layOutScreen(in).BtnTop, c.btnTop) << c.workAreaTwips;
    }
    // Frcount's bottom level with the strip's top counts as above it; one
    // pixel lower puts the legend under Frcount instead.
    LayoutInput in = workedExample();
    // Here Frcount ends at 321 + 113 = 434, above the strip's top at 443, so the legend goes 10
    // pixels under that top, at 453.
    const LayoutResult base = layOutScreen(in);
    EXPECT_NEAR(base.window.at("frmMrk").top, base.window.at("Picture1").top + 10, 1e-9);
    in.buttonRowTop = 40 + 9;  // grid 9 px lower: Frcount's bottom 443, level with the strip
    LayoutResult level = layOutScreen(in);
    // Confirms the exact tie first; without it the next check could pass without touching the
    // boundary.
    EXPECT_NEAR(level.window.at("Frcount").bottom(), level.window.at("Picture1").top, 1e-9);
    EXPECT_NEAR(level.window.at("frmMrk").top, level.window.at("Picture1").top + 10, 1e-9);
    // Frcount now ends at 444, so the legend moves to 454.
    in.buttonRowTop = 40 + 10;
    LayoutResult below = layOutScreen(in);
    EXPECT_NEAR(below.window.at("frmMrk").top, below.window.at("Frcount").bottom() + 10, 1e-9);
    EXPECT_NEAR(below.window.at("Frecg").top, below.window.at("frmMrk").top, 1e-9);
}

TEST(ScreenLayout, TooSmallScreenStopsAtTheStrip) {
    LayoutInput in = workedExample();
    in.statusBarTop = 400;  // above the panel's bottom
    // The panel would end at 34 + 406 = 440, below the status bar, which leaves the strip no
    // height. What was placed before stays in the result, so a caller has to look at complete
    // before reading frames or the font size.
    const LayoutResult r = layOutScreen(in);
    EXPECT_FALSE(r.complete);
    EXPECT_TRUE(r.window.count("fpar"));
    EXPECT_FALSE(r.window.count("Picture1"));
    EXPECT_TRUE(r.frames.empty());
    EXPECT_EQ(r.BtnFontSize, 0);
}

}  // namespace
