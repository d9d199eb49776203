// The compact store of the encoder's scans: blocks put as symbols read back
// as the same coefficients, the symbols counted are those a block is coded
// with, and blocks come back in order across the store's chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docwriters/jpeg_scans.h"

namespace {

using ZigZag = std::vector<int>;  // 64 coefficients in zig-zag order

// Values and NonZero are indexed differently: a value goes to the transposed place of its zig-zag
// position, while its mask bit is the zig-zag position itself. A value at position 63 sets bit 63.
// Both must describe the same coefficients, or the block put is not the one the case lists.
jpeg::QuantizedBlock blockOf(const ZigZag& coefficients) {
    jpeg::QuantizedBlock b;
    for (int z = 0; z < 64; ++z) {
        b.Values[jpeg::kTransposedOfZigZag[static_cast<std::size_t>(z)]] =
            static_cast<std::int16_t>(coefficients[static_cast<std::size_t>(z)]);
        if (coefficients[static_cast<std::size_t>(z)] != 0) b.NonZero |= std::uint64_t{1} << z;
    }
    return b;
}

ZigZag withValues(std::initializer_list<std::pair<int, int>> values) {
    ZigZag z(64, 0);
    for (const auto& [position, value] : values) z[static_cast<std::size_t>(position)] = value;
    return z;
}

TEST(JpegScans, BlocksReadBackAsTheyWerePutWithTheirSymbolsCounted) {
    struct Case {
        std::string name;
        ZigZag coefficients;
        int predictor;
        std::vector<std::pair<int, int>> dcSymbols, acSymbols;  // symbol, count
    };
    ZigZag full(64);
    // Gives 1, -2, 3, -4 and so on to -64. No value is zero, so there is neither a run nor an end
    // of block.
    for (int z = 0; z < 64; ++z) full[static_cast<std::size_t>(z)] = (z % 2 ? -1 : 1) * (z + 1);
    // An AC symbol holds the zeros skipped in its high four bits and the value's bit length in its
    // low four. Position 41 after the DC leaves 40 zeros: two 0xF0 of 16 each, then 0x82 for the
    // last 8 and the 2-bit value 3. A DC symbol is the bit length of the difference: -5 after 3 is
    // -8, 4 bits, and 1023 after -1024 is 2047, 11 bits.
    const Case cases[] = {
        {"all zero", ZigZag(64, 0), 0, {{0, 1}}, {{0x00, 1}}},
        {"dc only, below the previous", withValues({{0, -5}}), 3, {{4, 1}}, {{0x00, 1}}},
        {"last coefficient set, no end of block", withValues({{0, 7}, {63, -1}}), 7, {{0, 1}}, {{0xF0, 3}, {0xE1, 1}}},
        {"a run of forty zeros", withValues({{0, 1}, {41, 3}}), 0, {{1, 1}}, {{0xF0, 2}, {0x82, 1}, {0x00, 1}}},
        {"largest values", withValues({{0, 1023}, {1, -1023}, {2, 512}}), -1024, {{11, 1}}, {{0x0A, 2}, {0x00, 1}}},
        {"every coefficient set", full, 0, {{1, 1}}, {}},
    };
    for (const auto& c : cases) {
        const jpeg::QuantizedBlock block = blockOf(c.coefficients);
        std::uint8_t bytes[jpeg::SymbolStore::kMaxBlockBytes];
        jpeg::SymbolCounts dc{}, ac{};
        int predictor = c.predictor;
        const std::size_t put = jpeg::PutBlockSymbols(block, predictor, bytes, dc, ac);
        ASSERT_LE(put, sizeof bytes) << c.name;
        EXPECT_EQ(predictor, c.coefficients[0]) << c.name;

        std::int16_t back[64];
        // The bytes hold the DC as a difference, so the reader must start from the predictor the
        // writer started from.
        int readPredictor = c.predictor;
        EXPECT_EQ(jpeg::ReadBlockCoefficients(bytes, readPredictor, back), put) << c.name;
        EXPECT_EQ(readPredictor, c.coefficients[0]) << c.name;
        EXPECT_EQ(ZigZag(back, back + 64), c.coefficients) << c.name;

        for (const auto& [symbol, count] : c.dcSymbols)
            EXPECT_EQ(dc[static_cast<std::size_t>(symbol)], count) << c.name;
        for (const auto& [symbol, count] : c.acSymbols)
            EXPECT_EQ(ac[static_cast<std::size_t>(symbol)], count) << c.name;
        // The loops above look only at the symbols a case lists, so an extra one would pass
        // unseen. Here the sum over all AC symbols rules that out.
        if (c.name == "every coefficient set") {
            std::int64_t symbols = 0;
            for (const auto n : ac) symbols += n;
            EXPECT_EQ(symbols, 63) << "63 symbols of run 0 and no end of block";
            EXPECT_EQ(ac[0x00], 0);
        }
    }
}

TEST(JpegScans, DummyBlockIsZeroDifferenceAndEndOfBlock) {
    std::uint8_t bytes[jpeg::SymbolStore::kMaxBlockBytes];
    jpeg::SymbolCounts dc{}, ac{};
    EXPECT_EQ(jpeg::PutDummyBlock(bytes, dc, ac), 2u);
    EXPECT_EQ(dc[0], 1);
    EXPECT_EQ(ac[0x00], 1);
    // A zero difference must leave the predictor as it was, so any start value other than zero
    // shows it.
    int predictor = 77;
    std::int16_t back[64];
    EXPECT_EQ(jpeg::ReadBlockCoefficients(bytes, predictor, back), 2u);
    EXPECT_EQ(predictor, 77);
}

TEST(JpegScans, StoreGivesBlocksBackInOrderAcrossChunks) {
    // Blocks of the largest size fill many chunks; each must come back whole
    // and in its place.
    jpeg::SymbolStore store;
    constexpr int kBlocks = 3000;
    for (int b = 0; b < kBlocks; ++b) {
        std::uint8_t* out = store.BlockSpace();
        const std::size_t size = b % 3 == 0 ? jpeg::SymbolStore::kMaxBlockBytes : 1 + b % 50;
        // The pattern starts at the block's number, so a block that is shifted or changes places
        // with its neighbour reads differently.
        for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(b + i);
        store.Commit(size);
    }
    jpeg::SymbolStore::Reader reader(store);
    std::size_t total = 0;
    for (int b = 0; b < kBlocks; ++b) {
        const std::uint8_t* in = reader.Next();
        ASSERT_NE(in, nullptr) << b;
        const std::size_t size = b % 3 == 0 ? jpeg::SymbolStore::kMaxBlockBytes : 1 + b % 50;
        for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(in[i], static_cast<std::uint8_t>(b + i)) << b;
        // The reader is told each block's size by its caller, so the sizes here must follow the
        // same formula as in the writing loop.
        reader.Skip(size);
        total += size;
    }
    EXPECT_EQ(reader.Next(), nullptr);
    EXPECT_EQ(store.Size(), total);
    store.Clear();
    EXPECT_EQ(jpeg::SymbolStore::Reader(store).Next(), nullptr);
}

}  // namespace
