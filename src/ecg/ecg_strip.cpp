/*
 * Turns streamed ECG frames into trace columns in an off-screen ring, copies them with a delay
 * into the visible picture, and writes log records for them. A frame passes through the draw
 * method, which decodes events into the shared marker state, steps the columns, tests for a heart
 * beat and then writes the records. Marker drawing consumes the decoded events and fills in record
 * texts, so decoding must come first and writing last. Frames are ignored until a restart has
 * built the two images, and again after a release. Threshold steps are reached through optional
 * host hooks, and free functions at the end forward to the one registered strip.
 */
#include "ecg/ecg_strip.h"

#include <QFontMetrics>
#include <QEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <utility>

#include "ecg/ecg.h"
#include "ecg/record_file.h"
#include "model/app_state.h"
#include "platform/log_folders.h"
#include "platform/log_root.h"
#include "platform/user_dialogs.h"

namespace {

// Colours of the strip (red trace, magenta atrial, black ventricular).
const QColor kTraceColour(0xFF, 0x00, 0x00);
const QColor kAtrialColour(0xFF, 0x00, 0xFF);
const QColor kMarkColour(0x00, 0x00, 0x00);
const QColor kGridColour(0xEE, 0xEE, 0xEE);
const QColor kDotColour(0x99, 0x99, 0x99);
const QColor kClearColour(0xFF, 0xFF, 0xFF);

constexpr int kClearAhead = 12;        // columns cleared before a frame is drawn
constexpr int kScratchWidth = 160;     // room for texts right of the scratch origin
constexpr int kVentricularTextY = 70;  // scratch row of the ventricular texts
constexpr int kAtrialTextBelowMark = 20;
constexpr int kVentricularTextTop = 5;
constexpr int kAtrialTextGap = 2;

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The host hooks may be unset; without this one no threshold step counts as running, and the strip
// works as a plain ECG strip.
bool thresholdStepRunning() {
    const auto& running = ecg::host().thresholdStepRunning;
    return running && running();
}

std::string thresholdValueText() {
    const auto& value = ecg::host().thresholdValueText;
    return value ? value() : std::string();
}

// Without a hook the caller gets a default-constructed step, and the markers and the record stay
// as they are.
ecg::ThresholdStripStep thresholdStripStep(MarkerState& markers, ThrLogRec& record,
                                           std::span<const std::uint8_t> frame) {
    const auto& step = ecg::host().thresholdStripStep;
    return step ? step(markers, record, frame) : ecg::ThresholdStripStep{};
}

// The empty optional tells the label functions that no threshold step runs, which an empty string
// could not tell apart from a step without a value.
std::optional<std::string> thrTextIfRunning(bool thr) {
    return thr ? std::optional<std::string>(thresholdValueText()) : std::nullopt;
}

// The model and parameters the marker decoder reads.
MarkerParams currentMarkerParams() {
    const AppState& st = appState();
    MarkerParams p;
    p.modelCode = st.ModelCode;
    p.workingMode = st.WorkingParams.lmo;
    p.biv = st.WorkingParams.lbiv == kTrue;
    p.programmedMode = st.ProgrammedParams.lmo;
    p.image19 = st.ParaImage[19];
    p.image24 = st.ParaImage[24];
    return p;
}

// The strip's buffers are RGB32 images drawn a pixel at a time in every
// frame: their pixels are written straight into the rows, without QImage's
// per-pixel checks. A pixel of RGB32 is opaque, as setPixel writes it.
constexpr QRgb kOpaque = 0xFF000000u;

// Nothing is checked here: the caller must keep y inside the image and pass the bits and the line
// length of the same image, or the write lands outside its memory.
QRgb* pixelRow(uchar* bits, qsizetype bytesPerLine, int y) {
    return reinterpret_cast<QRgb*>(bits + y * bytesPerLine);
}

// Two parameter sets are mixed on purpose of content: lbiv and lalvi come from the working
// parameters, while chkLvFst and chkLVOnly come from the programmed ones.
BivSettings currentBivSettings() {
    const AppState& st = appState();
    return BivSettings{st.WorkingParams.lbiv == kTrue, st.WorkingParams.lalvi, st.ProgrammedParams.chkLvFst == 1,
                       st.ProgrammedParams.chkLVOnly == 1};
}

}  // namespace

