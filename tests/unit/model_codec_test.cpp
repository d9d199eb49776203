/*
 * Checks the codec against fixed bytes and field values, family by family. Most tests take a
 * model's default set, change a few fields, encode, look at single image bytes and decode again.
 * Decoding starts from a seed set, and a field that cannot be decoded keeps its seed value and is
 * listed as undecoded. Handing that list back through the encode context lets the raw bits be
 * written again. Encoding returns its own adjusted copy of the set, so expectations on normalised
 * fields look at the result and not at the input.
 */
#include <gtest/gtest.h>

#include <set>

#include "model/param_codec.h"
#include "model/power_on_defaults.h"
#include "model/value_tables.h"

namespace {

using F = ParamField;

// The default serial 65535 matches the one most decode calls here pass. A test that depends on the
// serial has to give the same one to both sides.
EncodeContext contextFor(std::int16_t model, std::uint32_t serial = 65535) {
    EncodeContext ctx;
    ctx.modelCode = model;
    ctx.pacerSerial = serial;
    return ctx;
}

// The default working set and image of a model, as after model selection.
PowerOnResult defaultsOf(std::int16_t model) { return *powerOnDefaultsForModel(model, ParamSet{}, ParamImage{}); }

// ---- Single-chamber family

TEST(SingleChamberCodec, HysteresisIntervalRoundTrip) {
    // A percentage is stored as a time, so decoding it needs the basic interval from the rate byte
    // as well. The rate byte is twice the index plus one: index 14 gives 2 * 15 = 30.
    ParamSet w = defaultsOf(2).working;
    w.lrbpm = 14;  // 60 bpm, basic interval 1000 ms
    w.lhy = 2;     // 10 %
    const EncodeResult e = code_para(contextFor(2), w, ParamImage{});
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.image[22], 204);  // t = 100, c = 12, rest 6.4
    EXPECT_EQ(e.image[24], 30);
    EXPECT_EQ(decodeParameters(2, 65535, e.image, ParamSet{}).working.lhy, 2);

    // 80 ms at a 1000 ms interval lies on a band bound and reads as 0 %.
    ParamImage img = e.image;
    // The low bits give 10 * 7.8125 = 78.125 ms and bit 6 adds 2. The seed holds index 3, so a
    // result of 0 shows that the decoder wrote the field and did not merely leave it.
    img[22] = 10 | 0x40;  // round(78.125) + 2 = 80
    ParamSet seed;
    seed.lhy = 3;
    EXPECT_EQ(decodeParameters(2, 65535, img, seed).working.lhy, 0);
}

