// The baseline JPEG encoder: samples a rectangle of a bitmap into colour
// components, transforms and quantises their 8x8 blocks, and writes them as a
// baseline sequential file with Huffman tables fitted to the picture.
//
// Sampling works through the picture one band of MCU rows at a time: each
// pixel is converted to the components (averaged first where a component is
// sampled coarser) straight into a band of samples, and each block of the
// band is transformed, quantised and kept only as the Huffman symbols it
// will be coded with (see jpeg_scans.h), its symbols counted. Writing fits
// the tables to those counts and codes the kept symbols.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "docwriters/jpeg_dct.h"
#include "docwriters/jpeg_huffman.h"
#include "docwriters/jpeg_scans.h"
#include "docwriters/jpeg_tables.h"
#include "platform/file_writes.h"

namespace dib {
class cImage;
}

namespace jpeg {

struct JpegComponent {
    int Id = 0;
    int HFactor = 1;
    int VFactor = 1;
    int QuantIndex = 0;
    int SampledWidth = 0;  // ceil(HFactor * ImageWidth / HMax)
    int SampledHeight = 0;
    int BlockColumns() const { return (SampledWidth + 7) / 8; }
    int BlockRows() const { return (SampledHeight + 7) / 8; }
};

struct QuantTable {
    QuantValues Values{};  // zig-zag order, as the file carries them
    jpeg::Divisors Divisors{};
};

// An error the encoder reports: number 1 with a text for its own checks, the
// system's error number and text for a file that cannot be written.
struct JpegError {
    int Number = 0;
    std::string Description;
};

inline constexpr const char* kInvalidSampling = "Invalid Sampling Value";
inline constexpr const char* kBadQuantTable = "Bad Quantization Table";
inline constexpr const char* kBadHuffmanTable = "Bad Huffman Table";
inline constexpr const char* kIllegalQuantPrecision = "Illegal precission in Quantization Table";
inline constexpr const char* kNothingSampled = "No picture has been sampled";

class cJpeg {
public:
    // SaveFile results besides the error raised inside.
    static constexpr int kSaved = 0;
    static constexpr int kEmptyName = 1;
    static constexpr int kFileExists = 2;
    static constexpr int kFailed = -1;  // see LastError()

    cJpeg();

    // Values outside 1 to 100 are ignored.
    void Quality(int vData);
    int Quality() const { return quality_; }

    // Sampling factors of the three components, 1 to 4 each; H2, V2, H3 and V3
    // all 0 select one grey component. False with "Invalid Sampling Value"
    // (the settings unchanged) for a factor out of range.
    bool SetSamplingFrequencies(int h1, int v1, int h2, int v2, int h3, int v3);

    // Samples the lWidth x lHeight rectangle at (lSrcLeft, lSrcTop) of the
    // bitmap; pixels outside the bitmap read as black. 0 when sampled, 1 when
    // the working picture cannot be made (a size outside 1 to 65535 included).
    int SampleHDC(const dib::cImage& lHDC, int lWidth, int lHeight, int lSrcLeft, int lSrcTop);

    // Writes the sampled picture as a new file, whole or not at all: it is
    // written beside the name, flushed to the disk and only then given the
    // name, which it never takes from a file that has it (see
    // FileReplacement; `access` as there). kSaved, kEmptyName, kFileExists
    // (nothing written), or kFailed with LastError().
    int SaveFile(const std::string& fileName, NewFileAccess access = NewFileAccess::Default);

    // The whole file in memory; empty with LastError() set on failure.
    std::vector<std::uint8_t> EncodeToMemory();

    const JpegError& LastError() const { return lastError_; }
    const std::vector<JpegComponent>& Components() const { return components_; }
    // The quantised blocks of a sampled component, 64 coefficients per block
    // in zig-zag order, blocks in raster order; read back from the symbols
    // kept, for inspection. Empty when nothing is sampled.
    std::vector<std::int16_t> Coefficients(int component) const;
    const QuantTable& QuantTables(int index) const { return quantTables_[static_cast<std::size_t>(index)]; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    int HMax() const { return hMax_; }
    int VMax() const { return vMax_; }
    int ImageWidth() const { return imageWidth_; }
    int ImageHeight() const { return imageHeight_; }
    int Precision() const { return precision_; }

private:
    bool RebuildQuantTables();
    bool Fail(int number, std::string text);
    void DropSamples();
    // Huffman tables fitted to the symbol counts of the sampled picture.
    struct FittedTables {
        std::array<HuffmanTable, 2> Dc, Ac;
        std::size_t CodedBytes = 0;  // the coded data without stuffed bytes
    };
    // False with LastError() set when nothing is sampled or a table fails.
    bool FitTables(FittedTables& tables);
    // Writes the whole file through `put`, which takes the bytes in pieces
    // and returns false when it cannot. False when `put` failed, or with
    // LastError() set when a block cannot be coded.
    using ByteSink = std::function<bool(const std::uint8_t* bytes, std::size_t count)>;
    bool WriteFile(const FittedTables& tables, const ByteSink& put);
    int McusPerLine() const { return (imageWidth_ + 8 * hMax_ - 1) / (8 * hMax_); }
    int McuRows() const { return (imageHeight_ + 8 * vMax_ - 1) / (8 * vMax_); }

    int quality_ = kDefaultQuality;
    std::vector<JpegComponent> components_;
    int hMax_ = 1;
    int vMax_ = 1;
    int precision_ = 8;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
    bool sampled_ = false;
    std::array<QuantTable, 4> quantTables_{};
    // The tables the sampled coefficients were quantised with: the file
    // carries these even when the quality changed after sampling.
    std::array<QuantValues, 2> sampledTables_{};
    // The scans, the symbols of each and their counts by table.
    std::vector<ScanGroup> scans_;
    std::vector<SymbolStore> scanSymbols_;
    std::array<SymbolCounts, 2> dcCounts_{};
    std::array<SymbolCounts, 2> acCounts_{};
    JpegError lastError_;
};

}  // namespace jpeg