// ---- EcgStrip

EcgStrip::EcgStrip(const EcgStripControls& controls, QObject* parent) : QObject(parent), c_(controls) {
    if (c_.Picture1) c_.Picture1->installEventFilter(this);
}

// Returning true for a paint event keeps Picture1 from running its own paint code over the strip;
// every other event passes through untouched. The painter may open on the widget here because the
// filter runs inside its paint event.
bool EcgStrip::eventFilter(QObject* watched, QEvent* event) {
    if (watched != c_.Picture1 || event->type() != QEvent::Paint) return false;
    QPainter p(c_.Picture1);
    p.setClipRegion(static_cast<QPaintEvent*>(event)->region());
    const int h = c_.Picture1->height();
    if (show_.isNull()) {
        p.fillRect(c_.Picture1->rect(), kClearColour);
    } else {
        // Only the height is scaled. The width stays one to one, so column n of the display image
        // appears at x = n, which the cursor and the update rectangles rely on.
        p.drawImage(QRect(0, 0, show_.width(), h), show_);
        if (show_.width() < c_.Picture1->width())
            p.fillRect(QRect(show_.width(), 0, c_.Picture1->width() - show_.width(), h), kClearColour);
    }
    return true;
}

// The geometry is set only when the position or the height differs, which spares needless repaints
// while the sweep stands still.
void EcgStrip::moveCursor(int x) {
    if (!c_.Line1) return;
    const int h = c_.Picture1->height();
    if (c_.Line1->x() != x || c_.Line1->height() != h) c_.Line1->setGeometry(x, 0, c_.Line1->width(), h);
}

EcgStrip::~EcgStrip() {
    release();
    // The pointer is cleared only if it still names this strip, so destroying an old strip does
    // not unregister a newer one.
    if (ecgState().strip == this) ecgState().strip = nullptr;
}

void EcgStrip::startEcgLogCounter() {
    std::filesystem::path p = ecgLogBasePath();
    // The += operator appends the extension to the file name itself; /= would make it a path
    // component of its own.
    p += kEcgLogExt;
    EcgRecNo = recordCounterStart(p, kEcgLogRecLen);
}

void EcgStrip::startThresholdLogCounter() {
    std::filesystem::path p = ecgLogBasePath();
    p += kThrLogExt;
    ThrRecNo = recordCounterStart(p, kThrLogRecLen);
}

void EcgStrip::zeroIntervals() {
    Markers.Laprd = "0";
    Markers.Lvprd = "0";
    Markers.Lavprd = "0";
    showLabels();
}

// Does nothing during a threshold step, so that step keeps its buffers and columns. Otherwise the
// geometry is taken from the picture's present size, and both images and the column positions
// start afresh. The record counters are left alone, so a log goes on at its own position.
void EcgStrip::restart() {
    if (thresholdStepRunning() || !c_.Picture1) return;
    geom_ = stripGeometry(c_.Picture1->width(), c_.Picture1->height());
    ecgState().EcgSens = 20;
    EcgGridCount = 0;
    EcgPrevY = geom_.EcgBase;
    EcgPrevX = 0;
    Markers.MarkAPos = 0;
    Markers.MarkVPos = 0;
    EcgCol = 0;
    MarkVX = 450;

    release();
    // The drawing buffer also holds the text scratch area right of the ring.
    draw_ =
        QImage(std::max(geom_.EcgWidth, kEcgTextX + kScratchWidth), std::max(geom_.EcgHeight, 1), QImage::Format_RGB32);
    // An image that could not be made is only reported. The drawing routines test for a null image
    // themselves, so frames are still decoded and logged without a picture.
    if (draw_.isNull()) showMessage(QStringLiteral("Bitmap Error"), QStringLiteral("OK"));
    show_ = QImage(std::max(geom_.EcgWidth, 1), std::max(geom_.EcgHeight, 1), QImage::Format_RGB32);
    if (show_.isNull()) showMessage(QStringLiteral("ECG Bitmap Error"), QStringLiteral("OK"));
    textFont_ = QFont(QStringLiteral("Arial"));
    textFont_.setPixelSize(12);
    textFont_.setWeight(QFont::Medium);
    setUp_ = true;

    clear();
    // With the sweep off and the columns at 0, the visible picture stays blank until the ring has
    // again run ahead by the sweep lag.
    EcgSweepOn = false;
    EcgShowCol = 0;
    EcgCopyCol = 0;
    splashChecked_ = false;
    c_.Picture1->update();
}

