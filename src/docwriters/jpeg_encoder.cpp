#include "docwriters/jpeg_encoder.h"

#include <algorithm>
#include <new>

#include "docwriters/dib_image.h"

namespace jpeg {

namespace {

constexpr int kMaxDimension = 65535;  // the frame header holds 16 bits

// Pixels as blue, green, red bytes, rows top first `Stride` bytes apart (a
// negative stride walks a bottom-up bitmap). Reads beyond the right or bottom
// edge repeat the last column or row, which pads a picture to whole blocks.
struct PixelRows {
    const std::uint8_t* Top = nullptr;
    std::ptrdiff_t Stride = 0;
    int Width = 0;
    int Height = 0;
    const std::uint8_t* Row(int y) const { return Top + static_cast<std::ptrdiff_t>(std::min(y, Height - 1)) * Stride; }
};

JpegComponent makeComponent(int h, int v, int quantIndex) {
    JpegComponent c;
    c.HFactor = h;
    c.VFactor = v;
    c.QuantIndex = quantIndex;
    return c;
}

int roundUp8(int v) { return (v + 7) & ~7; }

// The rectangle of the bitmap as pixel rows: straight from a 24-bit bitmap
// that holds it whole, else copied into `copy` with pixels outside the
// bitmap black.
PixelRows readRectangle(const dib::cImage& image, int width, int height, int left, int top,
                        std::vector<std::uint8_t>& copy) {
    const bool inside = left >= 0 && top >= 0 && static_cast<std::int64_t>(left) + width <= image.Width() &&
                        static_cast<std::int64_t>(top) + height <= image.Height();
    if (image.HasBitmap() && image.BitCount() == 24 && inside) {
        const std::ptrdiff_t stride = image.BytesPerScanLine();
        const std::uint8_t* top0 = image.DIBitsPtr() + static_cast<std::ptrdiff_t>(image.Height() - 1 - top) * stride + 3 * left;
        return {top0, -stride, width, height};
    }
    copy.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = copy.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
        for (int x = 0; x < width; ++x) {
            const dib::Rgb c = image.PixelAt(static_cast<int>(static_cast<std::int64_t>(left) + x),
                                             static_cast<int>(static_cast<std::int64_t>(top) + y));
            out[3 * x] = c.B;
            out[3 * x + 1] = c.G;
            out[3 * x + 2] = c.R;
        }
    }
    return {copy.data(), static_cast<std::ptrdiff_t>(width) * 3, width, height};
}

// The source shrunk to w x h, each target pixel the average of the source
// pixels that fall into it.
PixelRows shrinkPicture(const PixelRows& source, int w, int h, std::vector<std::uint8_t>& out) {
    out.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3, 0);
    std::vector<int> xStart(static_cast<std::size_t>(w) + 1);
    for (int x = 0; x <= w; ++x) xStart[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<std::int64_t>(x) * source.Width / w);
    for (int y = 0; y < h; ++y) {
        const int y0 = static_cast<int>(static_cast<std::int64_t>(y) * source.Height / h);
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(y + 1) * source.Height / h));
        std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 3;
        for (int x = 0; x < w; ++x) {
            const int x0 = xStart[static_cast<std::size_t>(x)];
            const int x1 = std::max(x0 + 1, xStart[static_cast<std::size_t>(x) + 1]);
            std::uint32_t sum[3] = {0, 0, 0};
            for (int sy = y0; sy < y1; ++sy) {
                const std::uint8_t* p = source.Row(sy) + 3 * x0;
                for (int sx = x0; sx < x1; ++sx, p += 3) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
            }
            const auto n = static_cast<std::uint32_t>((x1 - x0) * (y1 - y0));
            for (int k = 0; k < 3; ++k) row[3 * x + k] = static_cast<std::uint8_t>((sum[k] + n / 2) / n);
        }
    }
    return {out.data(), static_cast<std::ptrdiff_t>(w) * 3, w, h};
}

// Colour conversion of one pixel into a component centred on 0: luminance,
// blue difference or red difference.
struct Weights {
    float R, G, B, Offset;
};
constexpr Weights kComponentWeights[3] = {
    {0.299f, 0.587f, 0.114f, -128.0f},
    {-0.16874f, -0.33126f, 0.5f, 0.0f},
    {0.5f, -0.41869f, -0.08131f, 0.0f},
};

// Fills the working block from block (bx, by) of the picture.
void fillBlock(const PixelRows& pic, int bx, int by, const Weights& wt, Block& block) {
    int columns[8];
    for (int c = 0; c < 8; ++c) columns[c] = 3 * std::min(bx * 8 + c, pic.Width - 1);
    for (int r = 0; r < 8; ++r) {
        const std::uint8_t* row = pic.Row(by * 8 + r);
        float* out = block.data() + r * 8;
        for (int c = 0; c < 8; ++c) {
            const std::uint8_t* p = row + columns[c];
            const float B = p[0], G = p[1], R = p[2];
            out[c] = wt.R * R + wt.G * G + wt.B * B + wt.Offset;
        }
    }
}

}  // namespace