// The low six bits of the battery byte are the code, and the top two are reported as status. Which
// byte it is depends on the model, and so does the voltage: code 52 reads 2.79 V for models 2 and
// 9 but 2.81 V for model 11.
TEST(SingleChamberCodec, BatteryLabelAndStatus) {
    struct Case {
        std::int16_t model;
        std::size_t byte;
        std::uint8_t value;
        const char* caption;
        BatteryState state;
        std::int16_t status;
    };
    // Codes 40 and 39 lie on either side of the change from OK to ERI, and 30 and 29 on either
    // side of the change to EOL. Cases with status bits set show that those bits do not disturb
    // the label.
    const Case cases[] = {
        {2, 26, 52, "2.79 V OK", BatteryState::OK, 0},          {2, 26, 52 | 0x80, "2.79 V OK", BatteryState::OK, 128},
        {3, 26, 40, "2.52 V OK", BatteryState::OK, 0},          {4, 26, 39 | 0x40, "2.5 V ERI", BatteryState::ERI, 64},
        {2, 26, 30, "2.33 V ERI", BatteryState::ERI, 0},        {2, 26, 29, "2.31 V EOL", BatteryState::EOL, 0},
        {9, 31, 52 | 0xC0, "2.79 V OK", BatteryState::OK, 192}, {11, 29, 52, "2.81 V OK", BatteryState::OK, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        ParamImage img = defaultsOf(c.model).image;
        img[c.byte] = c.value;
        const DecodeResult d = decodeParameters(c.model, 65535, img, ParamSet{});
        ASSERT_TRUE(d.battLabel.has_value());
        EXPECT_EQ(d.battLabel->caption, c.caption);
        EXPECT_EQ(d.battLabel->state, c.state);
        EXPECT_EQ(d.battCode, c.value & 63);
        EXPECT_EQ(d.pacerStatus, c.status);
    }
    // The status bits of byte 31 are cleared in the image after decoding.
    ParamImage img = defaultsOf(2).image;
    // 0xC5 is 0xC0 plus 0x05, so only the low part stays. Model 2 keeps its battery code in byte
    // 26, yet its byte 31 is cleared in the same way.
    img[31] = 0xC5;
    EXPECT_EQ(decodeParameters(2, 65535, img, ParamSet{}).image[31], 0x05);
    EXPECT_EQ(decodeParameters(9, 65535, img, ParamSet{}).image[31], 0x05);
}

// The serial number decides where model 9 keeps the rate-drop flag: bit 7 of byte 20 for 9025, bit
// 0 of byte 19 for 9051. Byte 20 also holds the pulse width tag, so the decoder must strip the
// flag before looking the tag up.
TEST(SingleChamberCodec, Model9RateDropFlagBySerial) {
    ParamSet w = defaultsOf(9).working;
    w.btrtdrp = 1;
    w.lp = 3;  // tag 4
    const EncodeResult special = code_para(contextFor(9, 9025), w, ParamImage{});
    ASSERT_TRUE(special.ok);
    EXPECT_EQ(special.image[19] & 1, 0);
    EXPECT_EQ(special.image[20], 128 + 4);
    const DecodeResult ds = decodeParameters(9, 9025, special.image, ParamSet{});
    EXPECT_EQ(ds.working.btrtdrp, 1);
    EXPECT_EQ(ds.working.lp, 3);

    const EncodeResult normal = code_para(contextFor(9, 9051), w, ParamImage{});
    ASSERT_TRUE(normal.ok);
    EXPECT_EQ(normal.image[19] & 1, 1);
    EXPECT_EQ(normal.image[20], 4);
    const DecodeResult dn = decodeParameters(9, 9051, normal.image, ParamSet{});
    EXPECT_EQ(dn.working.btrtdrp, 1);
    EXPECT_EQ(dn.working.lp, 3);

    // An amplitude index above 28 switches automatic measurement off.
    w.btAM = kTrue;
    // The encoder still sends the measurement bit at index 29, and it is the decoder that drops
    // it. Index 28 is the last one that keeps it on.
    w.lam = 29;
    const EncodeResult am = code_para(contextFor(9), w, ParamImage{});
    EXPECT_EQ(am.image[19] & 0x80, 0x80);
    EXPECT_EQ(decodeParameters(9, 65535, am.image, ParamSet{}).working.btAM, kFalse);
    w.lam = 28;
    EXPECT_EQ(decodeParameters(9, 65535, code_para(contextFor(9), w, ParamImage{}).image, ParamSet{}).working.btAM,
              kTrue);
}

// Code 18 decodes to the same entry as 15, and encoding writes 15. An image read with 18 therefore
// comes out changed in byte 20 even if no field was touched.
TEST(SingleChamberCodec, Model11Quirks) {
    ParamSet w = defaultsOf(11).working;
    ParamImage img = defaultsOf(11).image;
    img[20] = 18;  // reported for the entry coded 15
    const DecodeResult d = decodeParameters(11, 65535, img, w);
    EXPECT_EQ(d.working.lp, 9);  // tag 15
    EXPECT_EQ(d.programmedLmo, d.working.lmo);
    const EncodeResult e = code_para(contextFor(11), d.working, d.image);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.image[20], 15);
    EXPECT_EQ(e.image[26], 45);
    EXPECT_EQ(e.image[27], 4);
    EXPECT_EQ(e.image[28], 15);
    EXPECT_EQ(e.image[19], 91);  // VVI in the model-11 coding
    // Polarities in bits 6 and 5, amplitude in bits 4-0.
    w.fpol1 = 1;
    w.fpol3 = 1;
    // 208 is 128 + 64 + 16, so its low five bits are 16. With both polarity bits the byte becomes
    // 64 + 32 + 16 = 112.
    w.lam = 31;  // tag 208 -> 16
    EXPECT_EQ(code_para(contextFor(11), w, ParamImage{}).image[21], 64 + 32 + 16);
}

