/*
 * Turns a rectangle of a bitmap into quantised JPEG block symbols, one store per scan, and can
 * read them back as coefficients. SampleHDC works through the picture one band of MCU rows at a
 * time: SourcePixels supplies pixels, convertRow turns them into float samples in a Strip, and
 * codeBlock transforms, quantises and stores each block. The component factors and the quantiser
 * tables must be in place before sampling, which the constructor sees to. Changing the factors
 * discards the stored symbols, while changing the quality leaves them, together with a copy of the
 * tables they were made with.
 */
#include "docwriters/jpeg_encoder.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "docwriters/dib_image.h"

namespace jpeg {

namespace {

constexpr int kMaxDimension = 65535;  // the frame header holds 16 bits
constexpr int kBytesPerPixel = 3;     // blue, green, red

// Colour conversion of one pixel into a component centred on 0: luminance,
// blue difference or red difference.
struct Weights {
    // The luminance weights add up to 1, so its range of 0 to 255 needs -128 to be centred; the
    // difference weights add up to 0 and are centred already.
    float R, G, B, Offset;
};
// Indexed by component number, so a picture with one component uses the luminance row alone.
constexpr Weights kComponentWeights[3] = {
    {0.299f, 0.587f, 0.114f, -128.0f},
    {-0.16874f, -0.33126f, 0.5f, 0.0f},
    {0.5f, -0.41869f, -0.08131f, 0.0f},
};

// A component's weights times every byte value: the products the
// conversion adds, looked up instead of multiplied.
struct ColourProducts {
    float R[256], G[256], B[256];
    float Offset;
    // Spends 768 multiplications once, after which a pixel costs three lookups and three additions
    // per component. The order of those additions matters, because float sums can differ in their
    // last bits when regrouped.
    explicit ColourProducts(const Weights& w) : Offset(w.Offset) {
        for (int v = 0; v < 256; ++v) {
            const auto f = static_cast<float>(v);
            R[v] = w.R * f;
            G[v] = w.G * f;
            B[v] = w.B * f;
        }
    }
    // Added in the order R, G, B, offset, as the weighted sum is written.
    float operator()(int r, int g, int b) const { return R[r] + G[g] + B[b] + Offset; }
};

// The pixels of the rectangle, rows top first: straight from a 24-bit
// bitmap that holds the rectangle whole, else rows read pixel by pixel when
// a band needs them, with pixels outside the bitmap black.
class SourcePixels {
public:
    SourcePixels(const dib::cImage& image, int width, int height, int left, int top)
        : image_(image), width_(width), left_(left), top_(top) {
        // The sums are taken in 64 bits so that a large offset cannot wrap round and pass as
        // inside the bitmap.
        direct_ = image.HasBitmap() && image.BitCount() == 24 && left >= 0 && top >= 0 &&
                  static_cast<std::int64_t>(left) + width <= image.Width() &&
                  static_cast<std::int64_t>(top) + height <= image.Height();
        if (direct_) {
            // Negative, because the next row down the picture lies at a lower address.
            stride_ = -static_cast<std::ptrdiff_t>(image.BytesPerScanLine());  // the bitmap is stored bottom-up
            // Steps to the stored row that holds the rectangle's top line: with a bitmap 10 rows
            // high and top 2, that is stored row 7 from the start of the buffer. firstRow_ stays 0
            // in this case, so Row works for the whole rectangle without a copy.
            first_ = image.DIBitsPtr() + static_cast<std::ptrdiff_t>(image.Height() - 1 - top) * -stride_ +
                     kBytesPerPixel * static_cast<std::ptrdiff_t>(left);
        }
    }

