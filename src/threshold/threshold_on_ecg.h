#pragma once
// The threshold test's part of the live strip: while a test runs, each ECG
// frame's marker frame is read by the threshold decoder, the first event
// after each programmed step is marked "START" on the strip and "STAR" in
// the threshold log, the threshold record gets the frame's events, and in the
// automatic test the marker events are counted down until a sensed third
// event finds the threshold.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "ecg/ecg_log_record.h"
#include "ecg/marker_decoder.h"

namespace threshold {

// The values the test and the strip share while a test runs.
struct StripShare {
    bool autoMode = false;      // ThrAuto: the automatic sensing test is armed
    bool startMark = false;     // ThrStartMark: a step was just programmed
    int countdown = 3;          // ThrCountdown: marker events left before the automatic decision
    std::string result = "NO";  // ThrResult: the sensitivity found, "NO" until then
    std::string valueText;      // ThrValText: the value under test, for labels and the log
};
inline constexpr int kEventsPerAutoStep = 3;

// What the threshold decoder reads besides the receive buffer.
struct ThrDecodeParams {
    std::int16_t modelCode = 0;
    bool biv = false;                 // WorkingParams.lbiv on
    std::int16_t programmedMode = 0;  // ProgrammedParams.lmo
    std::string modeCaption;          // caption of the main window's mode button `lmo`
    std::string rateMsCaption;        // caption of the basic-rate period button `lrms`
    int chamber = -1;                 // chamber list index
};

struct ThrDecodeResult {
    bool ok = true;                         // false: the marker frame reaches past the buffer; the strip step ends
    std::optional<std::string> TxtA, TxtV;  // interval texts for the threshold record
};

// `Decode_ThrVal`: reads the marker frame after the first ECG frame of `rx`
// into `state` (events, positions, time accounting, interval labels).
ThrDecodeResult Decode_ThrVal(MarkerState& state, const ThrDecodeParams& params, std::span<const std::uint8_t> rx);

// What the threshold step inside the strip step reads.
struct ThrStripInputs {
    ThrDecodeParams decode;
    bool counting = false;         // the automatic test counts events now (armed, between steps)
    std::int16_t workingMode = 0;  // WorkingParams.lmo
    bool chamberListVisible = false;
    std::string lsttCaption, lstvCaption;  // the sensitivity buttons' captions
};

struct ThrStripOutcome {
    bool ok = true;               // false: the strip step ends here
    bool startVentricle = false;  // draw "START" in the ventricular text row (scratch y 70)
    bool startAtrium = false;     // draw "START" in the atrial text row (scratch y 0)
    // The automatic test found the threshold: the sensitivity reached. The
    // test ends and shows it; the strip draws and writes nothing for this frame.
    std::optional<std::string> found;
};

// Text the strip draws at a step's first event, and the one the log keeps.
inline constexpr const char* kStartText = "START";
inline constexpr const char* kStartLogText = "STAR";

// The threshold step: decodes the frame, marks a step's start, fills the
// event bytes and interval texts of `rec` (its samples and ThrVal are the
// strip's), and counts the automatic test's events.
ThrStripOutcome thresholdStripStep(MarkerState& state, ThrLogRec& rec, StripShare& share, const ThrStripInputs& in,
                                   std::span<const std::uint8_t> rx);

}  // namespace threshold
