/*
 * Checks the AV delay picker through its two entry points: layoutPicker, which turns a PickerInput
 * into captions, visible buttons and red conflicts, and pickValue, which returns the parameters as
 * they stand after a button is chosen. The tests walk tables of cases and name a failing row by
 * trace or streamed text. Conflicts are covered twice: model 21 is judged from stored parameter
 * indexes, model 6 mainly from text shown on the panel. Selectors choose which delay is edited, so
 * the same index can land in different fields.
 */
#include <gtest/gtest.h>

#include "picker_test_support.h"

namespace {
const PickerId kAv = PickerId::AvDelay;

TEST(AvDelayPicker, APickKeepsTheSensedDelayOneStepBelowThePaced) {
    struct Case {
        std::int16_t model;
        int selector;
        int index;
        // Expected fields after the pick. The row for model 12 with selector 2 expects 7, 9 and 3,
        // the starting values, because that selector stores nothing there.
        std::int16_t lavi, lav2, lalvi, avi1, avi2;
    } cases[] = {
        {12, 0, 0, 0, 9, 3, 0, 0}, {12, 0, 5, 5, 4, 3, 0, 0}, {28, 1, 22, 7, 22, 3, 0, 0}, {28, 1, 5, 6, 5, 3, 0, 0},
        {5, 0, 9, 9, 9, 3, 0, 0},  {5, 1, 9, 9, 9, 3, 0, 0},  {7, 2, 4, 7, 9, 4, 0, 0},    {21, 8, 6, 7, 9, 6, 0, 0},
        {12, 2, 4, 7, 9, 3, 0, 0}, {5, 8, 6, 7, 9, 3, 0, 0},  {2, 0, 5, 7, 9, 3, 0, 0},    {2, 5, 5, 7, 5, 3, 0, 0},
        {28, 6, 4, 7, 9, 3, 4, 0}, {8, 7, 2, 7, 9, 3, 0, 2},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(c.model, c.selector);
        // The starting values differ from one another so that a write to the wrong field shows. On
        // model 12, paced index 5 pulls lav2 down to 4, while index 0 has no step below it and
        // leaves lav2 at 9. On model 28, sensed index 5 puts lavi at 6, while 22, the last index,
        // has no step above it and leaves lavi at 7.
        in.working.lavi = 7;
        in.working.lav2 = 9;
        in.working.lalvi = 3;
        const PickOutcome out = pickValue(kAv, in, c.index);
        SCOPED_TRACE(testing::Message() << c.model << " sel " << c.selector << " index " << c.index);
        EXPECT_EQ(out.working.lavi, c.lavi);
        EXPECT_EQ(out.working.lav2, c.lav2);
        EXPECT_EQ(out.working.lalvi, c.lalvi);
        EXPECT_EQ(out.working.avi1, c.avi1);
        EXPECT_EQ(out.working.avi2, c.avi2);
    }
}

TEST(AvDelayPicker, CaptionsAndRowsOfEachFamily) {
    struct Case {
        std::int16_t model;
        int selector;
        std::string lmo;
        std::string caption;
        // Also the index of the button whose caption is compared with last. Model 12 runs to 22 in
        // steps of 15 ms: 20 + 22 * 15 = 350.
        int lastVisible;
        std::string first, last;
    } cases[] = {
        {12, 0, "", "Pace AV Interval", 22, "20", "350"},   {28, 1, "", "Sens AV Interval", 22, "20", "350"},
        {5, 0, "", "Pace AV Interval", 14, "63", "281"},    {5, 1, "", "Sens AV Interval", 14, " 53", " 272"},
        {7, 2, "DDD", "Pace AV Interval", 14, "63", "281"}, {7, 2, "VDD", "Pace AV Interval", 14, " 53", " 272"},
        {2, 0, "", "Pace AV Interval", 14, "20", "230"},    {21, 8, "", "VV Interval", 7, " 0", " 70"},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(c.model, c.selector);
        // The mode text on the panel picks the row of values for model 7: with "VDD" the paced
        // caption stays, but the buttons carry the 53 to 272 ms row that model 5 shows for sensed
        // delays.
        in.captions.lmo = c.lmo;
        const PickerLayout l = layoutPicker(kAv, in);
        SCOPED_TRACE(testing::Message() << c.model << " sel " << c.selector << " " << c.lmo);
        EXPECT_EQ(l.caption, c.caption);
        EXPECT_EQ(visibleIndexes(l), range(0, c.lastVisible));
        EXPECT_EQ(l.buttons[0].caption, c.first);
        EXPECT_EQ(l.buttons[static_cast<std::size_t>(c.lastVisible)].caption, c.last);
        EXPECT_EQ(l.lvChecksShown, c.selector == 8);
    }
}

TEST(AvDelayPicker, ScaleFamilyConflicts) {
    struct Case {
        const char* what;
        int selector;
        // A plain function pointer, so the lambdas in the table cannot capture anything and must
        // do their work through the ParamSet alone.
        void (*setUp)(ParamSet&);
        std::vector<int> red;
    } cases[] = {
        {"DOO: exactly 250 ms left is red", 0,
         [](ParamSet& w) {
             w.lmo = 10;
             w.lrbpm = 85;  // 300 ms: 35 ms leaves 265, 50 ms leaves exactly 250
         },
         range(2, 22)},
        {"DDD blanking 52 ms wants 72 ms", 0,
         [](ParamSet& w) {
             w.lmo = 8;
             // 52 + 20 = 72 ms is the limit, so 20, 35, 50 and 65 ms turn red and 80 ms does not.
             // The DDI row below has no extra 20 ms, which lets 65 ms pass as well.
             w.lbp = 2;
         },
         range(0, 3)},
        {"DDI blanking 52 ms", 0,
         [](ParamSet& w) {
             w.lmo = 11;
             w.lbp = 2;
         },
         range(0, 2)},
        {"DDD upper rate, one step below", 0,
         [](ParamSet& w) {
             w.lmo = 8;
             w.lurr = 60;  // 200 bpm: 300 ms
             w.lrvp = 0;   // 200 ms: sensed 20 + 15 (i - 1) reaches 100 at i = 7
         },
         // 20 and 35 ms lie within the blanking of 21 ms plus 20
         [] {
             // Two rules paint this row from opposite ends and leave 2 to 6 free, so one range
             // cannot describe it. At i = 6 the sensed delay is 95 ms and still fits under 300 -
             // 200 = 100 ms; at i = 7 it is 110 ms.
             std::vector<int> red{0, 1};
             for (int i = 7; i <= 22; ++i) red.push_back(i);
             return red;
         }()},
        {"sensed DDD upper rule without the V-V part", 1,
         [](ParamSet& w) {
             w.lmo = 8;
             w.lurr = 60;  // 300 ms; atrial refractory 200 ms
             w.lbiv = kTrue;
             // A nonzero V-V step is set so that adding it by mistake would turn lower buttons
             // red. Without it the limit stays at 100 ms: index 5 is 95 ms, index 6 is 110 ms.
             w.lalvi = 5;
         },
         range(6, 22)},
        {"VV bi-ventricular with V automatic measurement", 8,
         [](ParamSet& w) {
             w.lbiv = kTrue;
             w.btAMV = 1;
         },
         range(2, 7)},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(21, c.selector);
        c.setUp(in.working);
        EXPECT_EQ(redIndexes(layoutPicker(kAv, in), 0, c.selector == 8 ? 7 : 22), c.red) << c.what;
    }
}

TEST(AvDelayPicker, TableFamilyConflictsFromThePanel) {
    struct Case {
        const char* what;
        int selector;
        int mode;
        // Designated initialisers must follow the declaration order of PanelCaptions, so new rows
        // have to keep that order.
        PanelCaptions captions;
        std::vector<int> red;
    } cases[] = {
        {"PVARP and the basic interval",
         0,
         8,
         {.lurr = "", .lpvarp = "300 ms", .lrms = "500 ms"},
         range(9, 14)},  // 300 + 203 > 500
        {"blanking above the delay", 0, 11, {.lrms = "2000 ms", .lbp = "80 ms"}, range(0, 1)},
        {"DOO keeps 250 ms of the basic interval", 0, 10, {}, range(10, 14)},  // 456 - 203 = 253
        {"sensed upper rate while the behaviour is on",
         1,
         9,
         {.lurr = "120 BPM", .lrpp = "300 ms", .lrms = "2000 ms", .lur1 = "2:1 Block"},
         range(10, 14)},  // 300 + 209 > 503
        {"sensed upper rate with the behaviour off",
         1,
         9,
         {.lurr = "120 BPM", .lrpp = "300 ms", .lrms = "2000 ms", .lur1 = "OFF"},
         {}},
        {"no upper rate on the panel", 0, 8, {.lurr = "BPM", .lrpp = "900 ms", .lrms = "2000 ms"}, {}},
    };
    for (const auto& c : cases) {
        PickerInput in = pickerInput(6, c.selector);
        in.working.lmo = static_cast<std::int16_t>(c.mode);
        // Differs on purpose from the panel text in most rows. The PVARP row turns red from index
        // 9 because it uses the panel's 500 ms; 456 ms would start the red lower. The DOO row has
        // no panel text and works from 456 ms.
        in.working.lrbpm = 50;  // 456 ms
        in.captions = c.captions;
        EXPECT_EQ(redIndexes(layoutPicker(kAv, in), 0, 14), c.red) << c.what;
    }
}
}  // namespace
