/*
 * Turns quantised blocks into runs of symbol bytes and back, so that one stored form serves both
 * the symbol counts and the final Huffman coding. PutBlockSymbols and PutDummyBlock write a block
 * at the caller's pointer, normally SymbolStore::BlockSpace, and return the length to Commit. No
 * length is stored with a block: CodeBlockSymbols and ReadBlockCoefficients find its end by
 * decoding it, and their result is what Reader::Skip needs. GroupScans and LayoutOf decide which
 * component each stored block belongs to, so blocks must be put and read in that same order.
 */
#include "docwriters/jpeg_scans.h"

#include <bit>

#include "docwriters/jpeg_encoder.h"

namespace jpeg {

namespace {

constexpr int kEndOfBlock = 0x00;
constexpr int kSixteenZeros = 0xF0;
constexpr int kMaxOneByteBits = 8;  // extra bits up to this many take one byte

// Puts a symbol and its extra bits (the low `size` bits of value, of value - 1
// when it is negative) and counts it.
inline std::uint8_t* putSymbol(std::uint8_t* p, SymbolCounts& counts, int symbol, int value, int size) {
    *p++ = static_cast<std::uint8_t>(symbol);
    // The counts must match the bytes put exactly, since the tables are built from them and a
    // symbol left uncounted could end up without a code.
    ++counts[static_cast<std::size_t>(symbol)];
    if (size > 0) {
        // Example: -5 has size 3; -5 - 1 = -6, whose low three bits are 010, so 2 is stored. The
        // mask drops the sign bits above.
        const auto bits = static_cast<std::uint32_t>(value < 0 ? value - 1 : value) & ((1u << size) - 1u);
        // High byte first, the order in which takeBits joins the two again.
        if (size > kMaxOneByteBits) *p++ = static_cast<std::uint8_t>(bits >> 8);
        *p++ = static_cast<std::uint8_t>(bits);
    }
    return p;
}

// The extra bits of a symbol of `size` bits at p, which moves past them.
inline std::uint32_t takeBits(const std::uint8_t*& p, int size) {
    if (size == 0) return 0;
    if (size > kMaxOneByteBits) {
        const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) << 8 | p[1];
        p += 2;
        return bits;
    }
    return *p++;
}

// The value that extra bits of `size` bits stand for.
inline int valueOf(std::uint32_t bits, int size) {
    // Without this test the shift below would be by -1, which is undefined.
    if (size == 0) return 0;
    const auto v = static_cast<int>(bits);
    // A value whose top bit is clear was negative: bits 2 of size 3 is below 4, so it gives 2 - 8
    // + 1 = -5, while bits 5 stays 5.
    return v < (1 << (size - 1)) ? v - (1 << size) + 1 : v;
}

// Codes one symbol with its extra bits; false when the table has no code.
inline bool codeSymbol(const std::uint8_t*& p, BitWriter& bits, const HuffmanTable& table, int symbol, int size) {
    const int length = table.Length[static_cast<std::size_t>(symbol)];
    // Length 0 marks a symbol without a code; p and the bit writer are still untouched here.
    if (length == 0) return false;
    const std::uint32_t extra = takeBits(p, size);
    // Code and extra bits go out in one call: code 101 with the two extra bits 01 becomes 10101,
    // five bits long.
    bits.WriteBits((static_cast<std::uint32_t>(table.Code[static_cast<std::size_t>(symbol)]) << size) | extra,
                   length + size);
    return true;
}

}  // namespace

std::vector<ScanGroup> GroupScans(const std::vector<JpegComponent>& comps) {
    std::vector<ScanGroup> groups;
    ScanGroup current;
    int sum = 0;
    for (int i = 0; i < static_cast<int>(comps.size()); ++i) {
        const int blocks = comps[static_cast<std::size_t>(i)].HFactor * comps[static_cast<std::size_t>(i)].VFactor;
        // Block counts of 4, 4, 4 close the first group after two components, as 8 + 4 exceeds
        // ten, while 4, 1, 1 stay together with a sum of 6.
        if (!current.Components.empty() && sum + blocks > kMaxBlocksPerScan) {
            groups.push_back(std::move(current));
            // The moved-from group has no dependable content, so it is replaced before reuse.
            current = {};
            sum = 0;
        }
        current.Components.push_back(i);
        sum += blocks;
        // The sum can exceed the limit here only for a component alone in its group; closing it at
        // once keeps others from joining.
        if (current.Components.size() == 3 || sum > kMaxBlocksPerScan) {
            groups.push_back(std::move(current));
            current = {};
            sum = 0;
        }
    }
    if (!current.Components.empty()) groups.push_back(std::move(current));
    return groups;
}

ScanLayout LayoutOf(const std::vector<JpegComponent>& comps, const ScanGroup& group, int mcusPerLine, int mcuRows) {
    ScanLayout layout;
    // With a single component an MCU is one block, so the count comes from the component's own
    // block grid and the sampling factors play no part. The group must not be empty, as front() is
    // taken.
    if (!group.Interleaved()) {
        const JpegComponent& comp = comps[static_cast<std::size_t>(group.Components.front())];
        layout.McuComponents = {group.Components.front()};
        layout.McuCount = static_cast<std::size_t>(comp.BlockColumns()) * static_cast<std::size_t>(comp.BlockRows());
        return layout;
    }
    for (const int c : group.Components) {
        const JpegComponent& comp = comps[static_cast<std::size_t>(c)];
        // Factors 2x2, 1x1, 1x1 give the list 0, 0, 0, 0, 1, 2.
        for (int n = 0; n < comp.HFactor * comp.VFactor; ++n) layout.McuComponents.push_back(c);
    }
    layout.McuCount = static_cast<std::size_t>(mcusPerLine) * static_cast<std::size_t>(mcuRows);
    return layout;
}

