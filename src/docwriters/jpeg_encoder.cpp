#include "docwriters/jpeg_encoder.h"

#include <algorithm>
#include <new>

#include "docwriters/dib_image.h"

namespace jpeg {

namespace {

constexpr int kMaxDimension = 65535;  // the frame header holds 16 bits

// A component's picture: RGB bytes, rows top first, padded to whole blocks.
struct RgbPicture {
    int Width = 0;   // sampled width before padding
    int Height = 0;
    int PaddedWidth = 0;
    int PaddedHeight = 0;
    std::vector<std::uint8_t> Pixels;
    std::uint8_t* Row(int y) { return Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(PaddedWidth) * 3; }
    const std::uint8_t* Row(int y) const { return Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(PaddedWidth) * 3; }
};

JpegComponent makeComponent(int h, int v, int quantIndex) {
    JpegComponent c;
    c.HFactor = h;
    c.VFactor = v;
    c.QuantIndex = quantIndex;
    return c;
}

int roundUp8(int v) { return (v + 7) & ~7; }

// The rectangle of the bitmap as RGB rows; pixels outside it stay black.
std::vector<std::uint8_t> readRectangle(const dib::cImage& image, int width, int height, int left, int top) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
    const bool direct = image.HasBitmap() && image.BitCount() == 24;
    for (int y = 0; y < height; ++y) {
        const std::int64_t sy = static_cast<std::int64_t>(top) + y;
        if (sy < 0 || sy >= image.Height()) continue;
        std::uint8_t* out = rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
        const int x0 = static_cast<int>(std::clamp<std::int64_t>(-static_cast<std::int64_t>(left), 0, width));
        const int x1 = static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(image.Width()) - left, 0, width));
        if (direct) {
            const std::uint8_t* row = image.DIBitsPtr() +
                static_cast<std::size_t>(image.Height() - 1 - sy) * static_cast<std::size_t>(image.BytesPerScanLine());
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = row + 3 * (static_cast<std::int64_t>(left) + x);
                out[3 * x] = p[2];
                out[3 * x + 1] = p[1];
                out[3 * x + 2] = p[0];
            }
        } else {
            for (int x = x0; x < x1; ++x) {
                const dib::Rgb c = image.PixelAt(left + x, static_cast<int>(sy));
                out[3 * x] = c.R;
                out[3 * x + 1] = c.G;
                out[3 * x + 2] = c.B;
            }
        }
    }
    return rgb;
}

// The source drawn at w x h (copied at full size, else shrunk by averaging
// the source pixels that fall into each target pixel), then padded to whole
// blocks by repeating the last column and the last row.
RgbPicture drawComponentPicture(const std::vector<std::uint8_t>& source, int srcWidth, int srcHeight, int w, int h) {
    RgbPicture pic;
    pic.Width = w;
    pic.Height = h;
    pic.PaddedWidth = roundUp8(w);
    pic.PaddedHeight = roundUp8(h);
    pic.Pixels.assign(static_cast<std::size_t>(pic.PaddedWidth) * static_cast<std::size_t>(pic.PaddedHeight) * 3, 0);

    if (w == srcWidth && h == srcHeight) {
        for (int y = 0; y < h; ++y) {
            std::copy_n(source.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(srcWidth) * 3,
                        static_cast<std::size_t>(w) * 3, pic.Row(y));
        }
    } else {
        std::vector<int> xStart(static_cast<std::size_t>(w) + 1);
        for (int x = 0; x <= w; ++x) xStart[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<std::int64_t>(x) * srcWidth / w);
        for (int y = 0; y < h; ++y) {
            const int y0 = static_cast<int>(static_cast<std::int64_t>(y) * srcHeight / h);
            const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(y + 1) * srcHeight / h));
            std::uint8_t* out = pic.Row(y);
            for (int x = 0; x < w; ++x) {
                const int x0 = xStart[static_cast<std::size_t>(x)];
                const int x1 = std::max(x0 + 1, xStart[static_cast<std::size_t>(x) + 1]);
                std::uint32_t sum[3] = {0, 0, 0};
                for (int sy = y0; sy < y1; ++sy) {
                    const std::uint8_t* p = source.data() + (static_cast<std::size_t>(sy) * static_cast<std::size_t>(srcWidth) + static_cast<std::size_t>(x0)) * 3;
                    for (int sx = x0; sx < x1; ++sx, p += 3) {
                        sum[0] += p[0];
                        sum[1] += p[1];
                        sum[2] += p[2];
                    }
                }
                const std::uint32_t n = static_cast<std::uint32_t>((x1 - x0) * (y1 - y0));
                for (int k = 0; k < 3; ++k) out[3 * x + k] = static_cast<std::uint8_t>((sum[k] + n / 2) / n);
            }
        }
    }

    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = pic.Row(y);
        for (int x = w; x < pic.PaddedWidth; ++x) std::copy_n(row + 3 * (x - 1), 3, row + 3 * x);
    }
    for (int y = h; y < pic.PaddedHeight; ++y) std::copy_n(pic.Row(y - 1), static_cast<std::size_t>(pic.PaddedWidth) * 3, pic.Row(y));
    return pic;
}

// Fills the working block from one 8x8 block of the picture, converted to
// the component (luminance, blue or red difference), centred on 0.
void fillBlock(const RgbPicture& pic, int bx, int by, int component, Block& block) {
    for (int r = 0; r < 8; ++r) {
        const std::uint8_t* p = pic.Row(by * 8 + r) + static_cast<std::size_t>(bx) * 24;
        float* out = block.data() + r * 8;
        for (int c = 0; c < 8; ++c, p += 3) {
            const float R = p[0], G = p[1], B = p[2];
            switch (component) {
            case 0: out[c] = 0.299f * R + 0.587f * G + 0.114f * B - 128.0f; break;
            case 1: out[c] = -0.16874f * R - 0.33126f * G + 0.5f * B; break;
            default: out[c] = 0.5f * R - 0.41869f * G - 0.08131f * B; break;
            }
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
        const std::vector<std::uint8_t> source = readRectangle(lHDC, lWidth, lHeight, lSrcLeft, lSrcTop);

        RgbPicture picture;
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
            if (picture.Width != w || picture.Height != h) picture = drawComponentPicture(source, lWidth, lHeight, w, h);

            const Divisors& divisors = quantTables_[static_cast<std::size_t>(comp.QuantIndex)].Divisors;
            std::size_t index = 0;
            for (int by = 0; by < picture.PaddedHeight / 8; ++by) {
                for (int bx = 0; bx < picture.PaddedWidth / 8; ++bx) {
                    fillBlock(picture, bx, by, static_cast<int>(i), block);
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
    sampled_ = true;
    return 0;
}

}  // namespace jpeg
