// The ECG log viewer's arithmetic: geometry, scroll bar, the window of
// records, one record's drawing, the cursors, the caption, and reading logs
// that are cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "ecg/ecg_log_reader.h"
#include "ecg/ecg_log_view.h"

namespace {

// Checks the viewer's drawing arithmetic without a window: a record is turned into a list of
// LogStripOp spans and texts, and the tests compare coordinates, colours and strings in that list.
// viewerGeometry comes first, since its marker line, base and offset feed the record drawing and
// its W feeds the scroll bar and the record window. flatRecord gives a record with equal samples,
// so a test sets just the events and texts it is about, and the other helpers pick the ops of
// interest. Cursors, caption and log reader are tested on their own, the reader mostly on
// in-memory streams.
ThrLogRec flatRecord(std::uint8_t sample) {
    ThrLogRec r;
    r.Ecg.Samples.fill(sample);
    return r;
}

// Copies the text ops in drawing order; the START test relies on that order to tell texts[0] from
// texts[1].
std::vector<LogStripOp> textsOf(const std::vector<LogStripOp>& ops) {
    std::vector<LogStripOp> out;
    std::copy_if(ops.begin(), ops.end(), std::back_inserter(out),
                 [](const LogStripOp& op) { return op.kind == LogStripOp::Kind::Text; });
    return out;
}

// Returns the first exact match as a pointer into ops, good only while the vector is unchanged, or
// null when the text was not drawn. Callers assert on null before reading through it.
const LogStripOp* findText(const std::vector<LogStripOp>& ops, const std::string& text) {
    for (const LogStripOp& op : ops)
        if (op.kind == LogStripOp::Kind::Text && op.text == text) return &op;
    return nullptr;
}

// The spans of a colour that start at the marker line and reach `up` or down 14 pixels.
std::vector<int> ticksAt(const std::vector<LogStripOp>& ops, LogStripColour colour, int M, bool up) {
    std::vector<int> xs;
    for (const LogStripOp& op : ops) {
        if (op.kind != LogStripOp::Kind::Span || !(op.colour == colour)) continue;
        // Both ends must match, so spans of other lengths in the same colour are left out. With M
        // = 85, up means 71 to 85 and down means 85 to 99.
        if (up ? (op.y0 == M - 14 && op.y1 == M) : (op.y0 == M && op.y1 == M + 14)) xs.push_back(op.x);
    }
    return xs;
}

}  // namespace

TEST(ViewerGeometry, ScrollBarAndWindowOfRecords) {
    const ViewerGeometry g = viewerGeometry(995, 300);
    // A record is 11 pixels wide, so 995 / 11 = 90.45 gives 90 whole records.
    EXPECT_EQ(g.W, 90);
    EXPECT_EQ(g.base, 150 + 75);
    EXPECT_EQ(g.markY, 85);
    EXPECT_EQ(g.divisor, 3);   // round(6 - 70/22) = round(2.818)
    EXPECT_EQ(g.offset, 181);  // round(225 - 44)

    const ScrollBarSetup s = scrollBarSetup(2000, g.W);
    EXPECT_TRUE(s.visible);
    EXPECT_EQ(s.max, 1910);
    // Position 0 maps to record 1, and the window takes in W + 1 records, 1 to 91. At position
    // 1910 the same sum gives 1911 to 2001, which is cut to the count of 2000.
    EXPECT_EQ(recordWindow(0, 2000, g.W, {}), (RecordWindow{1, 91}));
    EXPECT_EQ(recordWindow(1910, 2000, g.W, {}), (RecordWindow{1911, 2000}));

    const ScrollBarSetup big = scrollBarSetup(40000, g.W);
    // 40000 - 90 = 39910 would pass 32767, so the range is scaled and one step covers about 39910
    // / 32694 = 1.22 records. Both ends must survive the scaling: position 0 still starts at
    // record 1 and the last position still reaches record 40000.
    EXPECT_EQ(big.max, 32694);
    EXPECT_EQ(recordWindow(1, 40000, g.W, {}).first, 2);
    EXPECT_EQ(recordWindow(0, 40000, g.W, {}).first, 1);
    EXPECT_EQ(recordWindow(big.max, 40000, g.W, {}).last, 40000);
    // At 32767 the window stays where the previous redraw left it.
    EXPECT_EQ(recordWindow(32767, 4000000, g.W, RecordWindow{7, 97}), (RecordWindow{7, 97}));

    // Short logs: no scroll bar; an empty log shows no record.
    EXPECT_FALSE(scrollBarSetup(91, 90).visible);
    // The window takes in W + 1 records, so 91 fit at W = 90 and the 92nd is the first to need the
    // bar.
    EXPECT_TRUE(scrollBarSetup(92, 90).visible);
    EXPECT_FALSE(scrollBarSetup(0, 90).visible);
    EXPECT_EQ(recordWindow(0, 0, 90, {}).last, 0);

    EXPECT_EQ(pageCount(2000, 90), 8);
    EXPECT_EQ(pageCount(0, 90), 1);
    // Ten records make a second, which agrees with the cursors, where one record width of 11
    // pixels reads as 100 ms.
    EXPECT_EQ(logSeconds(2000), 200);
    EXPECT_EQ(viewerGeometry(5, 2).divisor, 6);
    EXPECT_EQ(viewerGeometry(5, 2000).divisor, 1);  // a tall picture: never 0 or less
}