// Frees the chunks, so pointers from BlockSpace or a Reader must not be used afterwards.
void SymbolStore::Clear() { chunks_.clear(); }

void SymbolStore::AddChunk() {
    // Every byte is written before it is read: no need to clear the chunk.
    chunks_.push_back({std::make_unique_for_overwrite<std::uint8_t[]>(kChunkBytes), 0});
}

std::size_t SymbolStore::Size() const {
    std::size_t n = 0;
    for (const Chunk& c : chunks_) n += c.Used;
    return n;
}

std::size_t PutBlockSymbols(const QuantizedBlock& block, int& predictor, std::uint8_t* out, SymbolCounts& dc,
                            SymbolCounts& ac) {
    const int value = block.Values[0];
    const int diff = value - predictor;
    // Moves on to the true value, so that the next block of this component codes its difference
    // from this one.
    predictor = value;
    const int dcSize = SymbolSize(diff);
    std::uint8_t* p = putSymbol(out, dc, dcSize, diff, dcSize);

    // The AC coefficients that are not 0, in zig-zag order, with the zeros
    // before each as its run.
    std::uint64_t rest = block.NonZero & ~std::uint64_t{1};
    // Starts at the DC position, so a coefficient at index 1 gets a run of 0.
    int last = 0;
    while (rest != 0) {
        // The lowest set bit is the next index to code, and the line after clears it. NonZero must
        // agree with the values: a bit set for a 0 would give size 0, and with run 0 the
        // end-of-block symbol.
        const int z = std::countr_zero(rest);
        rest &= rest - 1;
        int run = z - last - 1;
        // The run has only four bits in the symbol. From index 2 to index 40 there are 37 zeros:
        // two 0xF0 symbols take 32, and 5 remain.
        for (; run > 15; run -= 16) {
            *p++ = static_cast<std::uint8_t>(kSixteenZeros);
            ++ac[kSixteenZeros];
        }
        const int v = block.At(z);
        const int size = SymbolSize(v);
        p = putSymbol(p, ac, run * 16 + size, v, size);
        last = z;
    }
    // A block whose last coefficient is at index 63 gets no end symbol; readers stop there because
    // their index reaches 64.
    if (last != 63) {
        *p++ = static_cast<std::uint8_t>(kEndOfBlock);
        ++ac[kEndOfBlock];
    }
    return static_cast<std::size_t>(p - out);
}

std::size_t PutDummyBlock(std::uint8_t* out, SymbolCounts& dc, SymbolCounts& ac) {
    out[0] = 0;  // DC difference 0
    out[1] = static_cast<std::uint8_t>(kEndOfBlock);
    // Dummy blocks are coded like real ones, so their symbols need codes and must be counted.
    ++dc[0];
    ++ac[kEndOfBlock];
    return 2;
}

std::size_t CodeBlockSymbols(const std::uint8_t* in, BitWriter& bits, const HuffmanTable& dc, const HuffmanTable& ac) {
    const std::uint8_t* p = in;
    const int dcSymbol = *p++;
    // The DC symbol is its own size, having no run. A coded block takes at least one byte, which
    // leaves 0 free to mean failure.
    if (!codeSymbol(p, bits, dc, dcSymbol, dcSymbol)) return 0;
    for (int k = 1; k < 64;) {
        const int symbol = *p++;
        if (!codeSymbol(p, bits, ac, symbol, symbol & 15)) return 0;
        // Tested after coding, because the end symbol itself must be written.
        if (symbol == kEndOfBlock) break;
        // Symbol 0x53 advances by its five zeros and its own place, six in all.
        k += symbol == kSixteenZeros ? 16 : (symbol >> 4) + 1;
    }
    return static_cast<std::size_t>(p - in);
}

std::size_t ReadBlockCoefficients(const std::uint8_t* in, int& predictor, std::int16_t* out) {
    const std::uint8_t* p = in;
    // Zeros are stored only as runs, so they must already be in place.
    for (int k = 0; k < 64; ++k) out[k] = 0;
    const int dcSize = *p++;
    predictor += valueOf(takeBits(p, dcSize), dcSize);
    out[0] = static_cast<std::int16_t>(predictor);
    for (int k = 1; k < 64;) {
        const int symbol = *p++;
        if (symbol == kEndOfBlock) break;
        if (symbol == kSixteenZeros) {
            k += 16;
            continue;
        }
        const int size = symbol & 15;
        k += symbol >> 4;
        const int v = valueOf(takeBits(p, size), size);
        // A run may lead past index 63; the extra bits are taken all the same, so p stays in step,
        // but nothing is stored outside the block.
        if (k < 64) out[k] = static_cast<std::int16_t>(v);
        ++k;
    }
    return static_cast<std::size_t>(p - in);
}

}  // namespace jpeg