TEST(SingleChamberCodec, RateBytes) {
    struct Case {
        std::uint8_t byte24;
        std::optional<std::int16_t> rate;  // none: not decodable, field kept
    };
    // Valid bytes are even and run from 2 to 198, giving half the byte minus one: 198 gives 98.
    // Byte 0 also reads as index 0. An odd byte such as 13, or one past the end such as 200, has
    // no entry.
    const Case cases[] = {
        {0, 0}, {2, 0}, {30, 14}, {198, 98}, {13, std::nullopt}, {200, std::nullopt}, {255, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.byte24));
        ParamImage img = defaultsOf(2).image;
        img[24] = c.byte24;
        ParamSet seed = defaultsOf(2).working;
        // 40 differs from each rate in the table, so finding it afterwards means that the field
        // was left alone.
        seed.lrbpm = 40;
        const DecodeResult d = decodeParameters(2, 65535, img, seed);
        EXPECT_EQ(d.working.lrbpm, c.rate.value_or(40));
        // Looks only at the first list entry, so the rate has to be reported ahead of any other
        // undecoded field.
        const bool listed = !d.undecoded.empty() && d.undecoded.front().field == F::lrbpm;
        EXPECT_EQ(listed, !c.rate.has_value());
        // Whatever the byte, programming the unchanged set sends it back.
        EncodeContext ctx = contextFor(2);
        // Without this list the encoder would have only the kept index 40 and would write its code
        // in place of the raw byte.
        ctx.undecoded = &d.undecoded;
        ctx.battCode = *d.battCode;
        const EncodeResult e = code_para(ctx, d.working, d.image);
        ASSERT_TRUE(e.ok);
        // Bytes 0 and 2 both decode to index 0, so the original 0 cannot be told from the set and
        // is not compared.
        if (c.byte24 != 0) {
            EXPECT_EQ(e.image[24], c.byte24);
        }
        // Hysteresis is a share of the basic interval. With no valid rate there is no percentage
        // to compute, so its byte has to travel raw too.
        if (!c.rate) {
            EXPECT_EQ(e.image[22], img[22]);  // hysteresis raw too
        }
    }
}

// ---- Older dual-chamber family

TEST(DualChamberCodec, ModeCode36ByModel) {
    // Two modes share code 36, and the model decides which one is read. The top two bits of the
    // byte hold polarities and are kept while the mode is replaced.
    for (auto [model, mode] : {std::pair{5, 7}, {6, 7}, {7, 7}, {8, 3}, {10, 3}}) {
        ParamImage img = defaultsOf(static_cast<std::int16_t>(model)).image;
        img[24] = static_cast<std::uint8_t>((img[24] & 0xC0) | 36);
        EXPECT_EQ(decodeParameters(static_cast<std::int16_t>(model), 65535, img, ParamSet{}).working.lmo, mode)
            << model;
    }
    ParamSet w = defaultsOf(5).working;
    // Both modes encode without a refusal, so mode 3 programmed into model 5 would read back as 7.
    for (std::int16_t mode : {3, 7}) {
        w.lmo = mode;
        EXPECT_EQ(code_para(contextFor(5), w, ParamImage{}).image[24] & 63, 36);
    }
}

