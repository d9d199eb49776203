#pragma once
// Arithmetic of the live strip: scaling by the strip's height, the ring of
// columns, the heart-rate count, and the marker labels.
#include <optional>
#include <span>
#include <string>

#include "ecg/ecg_frame.h"

inline constexpr int kEcgGridStep = 22;
inline constexpr int kEcgRingCols = 329;     // the ring has columns 0..329
inline constexpr int kEcgTextX = 400;        // text scratch area of the drawing buffer
inline constexpr int kColumnsPerFrame = 11;  // one column per three samples
inline constexpr int kSweepLag = 110;        // the sweep starts once this many columns are drawn
inline constexpr int kTickLength = 15;

struct StripGeometry {
    int EcgWidth = 0;
    int EcgHeight = 0;
    int EcgHalf = 0;
    int EcgQuarter = 0;
    int EcgBase = 0;    // the trace's base line
    int EcgDiv = 1;     // sample units per pixel
    int EcgOffset = 0;  // y of the largest sample
    int EcgMarkY = 0;   // the marker line
};

StripGeometry stripGeometry(int width, int height);

// y of the trace for a sample value m (the mean of three samples).
int traceY(double m, const StripGeometry& g);

// Column at which a marker's offset counts: the frame's drawing column, or
// for a late event the previous frame's (11 back, across the ring's end).
int markerBaseColumn(int drawCol, bool late);

// Heart rate: one beat test per frame. A frame counts 99 ms and a sample 3 ms.
struct HeartRateState {
    double EcgPeak = 0;
    int EcgPeakAt = 0;
    long long EcgBeatMs = 0;
};
struct HeartRateResult {
    bool beat = false;       // picHR shown
    std::optional<int> bpm;  // lblHR shows this when set
};
// Folds a column's mean value into the frame's peak (k: index of its first sample).
void notePeak(HeartRateState& s, double m, int k);
// A frame holds a beat when its peak lies `sens` or more above `level`; both
// in sample units.
HeartRateResult beatTest(HeartRateState& s, int level, int sens);

// The strip the beat level was set for: the one a 1024 x 768 screen gives
// the main window. Its offset, taken as a sample value, is the level a peak
// must pass, whatever the height of the strip that draws it: the offset
// itself is a place in pixels and grows with the strip, and read as a sample
// value on a taller strip it lies above every peak (no beat, no rate), on the
// window's first 129-pixel strip below the trace's own base line (a beat in
// every frame, no rate either).
inline constexpr int kBeatStripHeight = 245;
int beatLevel();

// Labels of the markers.
struct LvSettings {
    bool biv = false;
    bool lvFirst = false;
    bool lvOnly = false;
};
// Atrial label for codes 1, 3 and 6; empty for others. During a threshold
// test the value under test follows.
std::string atrialMarkerLabel(int aEvent, const std::optional<std::string>& thrValue);
std::string ventricularMarkerLabel(int vEvent, const LvSettings& lv, const std::optional<std::string>& thrValue);