// Only pixels and the cursor's place change; the ring columns, pending markers and texts stay, so
// the next frame carries on where the last one ended.
void EcgStrip::clear() {
    if (!draw_.isNull()) draw_.fill(kClearColour);
    if (!show_.isNull()) show_.fill(kClearColour);
    if (c_.Picture1) {
        moveCursor(0);
        c_.Picture1->update();
    }
}

void EcgStrip::release() {
    draw_ = QImage();
    show_ = QImage();
    // From here on frames are dropped at the entry methods, and the paint filter finds a null
    // image and fills the picture white.
    setUp_ = false;
    if (c_.Picture1) c_.Picture1->update();
}

// Lines may run either way. From 50 to 60 top is 50 and end is 60, so rows 50 to 59 are drawn;
// from 50 to 40 top is 41 and end is 51, so rows 41 to 50 are drawn. The starting row is thus
// included both ways. An x equal to the image width draws nothing, which the marker code uses for
// columns beyond the buffer.
void EcgStrip::vline(const QColor& colour, int x, int y0, int y1) {
    if (draw_.isNull() || x < 0 || x >= draw_.width()) return;
    // Rows y0 up to y1, or down to it, y1 itself not drawn; only those inside.
    const int top = std::max(y1 >= y0 ? y0 : y1 + 1, 0);
    const int end = std::min(y1 >= y0 ? y1 : y0 + 1, draw_.height());
    if (top >= end) return;
    const QRgb rgb = kOpaque | colour.rgb();
    uchar* bits = draw_.bits();
    const qsizetype bpl = draw_.bytesPerLine();
    for (int y = top; y < end; ++y) pixelRow(bits, bpl, y)[x] = rgb;
}

// Puts the interval and the label below it into the scratch area, from where copyTexts moves them
// into the ring a column at a time. The opaque background overwrites the cells of an older text.
// The line distance uses the main window's font height, the same measure copyTexts uses for its
// block height, so change both together.
void EcgStrip::drawScratchTexts(int y, const QString& caption, const QString& label, const QColor& colour) {
    if (draw_.isNull()) return;
    const QFontMetrics main(c_.Picture1->window()->font());
    QPainter p(&draw_);
    p.setFont(textFont_);
    p.setPen(colour);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(kClearColour);
    const QFontMetrics fm(textFont_);
    // drawText takes the baseline, so the ascent is added to make y the top edge of the text.
    p.drawText(QPoint(kEcgTextX, y + fm.ascent()), caption + QStringLiteral("ms"));
    const int labelY = y + main.height() + kAtrialTextGap;
    p.drawText(QPoint(kEcgTextX, labelY + fm.ascent()), label);
}

void EcgStrip::drawStartText(bool ventricle) {
    if (draw_.isNull()) return;
    QPainter p(&draw_);
    p.setFont(textFont_);
    p.setPen(ventricle ? kMarkColour : kAtrialColour);
    p.setBackgroundMode(Qt::OpaqueMode);
    p.setBackground(kClearColour);
    const QFontMetrics fm(textFont_);
    const int y = ventricle ? kVentricularTextY : 0;
    p.drawText(QPoint(kEcgTextX, y + fm.ascent()), QStringLiteral("START"));
    if (ventricle) {
        MarkVLabel = "START";  // the copied width takes in the whole word
        MarkVTextOn = true;
        MarkVTextCol = 0;
        MarkVTextY = kVentricularTextTop;
    } else {
        // Setting the column to 0 and the flag to true starts the copying; the copied width still
        // comes from the Laprd caption, not from this word.
        MarkATextOn = true;
        MarkATextCol = 0;
        MarkATextY = 0;
    }
}