// Models 5 and 10 store the pulse widths inverted, the others plainly. Widths 0 and 2 give the
// nibbles 0 and 2, or 15 - 0 = F and 15 - 2 = D, hence 0x02 or 0xFD. Decoding has to undo this by
// model.
TEST(DualChamberCodec, PulseWidthAndPolarityByModel) {
    struct Case {
        std::int16_t model;
        std::uint8_t byte22;    // lp 0, lvp 2
        std::uint8_t byte24;    // polarity bits with fpol2 0, fpol3 1, fpol1 1, lbiv on
        std::uint8_t byte25Hi;  // sensing polarity bit
    };
    // Models 8 and 6 set bit 7 of byte 24 although fpol2 is 0, and model 6 leaves bit 7 of byte 25
    // clear although fpol1 is 1. These bits therefore cannot be read alike for every model.
    const Case cases[] = {
        {5, 0xFD, 0x40, 0x80}, {10, 0xFD, 0x40, 0x80}, {7, 0x02, 0x40, 0x80},
        {8, 0x02, 0xC0, 0x80}, {6, 0x02, 0xC0, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        ParamSet w = defaultsOf(c.model).working;
        w.lp = 0;
        w.lvp = 2;
        w.fpol2 = 0;
        w.fpol3 = 1;
        w.fpol1 = 1;
        w.lbiv = kTrue;
        const EncodeResult e = code_para(contextFor(c.model), w, ParamImage{});
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(e.image[22], c.byte22);
        EXPECT_EQ(e.image[24] & 0xC0, c.byte24);
        EXPECT_EQ(e.image[25] & 0x80, c.byte25Hi);
        const DecodeResult d = decodeParameters(c.model, 65535, e.image, ParamSet{});
        EXPECT_EQ(d.working.lp, 0);
        EXPECT_EQ(d.working.lvp, 2);
    }
}

// With dynamic AV delay off, the encoder overrides whatever the three delays hold with the AV
// index, and sets both rate limits to lurr + 1. The changes appear in e.working, while w keeps 9,
// 3 and 40.
TEST(DualChamberCodec, DynamicAvOffNormalisesAndRateRoundTrips) {
    ParamSet w = defaultsOf(5).working;  // DDD, 60 bpm, AV index 5
    w.ldyavi = 0;
    w.lav2 = 9;
    w.avi1 = 3;
    w.dyrt1 = 40;
    const EncodeResult e = code_para(contextFor(5), w, ParamImage{});
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.working.lav2, 5);
    EXPECT_EQ(e.working.avi1, 5);
    EXPECT_EQ(e.working.avi2, 5);
    EXPECT_EQ(e.working.dyrt1, w.lurr + 1);
    EXPECT_EQ(e.working.dyrt2, w.lurr + 1);
    // The high nibble is the AV index plus one, 5 + 1 = 6, and the low nibble is lav2, now 5.
    EXPECT_EQ(e.image[19], 0x65);
    // The AV delay is taken off the interval before it is stored: 862 / 15.625 is 55.17, less one
    // is 54.17, stored as 54 or 0x36. The decoder needs the AV delay to get the rate back.
    EXPECT_EQ(e.image[25], 0x36);  // (1003 - 141) / 15.625 - 1
    const DecodeResult d = decodeParameters(5, 65535, e.image, ParamSet{});
    EXPECT_EQ(d.working.lrbpm, 15);
    EXPECT_EQ(d.working.ldyavi, kFalse);

    // With dynamic AV delay on the three delays travel in bytes 19 and 20.
    w.ldyavi = kTrue;
    w.lav2 = 4;
    w.avi1 = 3;
    w.avi2 = 2;
    const EncodeResult dyn = code_para(contextFor(5), w, ParamImage{});
    // The low nibble is now lav2 itself, 4. Byte 20 holds avi2 in its high nibble and avi1 in its
    // low one.
    EXPECT_EQ(dyn.image[19], 0x64);
    EXPECT_EQ(dyn.image[20], 0x23);
    const DecodeResult dd = decodeParameters(5, 65535, dyn.image, ParamSet{});
    EXPECT_EQ(dd.working.ldyavi, kTrue);
    EXPECT_EQ(dd.working.avi1, 3);
    EXPECT_EQ(dd.working.avi2, 2);
}

TEST(DualChamberCodec, HysteresisNibbleAndTooltip) {
    ParamSet w = defaultsOf(5).working;
    w.lmo = 0;     // VVI
    w.lrbpm = 15;  // 1003 ms
    // The exact quotient is 12.84, so the stored code is rounded up, and the decoder has to match
    // a nearby percentage instead of an exact one.
    w.lhy = 4;     // 20 %: round(20 * 1003 / 1562.5) = 13
    const EncodeResult e = code_para(contextFor(5), w, ParamImage{});
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.image[29] & 15, 13);
    const DecodeResult d = decodeParameters(5, 65535, e.image, ParamSet{});
    EXPECT_EQ(d.working.lhy, 4);
    // The nibble is shared with PVARP. In VVI the 13 must go to hysteresis only and leave lpvarp
    // at 0.
    EXPECT_EQ(d.working.lpvarp, 0);
    ASSERT_TRUE(d.hysteresisTooltip.has_value());
    EXPECT_EQ(d.hysteresisTooltip->index, 4);
    EXPECT_EQ(d.hysteresisTooltip->text, "203");  // 13 x 15.625

    // At 30 bpm 20 % needs code 26, which does not fit the nibble: refused.
    w.lrbpm = 0;
    const EncodeResult wide = code_para(contextFor(5), w, ParamImage{});
    EXPECT_FALSE(wide.ok);
    EXPECT_EQ(wide.badField, F::lhy);
}

