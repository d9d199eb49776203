// File output of the encoder: Huffman tables fitted to the picture, the
// segments around the scans and the scans coded from the symbols kept.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <span>

#include "docwriters/jpeg_encoder.h"

namespace jpeg {

namespace {

constexpr int kHighestDcSymbol = 11;  // 8-bit samples
constexpr int kHighestAcSymbol = 255;
constexpr std::size_t kHeaderAllowance = 1024;  // segments around the scans
constexpr std::size_t kStagingBytes = 16 * 1024;

// Bytes on their way to the sink: segments are put here, the coded data is
// written here by the bit writer, and whatever is gathered goes to the sink
// when the room left could not hold another block.
class Staging {
public:
    explicit Staging(const std::function<bool(const std::uint8_t*, std::size_t)>& put)
        : put_(put), bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(kStagingBytes)), next_(bytes_.get()) {}

    std::uint8_t* Cursor() const { return next_; }
    void SetCursor(std::uint8_t* cursor) { next_ = cursor; }
    // Hands the gathered bytes to the sink when fewer than `room` are left.
    bool MakeRoom(std::size_t room) {
        if (static_cast<std::size_t>(bytes_.get() + kStagingBytes - next_) >= room) return true;
        return Drain();
    }
    bool Drain() {
        const auto count = static_cast<std::size_t>(next_ - bytes_.get());
        next_ = bytes_.get();
        return count == 0 || put_(bytes_.get(), count);
    }

    void Byte(int value) { *next_++ = static_cast<std::uint8_t>(value); }
    void Word(int value) {
        Byte(value >> 8);
        Byte(value);
    }
    void Marker(int code) {
        Byte(0xFF);
        Byte(code);
    }

private:
    const std::function<bool(const std::uint8_t*, std::size_t)>& put_;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::uint8_t* next_;
};

void WriteHuffmanTable(Staging& out, int classAndNumber, const HuffmanTable& table) {
    out.Marker(0xC4);
    out.Word(19 + static_cast<int>(table.Symbols.size()));
    out.Byte(classAndNumber);
    for (const auto b : table.Bits) out.Byte(b);
    for (const auto s : table.Symbols) out.Byte(s);
}

}  // namespace

bool cJpeg::FitTables(FittedTables& tables) {
    if (!sampled_) return Fail(1, kNothingSampled);
    const int tableCount = components_.size() > 1 ? 2 : 1;
    double estimateBits = 0;
    for (int t = 0; t < tableCount; ++t) {
        const auto ti = static_cast<std::size_t>(t);
        SymbolCounts dc = dcCounts_[ti], ac = acCounts_[ti];
        tables.Dc[ti] = BuildHuffmanLengths(dc);
        tables.Ac[ti] = BuildHuffmanLengths(ac);
        if (!BuildHuffmanCodes(tables.Dc[ti], kHighestDcSymbol) ||
            !BuildHuffmanCodes(tables.Ac[ti], kHighestAcSymbol)) {
            return Fail(1, kBadHuffmanTable);
        }
        for (int s = 0; s < 256; ++s) {
            const auto si = static_cast<std::size_t>(s);
            estimateBits += static_cast<double>(dcCounts_[ti][si]) * (tables.Dc[ti].Length[si] + s);
            estimateBits += static_cast<double>(acCounts_[ti][si]) * (tables.Ac[ti].Length[si] + (s & 0x0F));
        }
        for (const auto v : sampledTables_[ti]) {
            if (v > 255) return Fail(1, kIllegalQuantPrecision);
        }
    }
    tables.CodedBytes = static_cast<std::size_t>(std::ceil(estimateBits / 8.0));
    return true;
}