TEST(ViewerRecord, MarkersLabelsAndTexts) {
    const ViewerGeometry g = viewerGeometry(995, 300);
    const int M = g.markY;
    const struct {
        const char* name;
        // A position is a column within the record, so AS at position 2 ticks at 110 + 2 = 112.
        // Atrial code 1 ticks down, 3 up and 6 both ways; ventricular code 2 ticks down, 4 and 6
        // up. Positions 11 and 12 lie beyond columns 0 to 10 and draw no tick.
        std::uint8_t aEvent, aPos, vEvent, vPos;
        // With 0x80 in vEvent, the Ecg layout reads vPos as two numbers: 0x32 is column 2 and a
        // delay of 3 steps, giving ticks at 112 and 112 + 3 * 2 = 118. 0x40 puts LV first; 0x20
        // leaves LV alone, at 118 or, with 0x40, at 112. The Threshold row with 0x84 has a single
        // tick, labelled LV.
        EcgLogLayout layout;
        std::vector<int> atrialDown, atrialUp, ventricularUp, ventricularDown;
        // A label starts 11 pixels left of its tick, as in 112 - 11 = 101, but one belonging to
        // the delayed tick at 118 starts on the tick itself. Threshold labels append a dash and
        // the six characters of ThrVal, padding blanks included.
        std::vector<std::pair<std::string, int>> labels;  // text, x (record at x = 110)
    } cases[] = {
        {"AS and VS", 1, 2, 2, 7, EcgLogLayout::Ecg, {112}, {}, {}, {117}, {{"AS", 101}, {"VS", 106}}},
        {"AP", 3, 0, 0, 0, EcgLogLayout::Ecg, {}, {110}, {}, {}, {{"AP", 99}}},
        {"AS and AP", 6, 4, 0, 0, EcgLogLayout::Ecg, {114}, {114}, {}, {}, {{"AS", 103}, {"AP", 103}}},
        {"atrial code without tick", 7, 1, 0, 0, EcgLogLayout::Ecg, {}, {}, {}, {}, {}},
        {"VP", 0, 0, 4, 3, EcgLogLayout::Ecg, {}, {}, {113}, {}, {{"VP", 102}}},
        {"VS and VP is drawn as VP", 0, 0, 6, 3, EcgLogLayout::Ecg, {}, {}, {113}, {}, {{"VP", 102}}},
        // Bi-ventricular: LV the A-LV delay right of VP, 2 pixels per step.
        {"VP then LV", 0, 0, 0x84, 0x32, EcgLogLayout::Ecg, {}, {}, {112, 118}, {}, {{"VP", 101}, {"LV", 118}}},
        {"LV first then VP", 0, 0, 0xC4, 0x32, EcgLogLayout::Ecg, {}, {}, {112, 118}, {}, {{"LV", 101}, {"VP", 118}}},
        {"LV only", 0, 0, 0xA4, 0x32, EcgLogLayout::Ecg, {}, {}, {118}, {}, {{"LV", 118}}},
        {"LV first, LV only", 0, 0, 0xE4, 0x32, EcgLogLayout::Ecg, {}, {}, {112}, {}, {{"LV", 101}}},
        {"threshold labels",
         1,
         0,
         0x84,
         1,
         EcgLogLayout::Threshold,
         {110},
         {},
         {111},
         {},
         {{"AS-2.5V  ", 99}, {"LV-2.5V  ", 100}}},
        {"threshold VP", 0, 0, 4, 1, EcgLogLayout::Threshold, {}, {}, {111}, {}, {{"VP-2.5V  ", 100}}},
        {"event in another column", 1, 11, 2, 12, EcgLogLayout::Ecg, {}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThrLogRec r = flatRecord(128);
        r.Ecg.AEvent = c.aEvent;
        r.Ecg.APos = c.aPos;
        r.Ecg.VEvent = c.vEvent;
        r.Ecg.VPos = c.vPos;
        setTextField(r.Ecg.TxtA, "812");
        setTextField(r.Ecg.TxtV, "790");
        setTextField(r.ThrVal, "2.5V");
        std::vector<LogStripOp> ops;
        // Goes in as the trace height where the previous record ended and comes back as this
        // record's own last height, so consecutive records join up. The base serves as the
        // starting height when nothing was drawn before.
        int prevY = g.base;
        appendLogStripRecord(r, c.layout, 110, g, kViewerStripStyle, prevY, ops);
        // Whole vectors are compared, so a surplus tick fails the row just as a missing one does.
        EXPECT_EQ(ticksAt(ops, kStripAtrialPen, M, false), c.atrialDown);
        EXPECT_EQ(ticksAt(ops, kStripAtrialPen, M, true), c.atrialUp);
        EXPECT_EQ(ticksAt(ops, kStripVentricularPen, M, true), c.ventricularUp);
        EXPECT_EQ(ticksAt(ops, kStripVentricularPen, M, false), c.ventricularDown);
        for (const auto& [text, x] : c.labels) {
            const LogStripOp* op = findText(ops, text);
            ASSERT_NE(op, nullptr) << text;
            EXPECT_EQ(op->x, x) << text;
            const bool atrial = text.rfind("A", 0) == 0;
            EXPECT_EQ(op->y0, atrial ? M + 30 : M - 25) << text;
        }
        // The interval text depends on the event code and column, not on a tick: code 7 draws no
        // tick but must still give "812 ms".
        if (c.aEvent > 0 && c.aPos < 11) {
            const LogStripOp* t = findText(ops, "812 ms");
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->y0, M + 10);
            EXPECT_EQ(t->colour, kStripTextMagenta);
        }
        // The low four bits are the column and the high four may hold the LV delay. Unmasked, 0x32
        // would be 50 and the bi-ventricular rows would skip this check.
        if (c.vEvent > 0 && (c.vPos & 15) < 11) {
            const LogStripOp* t = findText(ops, "790 ms");
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->y0, M - 45);
        }
    }
}

