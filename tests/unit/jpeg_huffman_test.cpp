/*
 * Checks the Huffman table construction and the bit output of the JPEG encoder.
 * BuildHuffmanLengths turns symbol counts into the number of codes per length and a symbol list;
 * BuildHuffmanCodes must run after it, validates those two and fills in the code and length of
 * each symbol. The remaining tests cover the size category of a coefficient and the writer that
 * packs codes into bytes.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "docwriters/jpeg_huffman.h"

namespace {

// Bits[i] holds the number of codes of length i + 1, so the sum is the number of symbols that have
// a code.
int codeCount(const jpeg::HuffmanTable& t) {
    int n = 0;
    for (const auto b : t.Bits) n += b;
    return n;
}

TEST(JpegHuffman, OneSymbolGetsOneCodeOfLengthOne) {
    jpeg::SymbolCounts counts{};
    counts[5] = 1234;
    auto table = jpeg::BuildHuffmanLengths(counts);
    EXPECT_EQ(table.Bits[0], 1);
    EXPECT_EQ(codeCount(table), 1);
    EXPECT_EQ(table.Symbols, std::vector<std::uint8_t>{5});
    // The second argument is the highest symbol the table may contain; a larger one makes the call
    // fail.
    ASSERT_TRUE(jpeg::BuildHuffmanCodes(table, 11));
    EXPECT_EQ(table.Length[5], 1);
    EXPECT_EQ(table.Code[5], 0);
    for (const auto c : counts) EXPECT_EQ(c, 0);  // left all zero for the next table
}

// Checks properties rather than exact codes: every used symbol gets a code of 1 to 16 bits, unused
// ones get none, and no code is the start of another or consists of ones alone.
TEST(JpegHuffman, CodesArePrefixFreeLimitedAndNeverAllOnes) {
    struct Case {
        std::string name;
        jpeg::SymbolCounts counts;
    };
    std::vector<Case> cases;
    {
        // Fibonacci counts make the unlimited code lengths grow past 16.
        Case c{"fibonacci", {}};
        std::int64_t a = 1, b = 1;
        for (int s = 0; s < 40; ++s) {
            c.counts[static_cast<std::size_t>(s)] = a;
            const std::int64_t next = a + b;
            a = b;
            b = next;
        }
        cases.push_back(c);
    }
    {
        Case c{"all 256 equal", {}};
        for (int s = 0; s < 256; ++s) c.counts[static_cast<std::size_t>(s)] = 7;
        cases.push_back(c);
    }
    {
        Case c{"two symbols", {}};
        c.counts[0] = 1;
        c.counts[0xF0] = 1000;
        cases.push_back(c);
    }
    for (auto& c : cases) {
        // BuildHuffmanLengths clears the counts it is given, so a copy is needed to know
        // afterwards which symbols were used.
        const jpeg::SymbolCounts used = c.counts;
        auto table = jpeg::BuildHuffmanLengths(c.counts);
        ASSERT_TRUE(jpeg::BuildHuffmanCodes(table, 255)) << c.name;
        double kraft = 0;
        std::set<std::string> codes;
        for (int s = 0; s < 256; ++s) {
            const int len = table.Length[static_cast<std::size_t>(s)];
            EXPECT_EQ(len > 0, used[static_cast<std::size_t>(s)] > 0) << c.name << " symbol " << s;
            if (!len) continue;
            EXPECT_LE(len, 16) << c.name;
            // A code of length n takes up 1 / 2^n of the code space. A complete code would add up
            // to exactly 1, so a smaller sum shows that a gap remains.
            kraft += 1.0 / (1 << len);
            std::string bits;
            // Written with the highest bit first, as in the stream, so that a code prefix is also
            // a string prefix.
            for (int i = len - 1; i >= 0; --i) bits += ((table.Code[static_cast<std::size_t>(s)] >> i) & 1) ? '1' : '0';
            EXPECT_NE(bits, std::string(static_cast<std::size_t>(len), '1')) << c.name;
            codes.insert(bits);
        }
        EXPECT_LT(kraft, 1.0) << c.name;  // room left for the reserved code
        for (const auto& x : codes) {
            for (const auto& y : codes) {
                if (x != y) {
                    EXPECT_NE(y.rfind(x, 0), 0u) << c.name << ": " << x << " prefixes " << y;
                }
            }
        }
    }
}

// The reserved symbol pairs with symbol 3, then symbols 2, 1 and 0 join in turn. This gives
// lengths 4, 3, 2 and 1, with codes 1110, 110, 10 and 0, and leaves 1111 unused.
TEST(JpegHuffman, MoreFrequentSymbolsGetShorterCodes) {
    jpeg::SymbolCounts counts{};
    counts[0] = 100;
    counts[1] = 50;
    counts[2] = 25;
    counts[3] = 25;
    auto table = jpeg::BuildHuffmanLengths(counts);
    ASSERT_TRUE(jpeg::BuildHuffmanCodes(table, 11));
    EXPECT_EQ(table.Length[0], 1);
    EXPECT_EQ(table.Length[1], 2);
    EXPECT_EQ(table.Length[2], 3);
    EXPECT_EQ(table.Length[3], 4);  // the reserved symbol shares the longest length
    // Within a length, symbols are listed by number.
    EXPECT_EQ(table.Symbols, (std::vector<std::uint8_t>{0, 1, 2, 3}));
}

TEST(JpegHuffman, BadTablesAreRefused) {
    struct Case {
        std::string name;
        std::array<std::uint8_t, 16> bits;
        std::vector<std::uint8_t> symbols;
        int highest;
    };
    // Each row breaks one rule. In the overflowing one, three codes of length 1 are asked for
    // although a single bit can only tell two apart.
    const Case cases[] = {
        {"no symbol", {}, {}, 255},
        {"symbol above the highest", {1}, {12}, 11},
        {"symbol twice", {0, 2}, {3, 3}, 11},
        {"overflowing length", {3}, {0, 1, 2}, 11},
        {"fewer symbols than counted", {0, 2}, {1}, 11},
    };
    for (const auto& c : cases) {
        jpeg::HuffmanTable table;
        table.Bits = c.bits;
        table.Symbols = c.symbols;
        EXPECT_FALSE(jpeg::BuildHuffmanCodes(table, c.highest)) << c.name;
    }
}

// The sign plays no part: -4 has magnitude 4, binary 100, and so size 3.
TEST(JpegHuffman, SymbolSizeIsTheBitCountOfTheMagnitude) {
    struct Case {
        int value, size;
    };
    for (const auto& c : {Case{0, 0}, Case{1, 1}, Case{-1, 1}, Case{2, 2}, Case{3, 2}, Case{-4, 3}, Case{255, 8},
                          Case{256, 9}, Case{1023, 10}, Case{-2047, 11}, Case{32767, 15}, Case{65535, 16}}) {
        EXPECT_EQ(jpeg::SymbolSize(c.value), c.size) << c.value;
    }
}

TEST(JpegBitWriter, StuffsAndPads) {
    struct Write {
        std::uint32_t value;
        int count;
    };
    struct Case {
        std::string name;
        std::vector<Write> writes;
        std::vector<std::uint8_t> bytes;
    };
    // Bits fill each byte from the top, and a 0xFF byte is followed by 0x00 so that it cannot be
    // read as a marker. In the second row 101, 11110000 and 01 join to 10111110 00001, and three
    // ones complete the last byte. The long rows cross the 32-bit boundary, where pending bits
    // must carry over intact.
    const Case cases[] = {
        {"whole byte", {{0xA5, 8}}, {0xA5}},
        {"msb first across bytes", {{0b101, 3}, {0b11110000, 8}, {0b01, 2}}, {0b10111110, 0b00001111}},
        {"ff followed by zero", {{0xFF, 8}, {0x12, 8}}, {0xFF, 0x00, 0x12}},
        {"padding with ones", {{0b0, 1}}, {0x7F}},
        {"padding making ff is stuffed", {{0b1111, 4}}, {0xFF, 0x00}},
        {"nothing pending adds nothing", {}, {}},
        {"only the low bits count", {{0xFFF0, 4}}, {0x0F}},
        {"ff inside a gathered word", {{0x12FF34, 24}, {0x56, 8}}, {0x12, 0xFF, 0x00, 0x34, 0x56}},
        {"long codes across words",
         {{0x7FFFFFF, 27}, {0, 5}, {0x1F, 5}},
         {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xE0, 0xFF, 0x00}},
        {"a whole word of 32 bits", {{0xA1B2C3D4u, 32}, {1, 1}}, {0xA1, 0xB2, 0xC3, 0xD4, 0xFF, 0x00}},
    };
    for (const auto& c : cases) {
        std::uint8_t buffer[16];
        jpeg::BitWriter writer(buffer);
        for (const auto& w : c.writes) writer.WriteBits(w.value, w.count);
        // Flush has to come before Cursor is read, as it writes out the bits still pending and
        // pads the last byte with ones.
        writer.Flush();
        EXPECT_EQ(std::vector<std::uint8_t>(buffer, writer.Cursor()), c.bytes) << c.name;
    }
}

}  // namespace