bool cJpeg::WriteFile(const FittedTables& tables, const ByteSink& put) {
    const int tableCount = components_.size() > 1 ? 2 : 1;
    Staging out(put);

    out.Marker(0xD8);
    for (int t = 0; t < tableCount; ++t) {
        out.Marker(0xDB);
        out.Word(67);
        out.Byte(t);
        for (const auto v : sampledTables_[static_cast<std::size_t>(t)]) out.Byte(v);
    }

    out.Marker(0xC0);
    out.Word(8 + 3 * static_cast<int>(components_.size()));
    out.Byte(precision_);
    out.Word(imageHeight_);
    out.Word(imageWidth_);
    out.Byte(static_cast<int>(components_.size()));
    for (const auto& c : components_) {
        out.Byte(c.Id);
        out.Byte(c.HFactor * 16 + c.VFactor);
        out.Byte(c.QuantIndex);
    }

    for (int t = 0; t < tableCount; ++t) {
        WriteHuffmanTable(out, 0x00 + t, tables.Dc[static_cast<std::size_t>(t)]);
        WriteHuffmanTable(out, 0x10 + t, tables.Ac[static_cast<std::size_t>(t)]);
    }

    const int mcusPerLine = McusPerLine(), mcuRows = McuRows();
    for (std::size_t s = 0; s < scans_.size(); ++s) {
        const ScanGroup& group = scans_[s];
        if (!out.MakeRoom(kHeaderAllowance)) return false;
        out.Marker(0xDA);
        out.Word(6 + 2 * static_cast<int>(group.Components.size()));
        out.Byte(static_cast<int>(group.Components.size()));
        for (const int c : group.Components) {
            out.Byte(components_[static_cast<std::size_t>(c)].Id);
            out.Byte(TableOf(c) * 16 + TableOf(c));
        }
        out.Byte(0);
        out.Byte(63);
        out.Byte(0);

        const ScanLayout layout = LayoutOf(components_, group, mcusPerLine, mcuRows);
        SymbolStore::Reader reader(scanSymbols_[s]);
        BitWriter bits(out.Cursor());
        for (std::size_t m = 0; m < layout.McuCount; ++m) {
            for (const int c : layout.McuComponents) {
                if (!out.MakeRoom(BitWriter::kMaxBytesPerBlock)) return false;
                bits.SetCursor(out.Cursor());
                const std::uint8_t* symbols = reader.Next();
                const auto t = static_cast<std::size_t>(TableOf(c));
                const std::size_t used = symbols ? CodeBlockSymbols(symbols, bits, tables.Dc[t], tables.Ac[t]) : 0;
                out.SetCursor(bits.Cursor());
                if (used == 0) return Fail(1, kBadHuffmanTable);
                reader.Skip(used);
            }
        }
        bits.Flush();
        out.SetCursor(bits.Cursor());
    }
    out.Marker(0xD9);
    return out.Drain();
}

std::vector<std::uint8_t> cJpeg::EncodeToMemory() {
    FittedTables tables;
    if (!FitTables(tables)) return {};
    std::vector<std::uint8_t> out;
    try {
        // Room for the coded data with margin for stuffed bytes; the buffer
        // still grows should a picture need more.
        out.reserve(static_cast<std::size_t>(static_cast<double>(tables.CodedBytes) * 1.3) + kHeaderAllowance);
        if (!WriteFile(tables, [&](const std::uint8_t* bytes, std::size_t count) {
                out.insert(out.end(), bytes, bytes + count);
                return true;
            })) {
            return {};
        }
    } catch (const std::bad_alloc&) {
        Fail(ENOMEM, std::strerror(ENOMEM));
        return {};
    }
    return out;
}

int cJpeg::SaveFile(const std::string& fileName, NewFileAccess access) {
    if (fileName.empty()) return kEmptyName;
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(fileName, ec))) return kFileExists;

    FittedTables tables;
    if (!FitTables(tables)) return kFailed;

    // Written beside the name, which the whole picture takes at the end only
    // while no file has it: a save that fails or is killed leaves no picture,
    // and a file that appeared meanwhile is never replaced.
    FileReplacement file;
    const auto failed = [&]() {
        if (file.error() == EEXIST) return kFileExists;
        Fail(file.error() != 0 ? file.error() : EIO, file.reason());
        return kFailed;
    };
    if (!file.open(fileName, access, ExistingFile::Keep)) return failed();
    // The file is written as it is coded, never held whole in memory.
    bool coded = false;
    try {
        coded = WriteFile(tables, [&](const std::uint8_t* bytes, std::size_t count) {
            return file.write(std::span(reinterpret_cast<const char*>(bytes), count));
        });
    } catch (const std::bad_alloc&) {
        file.abandon();
        Fail(ENOMEM, std::strerror(ENOMEM));
        return kFailed;
    }
    if (!coded) {
        // A failure of the coding itself has set its own error already.
        if (file.error() != 0) Fail(file.error(), file.reason());
        file.abandon();
        return kFailed;
    }
    if (!file.commit()) return failed();
    return kSaved;
}

}  // namespace jpeg
