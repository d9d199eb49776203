#pragma once
// The live ECG strip: every streamed ECG frame becomes 11 columns of a red
// trace in an off-screen ring, with grid, marker ticks, labels and interval
// texts; the ring is swept, 110 columns late, across the visible picture with
// a cursor line. While markers or recording are on, each frame is decoded and
// written to the ECG log.
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QRegion>
#include <QString>
#include <cstdint>
#include <span>
#include <string>

#include "ecg/ecg_log_record.h"
#include "ecg/marker_decoder.h"
#include "ecg/strip_geometry.h"

class QEvent;

// The main-window controls the strip writes.
struct EcgStripControls {
    QPointer<QWidget> Picture1;  // the strip's picture; the strip paints it
    QPointer<QWidget> Line1;     // the sweep cursor inside Picture1 (optional)
    QPointer<QLabel> lblHR;
    QPointer<QWidget> picHR;
    QPointer<QLabel> Laprd;
    QPointer<QLabel> Lvprd;
    QPointer<QLabel> Lavprd;
};

class EcgStrip : public QObject {
    Q_OBJECT
public:
    explicit EcgStrip(const EcgStripControls& controls, QObject* parent = nullptr);
    ~EcgStrip() override;

    // Set-up: geometry from the picture's size, fresh buffers, sweep stopped.
    void restart();
    // Clears both buffers and the picture.
    void clear();
    // Releases the buffers.
    void release();
    // One strip step for the first ECG frame in `rxBuf`.
    void drawFirstFrame(std::span<const std::uint8_t> rxBuf);
    // One strip step for the ECG frame at `pos` of `rxBuf`, where the
    // receive handler found it.
    void drawFrameAt(std::span<const std::uint8_t> rxBuf, std::size_t pos);

    // The marker decoder's state and the records written for the frame being drawn.
    MarkerState& markers() { return Markers; }
    const EcgLogRec& ecgRecord() const { return EcgRecBuf; }
    const ThrLogRec& thresholdRecord() const { return ThrRecBuf; }
    // The last record written to the ECG log and to the threshold log.
    std::int64_t ecgRecordNo() const { return EcgRecNo; }
    std::int64_t thresholdRecordNo() const { return ThrRecNo; }
    // Sets the record counter of the ECG log (or the threshold log) from its
    // file before a recording starts: marker telemetry on, ECG recording on,
    // or a live threshold test.
    void startEcgLogCounter();
    void startThresholdLogCounter();
    // The interval labels Laprd, Lvprd and Lavprd read "0" until the next interval.
    void zeroIntervals();

    const QImage& drawBuffer() const { return draw_; }
    const QImage& showBuffer() const { return show_; }
    const StripGeometry& geometry() const { return geom_; }
    int drawColumn() const { return EcgCol; }
    int showColumn() const { return EcgShowCol; }
    bool sweepOn() const { return EcgSweepOn; }

protected:
    // Paints the display buffer into Picture1, stretched to its height.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A log record could not be written (reported once until writing works
    // again), with the reason the write gave.
    void logWriteFailed(const QString& path, const QString& reason);

private:
    void draw(const EcgFrameView& frame, std::span<const std::uint8_t> rxBuf);
    // A threshold step's first event: "START" in the ventricular or atrial text row.
    void drawStartText(bool ventricle);
    void stepColumn(std::span<const std::uint8_t, kEcgSamples> samples, int k, QRegion& changed);
    // Column of a marker: its offset from the frame's first column, or from
    // the previous frame's when it came late (the late flag is then cleared).
    long long markerColumn(bool& late, long long pos);
    void drawAtrialMarker();
    void drawVentricularMarker();
    void copyTexts();
    void drawScratchTexts(int y, const QString& caption, const QString& label, const QColor& colour);
    void writeRecords(bool ecgLog, bool thrLog, bool lateA, bool lateV);
    void vline(const QColor& colour, int x, int y0, int y1);  // y1 not drawn, as the strip's lines end
    void showLabels();
    void moveCursor(int x);

    EcgStripControls c_;
    QImage draw_;
    QImage show_;
    QFont textFont_;
    bool setUp_ = false;
    bool splashChecked_ = false;
    bool writeFailed_ = false;
    StripGeometry geom_;
    HeartRateState hr_;

    int EcgCol = 0;
    int EcgPrevX = 0;
    int EcgPrevY = 0;
    int EcgShowCol = 0;
    int EcgCopyCol = 0;
    bool EcgSweepOn = false;
    long long EcgGridCount = 0;
    long long MarkAX = 0;
    long long MarkVX = 450;
    long long MarkLVX = 0;
    int MarkATextY = 0;
    int MarkVTextY = 0;
    bool MarkATextOn = false;
    int MarkATextCol = 0;
    bool MarkVTextOn = false;
    int MarkVTextCol = 0;
    std::string MarkALabel;
    std::string MarkVLabel;

    MarkerState Markers;        // marker decoder state and interval label captions
    EcgLogRec EcgRecBuf;        // record of the frame being drawn, ECG log
    ThrLogRec ThrRecBuf;        // record of the frame being drawn, threshold log
    std::int64_t EcgRecNo = 0;  // last record written to the ECG log
    std::int64_t ThrRecNo = 0;  // last record written to the threshold log
};

// Creates the strip for a main window whose controls carry the names
// Picture1 (with its child Line1), lblHR, picHR, Laprd, Lvprd and Lavprd,
// and registers it as the application's strip. The window owns it.
EcgStrip* attachEcgStrip(QWidget* mainWindow);

// The strip registered in the ECG state (ecgState().strip).
void restartStrip();
void drawEcgFrame(std::span<const std::uint8_t> rxBuf);
void drawEcgFrameAt(std::span<const std::uint8_t> rxBuf, std::size_t pos);
void releaseStrip();
