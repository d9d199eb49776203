// File output of the encoder: scan grouping, Huffman tables fitted to the
// picture, the entropy-coded scans and the segments around them.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "docwriters/jpeg_encoder.h"

namespace jpeg {

namespace {

constexpr int kMaxBlocksPerScan = 10;     // sum of H x V in an interleaved scan
constexpr int kHighestDcSymbol = 11;      // 8-bit samples
constexpr int kHighestAcSymbol = 255;
constexpr std::size_t kHeaderAllowance = 1024;  // segments around the scans

struct ScanGroup {
    std::vector<int> Components;  // indexes into the frame's components
    bool Interleaved() const { return Components.size() > 1; }
};

// Table number of a component: 0 for the first, 1 for the others.
int tableOf(int component) { return component == 0 ? 0 : 1; }

// Components in frame order, grouped while the blocks per MCU stay at most
// ten and a group holds at most three; a component too large to join starts
// the next group, or stands alone when it is the first of its group.
std::vector<ScanGroup> GroupScans(const std::vector<JpegComponent>& comps) {
    std::vector<ScanGroup> groups;
    ScanGroup current;
    int sum = 0;
    for (int i = 0; i < static_cast<int>(comps.size()); ++i) {
        const int blocks = comps[static_cast<std::size_t>(i)].HFactor * comps[static_cast<std::size_t>(i)].VFactor;
        if (!current.Components.empty() && sum + blocks > kMaxBlocksPerScan) {
            groups.push_back(std::move(current));
            current = {};
            sum = 0;
        }
        current.Components.push_back(i);
        sum += blocks;
        if (current.Components.size() == 3 || sum > kMaxBlocksPerScan) {
            groups.push_back(std::move(current));
            current = {};
            sum = 0;
        }
    }
    if (!current.Components.empty()) groups.push_back(std::move(current));
    return groups;
}

// Visits the blocks of a scan in coding order: visit(component, block), the
// block null for a dummy block that fills an MCU beyond the picture's edge.
template <class Visit>
void WalkScan(const std::vector<JpegComponent>& comps, const ScanGroup& group, int imageWidth, int imageHeight,
              int hMax, int vMax, Visit&& visit) {
    if (!group.Interleaved()) {
        const int c = group.Components.front();
        const JpegComponent& comp = comps[static_cast<std::size_t>(c)];
        const std::size_t blocks = comp.Coefficients.size() / 64;
        for (std::size_t b = 0; b < blocks; ++b) visit(c, comp.Coefficients.data() + b * 64);
        return;
    }
    const int mcusPerLine = (imageWidth + 8 * hMax - 1) / (8 * hMax);
    const int mcuRows = (imageHeight + 8 * vMax - 1) / (8 * vMax);
    for (int my = 0; my < mcuRows; ++my) {
        for (int mx = 0; mx < mcusPerLine; ++mx) {
            for (const int c : group.Components) {
                const JpegComponent& comp = comps[static_cast<std::size_t>(c)];
                const int columns = comp.BlockColumns(), rows = comp.BlockRows();
                for (int v = 0; v < comp.VFactor; ++v) {
                    for (int h = 0; h < comp.HFactor; ++h) {
                        const int bx = mx * comp.HFactor + h, by = my * comp.VFactor + v;
                        if (bx < columns && by < rows) {
                            visit(c, comp.Coefficients.data() + (static_cast<std::size_t>(by) * static_cast<std::size_t>(columns) + static_cast<std::size_t>(bx)) * 64);
                        } else {
                            visit(c, static_cast<const std::int16_t*>(nullptr));
                        }
                    }
                }
            }
        }
    }
}

// Walks the symbols one block is coded with: emit(table, symbol, value,
// size) for the DC difference (table 0) and each AC symbol (table 1), size
// being the number of extra bits of value. A null block is a dummy block: DC
// difference 0 and end of block. Stops early when emit returns false.
template <class Emit>
bool forEachSymbol(const std::int16_t* block, int& predictor, Emit&& emit) {
    if (!block) return emit(0, 0, 0, 0) && emit(1, 0x00, 0, 0);
    const int diff = block[0] - predictor;
    predictor = block[0];
    const int dcSize = SymbolSize(diff);
    if (!emit(0, dcSize, diff, dcSize)) return false;
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        const int v = block[k];
        if (v == 0) {
            ++run;
            continue;
        }
        for (; run > 15; run -= 16) {
            if (!emit(1, 0xF0, 0, 0)) return false;
        }
        const int size = SymbolSize(v);
        if (!emit(1, run * 16 + size, v, size)) return false;
        run = 0;
    }
    return run == 0 || emit(1, 0x00, 0, 0);
}

// Counts the symbols one block will be coded with.
void countBlock(const std::int16_t* block, int& predictor, SymbolCounts& dc, SymbolCounts& ac) {
    forEachSymbol(block, predictor, [&](int table, int symbol, int, int) {
        ++(table == 0 ? dc : ac)[static_cast<std::size_t>(symbol)];
        return true;
    });
}

// Writes one block; false when a table has no code for one of its symbols.
bool EncodeBlock(BitWriter& bits, const std::int16_t* block, int& predictor, const HuffmanTable& dc,
                 const HuffmanTable& ac) {
    return forEachSymbol(block, predictor, [&](int table, int symbol, int value, int size) {
        const HuffmanTable& t = table == 0 ? dc : ac;
        const int length = t.Length[static_cast<std::size_t>(symbol)];
        if (length == 0) return false;
        bits.WriteBits(t.Code[static_cast<std::size_t>(symbol)], length);
        // The low bits of the value, of value - 1 when it is negative.
        if (size) bits.WriteBits(static_cast<std::uint32_t>(value < 0 ? value - 1 : value), size);
        return true;
    });
}

void putWord(std::vector<std::uint8_t>& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void WriteMarker(std::vector<std::uint8_t>& out, std::uint8_t code) {
    out.push_back(0xFF);
    out.push_back(code);
}

void WriteHuffmanTable(std::vector<std::uint8_t>& out, int classAndNumber, const HuffmanTable& table) {
    WriteMarker(out, 0xC4);
    putWord(out, 19 + static_cast<int>(table.Symbols.size()));
    out.push_back(static_cast<std::uint8_t>(classAndNumber));
    out.insert(out.end(), table.Bits.begin(), table.Bits.end());
    out.insert(out.end(), table.Symbols.begin(), table.Symbols.end());
}

}  // namespace

std::vector<std::uint8_t> cJpeg::EncodeToMemory() {
    if (!sampled_) {
        Fail(1, kNothingSampled);
        return {};
    }
    const std::vector<ScanGroup> groups = GroupScans(components_);
    const int tableCount = components_.size() > 1 ? 2 : 1;

    // One counting pass fits the tables to this picture.
    std::array<SymbolCounts, 2> dcCounts{}, acCounts{};
    for (const ScanGroup& group : groups) {
        std::array<int, 3> predictors{};
        WalkScan(components_, group, imageWidth_, imageHeight_, hMax_, vMax_, [&](int c, const std::int16_t* block) {
            const auto t = static_cast<std::size_t>(tableOf(c));
            countBlock(block, predictors[static_cast<std::size_t>(c)], dcCounts[t], acCounts[t]);
        });
    }
    std::array<HuffmanTable, 2> dcTables, acTables;
    double estimateBits = 0;
    for (int t = 0; t < tableCount; ++t) {
        const auto ti = static_cast<std::size_t>(t);
        const SymbolCounts dcCopy = dcCounts[ti], acCopy = acCounts[ti];
        dcTables[ti] = BuildHuffmanLengths(dcCounts[ti]);
        acTables[ti] = BuildHuffmanLengths(acCounts[ti]);
        if (!BuildHuffmanCodes(dcTables[ti], kHighestDcSymbol) || !BuildHuffmanCodes(acTables[ti], kHighestAcSymbol)) {
            Fail(1, kBadHuffmanTable);
            return {};
        }
        for (int s = 0; s < 256; ++s) {
            const auto si = static_cast<std::size_t>(s);
            estimateBits += static_cast<double>(dcCopy[si]) * (dcTables[ti].Length[si] + s);
            estimateBits += static_cast<double>(acCopy[si]) * (acTables[ti].Length[si] + (s & 0x0F));
        }
    }

    std::vector<std::uint8_t> out;
    try {
        // Room for the coded data with margin for stuffed bytes; the buffer
        // still grows should a picture need more.
        out.reserve(static_cast<std::size_t>(std::ceil(estimateBits / 8.0) * 1.3) + kHeaderAllowance);

        WriteMarker(out, 0xD8);
        for (int t = 0; t < tableCount; ++t) {
            const QuantValues& values = sampledTables_[static_cast<std::size_t>(t)];
            for (const auto v : values) {
                if (v > 255) {
                    Fail(1, kIllegalQuantPrecision);
                    return {};
                }
            }
            WriteMarker(out, 0xDB);
            putWord(out, 67);
            out.push_back(static_cast<std::uint8_t>(t));
            for (const auto v : values) out.push_back(static_cast<std::uint8_t>(v));
        }

        WriteMarker(out, 0xC0);
        putWord(out, 8 + 3 * static_cast<int>(components_.size()));
        out.push_back(static_cast<std::uint8_t>(precision_));
        putWord(out, imageHeight_);
        putWord(out, imageWidth_);
        out.push_back(static_cast<std::uint8_t>(components_.size()));
        for (const auto& c : components_) {
            out.push_back(static_cast<std::uint8_t>(c.Id));
            out.push_back(static_cast<std::uint8_t>(c.HFactor * 16 + c.VFactor));
            out.push_back(static_cast<std::uint8_t>(c.QuantIndex));
        }

        for (int t = 0; t < tableCount; ++t) {
            WriteHuffmanTable(out, 0x00 + t, dcTables[static_cast<std::size_t>(t)]);
            WriteHuffmanTable(out, 0x10 + t, acTables[static_cast<std::size_t>(t)]);
        }

        for (const ScanGroup& group : groups) {
            WriteMarker(out, 0xDA);
            putWord(out, 6 + 2 * static_cast<int>(group.Components.size()));
            out.push_back(static_cast<std::uint8_t>(group.Components.size()));
            for (const int c : group.Components) {
                out.push_back(static_cast<std::uint8_t>(components_[static_cast<std::size_t>(c)].Id));
                out.push_back(static_cast<std::uint8_t>(tableOf(c) * 16 + tableOf(c)));
            }
            out.push_back(0);
            out.push_back(63);
            out.push_back(0);

            BitWriter bits(out);
            std::array<int, 3> predictors{};
            bool ok = true;
            WalkScan(components_, group, imageWidth_, imageHeight_, hMax_, vMax_, [&](int c, const std::int16_t* block) {
                const auto t = static_cast<std::size_t>(tableOf(c));
                ok = EncodeBlock(bits, block, predictors[static_cast<std::size_t>(c)], dcTables[t], acTables[t]) && ok;
            });
            if (!ok) {
                Fail(1, kBadHuffmanTable);
                return {};
            }
            bits.Flush();
        }
        WriteMarker(out, 0xD9);
    } catch (const std::bad_alloc&) {
        Fail(ENOMEM, std::strerror(ENOMEM));
        return {};
    }
    return out;
}

int cJpeg::SaveFile(const std::string& fileName) {
    if (fileName.empty()) return kEmptyName;
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(fileName, ec))) return kFileExists;

    const std::vector<std::uint8_t> bytes = EncodeToMemory();
    if (bytes.empty()) return kFailed;

    // Exclusive creation: a file that appeared meanwhile is never replaced.
    std::FILE* file = std::fopen(fileName.c_str(), "wbx");
    if (!file) {
        const int err = errno;
        if (err == EEXIST) return kFileExists;
        Fail(err, std::strerror(err));
        return kFailed;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const int writeErr = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        const int err = written ? errno : writeErr;
        std::remove(fileName.c_str());  // no truncated picture is left behind
        Fail(err ? err : EIO, std::strerror(err ? err : EIO));
        return kFailed;
    }
    return kSaved;
}

}  // namespace jpeg