cJpeg::cJpeg() {
    SetSamplingFrequencies(2, 2, 1, 1, 1, 1);
    Quality(kDefaultQuality);
}

bool cJpeg::Fail(int number, std::string text) {
    lastError_ = {number, std::move(text)};
    return false;
}

bool cJpeg::RebuildQuantTables() {
    const int maxValue = precision_ == 12 ? 65535 : 255;
    quantTables_[0].Values = ScaleQuantTable(kLuminanceBase, quality_);
    quantTables_[1].Values = ScaleQuantTable(kChrominanceBase, quality_);
    for (int t = 0; t < 2; ++t) {
        const auto divisors = PrepareDivisors(quantTables_[static_cast<std::size_t>(t)].Values, maxValue);
        if (!divisors) return Fail(1, kBadQuantTable);
        quantTables_[static_cast<std::size_t>(t)].Divisors = *divisors;
    }
    return true;
}

void cJpeg::Quality(int vData) {
    if (vData < 1 || vData > 100) return;
    quality_ = vData;
    RebuildQuantTables();
}

bool cJpeg::SetSamplingFrequencies(int h1, int v1, int h2, int v2, int h3, int v3) {
    const auto valid = [](int f) { return f >= 1 && f <= 4; };
    if (!valid(h1) || !valid(v1)) return Fail(1, kInvalidSampling);

    std::vector<JpegComponent> comps;
    if (h2 == 0 && v2 == 0 && h3 == 0 && v3 == 0) {
        comps.push_back(makeComponent(1, 1, 0));
    } else {
        if (!valid(h2) || !valid(h3) || !valid(v2) || !valid(v3)) return Fail(1, kInvalidSampling);
        comps.push_back(makeComponent(h1, v1, 0));
        comps.push_back(makeComponent(h2, v2, 1));
        comps.push_back(makeComponent(h3, v3, 1));
    }
    components_ = std::move(comps);
    hMax_ = vMax_ = 1;
    for (const auto& c : components_) {
        hMax_ = std::max(hMax_, c.HFactor);
        vMax_ = std::max(vMax_, c.VFactor);
    }
    sampled_ = false;  // the coefficients no longer match the components
    return true;
}

int cJpeg::SampleHDC(const dib::cImage& lHDC, int lWidth, int lHeight, int lSrcLeft, int lSrcTop) {
    if (lWidth < 1 || lHeight < 1 || lWidth > kMaxDimension || lHeight > kMaxDimension) return 1;
    precision_ = 8;
    sampled_ = false;
    try {
        imageWidth_ = lWidth;
        imageHeight_ = lHeight;
        std::vector<std::uint8_t> sourceCopy, shrunk;
        const PixelRows source = readRectangle(lHDC, lWidth, lHeight, lSrcLeft, lSrcTop, sourceCopy);

        PixelRows picture;
        Block block;
        for (std::size_t i = 0; i < components_.size(); ++i) {
            JpegComponent& comp = components_[i];
            comp.Id = static_cast<int>(i) + 1;
            const int w = static_cast<int>((static_cast<std::int64_t>(comp.HFactor) * imageWidth_ + hMax_ - 1) / hMax_);
            const int h = static_cast<int>((static_cast<std::int64_t>(comp.VFactor) * imageHeight_ + vMax_ - 1) / vMax_);
            comp.SampledWidth = w;
            comp.SampledHeight = h;
            comp.Coefficients.assign(static_cast<std::size_t>(roundUp8(w)) * static_cast<std::size_t>(roundUp8(h)), 0);

            // Components of the same sampled size share one picture.
            if (picture.Width != w || picture.Height != h) {
                picture = (w == lWidth && h == lHeight) ? source : shrinkPicture(source, w, h, shrunk);
            }

            const Weights& weights = kComponentWeights[i];
            const Divisors& divisors = quantTables_[static_cast<std::size_t>(comp.QuantIndex)].Divisors;
            std::size_t index = 0;
            for (int by = 0; by < comp.BlockRows(); ++by) {
                for (int bx = 0; bx < comp.BlockColumns(); ++bx) {
                    fillBlock(picture, bx, by, weights, block);
                    TransformBlock(block);
                    QuantizeBlock(block, divisors, comp.Coefficients.data() + index);
                    index += 64;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        for (auto& c : components_) c.Coefficients.clear();
        return 1;
    }
    sampledTables_ = {quantTables_[0].Values, quantTables_[1].Values};
    sampled_ = true;
    return 0;
}

}  // namespace jpeg