    // Makes rows `from` to `to` (inclusive, within the rectangle) readable.
    void Prepare(int from, int to) {
        if (direct_) return;
        const std::size_t rowBytes = static_cast<std::size_t>(width_) * kBytesPerPixel;
        const auto rows = static_cast<std::size_t>(to - from + 1);
        // The buffer grows when a band needs more rows and is reused otherwise. Its old contents
        // can be thrown away because the loop below writes each requested row in full.
        if (rows > capacityRows_) {
            copy_ = std::make_unique_for_overwrite<std::uint8_t[]>(rows * rowBytes);
            capacityRows_ = rows;
        }
        for (int y = from; y <= to; ++y) {
            std::uint8_t* out = copy_.get() + static_cast<std::size_t>(y - from) * rowBytes;
            for (int x = 0; x < width_; ++x, out += kBytesPerPixel) {
                // The narrowing wraps a sum beyond int to a negative number, which PixelAt answers
                // with black just like any other position outside.
                const dib::Rgb c = image_.PixelAt(static_cast<int>(static_cast<std::int64_t>(left_) + x),
                                                  static_cast<int>(static_cast<std::int64_t>(top_) + y));
                out[0] = c.B;
                out[1] = c.G;
                out[2] = c.R;
            }
        }
        first_ = copy_.get();
        stride_ = static_cast<std::ptrdiff_t>(rowBytes);
        // Row subtracts this, so callers keep using row numbers of the rectangle. After a copy,
        // just the rows of the latest Prepare can be read.
        firstRow_ = from;
    }