// AV nibbles are stored plus one, so 0 belongs to no index. The rate is stored with the AV delay
// taken off, so it is lost together with the delay: both fields keep their seed values and both
// are listed.
TEST(DualChamberCodec, NoAvEntryIsReportedNotRead) {
    ParamImage img = defaultsOf(5).image;
    img[19] = 0x05;  // AV nibble 0 names no entry
    ParamSet seed = defaultsOf(5).working;
    seed.lrbpm = 20;
    seed.lavi = 7;
    const DecodeResult d = decodeParameters(5, 65535, img, seed);
    EXPECT_EQ(d.working.lrbpm, 20);
    EXPECT_EQ(d.working.lavi, 7);
    std::set<F> listed;
    for (const auto& u : d.undecoded) listed.insert(u.field);
    EXPECT_TRUE(listed.count(F::lrbpm));
    EXPECT_TRUE(listed.count(F::lavi));
}

// ---- Dual-chamber rate-responsive family

TEST(DualChamberRateCodec, AmplitudeIndexMapping) {
    struct Case {
        std::int16_t index;
        std::uint8_t code;
    };
    // The codes do not rise with the index: 15, 31 and 35 take 0, 16 and 32, while 32 to 34 go up
    // in steps of four. A plain offset would break the entries at the block ends.
    const Case cases[] = {{35, 32}, {31, 16}, {15, 0}, {0, 1}, {16, 17}, {32, 36}, {33, 40}, {34, 44}};
    for (const auto& c : cases) {
        ParamSet w = defaultsOf(12).working;
        w.lam = c.index;
        w.lvm = c.index;
        const EncodeResult e = code_para(contextFor(12), w, ParamImage{});
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(e.image[21] & 63, c.code) << c.index;
        EXPECT_EQ(e.image[22] & 63, c.code) << c.index;
        const DecodeResult d = decodeParameters(12, 65535, e.image, ParamSet{});
        EXPECT_EQ(d.working.lam, c.index);
        EXPECT_EQ(d.working.lvm, c.index);
    }
    ParamImage img = defaultsOf(12).image;
    // Code 33 reads as index 31, the same index as code 16, so encoding the decoded set would
    // write 16. Code 60 has no entry, so the seed value 4 stays and the field is listed.
    img[21] = 33;  // a code no encoder writes
    EXPECT_EQ(decodeParameters(12, 65535, img, ParamSet{}).working.lam, 31);
    img[21] = 60;  // past the table: kept and listed
    ParamSet seed;
    seed.lam = 4;
    const DecodeResult d = decodeParameters(12, 65535, img, seed);
    EXPECT_EQ(d.working.lam, 4);
    ASSERT_EQ(d.undecoded.size(), 1u);
    EXPECT_EQ(d.undecoded[0].field, F::lam);
}