// Must run while EcgCol is still the frame's first column. That holds because pending events are
// drawn in the first column step after decoding. The late flag is read for the base before it is
// cleared, so lateness shifts one marker only.
long long EcgStrip::markerColumn(bool& late, long long pos) {
    Markers.EventOffset = 0;
    const int base = markerBaseColumn(EcgCol, late);
    late = false;
    return base + pos;
}

// An event code outside the three known ones draws no tick and keeps the earlier label, but the
// interval text is still shown and the event is still consumed.
void EcgStrip::drawAtrialMarker() {
    MarkerState& m = Markers;
    MarkAX = markerColumn(m.MarkALate, m.MarkAPos);
    // A marker beyond the buffer is pinned to the image width, which vline rejects; this also
    // keeps the narrowing to int in range at the upper end.
    const int x = static_cast<int>(std::min<long long>(MarkAX, draw_.width()));
    const int y = geom_.EcgMarkY;
    const bool thr = thresholdStepRunning();
    const std::optional<std::string> thrText = thrTextIfRunning(thr);
    const int code = m.MarkAEvent;
    // AP ticks rise from the mark row, AS ticks fall from it, and ASAP draws both.
    if (code == kEventAP || code == kEventASAP) vline(kAtrialColour, x, y, y - kTickLength);
    if (code == kEventAS || code == kEventASAP) vline(kAtrialColour, x, y, y + kTickLength);
    if (code == kEventAP || code == kEventAS || code == kEventASAP) {
        MarkALabel = atrialMarkerLabel(code, thrText);
        MarkATextY = y + kAtrialTextBelowMark;
        if (thr) setTextField(ThrRecBuf.ThrVal, thresholdValueText());
    }
    // Clearing the event keeps the frame's remaining columns from drawing the same marker again.
    m.MarkAEvent = 0;
    // The text goes into the record of the running threshold step, or else into the ECG record;
    // this has to happen before writeRecords.
    setTextField(thr ? ThrRecBuf.Ecg.TxtA : EcgRecBuf.TxtA, m.Laprd);
    drawScratchTexts(0, qs(m.Laprd), qs(MarkALabel), kAtrialColour);
    MarkATextOn = true;
    MarkATextCol = 0;
}

void EcgStrip::drawVentricularMarker() {
    MarkerState& m = Markers;
    MarkVX = markerColumn(m.MarkVLate, m.MarkVPos);
    const int x = static_cast<int>(std::min<long long>(MarkVX, draw_.width()));
    const int y = geom_.EcgMarkY;
    const bool thr = thresholdStepRunning();
    const std::optional<std::string> thrText = thrTextIfRunning(thr);
    const BivSettings biv = currentBivSettings();
    const int code = m.MarkVEvent;
    const bool known = (code & 4) == 4 || code == kEventVS;
    if ((code & 4) == 4) {
        if (biv.biv && !thr) {
            // The second tick is only scheduled here, and stepColumn draws it once the trace gets
            // there. With MarkVX at 100 and lalvi at 10 it is due at column 120.
            MarkLVX = MarkVX + 2LL * biv.lalvi;
            // Together with the test in stepColumn this picks the ticks: without lvOnly both are
            // drawn, with lvOnly and lvFirst just this one, and with lvOnly alone just the
            // scheduled one.
            if (biv.lvFirst || !biv.lvOnly) vline(kMarkColour, x, y, y - kTickLength);
        } else {
            vline(kMarkColour, x, y, y - kTickLength);
        }
    }
    if (code == kEventVS || code == kEventVSVP) vline(kMarkColour, x, y, y + kTickLength);
    if (known) {
        MarkVLabel = ventricularMarkerLabel(code, LvSettings{biv.biv, biv.lvFirst, biv.lvOnly}, thrText);
        MarkVTextY = kVentricularTextTop;
        if (thr) setTextField(ThrRecBuf.ThrVal, thresholdValueText());
    }
    m.MarkVEvent = 0;
    setTextField(thr ? ThrRecBuf.Ecg.TxtV : EcgRecBuf.TxtV, m.Lvprd);
    drawScratchTexts(kVentricularTextY, qs(m.Lvprd), qs(MarkVLabel), kMarkColour);
    MarkVTextOn = true;
    MarkVTextCol = 0;
}

