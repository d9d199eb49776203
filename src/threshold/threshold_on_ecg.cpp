/*
 * Turns the marker frame that comes with an ECG frame into timed heart events while a threshold
 * test runs. thresholdStripStep is the entry: it calls Decode_ThrVal, which sums stamp differences
 * in MarkerState and passes on to labelEvents, where model group, mode and marker code decide
 * chamber and event. Interval texts return through ThrDecodeResult into the log record, while
 * events and positions stay in the state. Intervals build up from call to call, so frames must
 * arrive in order with the same state. StripShare carries the start mark, countdown and result.
 */
#include "threshold/threshold_on_ecg.h"

#include "dialogs/picker_text.h"
#include "ecg/ecg_frame.h"
#include "threshold/threshold_rules.h"

namespace threshold {

namespace {

// Marker frame bytes after the ECG frame's first byte: its length byte and
// the first item bytes.
constexpr std::size_t kMarkerLength = 40;
constexpr std::size_t kFirstItem = 41;
// Stamp units per strip column of the threshold decoder's positions.
constexpr long long kThrUnitsPerColumn = 19;
// Events closer than this (in stamp units halved, i.e. ms) are not labelled.
constexpr double kShortestLabelledGapMs = 25;
// An interval this much shorter than the basic-rate period is a sensed beat.
constexpr double kSensedMarginMs = 15;

// Event codes of the threshold log besides the strip's.
constexpr int kEventAtrialUnlabelled = 7;
constexpr int kEventLvPaced = 132;

// Coded marker bits of the single-chamber rate-responsive family.
constexpr int kSrSensed = 32;
constexpr int kSrPaced = 16;
// Coded marker values (code And 112) of the newer family.
constexpr int kNewerKindMask = 112;
constexpr int kNewerBoth = 112;
constexpr int kNewerAtrialSensed = 16;
constexpr int kNewerAtrialPaced = 48;
constexpr int kNewerSensed = 32;
constexpr int kNewerPaced = 64;

// The newer and the single-chamber rate-responsive families send coded markers.
bool sendsCodedMarkers(std::int16_t modelCode) {
    const Group g = groupOf(modelCode);
    return g == Group::N || g == Group::SR;
}

// Two stamp units make one millisecond, and a half goes to the even number: 1637 units (818.5)
// give 818, 1639 units (819.5) give 820.
std::string msText(long long units) { return std::to_string(roundHalfEven(units / 2.0)); }

bool startsWith(const std::string& s, char c) { return !s.empty() && s.front() == c; }

// Serves two sinks: the state keeps event code and interval text across calls, while out gets a
// text only when this frame labelled an event.
struct Labeller {
    MarkerState& s;
    ThrDecodeResult& out;
    void atrial(int event) {
        s.MarkAEvent = event;
        s.Laprd = msText(s.EventGap);
        out.TxtA = s.Laprd;
    }
    void ventricularLabel() {
        s.Lvprd = msText(s.EventGap);
        out.TxtV = s.Lvprd;
    }
    void ventricular(int event, bool keepPosition = false) {
        s.MarkVEvent = event;
        // Decode_ThrVal writes the new strip column to MarkAPos alone, so a ventricular event
        // copies it from there; with keepPosition the old MarkVPos stands.
        if (!keepPosition) s.MarkVPos = s.MarkAPos;
        ventricularLabel();
    }
};

// A gap of 50 units (25 ms) stops at the first line with events and labels untouched, 51 units go
// on. The SR and newer models return before the timing rule further down is reached.
void labelEvents(MarkerState& s, const ThrDecodeParams& p, int code, ThrDecodeResult& out) {
    if (!(s.EventGap / 2.0 > kShortestLabelledGapMs)) return;
    Labeller l{s, out};
    const std::string& mode = p.modeCaption;
    const bool atrialMode = mode == "OAO" || startsWith(mode, 'A');
    const Group g = groupOf(p.modelCode);

    if (g == Group::SR) {
        // The sensed bit is tested first, so code 48, with both bits set, counts as sensed. Pacing
        // needs a mode starting with A or V and otherwise marks nothing.
        if ((code & kSrSensed) == kSrSensed) {
            atrialMode ? l.atrial(kEventAS) : l.ventricular(kEventVS);
        } else if ((code & kSrPaced) == kSrPaced) {
            if (startsWith(mode, 'A'))
                l.atrial(kEventAP);
            else if (startsWith(mode, 'V'))
                l.ventricular(kEventVP);
        }
        return;
    }
    if (isNewerDualChamber(p.modelCode)) {
        // The masked value must match exactly: 96 joins the bits of 32 and 64, matches no case and
        // marks nothing, while 33 is read as 32.
        switch (code & kNewerKindMask) {
            case kNewerBoth:
                s.MarkAEvent = kEventAtrialUnlabelled;
                break;
            case kNewerAtrialSensed:
                l.atrial(kEventAS);
                break;
            case kNewerAtrialPaced:
                l.atrial(kEventAP);
                break;
            case kNewerSensed:
                l.ventricular(kEventVS, true);
                break;
            case kNewerPaced:
                l.ventricular(p.biv && p.chamber == kLeftVentricle ? kEventLvPaced : kEventVP, true);
                break;
            default:
                break;
        }
        return;
    }
    if (isNewerSingleChamber(p.modelCode)) {
        // The sensed and paced codes name no chamber here, so the programmed mode supplies it. In
        // an atrial mode the interval text goes to both TxtA and TxtV.
        const bool atrialProgrammed = isAtrialMode(p.programmedMode);
        switch (code & kNewerKindMask) {
            case kNewerSensed:
                if (atrialProgrammed)
                    l.atrial(kEventAS);
                else
                    s.MarkVEvent = kEventVS;
                l.ventricularLabel();
                break;
            case kNewerPaced:
                if (p.biv && p.chamber == kLeftVentricle)
                    s.MarkVEvent = kEventLvPaced;
                else if (atrialProgrammed)
                    l.atrial(kEventAP);
                else
                    s.MarkVEvent = kEventVP;
                l.ventricularLabel();
                break;
            default:
                break;
        }
        return;
    }

    // No marker code reaches this point, so the interval decides: with a period caption of 1000
    // the limit is 985 ms, so 1960 units (980 ms) are sensed and 1970 units (985 ms) are not.
    const bool sensed = s.EventGap / 2.0 < leadingValue(p.rateMsCaption) - kSensedMarginMs;
    if (g == Group::Single) {
        if (sensed) {
            atrialMode ? l.atrial(kEventAS) : l.ventricular(kEventVS);
        } else if (startsWith(mode, 'A')) {
            l.atrial(kEventAP);
        } else if (startsWith(mode, 'V')) {
            l.ventricular(kEventVP);
        }
        return;
    }
    // The older dual-chamber families: the chamber list says which chamber a
    // dual-chamber mode's event belongs to.
    if (sensed) {
        if (atrialMode) {
            l.atrial(kEventAS);
        } else if (mode == "OVO" || mode == "ODO" || startsWith(mode, 'V') || startsWith(mode, 'D')) {
            if (p.chamber == kAtrium)
                l.atrial(kEventAS);
            else if (p.chamber == kVentricle)
                l.ventricular(kEventVS);
        }
    } else if (startsWith(mode, 'A')) {
        l.atrial(kEventAP);
    } else if (startsWith(mode, 'V')) {
        l.ventricular(kEventVP);
    } else if (startsWith(mode, 'D')) {
        if (p.chamber == kAtrium)
            l.atrial(kEventAP);
        else if (p.chamber == kVentricle)
            l.ventricular(kEventVP);
    }
}

}  // namespace

ThrDecodeResult Decode_ThrVal(MarkerState& s, const ThrDecodeParams& p, std::span<const std::uint8_t> rx) {
    ThrDecodeResult out;
    // Only the first ECG frame still marked in the buffer is this strip step's;
    // the frames behind it get their own steps.
    const std::optional<std::size_t> start = findEcgFrameStart(rx);
    if (!start) return out;
    const std::size_t i = *start;
    auto at = [&](std::size_t k) -> std::optional<std::uint8_t> {
        if (i + k >= rx.size()) return std::nullopt;
        return rx[i + k];
    };
    const std::optional<std::uint8_t> stamp = at(kStampOffset);
    const std::optional<std::uint8_t> length = at(kMarkerLength);
    const std::optional<std::uint8_t> first = at(kFirstItem);
    // All three bytes are required before the state is touched, so a cut-off frame leaves the
    // running sums as they were.
    if (!stamp || !length || !first) {
        out.ok = false;
        return out;
    }
    const int m = *length;
    const bool coded = sendsCodedMarkers(p.modelCode);
    int code = 0;
    s.FrameStamp = *stamp;

    if (*first != kStampItem) {
        s.StampDelta = absdiff(s.LastStamp, s.FrameStamp);
        s.SinceEvent += s.StampDelta;
        s.LastStamp = s.FrameStamp;
        // A coded frame of length 3 brings a code without a stamp; it is labelled with the
        // EventGap and MarkAPos already in the state.
        if (!coded || m != 3) return out;
        code = *first;
    } else {
        const std::optional<std::uint8_t> eventStamp = at(kFirstItem + 1);
        if (!eventStamp) {
            out.ok = false;
            return out;
        }
        s.EventStamp = *eventStamp;
        // With LastStamp 100, EventStamp 138 and 1600 units summed so far, StampDelta is 38 and
        // EventGap 1638, shown as 819 ms. LastStamp must still be the previous frame's here, so
        // the branches move it on afterwards.
        auto update = [&] {
            s.StampDelta = absdiff(s.LastStamp, s.EventStamp);
            s.SinceEvent += s.StampDelta;
            s.EventGap = s.SinceEvent;
        };
        // Units between the event and this frame's own stamp. Where the sum restarts, the next
        // interval already contains them: stamps 138 and 150 start it at 12.
        const long long rest = absdiff(s.EventStamp, s.FrameStamp);
        auto codeAt = [&](std::size_t k) {
            const std::optional<std::uint8_t> c = at(k);
            if (!c) return false;
            code = *c;
            return true;
        };
        if (coded) {
            switch (m) {
                case 4:
                    // Length 4 takes the gap but lets the sum run on, while length 6 restarts it
                    // at rest; both return unlabelled because they supply no code.
                    update();
                    s.SinceEvent += rest;
                    s.LastStamp = s.FrameStamp;
                    return out;
                case 5:
                    // There is no update for this length: the code is labelled with the gap an
                    // earlier frame left, and just the sum restarts.
                    if (!codeAt(kFirstItem + 2)) {
                        out.ok = false;
                        return out;
                    }
                    s.SinceEvent = rest;
                    break;
                case 6:
                    update();
                    s.SinceEvent = rest;
                    s.LastStamp = s.FrameStamp;
                    return out;
                case 7:
                    update();
                    s.SinceEvent = rest;
                    if (!codeAt(kFirstItem + 4)) {
                        out.ok = false;
                        return out;
                    }
                    break;
                default:
                    break;
            }
        } else if (m == 5) {
            update();
            s.SinceEvent += rest;
            s.LastStamp = s.FrameStamp;
            return out;
        } else {
            update();
            s.SinceEvent = rest;
        }
        s.MarkAPos = s.StampDelta / kThrUnitsPerColumn;
        s.LastStamp = s.FrameStamp;
    }
    labelEvents(s, p, code, out);
    return out;
}

ThrStripOutcome thresholdStripStep(MarkerState& s, ThrLogRec& rec, StripShare& share, const ThrStripInputs& in,
                                   std::span<const std::uint8_t> rx) {
    ThrStripOutcome outcome;
    // Blanked first because the decoder returns a text only for a labelled event; otherwise an
    // earlier interval would stay in the record.
    setTextField(rec.Ecg.TxtA, "");
    setTextField(rec.Ecg.TxtV, "");
    const ThrDecodeResult decoded = Decode_ThrVal(s, in.decode, rx);
    if (decoded.TxtA) setTextField(rec.Ecg.TxtA, *decoded.TxtA);
    if (decoded.TxtV) setTextField(rec.Ecg.TxtV, *decoded.TxtV);
    if (!decoded.ok) {
        outcome.ok = false;
        return outcome;
    }

    // One step start marks one event, the ventricular one when both came;
    // that event gets no marker of its own.
    if (s.MarkVEvent > 0 && share.startMark) {
        // Zeroing the event keeps it out of the record byte and the countdown below. An atrial
        // event of the same frame finds startMark cleared, so it is recorded and counted normally.
        s.MarkVEvent = 0;
        share.startMark = false;
        setTextField(rec.Ecg.TxtV, kStartLogText);
        outcome.startVentricle = true;
    }
    if (s.MarkAEvent > 0 && share.startMark) {
        s.MarkAEvent = 0;
        share.startMark = false;
        setTextField(rec.Ecg.TxtA, kStartLogText);
        outcome.startAtrium = true;
    }
    // Clamps instead of wrapping, since the record holds single bytes: 300 is stored as 255 and -1
    // as 0.
    auto byteOf = [](long long v) { return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 0xFF ? 0xFF : v)); };
    rec.Ecg.AEvent = byteOf(s.MarkAEvent);
    rec.Ecg.APos = byteOf(s.MarkAPos);
    rec.Ecg.VEvent = byteOf(s.MarkVEvent);
    rec.Ecg.VPos = byteOf(s.MarkVPos);

    if (in.counting) {
        // A frame lowers the count once, even with events in both chambers. Starting from 3, the
        // third event reaches 0; if it was paced, the next makes -1 and no decision follows until
        // the count is set afresh.
        if (s.MarkAEvent > 0 || s.MarkVEvent > 0) --share.countdown;
        if (share.countdown == 0 && (s.MarkAEvent == kEventAS || s.MarkVEvent == kEventVS)) {
            const std::int16_t model = in.decode.modelCode;
            const Group g = groupOf(model);
            const int chamber = in.decode.chamber;
            if (isNewerSingleChamber(model)) {
                share.result = in.lstvCaption;
            } else if (g == Group::DR || isNewerDualChamber(model)) {
                // The ventricular line comes second and wins when both hold, as with mode VVI and
                // the atrium selected.
                if (in.workingMode == kModeAAI || chamber == kAtrium) share.result = in.lsttCaption;
                if (in.workingMode == kModeVVI || chamber == kVentricle) share.result = in.lstvCaption;
            } else if (in.chamberListVisible) {
                if (chamber == kAtrium) share.result = in.lsttCaption;
                if (chamber == kVentricle) share.result = in.lstvCaption;
            } else {
                share.result = in.lsttCaption;
            }
            outcome.found = share.result;
        }
    }
    return outcome;
}

}  // namespace threshold