    const std::uint8_t* Row(int y) const { return first_ + static_cast<std::ptrdiff_t>(y - firstRow_) * stride_; }

private:
    // Held by reference, and in the direct case first_ points into its pixels, so the bitmap must
    // outlive this object and stay unchanged meanwhile.
    const dib::cImage& image_;
    int width_, left_, top_;
    bool direct_ = false;
    const std::uint8_t* first_ = nullptr;  // row firstRow_
    std::ptrdiff_t stride_ = 0;
    int firstRow_ = 0;
    std::unique_ptr<std::uint8_t[]> copy_;
    std::size_t capacityRows_ = 0;
};

// Components that share one sampled picture and band height, converted
// together: the samples of one band of MCU rows, each row padded to whole
// blocks by repeating its last sample.
struct Strip {
    int Width = 0, Height = 0;  // the sampled picture
    bool FullSize = false;      // the rectangle's own pixels, no averaging
    int BandRows = 0;           // 8 * V of its components
    // At least Width; the columns beyond it hold the padding.
    int Columns = 0;            // 8 * block columns
    std::vector<int> Components;
    std::vector<std::unique_ptr<float[]>> Samples;  // BandRows x Columns, by entry of Components
    // Averaging: the first source column of each sampled column, and one
    // past the last.
    std::vector<int> ColumnStart;
    // Lets convertRow take a fixed four-pixel average instead of using ColumnStart.
    bool Halves = false;  // each sampled pixel averages exactly 2 x 2 pixels
};

// Divides by n with rounding to the nearest, halves up, as (sum + n / 2) / n
// does: by multiplication with 2^32 / n rounded up, which is exact while
// sum + n / 2 and n stay below 2^16 (so for averages of up to 255 bytes).
struct RoundedDivider {
    std::uint64_t Multiplier = 0;
    std::uint32_t Half = 0;
    // For a sum of 10 over 4 pixels, Half is 2 and Multiplier is 2^30 + 1: 12 times that, shifted
    // right by 32, gives 3, which is 2.5 rounded up. The 64-bit multiplier keeps the product from
    // overflowing.
    std::uint32_t operator()(std::uint32_t sum) const {
        return static_cast<std::uint32_t>(((sum + Half) * Multiplier) >> 32);
    }
};
// The largest dividend is 255 * 255 + 127 = 65152, still below the 2^16 limit that the division
// relies on.
constexpr std::uint32_t kMaxDividedCount = 255;
constexpr std::array<RoundedDivider, kMaxDividedCount + 1> kRoundedDividers = [] {
    std::array<RoundedDivider, kMaxDividedCount + 1> d{};
    // Entry 0 stays zero, as there is no division by 0; a sampled pixel covers at least one source
    // pixel.
    for (std::uint32_t n = 1; n <= kMaxDividedCount; ++n) d[n] = {(std::uint64_t{1} << 32) / n + 1, n / 2};
    return d;
}();

// Fills the samples of row `row` of a strip from sampled picture row
// `pictureRow`, for each component of the strip.
template <int N>
void convertRow(Strip& strip, int row, int pictureRow, const SourcePixels& source, int sourceHeight,
                const ColourProducts* const* products) {
    // N must equal the number of the strip's components, with products[k] belonging to the same
    // component as Samples[k].
    float* out[N];
    for (int k = 0; k < N; ++k)
        out[k] = strip.Samples[static_cast<std::size_t>(k)].get() + static_cast<std::ptrdiff_t>(row) * strip.Columns;
    const int width = strip.Width;

    if (strip.FullSize) {
        const std::uint8_t* p = source.Row(pictureRow);
        for (int x = 0; x < width; ++x, p += kBytesPerPixel) {
            // The pixel bytes are in blue, green, red order while the products take red first,
            // hence the reversed indexes.
            for (int k = 0; k < N; ++k) out[k][x] = (*products[k])(p[2], p[1], p[0]);
        }
    } else {
        // The pixels of the source that fall into each sampled pixel,
        // averaged and rounded.
        const auto y0 = static_cast<int>(static_cast<std::int64_t>(pictureRow) * sourceHeight / strip.Height);
        // The source rows run from y0 up to but not including y1. With 5 source rows sampled to 3,
        // sampled row 1 takes 5 / 3 = 1 to 10 / 3 = 3, so rows 1 and 2. SampleHDC must have
        // prepared these rows.
        const int y1 =
            std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(pictureRow + 1) * sourceHeight / strip.Height));
        // Adding 2 before the shift rounds halves up, as the general branch does with n / 2 for n
        // = 4. An odd width does not come here: 5 pixels sampled to 3 would need 6.
        if (strip.Halves) {
            const std::uint8_t* a = source.Row(y0);
            const std::uint8_t* b = source.Row(y0 + 1);
            for (int x = 0; x < width; ++x, a += 2 * kBytesPerPixel, b += 2 * kBytesPerPixel) {
                const int blue = (a[0] + a[3] + b[0] + b[3] + 2) >> 2;
                const int green = (a[1] + a[4] + b[1] + b[4] + 2) >> 2;
                const int red = (a[2] + a[5] + b[2] + b[5] + 2) >> 2;
                for (int k = 0; k < N; ++k) out[k][x] = (*products[k])(red, green, blue);
            }
        } else {
            for (int x = 0; x < width; ++x) {
                const int x0 = strip.ColumnStart[static_cast<std::size_t>(x)];
                // ColumnStart has one entry more than there are sampled columns, so reading x + 1
                // is in range for the last column too.
                const int x1 = std::max(x0 + 1, strip.ColumnStart[static_cast<std::size_t>(x) + 1]);
                std::uint32_t sum[3] = {0, 0, 0};
                for (int sy = y0; sy < y1; ++sy) {
                    const std::uint8_t* p = source.Row(std::min(sy, sourceHeight - 1)) + kBytesPerPixel * x0;
                    for (int sx = x0; sx < x1; ++sx, p += kBytesPerPixel) {
                        sum[0] += p[0];
                        sum[1] += p[1];
                        sum[2] += p[2];
                    }
                }
                const auto n = static_cast<std::uint32_t>((x1 - x0) * (y1 - y0));
                int average[3];
                if (n <= kMaxDividedCount) {
                    const RoundedDivider& divide = kRoundedDividers[n];
                    for (int c = 0; c < 3; ++c) average[c] = static_cast<int>(divide(sum[c]));
                } else {
                    for (int c = 0; c < 3; ++c) average[c] = static_cast<int>((sum[c] + n / 2) / n);
                }
                for (int k = 0; k < N; ++k) out[k][x] = (*products[k])(average[2], average[1], average[0]);
            }
        }
    }
    // Padding to whole blocks repeats the last sample.
    for (int k = 0; k < N; ++k) std::fill(out[k] + width, out[k] + strip.Columns, out[k][width - 1]);
}

}  // namespace

