/*
 * Builds the request that asks the pacemaker for lead impedance, finds the answer among the
 * received bytes and decides what the user sees and the log records. impedanceRequest picks a
 * script by model family, findImpedanceAnswer walks the received frames and returns a kind with
 * readings or a refusal reason, and measurementOutcome turns that into box, buttons, log entry and
 * channel results. The functions share no state: the caller carries the answer from one to the
 * next and supplies the timeout kind, which the search never reports.
 */
#include "services/impedance_measurement.h"

#include <algorithm>
#include <array>
#include <vector>

#include "link/link_frame.h"
#include "link/reply_extraction.h"
#include "model/model_catalogue.h"
#include "platform/text_table.h"

namespace impedance {

namespace {

// Mode indexes of the newer family's request.
bool isAtrialModeIndex(int i) { return (i >= 4 && i <= 7) || (i >= 22 && i <= 24); }
bool isVentricularOrVddModeIndex(int i) { return (i >= 0 && i <= 3) || i == 9 || i == 15 || (i >= 19 && i <= 21); }

constexpr std::uint8_t kImpedanceEcho = 100;
// Last start position the search looks at.
constexpr int kLastSearchStart = 96;

constexpr std::uint8_t kStepOpening[] = {1, 1, 1, 0xF4};
// Request tails after the step opening.
constexpr std::uint8_t kRateResponsiveScript[] = {170, 3,  1,   5,  1,  6,   1,  1,  1,  0xF4, 54,
                                                  13,  16, 138, 13, 16, 138, 13, 16, 83, 2,    2};
constexpr std::uint8_t kOlderDualScript[] = {170, 3, 1, 5, 1, 6, 16, 54, 9, 0, 163, 16, 83, 2, 2};
// Differs from the dual script only in its last byte, 1 instead of 2.
constexpr std::uint8_t kOlderSingleScript[] = {170, 3, 1, 5, 1, 6, 16, 54, 9, 0, 163, 16, 83, 2, 1};

// The newer family asks for each channel with a group of three bytes sent
// twice, then closes with 83, 2 and the number of channels asked.
constexpr std::uint8_t kGroupAtrial = 138;
constexpr std::uint8_t kGroupVentricular = 137;
constexpr std::uint8_t kGroupLv = 136;
constexpr std::uint8_t kGroupTail[] = {13, 16};
constexpr std::uint8_t kNewerClosing[] = {83, 2};

// The groups go out in the order A, V, LV, the order in which convertNewer reads the reply. With
// biv off, a mode outside both lists sends 138, 13, 16 twice, 137, 13, 16 twice, then 83, 2, 2.
std::vector<std::uint8_t> newerScript(std::int16_t modelCode, std::int16_t modeIndex, bool biv) {
    std::vector<std::uint8_t> groups;
    if (isAtrialModeIndex(modeIndex)) {
        groups = {isNewerSingleChamber(modelCode) ? kGroupVentricular : kGroupAtrial};
    } else if (isVentricularOrVddModeIndex(modeIndex)) {
        groups = {kGroupVentricular};
        if (biv) groups.push_back(kGroupLv);
    } else {
        groups = {kGroupAtrial, kGroupVentricular};
        if (biv) groups.push_back(kGroupLv);
    }
    std::vector<std::uint8_t> script;
    for (std::uint8_t g : groups) {
        for (int twice = 0; twice < 2; ++twice) {
            script.push_back(g);
            script.insert(script.end(), std::begin(kGroupTail), std::end(kGroupTail));
        }
    }
    script.insert(script.end(), std::begin(kNewerClosing), std::end(kNewerClosing));
    script.push_back(static_cast<std::uint8_t>(groups.size()));
    return script;
}

std::string text(int id, std::string_view tail = {}) {
    return numberedText(static_cast<std::int16_t>(id)) + std::string(tail);
}

ImpedanceOutcome retryBox(std::string boxText) {
    ImpedanceOutcome o;
    o.boxText = std::move(boxText);
    o.button1 = "Retry";
    o.button2 = "Cancel";
    o.icon = "info";
    o.onFirst = FirstButton::Retry;
    return o;
}

// A failure: its text logged as an event with the file's header kept, and
// the numbered text offered with Retry and Cancel.
ImpedanceOutcome failure(int textId, std::string logText) {
    ImpedanceOutcome o = retryBox(text(textId));
    o.log = LogEntry{std::move(logText), kEntryEvent, true};
    return o;
}

}  // namespace

// The comparison is exact: a caption with added blanks or in lower case counts as having output.
bool modeWithoutOutput(std::string_view modeCaption) {
    constexpr std::array<std::string_view, 5> kNoOutput = {"OOO", "OFF", "ODO", "OAO", "OVO"};
    return std::find(kNoOutput.begin(), kNoOutput.end(), modeCaption) != kNoOutput.end();
}

telemetry::Request impedanceRequest(const telemetry::PacerAddress& pacer, std::int16_t modelCode,
                                    std::int16_t modeIndex, bool biv) {
    std::vector<std::uint8_t> script(std::begin(kStepOpening), std::end(kStepOpening));
    if (isSingleRate(modelCode)) {
        script.insert(script.end(), std::begin(kRateResponsiveScript), std::end(kRateResponsiveScript));
    } else if (isNewerFamily(modelCode)) {
        const auto tail = newerScript(modelCode, modeIndex, biv);
        script.insert(script.end(), tail.begin(), tail.end());
    } else if (isOlderDual(modelCode) || isDualRate(modelCode)) {
        script.insert(script.end(), std::begin(kOlderDualScript), std::end(kOlderDualScript));
    } else {
        script.insert(script.end(), std::begin(kOlderSingleScript), std::end(kOlderSingleScript));
    }
    return telemetry::addressedScriptRequest(telemetry::Command::Impedance, pacer, script);
}

// Frames are walked from the start by their length bytes. The first frame must pass its check; a
// later one that fails is stepped over. The first sound frame with the impedance echo and a usable
// status ends the search.
ImpedanceAnswer findImpedanceAnswer(std::span<const std::uint8_t> rxBuf, int extracted, std::int16_t modelCode) {
    ImpedanceAnswer answer;
    // Keeps the count within the buffer, so every index from 0 to below limit is valid.
    const int limit = std::clamp<int>(extracted, 0, static_cast<int>(rxBuf.size()));
    const bool newer = isNewerFamily(modelCode);
    telemetry::TxBuffer scratch{};
    std::string scratchWire;
    int pos = 0;
    while (pos <= kLastSearchStart && pos + 1 < limit) {
        const auto at = [&](int i) { return rxBuf[static_cast<std::size_t>(pos + i)]; };
        const int n = at(1);
        // status, length, n payload bytes and the two CRC bytes must have been extracted
        const bool whole = pos + n + 4 <= limit;
        // The length test comes first, so the CRC is not checked on a frame that runs past the
        // limit. With n = 3 a frame at 0 needs 7 bytes; its end byte is not required.
        const bool sound =
            whole && telemetry::checkFrameCrc(rxBuf.first(static_cast<std::size_t>(limit)), pos, scratch, scratchWire);
        if (!sound && pos == 0) {
            answer.kind = AnswerKind::BadCrc;
            return answer;
        }
        // With n of 0 the byte at 2 would belong to the CRC, so at least one payload byte is
        // required before the echo is compared.
        if (sound && n >= 1 && at(2) == kImpedanceEcho) {
            const std::uint8_t status = at(0);
            if (status == telemetry::kStatusRefused) {
                answer.kind = AnswerKind::Refused;
                // A refusal without a reason byte counts as reason 0.
                answer.reason = n >= 2 ? at(3) : 0;
                return answer;
            }
            if (status == telemetry::kStatusAccepted &&
                (newer || readableLength(modelCode, static_cast<std::uint8_t>(n)))) {
                // Only the newer family gets here with an unreadable length, and the search ends;
                // for the other models such a frame is passed over and the search goes on.
                if (!readableLength(modelCode, static_cast<std::uint8_t>(n))) return answer;  // NoReply
                answer.kind = AnswerKind::Accepted;
                answer.readings.length = static_cast<std::uint8_t>(n);
                // n counts the echo, so n = 3 copies two readings and n = 4 fills all three
                // places.
                for (int k = 0; k < n - 1 && k < static_cast<int>(kMaxReadings); ++k)
                    answer.readings.d[static_cast<std::size_t>(k)] = at(3 + k);
                return answer;
            }
        }
        // The step is at least 5, so the search always moves on and ends.
        pos += n + 5;  // status, length, payload, CRC and end byte
    }
    if (limit < 2) answer.kind = AnswerKind::BadCrc;  // nothing extracted: the first frame's check fails
    return answer;
}

ImpedanceOutcome noOutputModeOutcome() {
    ImpedanceOutcome o;
    o.boxText = text(kTextNoOutputMode);
    o.button1 = "OK";
    o.icon = "info";
    o.onFirst = FirstButton::Ends;
    return o;
}

// Channel results are set only for an acceptance that converts; one that does not convert ends in
// the same failure as no reply.
ImpedanceOutcome measurementOutcome(const ImpedanceAnswer& answer, const ImpedanceContext& context) {
    switch (answer.kind) {
        case AnswerKind::Accepted: {
            const auto texts = convertReadings(answer.readings, context);
            if (!texts) return failure(kTextImpedanceError, text(kTextImpedanceError));
            ImpedanceOutcome o = retryBox(texts->box);
            const bool newer = isNewerFamily(context.modelCode);
            o.log = LogEntry{texts->log, newer ? kEntryImpedanceNewer : kEntryEvent, false};
            o.results = texts->results;
            return o;
        }
        case AnswerKind::Refused: {
            ImpedanceOutcome o;
            if (answer.reason == telemetry::kReasonNotInterrogated) {
                o.boxText = text(kTextAskInterrogate);
                o.button1 = "Yes";
                o.button2 = "No";
                o.icon = "crit";
                o.onFirst = FirstButton::Interrogate;
            } else {
                o = failure(kTextImpedanceError, text(kTextImpedanceError));
            }
            // Set after the branches, because assigning from failure() replaces the whole outcome
            // and would undo an earlier setting.
            o.markersBackOn = false;
            return o;
        }
        case AnswerKind::BadCrc:
            // The colon in the log text tells a failed check from a missing reply; the box text is
            // the same.
            return failure(kTextImpedanceError, text(kTextImpedanceError, ":"));
        case AnswerKind::NoReply:
            return failure(kTextImpedanceError, text(kTextImpedanceError));
        case AnswerKind::Timeout:
            return failure(kTextImpedanceTimeout, text(kTextImpedanceTimeout));
    }
    // Reached only by a kind outside the cases above.
    return failure(kTextImpedanceError, text(kTextImpedanceError));
}

}  // namespace impedance
