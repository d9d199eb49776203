// Random received bytes to the impedance measurement's search, conversion and
// outcome: whatever the wand sends, nothing is read outside the receive
// buffer, an accepted answer is a whole sound frame, and every outcome has a
// box text and buttons.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "link/link_frame.h"
#include "link/reply_extraction.h"
#include "services/impedance_measurement.h"

using namespace impedance;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 6) return 0;
    // The first bytes choose the model, the context and the extracted count.
    ImpedanceContext context;
    context.modelCode = static_cast<std::int16_t>(data[0] % 32);
    context.modeIndex = static_cast<std::int16_t>(data[1] % 30);
    context.biv = data[2] & 1;
    context.lvOnly = data[2] & 2;
    context.atrial35V = data[2] & 4;
    context.ventricular35V = data[2] & 8;
    context.modeByte = data[3];
    context.modeField = data[4] & 63;
    const int extracted = static_cast<int>(data[5]) - 20;

    telemetry::RxBuffer rx{};
    for (std::size_t i = 0; i < rx.size() && 6 + i < size; ++i) rx[i] = data[6 + i];

    const ImpedanceAnswer answer = findImpedanceAnswer(rx, extracted, context.modelCode);
    if (answer.kind == AnswerKind::Accepted) {
        if (!readableLength(context.modelCode, answer.readings.length)) std::abort();
        telemetry::TxBuffer tx{};
        std::string wire;
        if (extracted < answer.readings.length + 4 || !telemetry::checkFrameCrc(rx, 0, tx, wire)) std::abort();
    }
    const ImpedanceOutcome outcome = measurementOutcome(answer, context);
    if (outcome.button1.empty()) std::abort();

    // Every reading of every length through the conversion directly.
    ImpedanceReadings readings;
    readings.length = static_cast<std::uint8_t>(data[5] % 6);
    for (std::size_t i = 0; i < kMaxReadings && 6 + i < size; ++i) readings.d[i] = data[6 + i];
    const auto texts = convertReadings(readings, context);
    if (texts.has_value() != readableLength(context.modelCode, readings.length)) std::abort();
    return 0;
}
