/*
 * Turns raw bytes from the interface into actions for the receive handler and finds sound frames
 * in raw input. receiveEvent runs the main path: captureStream removes escapes into the caller's
 * buffer, dispatchFrames walks that buffer, and the unfinished tail is returned as raw bytes for
 * the next call. StreamCapture::rawPos links the two stages by leading from a buffer index back to
 * the raw input. soundWireFramesIn and eventFramesIn take a separate path that works on the raw
 * bytes directly and leaves the receive buffer alone.
 */
#include "link/receive_dispatch.h"

#include <algorithm>

#include "link/reply_extraction.h"

namespace telemetry {

namespace {

constexpr std::uint8_t kUrgentResult = 0x4B;
constexpr std::uint8_t kUrgentOk = 0x10;
constexpr std::uint8_t kAskInterrogate = 0x06;
constexpr std::uint8_t kAskInterrogateAgain = 0x0D;
constexpr std::uint8_t kAskProgram = 0x0C;
constexpr std::uint8_t kMarkerEvent = 0x28;
constexpr std::uint8_t kMarkerOffDone = 0x11;
constexpr std::uint8_t kLinkLostCode = 0x1B;
// Type, length, CRC low, CRC high and end byte around the payload.
constexpr int kFrameOverhead = 5;

// A raw position where a stream or event frame begins; needs two bytes after j.
bool frameStartAt(std::span<const std::uint8_t> raw, std::size_t j) {
    const std::uint8_t b0 = raw[j], b1 = raw[j + 1], b2 = raw[j + 2];
    if (b0 == kEcgType && b1 == kEcgLength) return true;
    if (b0 != kEventType) return false;
    return b2 == kMarkerEvent || b1 == 1 || b1 == 2;
}

// The action an event frame asks for; false for events the handler ignores.
bool eventAction(const RxBuffer& rx, int pos, ReceiveAction& action) {
    const int n = rx[pos + 1];
    const std::uint8_t p0 = rx[pos + 2];
    // With a payload of one byte, the next cell holds the CRC, so it must not be read as a second
    // payload byte.
    const std::uint8_t p1 = n >= 2 ? rx[pos + 3] : 0;
    action.pos = pos;
    if (n == 2 && p0 == kUrgentResult) {
        action.kind = ReceiveAction::Kind::UrgentResult;
        action.ok = p1 == kUrgentOk;
        return true;
    }
    if (n == 1 && (p0 == kAskInterrogate || p0 == kAskInterrogateAgain)) {
        action.kind = ReceiveAction::Kind::Interrogate;
        return true;
    }
    if (n == 1 && p0 == kAskProgram) {
        action.kind = ReceiveAction::Kind::Program;
        return true;
    }
    if (n >= 2 && p0 == kMarkerEvent && (p1 == kMarkerOffDone || p1 == kLinkLostCode)) {
        action.kind = p1 == kMarkerOffDone ? ReceiveAction::Kind::MarkerOff : ReceiveAction::Kind::LinkLost;
        return true;
    }
    return false;
}

bool linkLostEventAt(const RxBuffer& rx, int captured, int pos) {
    return pos + 3 < captured && rx[pos] == kEventType && rx[pos + 2] == kMarkerEvent && rx[pos + 3] == kLinkLostCode &&
           soundFrameAt(rx, captured, pos);
}

}  // namespace

// The CRC covers type, length and payload. With n = 2 the CRC bytes stand at pos + 4 and pos + 5
// and the end byte at pos + 6, so 7 bytes must be present. The size test comes before the CRC so
// that no read passes count.
bool soundFrameAt(std::span<const std::uint8_t> bytes, int count, int pos) {
    count = std::min<int>(count, static_cast<int>(bytes.size()));
    if (pos < 0 || pos + 1 >= count) return false;
    const int n = bytes[pos + 1];
    if (pos + n + kFrameOverhead > count) return false;
    const std::uint16_t crc = crc16(bytes.subspan(static_cast<std::size_t>(pos), static_cast<std::size_t>(n) + 2));
    return bytes[pos + n + 2] == (crc & 0xFF) && bytes[pos + n + 3] == (crc >> 8) && bytes[pos + n + 4] == kFrameEnd;
}

StreamCapture captureStream(std::span<const std::uint8_t> raw, RxBuffer& rxBuf) {
    StreamCapture cap;
    bool capturing = false;
    std::uint8_t previous = 0;
    std::size_t j = 0;
    for (; j < raw.size(); ++j) {
        const std::uint8_t b = raw[j];
        // Resetting previous after the escaped byte makes 5C 5C 5C 41 come out as 5C 41: the third
        // 5C is an escape again.
        if (b == kEscape && previous != kEscape) {
            previous = kEscape;
            continue;
        }
        previous = 0;
        if (!capturing) {
            // Stopping here leaves rawEnd at this byte, so the last two bytes are carried over and
            // a start split between two events is not lost.
            if (j + 2 >= raw.size()) break;  // too close to the end to tell
            if (!frameStartAt(raw, j)) continue;
            capturing = true;
        }
        // rawEnd then points at the first byte that did not fit, and the rest can be carried over.
        if (cap.captured == static_cast<int>(kRxBufSize)) break;
        rxBuf[cap.captured] = b;
        cap.rawPos[cap.captured] = j;
        ++cap.captured;
    }
    cap.rawEnd = j;
    return cap;
}

// Walks the buffer by type and length. A position that cannot hold a sound frame is passed by one
// byte, while an incomplete frame stops the walk and sets cutAt so that it can be finished with
// later input.
ReceiveDispatch dispatchFrames(const RxBuffer& rx, int captured, int rawCount) {
    ReceiveDispatch out;
    captured = std::clamp(captured, 0, static_cast<int>(kRxBufSize));
    const bool lookAhead = rawCount > kLookAheadAbove && rawCount < kLookAheadBelow;
    int i = 0;
    while (i < captured) {
        const std::uint8_t type = rx[i];
        if (type != kEcgType && type != kMarkerType && type != kEventType) {
            ++i;
            continue;
        }
        if (i + 1 >= captured) {
            out.cutAt = i;
            break;
        }
        const int total = rx[i + 1] + kFrameOverhead;
        const bool ecg = type == kEcgType && rx[i + 1] == kEcgLength;
        // A frame larger than the buffer could never become complete. Treating it as cut would
        // hold up the stream waiting for it.
        if ((type == kEcgType && !ecg) || total > static_cast<int>(kRxBufSize)) {
            ++i;  // can never be a frame here
            continue;
        }
        if (i + total > captured) {
            out.cutAt = i;
            break;
        }
        if (!soundFrameAt(rx, captured, i)) {
            // The length byte of a damaged frame cannot be relied on, so the walk moves one byte
            // and may find a real frame inside the supposed one.
            ++i;
            continue;
        }
        if (type == kEventType) {
            ReceiveAction action{ReceiveAction::Kind::LinkLost};
            if (eventAction(rx, i, action)) {
                out.actions.push_back(action);
                // Whatever follows the event is left unread, and cutAt stays -1.
                return out;
            }
            i += total;
            continue;
        }
        if (!ecg) {  // a marker frame whose ECG frame was not captured
            i += total;
            continue;
        }
        // The marker frame that belongs to this ECG frame follows it directly.
        const int marker = i + total;
        // The cut is set at the ECG frame, not at the marker frame, so that both are carried over
        // and the pair is drawn once, when complete.
        if (marker >= captured || (rx[marker] == kMarkerType && marker + 1 >= captured)) {
            out.cutAt = i;
            break;
        }
        // Example: an ECG frame at 0 with length 0x22 takes 39 bytes, so its marker frame begins
        // at 39; with n = 3 that one takes 8, and pairEnd is 47.
        const int pairEnd = rx[marker] == kMarkerType ? marker + rx[marker + 1] + kFrameOverhead : 0;
        if (rx[marker] != kMarkerType || pairEnd - i > static_cast<int>(kRxBufSize)) {
            // The walk resumes at the byte behind the ECG frame, which may itself begin an event
            // or another ECG frame.
            i = marker;  // no marker frame: not drawn
            continue;
        }
        if (pairEnd > captured) {
            out.cutAt = i;
            break;
        }
        if (!soundFrameAt(rx, captured, marker)) {
            i = marker;
            continue;
        }
        // Checked before the drawing is added, because the lost link takes the place of this ECG
        // frame.
        if (lookAhead && linkLostEventAt(rx, captured, pairEnd)) {
            out.actions.push_back({ReceiveAction::Kind::LinkLost, pairEnd});
            return out;
        }
        out.actions.push_back({ReceiveAction::Kind::DrawEcg, i});
        i = pairEnd;
    }
    return out;
}

bool containsEcgStart(std::span<const std::uint8_t> raw) {
    for (std::size_t i = 0; i + 1 < raw.size(); ++i)
        if (raw[i] == kEcgType && raw[i + 1] == kEcgLength) return true;
    return false;
}

bool containsStreamStart(std::span<const std::uint8_t> raw) {
    return containsEcgStart(raw) || containsTemporaryStatus(raw);
}

bool containsAcceptance(std::span<const std::uint8_t> raw, std::uint8_t echo) {
    const int count = static_cast<int>(raw.size());
    // The CRC test keeps chance matches of the two bytes from passing as an acceptance.
    for (int k = 0; k + 2 < count; ++k)
        if (raw[k] == kStatusAccepted && raw[k + 2] == echo && soundFrameAt(raw, count, k)) return true;
    return false;
}

// The caller puts carry in front of the next input. ECG frames already listed for drawing lie
// before the cut, so they are not drawn twice.
ReceiveEvent receiveEvent(std::span<const std::uint8_t> raw, RxBuffer& rxBuf) {
    ReceiveEvent ev;
    ev.capture = captureStream(raw, rxBuf);
    ev.dispatch = dispatchFrames(rxBuf, ev.capture.captured, static_cast<int>(raw.size()));
    const bool endedByEvent =
        !ev.dispatch.actions.empty() && ev.dispatch.actions.back().kind != ReceiveAction::Kind::DrawEcg;
    if (endedByEvent) return ev;
    // The carry is cut from the raw input so that escapes within it survive and can be removed on
    // the next pass.
    std::size_t from = ev.dispatch.cutAt >= 0 ? ev.capture.rawPos[ev.dispatch.cutAt] : ev.capture.rawEnd;
    // Keeps the newest bytes when the tail is too long.
    if (raw.size() - from > kMaxCarryBytes) from = raw.size() - kMaxCarryBytes;
    ev.carry.assign(raw.begin() + static_cast<std::ptrdiff_t>(from), raw.end());
    return ev;
}

namespace {

// Logical bytes of the longest frame a length byte can announce.
constexpr std::size_t kLongestFrame = 255 + kFrameOverhead;

// Raw bytes of the frame that starts at raw[j] when it is whole (type, n,
// payload, CRC, each possibly escaped, then a bare end byte) and its CRC is
// right; 0 otherwise. `logical` gets the frame without its escapes.
std::size_t soundWireFrameAt(std::span<const std::uint8_t> raw, std::size_t j,
                             std::array<std::uint8_t, kLongestFrame>& logical) {
    std::size_t have = 0;
    std::size_t need = 2;  // type and n; then n + 4 before the end byte
    std::size_t k = j;
    while (have < need) {
        if (k >= raw.size()) return 0;
        std::uint8_t b = raw[k++];
        // An end value inside a frame must be escaped, so a bare one means that the frame broke
        // off.
        if (b == kFrameEnd) return 0;  // a bare end byte inside the frame
        if (b == kEscape) {
            if (k >= raw.size()) return 0;
            b = raw[k++];
        }
        logical[have++] = b;
        // Once the length is known, the goal becomes type, length, payload and two CRC bytes: n =
        // 1 needs 5. The largest n needs 259, which still fits in logical.
        if (have == 2) need = static_cast<std::size_t>(logical[1]) + 4;
    }
    if (k >= raw.size() || raw[k] != kFrameEnd) return 0;
    const std::size_t n = logical[1];
    const std::uint16_t crc = crc16(std::span<const std::uint8_t>(logical.data(), n + 2));
    if (logical[n + 2] != (crc & 0xFF) || logical[n + 3] != (crc >> 8)) return 0;
    // Counts raw bytes including the end byte: 6 for n = 1 without escapes, and one more for each
    // escape.
    return k + 1 - j;
}

}  // namespace

std::vector<WireFrame> soundWireFramesIn(std::span<const std::uint8_t> raw) {
    std::vector<WireFrame> frames;
    std::array<std::uint8_t, kLongestFrame> logical{};
    std::size_t j = 0;
    while (j < raw.size()) {
        if (raw[j] == kEscape) {  // an escaped byte starts no frame
            // May step past the end when the escape is the last byte; the loop condition then ends
            // the walk.
            j += 2;
            continue;
        }
        const std::size_t wire = soundWireFrameAt(raw, j, logical);
        if (wire == 0) {
            ++j;
            continue;
        }
        // logical is reused for the next frame, so just the n + 4 bytes of this one are copied
        // out.
        const auto end = logical.begin() + static_cast<std::ptrdiff_t>(logical[1] + 4);
        frames.push_back(WireFrame{j, wire, std::vector<std::uint8_t>(logical.begin(), end)});
        j += wire;
    }
    return frames;
}

std::vector<std::vector<std::uint8_t>> eventFramesIn(std::span<const std::uint8_t> raw) {
    std::vector<std::vector<std::uint8_t>> events;
    // The size is judged without escapes, as the receive buffer will hold the frame, but the copy
    // keeps them because captureStream expects escaped input.
    for (const WireFrame& f : soundWireFramesIn(raw))
        if (f.logical[0] == kEventType && f.logical[1] + kFrameOverhead <= static_cast<int>(kRxBufSize))
            events.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(f.at),
                                raw.begin() + static_cast<std::ptrdiff_t>(f.at + f.wireSize));
    return events;
}

}  // namespace telemetry
