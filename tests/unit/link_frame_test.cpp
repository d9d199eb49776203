// Frames as they go on the wire: CRC, escapes, closing byte, and the check of
// a received frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/link_frame.h"
#include "link/request_catalogue.h"

using namespace telemetry;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Closes a logical frame the way every sender does: into TxBuf, then closeFrame.
Bytes closedWire(const Bytes& logical) {
    // `logical` holds the first byte, the length byte and the payload, without a CRC. The copy has
    // no bounds check, so it must fit in the buffer.
    TxBuffer tx{};
    std::copy(logical.begin(), logical.end(), tx.begin());
    std::string wire;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so works only in void
    // functions.
    EXPECT_TRUE(closeFrame(tx, wire));
    return bytesOf(wire);
}

TEST(LinkFrame, CheckValueOfTheNineDigits) {
    // The well-known check value of the CRC-16 with polynomial 0x1021 and start value 0xFFFF.
    EXPECT_EQ(crc16(bytesOf("123456789")), 0x29B1);
    // Stored low byte first: the empty frame 06 00 has the CRC 0xB7A9.
    EXPECT_EQ(crc16(Bytes{0x06, 0x00}), 0xB7A9);
    TxBuffer tx{};
    tx[0] = 0x06;
    std::string wire;
    ASSERT_TRUE(closeFrame(tx, wire));
    // tx[1] is still 0, so the CRC follows the length byte directly, in cells 2 and 3.
    EXPECT_EQ(tx[2], 0xA9);
    EXPECT_EQ(tx[3], 0xB7);
}

struct WireCase {
    const char* what;
    Bytes logical;
    // The CRC follows the payload, and a payload or CRC byte equal to 0xFF or 0x5C gets 0x5C
    // before it. The closing 0xFF stays bare: F5 01 FF has the CRC 0xE9FF, so it ends 5C FF, 5C
    // FF, E9, FF.
    Bytes wire;
};