// Each call copies one scratch column of each active text into the current ring column, so a text
// unrolls along with the trace from its marker on. Once the measured width is used up, the scratch
// cells are wiped and the text is switched off.
void EcgStrip::copyTexts() {
    if (draw_.isNull()) return;
    const MarkerState& m = Markers;
    const QFontMetrics main(c_.Picture1->window()->font());
    const int h = main.height();
    auto copyColumn = [&](int fromX, int fromY, int toY) {
        // These bounds and the row test below are needed because pixelRow checks nothing.
        if (fromX < 0 || fromX >= draw_.width() || EcgCol < 0 || EcgCol >= draw_.width()) return;
        uchar* bits = draw_.bits();
        const qsizetype bpl = draw_.bytesPerLine();
        for (int dy = 0; dy < 2 * h + 2; ++dy) {
            const int sy = fromY + dy;
            const int ty = toY + dy;
            if (sy < 0 || sy >= draw_.height() || ty < 0 || ty >= draw_.height()) continue;
            pixelRow(bits, bpl, ty)[EcgCol] = kOpaque | pixelRow(bits, bpl, sy)[fromX];
        }
    };
    if (MarkATextOn) {
        const int w = main.horizontalAdvance(qs(m.Laprd) + QStringLiteral("ms"));
        if (MarkATextCol >= w) {
            QPainter(&draw_).fillRect(QRect(kEcgTextX, 0, w + 10, 2 * h + 5), kClearColour);
            MarkATextOn = false;
            MarkALabel.clear();
        } else {
            copyColumn(kEcgTextX + MarkATextCol, 0, MarkATextY);
            ++MarkATextCol;
        }
    }
    if (MarkVTextOn) {
        // The wider of interval and label counts, so a short interval does not cut off a long
        // label.
        const int w = std::max(main.horizontalAdvance(qs(m.Lvprd) + QStringLiteral("ms")),
                               main.horizontalAdvance(qs(MarkVLabel)));
        if (MarkVTextCol < w) {
            // Both places that start a ventricular text set MarkVTextY to 5, so the subtraction
            // makes row 0 the target.
            copyColumn(kEcgTextX + MarkVTextCol, kVentricularTextY, MarkVTextY - kVentricularTextTop);
            ++MarkVTextCol;
        } else {
            QPainter(&draw_).fillRect(QRect(kEcgTextX, kVentricularTextY, w, 2 * h + 2), kClearColour);
            MarkVTextOn = false;
            MarkVLabel.clear();
        }
    }
}