// The mode overrides what the user ticked. Each call starts from the same w with only lmo changed,
// because the encoder puts its corrections into e.working; without that, the tachy flag cleared in
// VVI would carry over into the VOO step.
TEST(DualChamberRateCodec, ModeTachyAndThresholdRules) {
    ParamSet w = defaultsOf(24).working;
    w.enatachy = 1;
    w.btAMA = 1;
    w.btAMV = 1;
    w.chkAF = 1;
    EncodeContext ctx = contextFor(24);
    ctx.enatachyChecked = true;
    w.lmo = 8;  // DDD: therapy follows the check box
    EncodeResult e = code_para(ctx, w, ParamImage{});
    EXPECT_EQ(e.image[26] & 0x40, 0x40);
    // 0x28 is bit 5 for btAMV plus bit 3 for chkAF. VOO, tested last, drops bit 5.
    EXPECT_EQ(e.image[33] & 0x28, 0x28);
    EXPECT_EQ(e.working.btAMA, 0);  // model 24 clears it
    w.lmo = 0;                      // VVI: therapy off whatever the box shows
    e = code_para(ctx, w, ParamImage{});
    EXPECT_EQ(e.image[26] & 0x40, 0);
    EXPECT_EQ(e.working.enatachy, 0);
    w.lmo = 1;  // VOO clears both measurements
    e = code_para(ctx, w, ParamImage{});
    EXPECT_EQ(e.working.btAMV, 0);
    EXPECT_EQ(e.image[33] & 0x20, 0);

    // Model 12 never sends bits 5 and 3 of byte 33 and leaves those fields when decoding.
    w = defaultsOf(12).working;
    w.btAMV = 1;
    w.chkAF = 1;
    e = code_para(contextFor(12), w, ParamImage{});
    EXPECT_EQ(e.image[33] & 0x28, 0);
    ParamImage img = e.image;
    // Both bits are forced on while the seed fields are 0. A decoder that read them for model 12
    // would return 1.
    img[33] |= 0x28;
    ParamSet seed;
    seed.btAMV = 0;
    seed.chkAF = 0;
    const DecodeResult d = decodeParameters(12, 65535, img, seed);
    EXPECT_EQ(d.working.btAMV, 0);
    EXPECT_EQ(d.working.chkAF, 0);
}

TEST(DualChamberRateCodec, InvalidModeByteIsReportedAndCarried) {
    ParamImage img = defaultsOf(12).image;
    // The low two bits are status and the rest is the mode. Mode bits 0x08 match no mode, so lmo
    // keeps the seed value 14.
    img[19] = 0x08 | 0x03;
    ParamSet seed = defaultsOf(12).working;
    seed.lmo = 14;
    const DecodeResult d = decodeParameters(12, 65535, img, seed);
    EXPECT_TRUE(d.invalidMode);
    EXPECT_EQ(d.working.lmo, 14);
    EncodeContext ctx = contextFor(12);
    // The raw mode bits are written only while the model is the one they were read from and lmo
    // still has its decoded value. For model 24 the kept 14 is encoded normally as 0xFC, and a new
    // choice of 8 gives 0x7C.
    ctx.undecoded = &d.undecoded;
    EXPECT_EQ(code_para(ctx, d.working, d.image).image[19], 0x08);  // status bits written 0
    EncodeContext otherModel = contextFor(24);
    otherModel.undecoded = &d.undecoded;  // raw bits of model 12 are not written into model 24's image
    EXPECT_EQ(code_para(otherModel, d.working, d.image).image[19], 0xFC);
    ParamSet changed = d.working;
    changed.lmo = 8;
    EXPECT_EQ(code_para(ctx, changed, d.image).image[19], 0x7C);
    // Zero is a defined value that decodes to kModeOff, so unlike 0x08 it replaces the seed mode.
    img[19] = 0x00;
    EXPECT_EQ(decodeParameters(12, 65535, img, seed).working.lmo, kModeOff);
}

// ---- Single-chamber rate-responsive family

TEST(SingleChamberRateCodec, AmplitudeRoundTripOverEveryIndex) {
    // These codes differ from those of model 12: index 0 gives 17 here and 1 there, index 31 gives
    // 0 here and 16 there, while 35 gives 32 in both. One family's table cannot serve the other.
    const std::pair<int, int> known[] = {{0, 17}, {15, 16}, {31, 0}, {35, 32}};
    for (std::int16_t index = 0; index <= 35; ++index) {
        ParamSet w = defaultsOf(25).working;
        w.lam = index;
        const EncodeResult e = code_para(contextFor(25), w, ParamImage{});
        ASSERT_TRUE(e.ok) << index;
        // Only four codes are pinned; the remaining indices are covered by the round trip check.
        for (auto [i, code] : known)
            if (i == index) {
                EXPECT_EQ(e.image[21] & 63, code);
            }
        EXPECT_EQ(decodeParameters(25, 65535, e.image, ParamSet{}).working.lam, index);
    }
}