TEST(ViewerRecord, StartInItsColoursTraceAndGrid) {
    const ViewerGeometry g = viewerGeometry(995, 300);
    ThrLogRec r = flatRecord(255);
    setTextField(r.Ecg.TxtA, "STAR");
    setTextField(r.Ecg.TxtV, "STAR");
    std::vector<LogStripOp> ops;
    int prevY = g.base;
    appendLogStripRecord(r, EcgLogLayout::Threshold, 0, g, kViewerStripStyle, prevY, ops);
    const auto texts = textsOf(ops);
    ASSERT_EQ(texts.size(), 2u);  // drawn once each, at the record's first column
    EXPECT_EQ(texts[0].text, "START");
    EXPECT_EQ(texts[0].colour, kStripTextBlack);    // from TxtV
    EXPECT_EQ(texts[1].colour, kStripTextMagenta);  // from TxtA
    // The same 11-pixel shift as for labels, so the text of a record at x = 0 begins left of the
    // picture.
    EXPECT_EQ(texts[0].x, -11);
    EXPECT_EQ(texts[0].y0, 2);
    // A full-scale sample sits at the offset; the first column joins the previous point.
    EXPECT_EQ(prevY, g.offset);
    const auto trace = std::find_if(ops.begin(), ops.end(), [](const LogStripOp& op) {
        return op.kind == LogStripOp::Kind::Span && op.colour == kStripTracePen;
    });
    ASSERT_NE(trace, ops.end());
    EXPECT_EQ(trace->x, 0);
    EXPECT_EQ(trace->y0, g.offset);
    // The trace came from the base at 225 up to 181, yet y0 holds the smaller value: spans run
    // from top to bottom.
    EXPECT_EQ(trace->y1, g.base);
    // Marker-line dots in all 11 columns, grid dots from a third of the height.
    const auto dots = std::count_if(ops.begin(), ops.end(), [&](const LogStripOp& op) {
        return op.colour == kStripMarkerLine && op.y0 == g.markY && op.y1 == g.markY;
    });
    EXPECT_EQ(dots, 11);
    const auto gridRows = std::count_if(ops.begin(), ops.end(),
                                        [](const LogStripOp& op) { return op.colour == kStripGridPen && op.x == 3; });
    EXPECT_EQ(gridRows, 2 * 10);  // rows 100, 122 ... 298, from columns 2 and 3
    std::vector<LogStripOp> grid;
    appendLogStripGrid(g, kViewerGridFirstX, grid);
    // 990 / 22 + 1 = 46; the next column, 1012, would lie outside the width of 995.
    EXPECT_EQ(grid.size(), 46u);  // columns 0, 22 ... 990
}

