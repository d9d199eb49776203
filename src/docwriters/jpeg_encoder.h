// The baseline JPEG encoder: samples a rectangle of a bitmap into colour
// components, transforms and quantises their 8x8 blocks, and writes them as a
// baseline sequential file with Huffman tables fitted to the picture.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "docwriters/jpeg_dct.h"
#include "docwriters/jpeg_huffman.h"
#include "docwriters/jpeg_tables.h"

namespace dib {
class cImage;
}

namespace jpeg {

struct JpegComponent {
    int Id = 0;
    int HFactor = 1;
    int VFactor = 1;
    int QuantIndex = 0;
    int SampledWidth = 0;   // ceil(HFactor * ImageWidth / HMax)
    int SampledHeight = 0;
    // Quantised blocks, 64 per block in zig-zag order, blocks in raster order.
    std::vector<std::int16_t> Coefficients;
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

    // Writes the sampled picture as a new file: kSaved, kEmptyName,
    // kFileExists (nothing written), or kFailed with LastError().
    int SaveFile(const std::string& fileName);

    // The whole file in memory; empty with LastError() set on failure.
    std::vector<std::uint8_t> EncodeToMemory();

    const JpegError& LastError() const { return lastError_; }
    const std::vector<JpegComponent>& Components() const { return components_; }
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
    JpegError lastError_;
};

}  // namespace jpeg