// Draws one ring column from samples k to k + 2, so k + 2 must stay inside the frame. Grid,
// markers and texts are painted before the trace, which therefore stays on top. Then, unless
// frozen, an older ring column is copied to the display image.
void EcgStrip::stepColumn(std::span<const std::uint8_t, kEcgSamples> s, int k, QRegion& changed) {
    const int H = geom_.EcgHeight;
    // Column kEcgRingCols itself is still used. On wrapping, EcgPrevX goes to 0 too, or the next
    // trace segment would run back across the whole ring. The first columns are cleared here
    // because the frame's own clearing began at the old position.
    if (EcgCol > kEcgRingCols) {
        EcgCol = 0;
        EcgPrevX = 0;
        if (!draw_.isNull()) QPainter(&draw_).fillRect(QRect(0, 0, kClearAhead, H), kClearColour);
    }
    // The visible column wraps on its own, by the picture's width: a picture 300 wide uses columns
    // 0 to 297.
    if (EcgShowCol > c_.Picture1->width() - 3) EcgShowCol = 0;
    if (EcgCopyCol > kEcgRingCols) EcgCopyCol = 0;

    // The grid goes by a running count and not by the column, so its spacing carries on unbroken
    // when the ring wraps.
    if (EcgGridCount % kEcgGridStep == 0) vline(kGridColour, EcgCol, 0, H);
    vline(kDotColour, EcgCol, geom_.EcgMarkY, geom_.EcgMarkY + 1);
    ++EcgGridCount;

    if (Markers.MarkAEvent > 0) drawAtrialMarker();
    if (Markers.MarkVEvent > 0) drawVentricularMarker();
    const BivSettings biv = currentBivSettings();
    // A MarkLVX of 0 means that no second tick is pending. The test is >= and not ==, so a column
    // already passed is still served.
    if (biv.biv && EcgCol >= MarkLVX && MarkLVX > 0) {
        if (!biv.lvFirst || !biv.lvOnly)
            vline(kMarkColour, static_cast<int>(std::min<long long>(MarkLVX, draw_.width())), geom_.EcgMarkY,
                  geom_.EcgMarkY - kTickLength);
        MarkLVX = 0;
    }
    copyTexts();

    for (double y = H / 2.0; y <= H - 1; y += kEcgGridStep) {
        const int yi = static_cast<int>(roundHalfEven(y));
        vline(kGridColour, EcgCol, yi, yi + 1);
    }

    // Three samples make one column: 90, 100 and 110 give a mean of 100. The same mean feeds the
    // peak search that draw() evaluates after the last column.
    const double mean = (s[k] + s[k + 1] + s[k + 2]) / 3.0;
    notePeak(hr_, mean, k);
    const int y = traceY(mean, geom_);
    if (!draw_.isNull()) {
        QPainter p(&draw_);
        p.setPen(QPen(kTraceColour, 0));
        p.drawLine(EcgPrevX, EcgPrevY, EcgCol, y);
    }
    EcgPrevY = y;
    EcgPrevX = EcgCol;
    ++EcgCol;

    // The sweep starts once the ring is far enough ahead; EcgSweepOn then keeps it going when
    // EcgCol wraps to a small value. With a lag of 110, the first copy happens when EcgCol reaches
    // 111 and takes ring column 0. While frozen, both copy positions stand still, though drawing
    // and logging go on.
    if (!ecgState().EcgFrozen && (EcgCol > kSweepLag || EcgSweepOn)) {
        // The host hook is called at the first column shown after a restart, not for each column.
        if (!splashChecked_) {
            if (const auto& scrolling = ecg::host().stripScrolling) scrolling();
            splashChecked_ = true;
        }
        if (!draw_.isNull() && !show_.isNull() && EcgShowCol >= 0 && EcgShowCol < show_.width() &&
            EcgCopyCol >= 0 && EcgCopyCol < draw_.width()) {
            // The const access matters: the non-const bits() detaches a shared QImage, which would
            // copy all its pixels.
            const uchar* from = std::as_const(draw_).bits();
            const qsizetype fromBpl = draw_.bytesPerLine();
            uchar* to = show_.bits();
            const qsizetype toBpl = show_.bytesPerLine();
            const int rows = std::min(show_.height(), draw_.height());
            for (int row = 0; row < rows; ++row)
                pixelRow(to, toBpl, row)[EcgShowCol] =
                    kOpaque | reinterpret_cast<const QRgb*>(from + row * fromBpl)[EcgCopyCol];
        }
        changed += QRect(EcgShowCol, 0, 1, c_.Picture1->height());
        EcgSweepOn = true;
        ++EcgShowCol;
        ++EcgCopyCol;
    }
}

