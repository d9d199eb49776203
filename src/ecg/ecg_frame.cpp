/*
 * Finds an ECG frame in a receive buffer by its two header bytes and returns views into that
 * buffer, not copies, so the bytes must outlive the result.
 */
#include "ecg/ecg_frame.h"

std::optional<std::size_t> findEcgFrameStart(std::span<const std::uint8_t> rx) {
    for (std::size_t i = 0; i <= kLastFrameStart && i + 1 < rx.size(); ++i) {
        if (rx[i] == kEcgFrameType && rx[i + 1] == kEcgFrameLength) return i;
    }
    return std::nullopt;
}

std::optional<EcgFrameView> firstEcgFrame(std::span<const std::uint8_t> rx) {
    const auto start = findEcgFrameStart(rx);
    if (!start) return std::nullopt;
    // If this start lacks room, a later one would too, so one try is enough.
    return ecgFrameAt(rx, *start);
}

std::optional<EcgFrameView> ecgFrameAt(std::span<const std::uint8_t> rx, std::size_t start) {
    // The stamp at +35 follows the 33 samples at +2 to +34, so its bounds test covers them as
    // well.
    if (start > kLastFrameStart || start + 1 >= rx.size() || rx[start] != kEcgFrameType ||
        rx[start + 1] != kEcgFrameLength || start + kStampOffset >= rx.size())
        return std::nullopt;
    const std::size_t i = start;
    EcgFrameView frame{i, rx.subspan(i + 2).first<kEcgSamples>(), rx[i + kStampOffset], false, {}};
    // The marker frame: type at +39, its length m at +40, items from +41 for
    // m - 2 bytes (the last two payload bytes are not items).
    const std::size_t lengthAt = i + kMarkerOffset + 1;
    if (lengthAt < rx.size()) {
        const int itemCount = static_cast<int>(rx[lengthAt]) - 2;
        const std::size_t itemsAt = lengthAt + 1;
        // A length of 0 or 1 makes itemCount negative; it becomes 0 here because the unsigned cast
        // would wrap.
        const std::size_t count = itemCount > 0 ? static_cast<std::size_t>(itemCount) : 0;
        if (itemsAt + count <= rx.size()) {
            frame.markerFits = true;
            frame.markerItems = rx.subspan(itemsAt, count);
        }
    }
    return frame;
}
