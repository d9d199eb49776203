// The scans of the encoder's files: which components each scan codes, and
// each scan's blocks kept compactly, as the Huffman symbols they will be
// coded with, in coding order. Sampling fills them and counts the symbols,
// so the tables are fitted to the whole picture before a byte is written,
// and the coded data is then written from them in one run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "docwriters/jpeg_dct.h"
#include "docwriters/jpeg_huffman.h"

namespace jpeg {

struct JpegComponent;

inline constexpr int kMaxBlocksPerScan = 10;  // sum of H x V in an interleaved scan

struct ScanGroup {
    std::vector<int> Components;  // indexes into the frame's components
    bool Interleaved() const { return Components.size() > 1; }
};

// Components in frame order, grouped while the blocks per MCU stay at most
// ten and a group holds at most three; a component too large to join starts
// the next group, or stands alone when it is the first of its group.
std::vector<ScanGroup> GroupScans(const std::vector<JpegComponent>& comps);

// Table number of a component: 0 for the first, 1 for the others.
inline int TableOf(int component) { return component == 0 ? 0 : 1; }

// The symbols of one scan's blocks, block after block. A block is its DC
// symbol (the size of the difference from the previous DC value of the
// component) and the AC symbols (run << 4 | size, 0xF0 for sixteen zeros,
// 0x00 for the end of the block), each followed by its extra bits, which
// take one byte up to 8 bits and two above. Bytes are kept in chunks that
// are filled and never moved; a block never spans two chunks.
class SymbolStore {
public:
    // A block holds at most 64 symbols with two bytes of extra bits each.
    static constexpr std::size_t kMaxBlockBytes = 3 * 64;

    void Clear();
    // Room for one more block: at least kMaxBlockBytes bytes.
    std::uint8_t* BlockSpace() {
        if (chunks_.empty() || kChunkBytes - chunks_.back().Used < kMaxBlockBytes) AddChunk();
        return chunks_.back().Bytes.get() + chunks_.back().Used;
    }
    // The block just put at BlockSpace() took `bytes`.
    void Commit(std::size_t bytes) { chunks_.back().Used += bytes; }
    // Bytes in use, all chunks together.
    std::size_t Size() const;

    // Reads the blocks back in the order they were put.
    class Reader {
    public:
        explicit Reader(const SymbolStore& store) : store_(store) {}
        // The next block's bytes; null after the last block.
        const std::uint8_t* Next() {
            while (chunk_ < store_.chunks_.size() && offset_ >= store_.chunks_[chunk_].Used) {
                ++chunk_;
                offset_ = 0;
            }
            return chunk_ < store_.chunks_.size() ? store_.chunks_[chunk_].Bytes.get() + offset_ : nullptr;
        }
        // The block returned by Next took `bytes`.
        void Skip(std::size_t bytes) { offset_ += bytes; }

    private:
        const SymbolStore& store_;
        std::size_t chunk_ = 0;
        std::size_t offset_ = 0;
    };

private:
    static constexpr std::size_t kChunkBytes = 64 * 1024;
    struct Chunk {
        std::unique_ptr<std::uint8_t[]> Bytes;
        std::size_t Used = 0;
    };
    void AddChunk();
    std::vector<Chunk> chunks_;
};

// Puts the symbols of a quantised block at `out`, counting them into the DC
// and AC counts of its table, and moves the component's DC predictor on.
// Returns the bytes put.
std::size_t PutBlockSymbols(const QuantizedBlock& block, int& predictor, std::uint8_t* out, SymbolCounts& dc,
                            SymbolCounts& ac);

// A block that fills an MCU beyond the picture's edge: DC difference 0 and
// end of block; the predictor stays.
std::size_t PutDummyBlock(std::uint8_t* out, SymbolCounts& dc, SymbolCounts& ac);

// Codes the symbols of one block at `in` with the tables. Returns the bytes
// read, or 0 when a table has no code for one of its symbols.
std::size_t CodeBlockSymbols(const std::uint8_t* in, BitWriter& bits, const HuffmanTable& dc, const HuffmanTable& ac);

// The coefficients of the block at `in` in zig-zag order, its DC value from
// the predictor (which moves on). Returns the bytes read.
std::size_t ReadBlockCoefficients(const std::uint8_t* in, int& predictor, std::int16_t* out);

// The blocks of a scan: the components of the blocks of one MCU in coding
// order (one block for a scan of one component), and the number of MCUs.
struct ScanLayout {
    std::vector<int> McuComponents;
    std::size_t McuCount = 0;
};
ScanLayout LayoutOf(const std::vector<JpegComponent>& comps, const ScanGroup& group, int mcusPerLine, int mcuRows);

}  // namespace jpeg
