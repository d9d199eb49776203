// Random input to reply extraction, the answer scan and the CRC check: none
// of them may read or write outside their buffers, whatever the wand sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "link/link_frame.h"
#include "link/reply_extraction.h"

using namespace telemetry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // The first bytes choose the noted count, the echo looked for and the scan bound.
    const int rxCount = static_cast<int>(data[0]) * 2 - 64;
    const std::uint8_t echo = data[1];
    const int maxStart = data[2] % 110;
    std::vector<std::uint8_t> in(data + 3, data + size);

    RxBuffer rx{};
    rx.fill(0xA5);
    const int k = extractReplies(in, rxCount, rx, echo);
    if (k < 0 || k > static_cast<int>(rx.size())) std::abort();

    TxBuffer tx{};
    std::string wire;
    // Which statuses (and which length) the sender takes, from the same bytes.
    const std::uint8_t bits = data[0] ^ data[2];
    ReplyRule rule;
    rule.data = (bits & 1) != 0;
    rule.accepted = (bits & 2) != 0;
    rule.refused = (bits & 4) != 0;
    rule.length = (bits & 8) != 0 ? static_cast<std::uint8_t>(data[2] & 0x0F) : 0;
    const ReplyScan scan = scanReplies(rx, k, echo, maxStart, tx, wire, rule);
    if (scan.kind == ReplyScan::Kind::Found) {
        // A found answer is a whole frame with a right CRC inside the extracted
        // bytes, echoing the command, in a shape the rule takes.
        if (scan.pos < 0 || scan.pos > maxStart || scan.pos + scan.length + 4 > k) std::abort();
        if (!checkFrameCrc(rx, scan.pos, tx, wire)) std::abort();
        if (rx[static_cast<std::size_t>(scan.pos) + 2] != echo || !rule.takes(scan.status, scan.length)) std::abort();
    }

    // The test that ends an exchange's wait early reads only the input.
    holdsFinalReply(in, echo, data[2]);

    // Every start position, including those outside the buffer.
    for (int start = -2; start < static_cast<int>(rx.size()) + 2; ++start) checkFrameCrc(rx, start, tx, wire);

    // Closing whatever the input puts into TxBuf, and the round trip of its wire form.
    TxBuffer raw{};
    for (std::size_t i = 0; i < raw.size() && i < in.size(); ++i) raw[i] = in[i];
    if (closeFrame(raw, wire)) {
        std::vector<std::uint8_t> back;
        bool escaped = false;
        for (std::size_t i = 0; i + 1 < wire.size(); ++i) {
            const auto b = static_cast<std::uint8_t>(wire[i]);
            if (!escaped && b == kEscape) {
                escaped = true;
                continue;
            }
            escaped = false;
            back.push_back(b);
        }
        if (back.size() != std::size_t{raw[1]} + 4u) std::abort();
        for (std::size_t i = 0; i < back.size(); ++i)
            if (back[i] != raw[i]) std::abort();
    }
    return 0;
}