TEST(SingleChamberRateCodec, MriBitByModelAndBatteryFromStatusByte) {
    for (std::int16_t model : {13, 25, 27, 29, 30}) {
        ParamSet w = defaultsOf(model).working;
        w.MRI = kTrue;
        const EncodeResult e = code_para(contextFor(model), w, ParamImage{});
        const bool carries = model == 25 || model == 27;
        EXPECT_EQ((e.image[24] & 0x40) != 0, carries) << model;
        ParamImage img = e.image;
        // Forces the bit on for every model tested. Models 13, 29 and 30 must still report the
        // mode as off.
        img[24] |= 0x40;
        ParamSet seed;
        seed.MRI = 0;
        EXPECT_EQ(decodeParameters(model, 65535, img, seed).working.MRI, carries ? kTrue : kFalse) << model;
    }
    struct Case {
        std::uint8_t byte30, byte31;
        const char* caption;
        BatteryState state;
    };
    // The voltage comes from byte 30 and the state from byte 31 alone, so the same 144 reads as
    // OK, ERI or EOL. Byte 255 gives an extreme voltage and stays OK. Bit 0 of byte 31 is passed
    // on as status and does not alter the state.
    const Case cases[] = {
        {144, 0x00, "2.81 V OK", BatteryState::OK},
        {144, 0x04, "2.81 V ERI", BatteryState::ERI},
        {144, 0x06, "2.81 V EOL", BatteryState::EOL},
        {255, 0x01, "312.32 V OK", BatteryState::OK},
    };
    for (const auto& c : cases) {
        ParamImage img = defaultsOf(25).image;
        img[30] = c.byte30;
        img[31] = c.byte31;
        const DecodeResult d = decodeParameters(25, 65535, img, ParamSet{});
        EXPECT_EQ(d.battLabel->caption, c.caption);
        EXPECT_EQ(d.battLabel->state, c.state);
        EXPECT_EQ(d.pacerStatus, c.byte31 & 1);
    }
}

TEST(SingleChamberRateCodec, DualChamberModeIsRefused) {
    ParamSet w = defaultsOf(25).working;
    w.lmo = 8;
    const EncodeResult e = code_para(contextFor(25), w, ParamImage{});
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.badField, F::lmo);
    w.lmo = 19;  // VVIR
    // 216 is a multiple of 8, so RRuptm, from 0 to 7, fits in the low three bits without touching
    // the mode.
    EXPECT_EQ(code_para(contextFor(25), w, ParamImage{}).image[19], 216 + w.RRuptm);
}

// ---- Newer family

TEST(NewFamilyCodec, ModeByteAndStatus) {
    // 0x7F is mode code 0x7C plus status bits 3. Status is gathered from two bytes: 3 from byte 19
    // and 128 from bit 7 of byte 22. The status bits must be masked off before the mode is looked
    // up.
    ParamImage img = defaultsOf(28).image;
    img[19] = 0x7F;
    img[22] |= 0x80;
    DecodeResult d = decodeParameters(28, 65535, img, ParamSet{});
    EXPECT_EQ(d.working.lmo, 8);
    EXPECT_EQ(d.pacerStatus, 3 + 128);
    EXPECT_FALSE(d.invalidMode);

    // An unknown mode keeps the seed's 11 and raises the flag, but it does not stop the decoding
    // of the other fields.
    img[19] = 0x08;
    ParamSet seed;
    seed.lmo = 11;
    d = decodeParameters(28, 65535, img, seed);
    EXPECT_TRUE(d.invalidMode);
    EXPECT_EQ(d.working.lmo, 11);
    EXPECT_EQ(d.working.lrbpm, 15);  // the rest is decoded
}