// Writes the current records as they stand, each log with its own counter. The failure flag is set
// by the first failure and cleared by a success, so a run of failures without a success between
// them emits one signal.
void EcgStrip::writeRecords(bool ecgLog, bool thrLog, bool lateA, bool lateV) {
    auto write = [&](const char* ext, std::int64_t& recNo, std::span<const std::uint8_t> bytes) {
        std::filesystem::path path = ecgLogBasePath();
        path += ext;
        // A family folder lost since start-up is made again, so no frame is lost.
        std::error_code ec;
        // The overload with an error code does not throw; a folder that cannot be examined counts
        // as missing.
        if (!std::filesystem::is_directory(path.parent_path(), ec)) createLogFolders(logRoot());
        std::string why;
        if (writeFrameRecord(path, recNo, bytes, LateEvents{lateA, lateV}, &why)) {
            writeFailed_ = false;
        } else if (!writeFailed_) {
            writeFailed_ = true;
            emit logWriteFailed(QString::fromStdString(path.string()), QString::fromStdString(why));
        }
    };
    if (ecgLog) {
        const auto bytes = toBytes(EcgRecBuf);
        write(kEcgLogExt, EcgRecNo, bytes);
    }
    if (thrLog) {
        const auto bytes = toBytes(ThrRecBuf);
        write(kThrLogExt, ThrRecNo, bytes);
    }
}

void EcgStrip::showLabels() {
    const MarkerState& m = Markers;
    if (c_.Laprd) c_.Laprd->setText(qs(m.Laprd));
    if (c_.Lvprd) c_.Lvprd->setText(qs(m.Lvprd));
    if (c_.Lavprd) c_.Lavprd->setText(qs(m.Lavprd));
}

void EcgStrip::drawFirstFrame(std::span<const std::uint8_t> rxBuf) {
    if (!setUp_) return;
    if (const auto frame = firstEcgFrame(rxBuf)) draw(*frame, rxBuf);  // no frame, or one that does not fit: skipped
}

void EcgStrip::drawFrameAt(std::span<const std::uint8_t> rxBuf, std::size_t pos) {
    if (!setUp_) return;
    if (const auto frame = ecgFrameAt(rxBuf, pos)) draw(*frame, rxBuf);
}

// The order is fixed: decode, take the event bytes and late flags, draw, then write. Drawing
// clears events and late flags and fills in record texts, so moving a step would log lost events
// or old texts. An early return skips both drawing and logging of the frame.
void EcgStrip::draw(const EcgFrameView& view, std::span<const std::uint8_t> rxBuf) {
    const EcgState& st = ecgState();
    const EcgFrameView* frame = &view;
    const bool ecgLog = st.MarkerOn || st.EcgRecOn;
    const bool thrLog = thresholdStepRunning();
    if (ecgLog) {
        if (!frame->markerFits) return;
        const MarkerTexts texts = decodeMarkerFrame(Markers, currentMarkerParams(), *frame);
        // A text the decoder does not supply leaves the record's earlier text in place.
        if (texts.TxtA) setTextField(EcgRecBuf.TxtA, *texts.TxtA);
        if (texts.TxtV) setTextField(EcgRecBuf.TxtV, *texts.TxtV);
        showLabels();
        MarkerState& m = Markers;
        const EventBytes ev = eventBytes(m.MarkAEvent, m.MarkAPos, m.MarkVEvent, m.MarkVPos, currentBivSettings());
        EcgRecBuf.AEvent = ev.AEvent;
        EcgRecBuf.APos = ev.APos;
        EcgRecBuf.VEvent = ev.VEvent;
        EcgRecBuf.VPos = ev.VPos;
    }
    if (thrLog) {
        // The hook sees the buffer from the frame's start onwards. The start is capped at the
        // buffer size because subspan with a larger offset is undefined; at the cap the span is
        // empty.
        const ecg::ThresholdStripStep step =
            thresholdStripStep(Markers, ThrRecBuf, rxBuf.subspan(std::min(frame->start, rxBuf.size())));
        showLabels();
        if (!step.carryOn) return;
        if (step.startVentricle) drawStartText(true);
        if (step.startAtrium) drawStartText(false);
    }
    // Events that came without their own time stamp are drawn in the previous
    // frame's columns and recorded with the previous frame.
    const bool lateA = Markers.MarkALate && Markers.MarkAEvent > 0;
    // Both flags are taken now because markerColumn clears the late state during drawing, while
    // writeRecords still needs it afterwards.
    const bool lateV = Markers.MarkVLate && Markers.MarkVEvent > 0;

    // Each log that is written gets the frame's samples.
    if (ecgLog || !thrLog) std::copy(frame->samples.begin(), frame->samples.end(), EcgRecBuf.Samples.begin());
    if (thrLog) std::copy(frame->samples.begin(), frame->samples.end(), ThrRecBuf.Ecg.Samples.begin());

    // With EcgCol at 200, columns 200 to 211 are cleared and the frame's eleven columns fill 200
    // to 210, which leaves a blank gap ahead of the trace.
    if (!draw_.isNull()) QPainter(&draw_).fillRect(QRect(EcgCol, 0, kClearAhead, geom_.EcgHeight + 1), kClearColour);
    QRegion changed;
    const int cursorBefore = EcgShowCol;
    for (int k = 0; k < static_cast<int>(kEcgSamples); k += 3) stepColumn(frame->samples, k, changed);

    // The beat test runs once per frame, after all its peaks are noted. The rate label keeps its
    // last number when no new rate results, while picHR follows the beat of this frame.
    const HeartRateResult hr = beatTest(hr_, beatLevel(), st.EcgSens);
    if (hr.bpm && c_.lblHR) c_.lblHR->setText(QString::number(*hr.bpm));
    if (c_.picHR) c_.picHR->setVisible(hr.beat);

    writeRecords(ecgLog, thrLog, lateA, lateV);

    if (!st.EcgFrozen) {
        const int h = c_.Picture1->height();
        // The column where the cursor stood is repainted too, in addition to the columns just
        // copied.
        changed += QRect(cursorBefore, 0, 1, h);
        moveCursor(EcgShowCol);
        if (!changed.isEmpty()) c_.Picture1->update(changed);
    }
}