TEST(ViewerCursors, ReadoutsAndDragging) {
    const struct {
        int a, b;
        const char* ms;
        const char* bpm;
    } cases[] = {
        {100, 144, " 400 ms", " 150 bpm"}, {100, 133, " 290 ms", " 206 bpm"},  // 33 / 1.1 lies just below 30
        {100, 100, " 0 ms", " 60000 bpm"}, {144, 100, " 400 ms", " 150 bpm"}, {0, 11, " 100 ms", " 600 bpm"},
    };
    for (const auto& c : cases) {
        // The distance counts without its sign, and each 1.1 pixels make 10 ms, cut to whole tens:
        // 44 pixels give 400 ms, 33 give 290. The rate is 60000 / ms, also cut, so 290 gives 206.
        // At distance 0 the rate is 60000 instead of a division by zero.
        const CursorReadout r = cursorReadout(c.a, c.b);
        EXPECT_EQ(r.msText, c.ms);
        EXPECT_EQ(r.bpmText, c.bpm);
    }

    ViewerCursors cur;
    cur.press(200);
    EXPECT_TRUE(cur.visible());
    EXPECT_EQ(cur.line1(), 200);
    EXPECT_EQ(cur.line2(), 230);
    cur.press(215);  // neither line: nothing
    EXPECT_EQ(cur.held(), ViewerCursors::Held::None);
    cur.press(230);
    EXPECT_EQ(cur.held(), ViewerCursors::Held::Line2);
    cur.move(244, 995);
    EXPECT_EQ(cur.line2(), 244);
    EXPECT_EQ(cur.readout().msText, " 400 ms");
    cur.release();
    cur.move(300, 995);
    EXPECT_EQ(cur.line2(), 244);  // not held any more
    cur.press(200);
    cur.move(996, 995);  // dragged out of the picture
    EXPECT_FALSE(cur.visible());
    EXPECT_EQ(cur.held(), ViewerCursors::Held::None);
    cur.press(50);
    EXPECT_EQ(cur.line1(), 50);
    EXPECT_TRUE(cur.overLine(80));
}

TEST(ViewerCaption, SerialFromTheFileName) {
    EXPECT_EQ(viewerCaption("/logs/Halvor/C501.mex", EcgLogLayout::Ecg), "Marker-ECG Window: Sr.No.-C501");
    EXPECT_EQ(viewerCaption("c:\\LogFiles\\Trevane\\T77AM.MEX", EcgLogLayout::Ecg), "Marker-ECG Window: Sr.No.-T77AM");
    // The serial runs from the last separator, slash or backslash, to the extension's dot. The dot
    // in the folder name must not end it, and the layout does not alter the caption.
    EXPECT_EQ(viewerCaption("/x.m/R12.thx", EcgLogLayout::Threshold), "Marker-ECG Window: Sr.No.-R12");
    EXPECT_EQ(viewerCaption("noext", EcgLogLayout::Ecg), "Marker-ECG Window: Sr.No.-noext");
}

TEST(EcgLogReader, WholeRecordsOfCutAndEmptyLogs) {
    std::string bytes(45 * 3 + 20, '\0');
    bytes[45] = 7;       // record 2, first sample
    bytes[45 + 33] = 3;  // record 2, AEvent
    EcgLogReader reader(std::make_unique<std::istringstream>(bytes), EcgLogLayout::Ecg);
    EXPECT_EQ(reader.count(), 3);
    // Record numbers start at 1, so record n begins at byte (n - 1) * 45.
    const auto r2 = reader.read(2);
    ASSERT_TRUE(r2);
    EXPECT_EQ(r2->Ecg.Samples[0], 7);
    EXPECT_EQ(r2->Ecg.AEvent, 3);
    // Ecg records carry no threshold value, so the field keeps its six blanks.
    EXPECT_EQ(std::string(r2->ThrVal.begin(), r2->ThrVal.end()), "      ");
    EXPECT_FALSE(reader.read(4));  // the cut record
    EXPECT_FALSE(reader.read(0));
    // A failed std::istream stays failed until cleared, so an error left over from record 4 would
    // make this read fail too.
    EXPECT_TRUE(reader.read(1));  // reading on after a failed read

    // The unique_ptr hands the stream over to the reader, so each reader gets its own.
    EcgLogReader thr(std::make_unique<std::istringstream>(bytes), EcgLogLayout::Threshold);
    EXPECT_EQ(thr.count(), 3);  // 155 bytes: three 51-byte records

    EcgLogReader empty(std::make_unique<std::istringstream>(std::string()), EcgLogLayout::Ecg);
    EXPECT_EQ(empty.count(), 0);
    EXPECT_FALSE(empty.read(1));

    std::string error;
    EXPECT_FALSE(EcgLogReader::open("/nonexistent/folder/C1.mex", EcgLogLayout::Ecg, &error));
    EXPECT_FALSE(error.empty());
    reader.close();
    EXPECT_FALSE(reader.isOpen());
    EXPECT_FALSE(reader.read(1));
}