cJpeg::cJpeg() {
    // Full resolution for luminance and half in both directions for the two differences.
    SetSamplingFrequencies(2, 2, 1, 1, 1, 1);
    // Builds the tables and divisors, so that SampleHDC can run straight after construction.
    Quality(kDefaultQuality);
}

// Returns false so that a caller can record the error and leave in one statement.
bool cJpeg::Fail(int number, std::string text) {
    lastError_ = {number, std::move(text)};
    return false;
}

// Table 0 serves the first component and table 1 the other two. PrepareDivisors gives nothing when
// a table value lies outside 1 to maxValue, and that becomes the error.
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
    // A value outside 1 to 100 is ignored and the previous quality stays in force.
    if (vData < 1 || vData > 100) return;
    quality_ = vData;
    RebuildQuantTables();
}

// Zeros for the second and third components ask for luminance alone, which then gets 1 x 1
// whatever h1 and v1 are, though those two must still be 1 to 4. The factors are checked before
// anything is stored, so a refused call keeps the old components and their symbols.
bool cJpeg::SetSamplingFrequencies(int h1, int v1, int h2, int v2, int h3, int v3) {
    const auto valid = [](int f) { return f >= 1 && f <= 4; };
    if (!valid(h1) || !valid(v1)) return Fail(1, kInvalidSampling);

    const auto makeComponent = [](int h, int v, int quantIndex) {
        JpegComponent c;
        c.HFactor = h;
        c.VFactor = v;
        c.QuantIndex = quantIndex;
        return c;
    };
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
    // The sampled sizes are fractions of these maxima: a component whose factor equals the maximum
    // keeps the full width or height.
    hMax_ = vMax_ = 1;
    for (const auto& c : components_) {
        hMax_ = std::max(hMax_, c.HFactor);
        vMax_ = std::max(vMax_, c.VFactor);
    }
    DropSamples();  // the symbols no longer match the components
    return true;
}

// The counts are cleared along with the symbols, because SampleHDC adds to them block by block and
// would otherwise mix two pictures.
void cJpeg::DropSamples() {
    sampled_ = false;
    scans_.clear();
    scanSymbols_.clear();
    dcCounts_ = {};
    acCounts_ = {};
}

