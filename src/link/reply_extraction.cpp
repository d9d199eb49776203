#include "link/reply_extraction.h"

#include <algorithm>

namespace telemetry {

bool isEchoCode(std::uint8_t code) { return std::find(kEchoCodes.begin(), kEchoCodes.end(), code) != kEchoCodes.end(); }

namespace {

// The bytes of a whole streamed marker frame (type 7, its length, payload,
// a right CRC and the end byte, no escapes) starting at raw[j]; 0 when none
// starts there. Its payload (a length byte, "Q" and a time stamp) can look
// like the start of a reply, so it is stepped over whole.
std::size_t streamMarkerFrameAt(std::span<const std::uint8_t> raw, std::size_t j) {
    if (j + 1 >= raw.size() || raw[j] != kMarkerType) return 0;
    const std::size_t m = raw[j + 1];
    const std::size_t total = m + 5;
    if (m >= kMaxReplyLength || j + total > raw.size() || raw[j + total - 1] != kFrameEnd) return 0;
    for (std::size_t k = j; k + 1 < j + total; ++k)
        if (raw[k] == kEscape || raw[k] == kFrameEnd) return 0;
    const std::uint16_t crc = crc16(raw.subspan(j, m + 2));
    if (raw[j + m + 2] != (crc & 0xFF) || raw[j + m + 3] != (crc >> 8)) return 0;
    return total;
}

}  // namespace

int extractReplies(std::span<std::uint8_t> InBytes, int RxCount, RxBuffer& RxBuf, std::uint8_t extraEcho) {
    const long size = static_cast<long>(InBytes.size());
    const long stopAfter = static_cast<long>(RxCount) - 3;
    const long lastStart = size - 5;  // the scan looks up to two bytes ahead; the original bound
    long j = 0;
    int k = 0;
    std::uint8_t p = 0;
    auto isReplyEcho = [extraEcho](std::uint8_t b) { return isEchoCode(b) || (extraEcho != 0 && b == extraEcho); };

    while (j <= lastStart) {
        const std::uint8_t b = InBytes[j];
        if (b == kMarkerType && InBytes[j + 2] == kMarkerThirdByte) {
            j += kMarkerFrameBytes - 1;
            if (j > stopAfter) break;
            ++j;
            continue;
        }
        if (const std::size_t marker = streamMarkerFrameAt(InBytes, static_cast<std::size_t>(j))) {
            j += static_cast<long>(marker) - 1;
            if (j > stopAfter) break;
            ++j;
            continue;
        }
        if (b == kEcgType && InBytes[j + 1] == kEcgLength) {
            j += kEcgFrameBytes - 1;
            if (j > stopAfter) break;
            ++j;
            continue;
        }
        if ((b == kStatusData || b == kStatusAccepted || b == kStatusRefused) && isReplyEcho(InBytes[j + 2])) {
            if (InBytes[j + 1] >= kMaxReplyLength) {
                ++j;
                continue;
            }
            long e = j + InBytes[j + 1] + 4;  // last logical position: status .. end byte
            bool stop = false;
            while (j <= e) {
                if (j >= size || k >= static_cast<int>(RxBuf.size())) {
                    // Never past the bytes read nor past the reply buffer.
                    stop = true;
                    break;
                }
                if (p != kEscape && InBytes[j] == kEscape) {
                    p = kEscape;
                    ++e;
                } else {
                    RxBuf[static_cast<std::size_t>(k++)] = InBytes[j];
                    InBytes[j] = 0;
                    p = 0;
                }
                ++j;
                if (j > stopAfter) {
                    stop = true;
                    break;
                }
            }
            if (stop) break;
            continue;
        }
        ++j;
    }
    return k;
}

namespace {

// What the frame at raw[start] is, read with its escapes undone.
enum class FrameAt { Cut, Sound, WrongCrc };

FrameAt frameAt(std::span<const std::uint8_t> raw, std::size_t start) {
    std::array<std::uint8_t, kMaxReplyLength + 5> frame{};
    std::size_t have = 0;
    std::size_t need = 3;  // status, n, echo; then n + 5 in all
    for (std::size_t k = start; k < raw.size() && have < need; ++k) {
        std::uint8_t b = raw[k];
        if (b == kEscape) {
            if (++k >= raw.size()) return FrameAt::Cut;
            b = raw[k];
        } else if (b == kFrameEnd && have + 1 < need) {
            return FrameAt::Cut;  // a bare end byte inside the frame
        }
        frame[have++] = b;
        if (have == 2) {
            if (frame[1] >= kMaxReplyLength) return FrameAt::Cut;
            need = static_cast<std::size_t>(frame[1]) + 5;
        }
    }
    if (have < need || need < 6) return FrameAt::Cut;
    const std::size_t n = frame[1];
    if (frame[n + 4] != kFrameEnd) return FrameAt::Cut;
    const std::uint16_t crc = crc16(std::span<const std::uint8_t>(frame.data(), n + 2));
    return frame[n + 2] == (crc & 0xFF) && frame[n + 3] == (crc >> 8) ? FrameAt::Sound : FrameAt::WrongCrc;
}

// The frame at raw[start] with its escapes undone, when it is complete, ends
// with the end byte and its CRC is right.
bool soundFinalFrameAt(std::span<const std::uint8_t> raw, std::size_t start) {
    return frameAt(raw, start) == FrameAt::Sound;
}

}  // namespace

bool holdsFinalReply(std::span<const std::uint8_t> raw, std::uint8_t echo, std::uint8_t extraEcho) {
    for (std::size_t j = 0; j + 2 < raw.size(); ++j) {
        const std::uint8_t status = raw[j];
        if (status != kStatusAccepted && status != kStatusRefused) continue;
        if (j > 0 && raw[j - 1] == kEscape) continue;  // an escaped data byte
        const std::uint8_t e = raw[j + 2];
        if (e != echo && (extraEcho == 0 || e != extraEcho)) continue;
        if (soundFinalFrameAt(raw, j)) return true;
    }
    return false;
}

bool holdsDamagedReply(std::span<const std::uint8_t> raw, std::uint8_t echo, std::uint8_t extraEcho) {
    for (std::size_t j = 0; j + 2 < raw.size(); ++j) {
        const std::uint8_t status = raw[j];
        if (status != kStatusData && status != kStatusAccepted && status != kStatusRefused) continue;
        if (j > 0 && raw[j - 1] == kEscape) continue;  // an escaped data byte
        const std::uint8_t e = raw[j + 2];
        if (e != echo && (extraEcho == 0 || e != extraEcho)) continue;
        if (frameAt(raw, j) == FrameAt::WrongCrc) return true;
    }
    return false;
}

int missingReplyBytes(std::span<const std::uint8_t> InBytes, std::uint8_t extraEcho) {
    const long size = static_cast<long>(InBytes.size());
    auto isReplyEcho = [extraEcho](std::uint8_t b) { return isEchoCode(b) || (extraEcho != 0 && b == extraEcho); };
    long j = 0;
    while (j < size) {
        const std::uint8_t b = InBytes[j];
        const bool isStatus = b == kStatusData || b == kStatusAccepted || b == kStatusRefused;
        if (j + 2 >= size) {
            // A status byte this close to the end may begin a reply whose
            // length and echo are still on their way.
            if (isStatus) return static_cast<int>(j + 3 - size);
            ++j;
            continue;
        }
        if (b == kMarkerType && InBytes[j + 2] == kMarkerThirdByte) {
            j += kMarkerFrameBytes;
            continue;
        }
        if (const std::size_t marker = streamMarkerFrameAt(InBytes, static_cast<std::size_t>(j))) {
            j += static_cast<long>(marker);
            continue;
        }
        if (b == kEcgType && InBytes[j + 1] == kEcgLength) {
            j += kEcgFrameBytes;
            continue;
        }
        if (isStatus && isReplyEcho(InBytes[j + 2]) && InBytes[j + 1] < kMaxReplyLength) {
            long e = j + InBytes[j + 1] + 4;
            std::uint8_t p = 0;
            while (j <= e) {
                if (j >= size) return static_cast<int>(e - j + 1);
                if (p != kEscape && InBytes[j] == kEscape) {
                    p = kEscape;
                    ++e;
                } else {
                    p = 0;
                }
                ++j;
            }
            continue;
        }
        ++j;
    }
    return 0;
}

ReplyScan scanReplies(const RxBuffer& RxBuf, int extracted, std::uint8_t echo, int maxStart, TxBuffer& TxBuf,
                      std::string& TxString, const ReplyRule& rule) {
    ReplyScan result;
    bool anyBad = false;
    const int limit = std::min<int>(extracted, static_cast<int>(RxBuf.size()));
    int pos = 0;
    do {
        const bool sound = pos + 1 < static_cast<int>(RxBuf.size()) &&
                           pos + RxBuf[static_cast<std::size_t>(pos) + 1] + 4 <= limit &&
                           checkFrameCrc(RxBuf, pos, TxBuf, TxString);
        if (!sound) {
            // The first frame decides between a damaged answer and a wrong one,
            // as a single check of it would; later damaged frames are never taken.
            if (pos == 0) return result;
            result.cutAtFullBuffer = !anyBad && limit == static_cast<int>(RxBuf.size()) &&
                                     (pos + 1 >= limit || pos + RxBuf[static_cast<std::size_t>(pos) + 1] + 4 > limit);
            anyBad = true;
        } else {
            const std::uint8_t status = RxBuf[static_cast<std::size_t>(pos)];
            const std::uint8_t n = RxBuf[static_cast<std::size_t>(pos) + 1];
            const bool echoes = n >= 1 && RxBuf[static_cast<std::size_t>(pos) + 2] == echo;
            if (pos <= maxStart && echoes && rule.takes(status, n)) {
                result.kind = ReplyScan::Kind::Found;
                result.pos = pos;
                result.status = status;
                result.echo = echo;
                result.length = n;
                result.reason = n >= 2 ? RxBuf[static_cast<std::size_t>(pos) + 3] : 0;
                return result;
            }
            if (echoes && (status == kStatusAccepted || status == kStatusRefused)) result.finalPassedOver = true;
        }
        if (pos + 1 >= static_cast<int>(RxBuf.size())) break;
        pos += RxBuf[static_cast<std::size_t>(pos) + 1] + 5;
    } while (pos < limit);
    result.kind = anyBad ? ReplyScan::Kind::BadCrc : ReplyScan::Kind::NotFound;
    return result;
}

}  // namespace telemetry
