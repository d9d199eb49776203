#pragma once
// Byte strings for the link tests: joining them, what the wand streams by
// itself, replies closed with their CRC, and the frames a wand takes of
// what it reads.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/link_frame.h"

namespace linkbytes {

using Bytes = std::vector<std::uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A streamed ECG frame: 06 22, 34 samples, CRC, end byte (39 bytes, no escapes).
inline Bytes ecgFrame() {
    Bytes f = {0x06, 0x22};
    for (int i = 0; i < 34; ++i) f.push_back(static_cast<std::uint8_t>(0x30 + i));
    return f + Bytes{0x12, 0x34, 0xFF};
}
// The marker frame that follows each ECG frame (6 bytes).
inline const Bytes kMarkerFrame = {0x07, 0x01, 0x35, 0xCB, 0x1C, 0xFF};

// `cycles` ECG frames, each with its marker frame (45 bytes a cycle).
inline Bytes stream(int cycles) {
    Bytes b;
    for (int i = 0; i < cycles; ++i) b = b + ecgFrame() + kMarkerFrame;
    return b;
}

// A reply as it stands in RxBuf: the head with its CRC and the end byte.
inline Bytes reply(Bytes head) {
    const std::uint16_t crc = telemetry::crc16(head);
    head.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    head.push_back(static_cast<std::uint8_t>(crc >> 8));
    head.push_back(0xFF);
    return head;
}

// The same reply as it comes over the wire, escapes included.
inline Bytes wireReply(const Bytes& head) {
    const std::string w = telemetry::wireForm(head);
    return Bytes(w.begin(), w.end());
}

// The frames a wand reading `line` from the start takes: those between two
// bare end bytes that pass its check (escapes undone), in wire form.
inline std::vector<std::string> framesTheWandTakes(std::string_view line) {
    std::vector<std::string> taken;
    std::string body;
    std::string wire;
    bool escaped = false;
    for (const char b : line) {
        wire += b;
        if (escaped || (b != '\x5C' && b != '\xFF')) {
            body += b;
            escaped = false;
        } else if (b == '\x5C') {
            escaped = true;
        } else {
            if (telemetry::soundFrame({reinterpret_cast<const std::uint8_t*>(body.data()), body.size()}))
                taken.push_back(wire);
            body.clear();
            wire.clear();
        }
    }
    return taken;
}

}  // namespace linkbytes