int cJpeg::SampleHDC(const dib::cImage& lHDC, int lWidth, int lHeight, int lSrcLeft, int lSrcTop) {
    // Checked before DropSamples, so a call with an impossible size returns 1 and leaves an
    // earlier result usable.
    if (lWidth < 1 || lHeight < 1 || lWidth > kMaxDimension || lHeight > kMaxDimension) return 1;
    // The colour conversion yields 8-bit samples, and QuantizeTransposed counts on that range
    // because it does not clamp.
    precision_ = 8;
    DropSamples();
    try {
        imageWidth_ = lWidth;
        imageHeight_ = lHeight;
        for (std::size_t i = 0; i < components_.size(); ++i) {
            JpegComponent& comp = components_[i];
            comp.Id = static_cast<int>(i) + 1;
            // Divides rounding up, so an odd edge keeps its own sample: width 5 with factor 1 out
            // of 2 gives (5 + 1) / 2 = 3.
            comp.SampledWidth =
                static_cast<int>((static_cast<std::int64_t>(comp.HFactor) * imageWidth_ + hMax_ - 1) / hMax_);
            comp.SampledHeight =
                static_cast<int>((static_cast<std::int64_t>(comp.VFactor) * imageHeight_ + vMax_ - 1) / vMax_);
        }

        // Components of the same sampled size and band height convert
        // together; those of the rectangle's size read its pixels as they are.
        std::vector<Strip> strips;
        // For each component, the strip that holds its samples and its position within that strip;
        // codeBlock finds its samples through these two.
        std::vector<std::size_t> stripOf(components_.size()), entryOf(components_.size());
        for (std::size_t i = 0; i < components_.size(); ++i) {
            const JpegComponent& comp = components_[i];
            auto s = std::find_if(strips.begin(), strips.end(), [&](const Strip& st) {
                // The band height has to agree as well as the size, because a strip moves down by
                // BandRows for each MCU row. With the default factors luminance has a strip of its
                // own and the two differences share one.
                return st.Width == comp.SampledWidth && st.Height == comp.SampledHeight &&
                       st.BandRows == 8 * comp.VFactor;
            });
            if (s == strips.end()) {
                Strip st;
                st.Width = comp.SampledWidth;
                st.Height = comp.SampledHeight;
                st.FullSize = st.Width == lWidth && st.Height == lHeight;
                st.BandRows = 8 * comp.VFactor;
                st.Columns = 8 * comp.BlockColumns();
                if (!st.FullSize) {
                    st.Halves = lWidth == 2 * st.Width && lHeight == 2 * st.Height;
                    st.ColumnStart.resize(static_cast<std::size_t>(st.Width) + 1);
                    for (int x = 0; x <= st.Width; ++x) {
                        // A width of 5 sampled to 3 gives starts 0, 1, 3 and the end 5, so the
                        // columns average 1, 2 and 2 pixels across.
                        st.ColumnStart[static_cast<std::size_t>(x)] =
                            static_cast<int>(static_cast<std::int64_t>(x) * lWidth / st.Width);
                    }
                }
                strips.push_back(std::move(st));
                // Looked up again because push_back may move the strips and invalidate the
                // iterator.
                s = strips.end() - 1;
            }
            stripOf[i] = static_cast<std::size_t>(s - strips.begin());
            entryOf[i] = s->Components.size();
            s->Components.push_back(static_cast<int>(i));
            // Left uninitialised: each band is written in full, padding included, before its
            // blocks are coded.
            s->Samples.push_back(std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(s->BandRows) *
                                                                         static_cast<std::size_t>(s->Columns)));
        }

        std::vector<ColourProducts> products;
        for (std::size_t i = 0; i < components_.size(); ++i) products.emplace_back(kComponentWeights[i]);
        // Reordered to match the transposed output of TransformRows, so that no block has to be
        // turned back.
        std::array<TransposedDivisors, 2> divisors = {TransposeDivisors(quantTables_[0].Divisors),
                                                      TransposeDivisors(quantTables_[1].Divisors)};

        scans_ = GroupScans(components_);
        scanSymbols_.resize(scans_.size());
        // One predictor per component in each scan, starting at 0; Coefficients has to start from
        // the same values to read the symbols back.
        std::vector<std::array<int, 3>> predictors(scans_.size(), std::array<int, 3>{});

        SourcePixels source(lHDC, lWidth, lHeight, lSrcLeft, lSrcTop);
        Block transformed;
        QuantizedBlock quantized;
        // bx and by are the block's position within the component, and bandRow is the sample row
        // in the current band where it begins. Blocks must arrive in the order of the scan, since
        // the symbols are appended and the predictors carry on from block to block.
        const auto codeBlock = [&](std::size_t scan, int c, int bx, int by, int bandRow) {
            const JpegComponent& comp = components_[static_cast<std::size_t>(c)];
            const auto t = static_cast<std::size_t>(TableOf(c));
            // Space is asked for first and the number of bytes used is committed at the end;
            // nothing else may write to this store in between.
            std::uint8_t* out = scanSymbols_[scan].BlockSpace();
            std::size_t bytes;
            // An interleaved scan codes whole MCUs, which can reach past the component's edge.
            // With 3 block columns and HFactor 2, the second MCU asks for columns 2 and 3, and
            // column 3 gets a dummy block that leaves the predictor alone.
            if (bx < comp.BlockColumns() && by < comp.BlockRows()) {
                const Strip& strip = strips[stripOf[static_cast<std::size_t>(c)]];
                const float* top = strip.Samples[entryOf[static_cast<std::size_t>(c)]].get() +
                                   static_cast<std::ptrdiff_t>(bandRow) * strip.Columns + 8 * bx;
                TransformRows(top, strip.Columns, transformed);
                QuantizeTransposed(transformed, divisors[static_cast<std::size_t>(comp.QuantIndex)], quantized);
                bytes = PutBlockSymbols(quantized, predictors[scan][static_cast<std::size_t>(c)], out, dcCounts_[t],
                                        acCounts_[t]);
            } else {
                bytes = PutDummyBlock(out, dcCounts_[t], acCounts_[t]);
            }
            scanSymbols_[scan].Commit(bytes);
        };

        const int mcusPerLine = McusPerLine(), mcuRows = McuRows();
        // The samples of one band at a time are held, so the strips do not grow with the picture's
        // height.
        for (int my = 0; my < mcuRows; ++my) {
            // Convert this band of every strip.
            for (Strip& strip : strips) {
                const int firstRow = my * strip.BandRows;
                const int last = strip.Height - 1;
                // Clamped to the last row for bands that reach below the picture. With height 17
                // and 16 rows per band, the second band spans rows 16 to 31 and both ends become
                // 16.
                const int from = std::min(firstRow, last), to = std::min(firstRow + strip.BandRows - 1, last);
                if (strip.FullSize) {
                    source.Prepare(from, to);
                } else {
                    // Must stay the same formula as y0 and y1 in convertRow, or that would read
                    // rows that were not prepared.
                    const auto sourceRow = [&](int r) {
                        return static_cast<int>(static_cast<std::int64_t>(r) * lHeight / strip.Height);
                    };
                    // The last source row needed by sampled row `to`, made inclusive. With 5
                    // source rows sampled to 3 and `to` at 2, the larger of 3 + 1 and 5 is 5, so
                    // rows up to 4 are prepared.
                    source.Prepare(sourceRow(from),
                                   std::min(std::max(sourceRow(to) + 1, sourceRow(to + 1)), lHeight) - 1);
                }
                const ColourProducts* stripProducts[3];
                for (std::size_t k = 0; k < strip.Components.size(); ++k) {
                    // Picked in the order of strip.Components, so that the products line up with
                    // strip.Samples.
                    stripProducts[k] = &products[static_cast<std::size_t>(strip.Components[k])];
                }
                for (int row = 0; row < strip.BandRows; ++row) {
                    const int pictureRow = std::min(firstRow + row, last);
                    // Row 0 is converted even when it lies below the picture, because the buffer
                    // still holds the previous band and the copy needs a valid row above it.
                    if (row > 0 && pictureRow == std::min(firstRow + row - 1, last)) {
                        // Padding below the picture repeats its last row.
                        for (auto& samples : strip.Samples) {
                            float* r = samples.get() + static_cast<std::ptrdiff_t>(row) * strip.Columns;
                            std::memcpy(r, r - strip.Columns, sizeof(float) * static_cast<std::size_t>(strip.Columns));
                        }
                        continue;
                    }
                    // Turns the number of components into the template argument; a strip holds one
                    // to three.
                    switch (strip.Components.size()) {
                        case 1:
                            convertRow<1>(strip, row, pictureRow, source, lHeight, stripProducts);
                            break;
                        case 2:
                            convertRow<2>(strip, row, pictureRow, source, lHeight, stripProducts);
                            break;
                        default:
                            convertRow<3>(strip, row, pictureRow, source, lHeight, stripProducts);
                            break;
                    }
                }
            }

            // Code this band's blocks of each scan in the scan's order.
            for (std::size_t s = 0; s < scans_.size(); ++s) {
                const ScanGroup& group = scans_[s];
                // Within an MCU the components follow one another, each with its blocks row by
                // row. Coefficients works out block positions from this same order.
                if (group.Interleaved()) {
                    for (int mx = 0; mx < mcusPerLine; ++mx) {
                        for (const int c : group.Components) {
                            const JpegComponent& comp = components_[static_cast<std::size_t>(c)];
                            for (int v = 0; v < comp.VFactor; ++v) {
                                for (int h = 0; h < comp.HFactor; ++h) {
                                    codeBlock(s, c, mx * comp.HFactor + h, my * comp.VFactor + v, 8 * v);
                                }
                            }
                        }
                    }
                } else {
                    const int c = group.Components.front();
                    const JpegComponent& comp = components_[static_cast<std::size_t>(c)];
                    // A scan of one component has no dummy blocks: both loops stop at the
                    // component's real edge, even if the MCU row reaches further.
                    for (int v = 0; v < comp.VFactor && my * comp.VFactor + v < comp.BlockRows(); ++v) {
                        for (int bx = 0; bx < comp.BlockColumns(); ++bx)
                            codeBlock(s, c, bx, my * comp.VFactor + v, 8 * v);
                    }
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // Symbols and counts from the bands already coded are thrown away, so no half-finished
        // picture remains.
        DropSamples();
        return 1;
    }
    // Kept apart from quantTables_, because Quality may replace those later while the symbols
    // still belong to these values.
    sampledTables_ = {quantTables_[0].Values, quantTables_[1].Values};
    sampled_ = true;
    return 0;
}

// Decodes the stored symbols back into 64 values per block, blocks in raster order, with dummy
// blocks left out. Without a finished sample, or for a component number out of range, the result
// is empty.
std::vector<std::int16_t> cJpeg::Coefficients(int component) const {
    std::vector<std::int16_t> out;
    if (!sampled_ || component < 0 || component >= ComponentCount()) return out;
    const JpegComponent& comp = components_[static_cast<std::size_t>(component)];
    const int columns = comp.BlockColumns();
    out.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(comp.BlockRows()) * 64, 0);
    const int mcusPerLine = McusPerLine(), mcuRows = McuRows();
    std::int16_t scratch[64];
    for (std::size_t s = 0; s < scans_.size(); ++s) {
        const ScanGroup& group = scans_[s];
        const ScanLayout layout = LayoutOf(components_, group, mcusPerLine, mcuRows);
        SymbolStore::Reader reader(scanSymbols_[s]);
        std::array<int, 3> predictors{};
        // Blocks of other components are decoded too: the length of a block is known only after
        // reading it, and the next one starts right behind.
        for (std::size_t m = 0; m < layout.McuCount; ++m) {
            std::size_t n = 0;  // block within the MCU
            for (const int c : layout.McuComponents) {
                const JpegComponent& cc = components_[static_cast<std::size_t>(c)];
                // The block's place: raster order in a scan of one component,
                // else its place in MCU m.
                int bx, by;
                if (group.Interleaved()) {
                    // McuComponents names a component once per block, so its first entry gives the
                    // start of its run. This relies on a component's blocks standing together in
                    // the MCU.
                    std::size_t first = 0;  // the component's first block in the MCU
                    while (layout.McuComponents[first] != c) ++first;
                    const int k = static_cast<int>(n - first);
                    // With 2 x 2 factors and 5 MCUs per line, block k = 3 of MCU 1 lands at bx = 1
                    // * 2 + 1 = 3 and by = 0 * 2 + 1 = 1.
                    bx = static_cast<int>(m % static_cast<std::size_t>(mcusPerLine)) * cc.HFactor + k % cc.HFactor;
                    by = static_cast<int>(m / static_cast<std::size_t>(mcusPerLine)) * cc.VFactor + k / cc.HFactor;
                } else {
                    bx = static_cast<int>(m % static_cast<std::size_t>(cc.BlockColumns()));
                    by = static_cast<int>(m / static_cast<std::size_t>(cc.BlockColumns()));
                }
                ++n;
                const std::uint8_t* bytes = reader.Next();
                // If the symbols end early, the blocks read so far are returned and the rest stay
                // 0.
                if (!bytes) return out;
                const bool real = bx < cc.BlockColumns() && by < cc.BlockRows();
                // A dummy block gets a throwaway predictor, matching codeBlock, which does not
                // touch the component's predictor for dummies. Sharing it would shift the values
                // of the real blocks that follow.
                int dummyPredictor = 0;
                reader.Skip(ReadBlockCoefficients(
                    bytes, real ? predictors[static_cast<std::size_t>(c)] : dummyPredictor, scratch));
                if (real && c == component) {
                    std::copy(scratch, scratch + 64,
                              out.begin() + (static_cast<std::ptrdiff_t>(by) * columns + bx) * 64);
                }
            }
        }
    }
    return out;
}

}  // namespace jpeg
