#pragma once
// What one receive event of the wand's stream holds and what the handler does
// with it. The raw bytes are unstuffed into RxBuf from the first frame start
// on; then RxBuf is walked frame by frame by type and length. ECG frames with
// their marker frame are drawn, and the first event frame ends the walk.
// Only complete frames whose CRC is right count: a byte run that looks like
// an event inside ECG samples is never acted on, and nothing past the
// captured bytes is read. A frame cut at the end of the event is handed back
// as raw bytes to be put in front of the next event's input.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "link/link_frame.h"
#include "link/temporary_frames.h"

namespace telemetry {

constexpr std::uint8_t kEventType = 8;
// Receive events of more than this many and fewer than kLookAheadBelow raw
// bytes look past an ECG frame's marker frame for a link-lost event, which
// then replaces the drawing of that ECG frame.
constexpr int kLookAheadAbove = 46;
constexpr int kLookAheadBelow = 90;
// Raw bytes kept for the next event at most; a longer tail is cut from the front.
constexpr std::size_t kMaxCarryBytes = 2 * kRxBufSize;

// The unstuffed bytes of one receive event.
struct StreamCapture {
    int captured = 0;        // bytes stored in RxBuf from index 0
    std::size_t rawEnd = 0;  // raw index of the first byte not looked at or not stored
    // Raw index of the byte stored at each RxBuf index (valid below `captured`).
    std::array<std::size_t, kRxBufSize> rawPos{};
};

// Unstuffs `raw` from the first frame start (06 22, 08 01, 08 02, or 08 with
// 28 two bytes on) into rxBuf. A 5C escapes the next byte; 5C 5C is one 5C.
// Bytes before the first start are dropped; no start is looked for among the
// last two bytes (they belong to the next event). Cells behind the captured
// bytes are left as they are.
StreamCapture captureStream(std::span<const std::uint8_t> raw, RxBuffer& rxBuf);

// What the handler does, in stream order.
struct ReceiveAction {
    enum class Kind {
        DrawEcg,       // an ECG frame at `pos` with its marker frame behind it
        UrgentResult,  // 08 02 4B x: urgent programming's result, `ok` when x is 0x10
        Interrogate,   // 08 01 06 or 08 01 0D
        Program,       // 08 01 0C
        MarkerOff,     // 08 n 28 11
        LinkLost       // 08 n 28 1B
    };
    Kind kind;
    int pos = 0;  // index in RxBuf of the frame's first byte
    bool ok = false;
    bool operator==(const ReceiveAction&) const = default;
};

struct ReceiveDispatch {
    std::vector<ReceiveAction> actions;  // at most one event, always the last action
    // Index in RxBuf of a frame cut by the end of the captured bytes, or -1.
    int cutAt = -1;
};

// Walks the `captured` bytes of rxBuf. `rawCount` is the number of raw bytes
// of the event (it decides the link-lost look-ahead).
ReceiveDispatch dispatchFrames(const RxBuffer& rxBuf, int captured, int rawCount);

// True when a complete frame (type, n, n payload bytes, CRC low and high, FF)
// with a right CRC starts at `pos` within the first `count` bytes of `bytes`.
bool soundFrameAt(std::span<const std::uint8_t> bytes, int count, int pos);

// True when an ECG frame's first two bytes (06 22) stand somewhere in `raw`:
// the proof at discovery that the interface streams.
bool containsEcgStart(std::span<const std::uint8_t> raw);

// True when `raw` shows the interface streaming: an ECG frame's start, or a
// running temporary program's active status in place of the stream
// (containsTemporaryStatus, temporary_frames.h).
bool containsStreamStart(std::span<const std::uint8_t> raw);
// True when an acceptance (04 n echo ...) with a right CRC and no escapes
// stands complete somewhere in `raw`, also right at its end.
bool containsAcceptance(std::span<const std::uint8_t> raw, std::uint8_t echo);

// One receive event from raw bytes to actions: capture, walk, and the raw
// bytes to keep for the next event (a cut frame, or the uncaptured tail).
// Nothing is kept when an event frame ended the walk.
struct ReceiveEvent {
    StreamCapture capture;
    ReceiveDispatch dispatch;
    std::vector<std::uint8_t> carry;
};
ReceiveEvent receiveEvent(std::span<const std::uint8_t> raw, RxBuffer& rxBuf);

// One complete frame with a right CRC and its end byte in raw input: where
// its wire bytes begin, how many they are (escapes and end byte included),
// and the frame without its escapes (type, n, payload, CRC).
struct WireFrame {
    std::size_t at = 0;
    std::size_t wireSize = 0;
    std::vector<std::uint8_t> logical;
};
// Every such frame in `raw`, in order. The input is walked frame by frame: a
// 5C escapes the next byte, and a sound frame is stepped over whole, so
// nothing inside one (an ECG sample) is taken for the start of another; a
// frame cut off at the end of the input or damaged is not one. Nothing past
// the end of `raw` is read.
std::vector<WireFrame> soundWireFramesIn(std::span<const std::uint8_t> raw);

// Event frames that stand whole in raw input an exchange read (where they lie
// among the replies and the stream), in the order they came, each as its wire
// bytes (escapes kept), so the receive handler can read them as if they had
// just arrived: the sound frames of the input (soundWireFramesIn) that are
// event frames the receive handler can capture whole (at most kRxBufSize
// bytes without escapes).
std::vector<std::vector<std::uint8_t>> eventFramesIn(std::span<const std::uint8_t> raw);

}  // namespace telemetry
