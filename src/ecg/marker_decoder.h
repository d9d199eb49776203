#pragma once
// Decoding of the pace and sense markers that the wand sends after each ECG
// frame: one atrial and one ventricular event per frame for the strip, the
// running time between events, and the A-A, V-V and AV interval labels.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ecg/ecg_frame.h"

// Atrial event codes for the strip and the log.
inline constexpr int kEventAS = 1;
inline constexpr int kEventAP = 3;
inline constexpr int kEventASAP = 6;
// Ventricular event codes.
inline constexpr int kEventVS = 2;
inline constexpr int kEventVP = 4;
inline constexpr int kEventVSVP = 6;

// What the decoder reads of the pacemaker's identity and parameters.
struct MarkerParams {
    int modelCode = 0;         // ModelCode
    int workingMode = 0;       // WorkingParams.lmo
    bool biv = false;          // WorkingParams.lbiv is on
    int programmedMode = 0;    // ProgrammedParams.lmo
    std::uint8_t image19 = 0;  // ParaImage[19], mode byte
    std::uint8_t image24 = 0;  // ParaImage[24], mode byte of the older dual-chamber family
};

// Decoder state kept between frames; the strip clears the event codes, the
// offset and the late flags once it has drawn a marker.
struct MarkerState {
    std::uint8_t FrameStamp = 0;
    std::uint8_t LastStamp = 0;
    bool StampSeen = false;
    std::uint8_t EventStamp = 0;
    long long StampDelta = 0;
    long long EventOffset = 0;
    long long SinceEvent = 0;
    long long EventGap = 0;
    long long GapToA = 0;
    long long GapToV = 0;
    long long LastAV = 0;
    int AEventKept = 0;
    bool ASeen = false;
    int MarkAEvent = 0;
    int MarkVEvent = 0;
    long long MarkAPos = 0;
    long long MarkVPos = 0;
    bool MarkALate = false;
    bool MarkVLate = false;
    // Captions of the interval labels of the "Interval(ms)" frame.
    std::string Laprd = "0";
    std::string Lvprd = "0";
    std::string Lavprd = "0";
};

// Interval texts for the log record that this frame set (none: unchanged).
struct MarkerTexts {
    std::optional<std::string> TxtA;
    std::optional<std::string> TxtV;
};

// Stamp units per strip column of the marker positions.
inline constexpr double kUnitsPerColumn = 19.8;

// Whether the model belongs to a dual-chamber family for marker decoding.
bool isDualChamberMarkerModel(int modelCode);

// Decodes the marker frame that follows `frame` into `state`. The frame's
// marker items must lie inside the buffer (frame.markerFits).
MarkerTexts decodeMarkerFrame(MarkerState& state, const MarkerParams& params, const EcgFrameView& frame);