// Settings that do not go with VVI are corrected instead of refused, both in the bytes and in
// e.working. The ticked tachy box has no effect in this mode.
TEST(NewFamilyCodec, EncoderAdjustments) {
    ParamSet w = defaultsOf(21).working;
    w.lmo = 0;  // VVI
    w.enatachy = 1;
    w.chkLVOnly = 1;
    w.btAMV = 1;
    w.chkSwdayrt = 1;
    EncodeContext ctx = contextFor(21);
    ctx.enatachyChecked = true;
    // 0x99 needs more than six bits, so finding it whole in byte 43 shows that this family does
    // not cut the battery code to 0 to 63.
    ctx.battCode = 0x99;
    const EncodeResult e = Code_Para_N(ctx, w, ParamImage{});
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.image[26] & 0x40, 0);
    EXPECT_EQ(e.working.enatachy, 0);
    EXPECT_EQ(e.image[36] & 0x80, 0);
    EXPECT_EQ(e.working.btAMV, 0);
    EXPECT_TRUE(e.showActivityMenu);
    EXPECT_EQ(e.image[43], 0x99);
    for (int b = 44; b <= 49; ++b) EXPECT_EQ(e.image[b], 0) << b;

    // Code_Para_N for another model writes only zeros.
    ParamImage full;
    // A non-zero fill shows the exact extent of the write: bytes 19 to 49 become 0 and byte 50
    // keeps its old value.
    full.fill(0xAA);
    const EncodeResult other = Code_Para_N(contextFor(12), w, full);
    for (int b = 19; b <= 49; ++b) EXPECT_EQ(other.image[b], 0) << b;
    EXPECT_EQ(other.image[50], 0xAA);
}

TEST(NewFamilyCodec, ValuesThatDoNotFitAreRefused) {
    struct Case {
        F field;
        std::int16_t value;
    };
    // Each value lies just outside its field's range, below it for btrtdup 9, lmo -1 and entrycnt
    // -1. One field is changed at a time, so badField can name only that one.
    const Case cases[] = {
        {F::lam, 32},     {F::lp, 16},       {F::lrbpm, 128}, {F::butNitehrs, 24}, {F::btrtdup, 9},
        {F::btrtdup, 42}, {F::btrtdlo, 37},  {F::btlvPol, 4}, {F::lmo, 26},        {F::lmo, -1},
        {F::chkPVC, 2},   {F::btrtddt1, 30}, {F::rsv41, 8},   {F::entrycnt, -1},
    };
    const ParamImage before = defaultsOf(28).image;
    for (const auto& c : cases) {
        ParamSet w = defaultsOf(28).working;
        fieldRef(w, c.field) = c.value;
        const EncodeResult e = Code_Para_N(contextFor(28), w, before);
        EXPECT_FALSE(e.ok) << paramFieldName(c.field) << " " << c.value;
        EXPECT_EQ(e.badField, c.field);
        // A refusal has to leave the passed image as it was. Bytes written before the bad field
        // was found would otherwise leave a mix of old and new settings.
        EXPECT_EQ(e.image, before);  // nothing written
    }
    ParamSet w = defaultsOf(28).working;
    // The highest accepted values, one below the refused 42 and 37.
    w.btrtdup = 41;
    w.btrtdlo = 36;
    EXPECT_TRUE(Code_Para_N(contextFor(28), w, before).ok);
}

// ---- Dispatch

TEST(CodecDispatch, ModelCodesWithoutLayouts) {
    // With no layout to decode by, both the seed and the image must come back unchanged, and
    // decoded is the signal a caller has to check.
    ParamImage img;
    img.fill(0x5A);
    ParamSet seed;
    seed.lmo = 3;
    for (std::int16_t model : {0, 14, 15, 46, 99}) {
        const DecodeResult d = decodeParameters(model, 65535, img, seed);
        EXPECT_FALSE(d.decoded);
        EXPECT_EQ(d.working, seed);
        EXPECT_EQ(d.image, img);
    }
    ParamSet w = defaultsOf(2).working;
    // Encoding accepts code 0 although decoding does not. Byte 35 lies outside the written area
    // and keeps its fill.
    for (std::int16_t model : {0, 1}) {
        const EncodeResult e = code_para(contextFor(model), w, img);
        ASSERT_TRUE(e.ok);
        EXPECT_EQ(e.image[19], 88);  // single-chamber layout
        EXPECT_EQ(e.image[35], 0x5A);
    }
    // For these codes code_para reports ok but only clears bytes 19 to 34. Models 21 and 28 are
    // encoded through Code_Para_N in the tests above, so the choice of entry point matters.
    for (std::int16_t model : {16, 19, 21, 28, 15}) {
        const EncodeResult e = code_para(contextFor(model), w, img);
        ASSERT_TRUE(e.ok);
        for (int b = 19; b <= 34; ++b) EXPECT_EQ(e.image[b], 0) << model;
    }
}

}  // namespace
