#include <gtest/gtest.h>

#include <map>
#include <set>

#include "model/param_codec.h"
#include "model/power_on_defaults.h"

namespace {

using F = ParamField;

// A working set that no default routine leaves untouched by accident: every
// field holds a marker value before the routine runs.
constexpr std::int16_t kMarker = 77;
ParamSet markedSet() {
    ParamSet s;
    for (std::size_t i = 0; i < kParamFieldCount; ++i) fieldRef(s, static_cast<F>(i)) = kMarker;
    return s;
}

ParamImage markedImage() {
    ParamImage img;
    img.fill(0xEE);
    return img;
}

// Fields where a model's default image does not hold its default set; these
// are the known differences between the factory image and the factory set.
const std::map<std::int16_t, std::set<F>> kImageDiffersFromSet = {
    {5, {F::lpvarp}},  // image PVARP nibble 0, set 9
    {6, {F::lpvarp}},
    {7, {F::lpvarp}},
    {8, {F::lpvarp, F::lmo}},  // image shared with model 7: DDD, set VDD
    {9, {F::btrtddt1, F::btrtddt2, F::btrtdrate, F::btrtdprd, F::btrtdup, F::btrtdlo}},
    {10, {F::lp, F::lvp, F::lpvarp}},  // image pulse widths 2, set 3; byte 29 not in the image
    {11, {F::fpol1, F::fpol3}},        // image polarities bipolar, set unipolar
    {13, {F::lhy}},                    // image hysteresis 1, set 0
    {25, {F::lhy}},
    {27, {F::lhy, F::chkarc}},  // image ARC on, set off
    {29, {F::lhy, F::chkarc}},
    {30, {F::lhy, F::chkarc}},
    {16, {F::chkarc}},  // ARC bit 0 in the image, set true
    {19, {F::chkarc}},
    {21, {F::chkarc}},
    {28, {F::chkarc}},
};

// Image bytes each model's default routine writes, from element 19.
const std::map<std::int16_t, std::size_t> kDefaultImageLength = {
    {11, 7},  {2, 7},   {3, 7},   {4, 7},   {9, 12},  {5, 11},  {7, 11},  {8, 11},  {6, 11},  {10, 10}, {12, 15},
    {24, 15}, {13, 13}, {25, 13}, {27, 13}, {29, 13}, {30, 13}, {28, 24}, {21, 24}, {19, 24}, {16, 24},
};

TEST(PowerOnDefaults, DefaultImageDecodesToDefaultSetAndEncodesBack) {
    for (const auto& row : ModelCatalogue) {
        if (row.defaults == DefaultRoutine::None) continue;
        SCOPED_TRACE(testing::Message() << "model " << row.code);
        ParamImage before = markedImage();
        const auto loaded = powerOnDefaultsForModel(row.code, markedSet(), before);
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->modelCode, row.code);
        EXPECT_EQ(loaded->telemetryCode, row.telemetryCode);

        const DecodeResult decoded = decodeParameters(row.code, 65535, loaded->image, markedSet());
        ASSERT_TRUE(decoded.decoded);
        const auto& exceptions =
            kImageDiffersFromSet.count(row.code) ? kImageDiffersFromSet.at(row.code) : std::set<F>{};
        for (std::size_t i = 0; i < kParamFieldCount; ++i) {
            const F f = static_cast<F>(i);
            const std::int16_t expected = fieldValue(loaded->working, f);
            if (expected == kMarker || exceptions.count(f)) continue;  // not written by the routine
            const std::int16_t got = fieldValue(decoded.working, f);
            if (got == kMarker) continue;  // not carried in the family's image
            EXPECT_EQ(got, expected) << paramFieldName(f);
        }
        for (F f : exceptions)
            EXPECT_NE(fieldValue(decoded.working, f), fieldValue(loaded->working, f)) << paramFieldName(f);

        EncodeContext ctx;
        ctx.modelCode = row.code;
        ctx.battCode = decoded.battCode.value_or(0);
        ctx.rateHysOn = decoded.rateHysOn.value_or(0);
        ctx.undecoded = &decoded.undecoded;
        const EncodeResult encoded = encodeParams(ctx, decoded.working, decoded.image);
        ASSERT_TRUE(encoded.ok);
        const std::size_t length = kDefaultImageLength.at(row.code);
        for (std::size_t b = 19; b < 19 + length; ++b) EXPECT_EQ(encoded.image[b], loaded->image[b]) << "byte " << b;
    }
}