TEST(LinkFrame, ClosingGivesTheExactWireBytes) {
    const std::vector<WireCase> cases = {
        {"identification request", {0x02, 0x03, 0x27, 0x02, 0x03}, {0x02, 0x03, 0x27, 0x02, 0x03, 0x04, 0x9B, 0xFF}},
        {"stop", {0x06, 0x03, 0x0C, 0x00, 0x00}, {0x06, 0x03, 0x0C, 0x00, 0x00, 0x34, 0x32, 0xFF}},
        {"stop confirmation", {0x12, 0x01, 0x0B}, {0x12, 0x01, 0x0B, 0xC5, 0x63, 0xFF}},
        {"interface battery", {0x0D, 0x01, 0x1C}, {0x0D, 0x01, 0x1C, 0x41, 0x6E, 0xFF}},
        {"interface version", {0x0E, 0x01, 0x0B}, {0x0E, 0x01, 0x0B, 0xC7, 0x55, 0xFF}},
        {"ECG gain up", {0x14, 0x02, 0x2C, 0xF1}, {0x14, 0x02, 0x2C, 0xF1, 0x43, 0x87, 0xFF}},
        {"ECG gain down", {0x15, 0x02, 0x2C, 0xF2}, {0x15, 0x02, 0x2C, 0xF2, 0x94, 0xC1, 0xFF}},
        {"threshold temporary end", {0x06, 0x03, 0x0D, 0x10, 0x00}, {0x06, 0x03, 0x0D, 0x10, 0x00, 0x77, 0x06, 0xFF}},
        {"printer end", {0xF7, 0x01, 0x01}, {0xF7, 0x01, 0x01, 0x4E, 0x89, 0xFF}},
        {"payload and CRC byte 0xFF escaped", {0xF5, 0x01, 0xFF}, {0xF5, 0x01, 0x5C, 0xFF, 0x5C, 0xFF, 0xE9, 0xFF}},
        {"payload byte 0x5C escaped", {0xF5, 0x01, 0x5C}, {0xF5, 0x01, 0x5C, 0x5C, 0x76, 0x6C, 0xFF}},
        {"CRC byte 0x5C escaped", {0x0D, 0x01, 0x0E}, {0x0D, 0x01, 0x0E, 0x32, 0x5C, 0x5C, 0xFF}},
        {"empty payload", {0x06, 0x00}, {0x06, 0x00, 0xA9, 0xB7, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(closedWire(c.logical), c.wire);
        // Both routes, closing in the buffer and wireForm on plain bytes, must give identical
        // output.
        EXPECT_EQ(bytesOf(wireForm(c.logical)), c.wire);
    }
}

TEST(LinkFrame, FrameTooLongForTheBufferIsNotClosed) {
    TxBuffer tx{};
    tx[0] = 0xF5;
    // Filled beforehand so that the refusal is seen to empty the string, not merely leave it
    // untouched.
    std::string wire = "stale";
    // Length 148 would put the CRC in cells 150 and 151, one cell too far.
    tx[1] = 148;
    EXPECT_FALSE(closeFrame(tx, wire));
    EXPECT_TRUE(wire.empty());
    tx[1] = 147;  // the longest frame: its CRC lands in cells 149 and 150
    EXPECT_TRUE(closeFrame(tx, wire));
    // A char literal, since back() gives a char: where char is signed, it would never equal the
    // int 0xFF.
    EXPECT_EQ(wire.back(), '\xFF');
    EXPECT_TRUE(wireForm(Bytes{0x06, 0x05, 0x01}).empty()) << "length byte disagrees with the bytes given";
}

TEST(LinkFrame, VerifyAcceptsTheRightCrcOnlyAndLeavesTheWireForm) {
    // 04 02 0D 7F with its CRC 75 D9, as the interface answers a battery read.
    RxBuffer rx{};
    const Bytes reply = {0x04, 0x02, 0x0D, 0x7F, 0x75, 0xD9, 0xFF};
    std::copy(reply.begin(), reply.end(), rx.begin());
    TxBuffer tx{};
    std::string wire;
    EXPECT_TRUE(checkFrameCrc(rx, 0, tx, wire));
    EXPECT_EQ(bytesOf(wire), reply);

    // With a length of 2 the CRC sits in cells 4 and 5. One bit is flipped in a fresh copy each
    // time, so neither half may go unchecked.
    for (int crcCell : {4, 5}) {
        RxBuffer bad = rx;
        bad[crcCell] ^= 0x01;
        EXPECT_FALSE(checkFrameCrc(bad, 0, tx, wire)) << "CRC cell " << crcCell;
    }
    // A frame further into the buffer is checked at its own start.
    RxBuffer later{};
    std::copy(reply.begin(), reply.end(), later.begin() + 20);
    EXPECT_TRUE(checkFrameCrc(later, 20, tx, wire));
    // The zeros at cell 0 read as an empty frame with CRC 0x0000, but the CRC of 00 00 is 0x1D0F.
    EXPECT_FALSE(checkFrameCrc(later, 0, tx, wire));
}

TEST(LinkFrame, VerifyFailsWhenTheCrcWouldLieOutsideTheBuffer) {
    struct Case {
        int start;
        std::uint8_t n;
        // True when start is not negative and start + n + 3 is at most 100; also the result
        // expected from the check.
        bool inside;
    };
    // RxBuf has cells 0..100: at start 0 the CRC high byte sits at n + 3.
    const std::vector<Case> cases = {{0, 97, true},  {0, 98, false}, {0, 99, false},  {0, 255, false}, {90, 7, true},
                                     {90, 8, false}, {99, 0, false}, {100, 0, false}, {101, 0, false}, {-1, 0, false}};
    for (const auto& c : cases) {
        RxBuffer rx{};
        TxBuffer tx{};
        std::string wire;
        // Keeps the test's own writes within the buffer; starts -1, 100 and 101 leave it all zero.
        if (c.start >= 0 && c.start + 1 < static_cast<int>(rx.size())) {
            rx[c.start] = 4;
            rx[c.start + 1] = c.n;
            if (c.inside) {
                // Covers the first byte, the length byte and the payload: start 90 with n = 7 sums
                // cells 90 to 98 and stores the CRC in 99 and 100.
                const std::uint16_t crc = crc16(std::span<const std::uint8_t>(rx.data() + c.start, c.n + 2));
                rx[c.start + c.n + 2] = crc & 0xFF;
                rx[c.start + c.n + 3] = crc >> 8;
            }
        }
        EXPECT_EQ(checkFrameCrc(rx, c.start, tx, wire), c.inside) << "start " << c.start << " n " << int(c.n);
    }
}

TEST(LinkFrame, TableStepEqualsTheBitwiseCrc) {
    // An independent bit-by-bit CRC over frames of every length.
    auto bitwise = [](const Bytes& data) {
        std::uint16_t crc = 0xFFFF;
        for (std::uint8_t b : data) {
            crc ^= static_cast<std::uint16_t>(b << 8);
            for (int i = 0; i < 8; ++i)
                crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                                     : static_cast<std::uint16_t>(crc << 1);
        }
        return crc;
    };
    Bytes data;
    // A fixed seed gives the same bytes on every run, so a failing length can be reproduced.
    std::uint32_t seed = 12345;
    for (int len = 0; len < 300; ++len) {
        // Compared before a byte is added, so length 0 is covered too, where the bitwise CRC stays
        // 0xFFFF.
        EXPECT_EQ(crc16(data), bitwise(data)) << "length " << len;
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, as the low bits of such a generator repeat after short periods.
        data.push_back(static_cast<std::uint8_t>(seed >> 16));
    }
}

}  // namespace