// ---- The registered strip

EcgStrip* attachEcgStrip(QWidget* mainWindow) {
    // findChild gives null for a control that does not exist; the strip then skips that label or
    // cursor, and without Picture1 a restart never sets it up.
    EcgStripControls c;
    c.Picture1 = mainWindow->findChild<QWidget*>(QStringLiteral("Picture1"));
    c.Line1 = c.Picture1 ? c.Picture1->findChild<QWidget*>(QStringLiteral("Line1")) : nullptr;
    c.lblHR = mainWindow->findChild<QLabel*>(QStringLiteral("lblHR"));
    c.picHR = mainWindow->findChild<QWidget*>(QStringLiteral("picHR"));
    c.Laprd = mainWindow->findChild<QLabel*>(QStringLiteral("Laprd"));
    c.Lvprd = mainWindow->findChild<QLabel*>(QStringLiteral("Lvprd"));
    c.Lavprd = mainWindow->findChild<QLabel*>(QStringLiteral("Lavprd"));
    auto* strip = new EcgStrip(c, mainWindow);
    ecgState().strip = strip;
    // A record that cannot be written is reported once, never dropped unseen;
    // the box shows after the frame's drawing, outside the receive event.
    QObject::connect(
        strip, &EcgStrip::logWriteFailed, strip,
        [](const QString& path, const QString& reason) {
            showMessage(QStringLiteral("The ECG log could not be written: ") + path +
                            (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason),
                        QStringLiteral("OK"), QString(), QStringLiteral("excl"));
        },
        Qt::QueuedConnection);
    attachStripControls(mainWindow);
    return strip;
}

// This and the forwarding functions below do nothing when no strip is registered, which is also
// the state after the strip's destructor has run.
void restartStrip() {
    if (EcgStrip* s = ecgState().strip) s->restart();
}

void drawEcgFrame(std::span<const std::uint8_t> rxBuf) {
    if (EcgStrip* s = ecgState().strip) s->drawFirstFrame(rxBuf);
}

void drawEcgFrameAt(std::span<const std::uint8_t> rxBuf, std::size_t pos) {
    if (EcgStrip* s = ecgState().strip) s->drawFrameAt(rxBuf, pos);
}

// Frees the images only; the strip stays registered, so a later restartStrip can set it up again.
void releaseStrip() {
    if (EcgStrip* s = ecgState().strip) s->release();
}