TEST(PowerOnDefaults, Model28ImageBytesAndFields) {
    const std::uint8_t expected[] = {0x7C, 0x44, 0xF4, 0x74, 0x50, 0x62, 0x54, 0x14, 0x11, 0x0F, 0x08, 0x47,
                                     0x14, 0x63, 0x0A, 0x16, 0x06, 0x00, 0xA8, 0x07, 0x25, 0x4B, 0x42, 0x14};
    const PowerOnResult r = PowerOnDefaults(DefaultRoutine::POR_NEW_MODELS, 14, ParamSet{}, markedImage());
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(r.image[19 + i], expected[i]) << 19 + i;
    EXPECT_EQ(r.image[43], 0xEE);  // battery byte untouched

    const DecodeResult d = decode_halvor_N_DR(r.image, ParamSet{});
    const std::pair<F, int> fields[] = {{F::lmo, 8},      {F::lrbpm, 15},      {F::lam, 20},      {F::lvm, 20},
                                        {F::btrtdup, 17}, {F::btrtdlo, 10},    {F::rsv41, 2},     {F::chkarc, 0},
                                        {F::lurr, 20},    {F::butNitehrs, 22}, {F::butDayhrs, 6}, {F::lalvi, 1}};
    for (auto [f, v] : fields) EXPECT_EQ(fieldValue(d.working, f), v) << paramFieldName(f);
}

TEST(PowerOnDefaults, NewFamilyByMenuIndex) {
    struct Case {
        std::int16_t menuIdx;
        std::optional<std::int16_t> model;
        std::int16_t mode;
        std::uint8_t modeByte;
    };
    const Case cases[] = {
        {14, 28, 8, 0x7C}, {17, 21, 8, 0x7C}, {18, 19, 0, 0x54}, {19, 16, 0, 0x54}, {3, std::nullopt, 8, 0x7C}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menuIdx);
        const PowerOnResult r = PowerOnDefaults(DefaultRoutine::POR_NEW_MODELS, c.menuIdx, ParamSet{}, ParamImage{});
        EXPECT_EQ(r.modelCode, c.model);
        EXPECT_EQ(r.telemetryCode.has_value(), c.model.has_value());
        EXPECT_EQ(r.working.lmo, c.mode);
        EXPECT_EQ(r.image[19], c.modeByte);
        EXPECT_EQ(r.programmed.chkarc, 1);  // saved in its programmed form
        EXPECT_EQ(r.working.chkarc, -1);
    }
}

TEST(PowerOnDefaults, FieldsOutsideTheSetKeepTheirValues) {
    ParamSet before;
    before.butNiteRT = 33;  // a newer-family field
    before.Lv2a = 9;
    before.btAM = kTrue;
    ParamImage img{};
    img[32] = 0x5A;  // outside the default image of model 25
    const PowerOnResult r = PowerOnDefaults(DefaultRoutine::POR_trvR, 11, before, img);
    EXPECT_EQ(r.working.butNiteRT, 33);
    EXPECT_EQ(r.programmed.Lv2a, 9);
    EXPECT_EQ(r.image[32], 0x5A);
    // ARC and btAM: the programmed set is saved before btAM is cleared again.
    EXPECT_EQ(r.working.btAM, kFalse);
    EXPECT_EQ(r.programmed.btAM, kTrue);
    EXPECT_EQ(r.programmed.chkarc, 1);

    const PowerOnResult y = PowerOnDefaults(DefaultRoutine::POR_YsmerAM, 16, before, img);
    EXPECT_EQ(y.working.btAM, kTrue);  // model 30 leaves btAM alone
    EXPECT_EQ(y.working.chkarc, kFalse);

    const PowerOnResult h = PowerOnDefaults(DefaultRoutine::POR_halvor35, 5, before, img);
    EXPECT_EQ(h.telemetryCode, 7);
    EXPECT_EQ(h.working.lam35, 0);
    EXPECT_EQ(h.working.lp, 3);
}

}  // namespace
