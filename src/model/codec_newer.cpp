// Newer family (model codes 16, 19, 21, 28) and dual-chamber
// rate-responsive family (12, 24): mostly plain bit fields, so each is a
// table plus the mode byte, the amplitudes and the tachy and threshold rules.
#include "model/codec_engine.h"
#include "model/model_catalogue.h"
#include "model/param_codec.h"
#include "model/value_tables.h"

namespace {
using codec::BitField;
using codec::Kind;
using F = ParamField;

// Each row gives byte, lowest bit and width, and serves both decoding and encoding. Bytes 19 and
// 43 have no rows because the mode and battery code are handled separately. Bit 7 of byte 22 is
// left out too, as it is read as pacer status.
constexpr BitField kNewFields[] = {
    {F::lp, 20, 4, 4},
    {F::lvp, 20, 0, 4},
    {F::fpol1, 21, 7, 1},
    {F::fpol2, 21, 6, 1},
    {F::fpol3, 21, 5, 1},
    {F::lam, 21, 0, 5},
    {F::lbp, 22, 5, 2},
    {F::lvm, 22, 0, 5},
    {F::lrvp, 23, 4, 4},
    {F::lhy, 23, 0, 4},
    {F::lpvarp, 24, 4, 4},
    {F::lrpp, 24, 0, 4},
    {F::entrycnt, 25, 6, 2},
    {F::lurr, 25, 0, 6},
    {F::chkarc, 26, 7, 1, Kind::Flag},
    {F::enatachy, 26, 6, 1},
    {F::RRupr, 26, 0, 6},
    {F::lstt, 27, 4, 4},
    {F::lstv, 27, 0, 4},
    {F::Hsrch, 28, 7, 1},
    {F::lrbpm, 28, 0, 7},
    {F::lhyav, 29, 5, 3},
    {F::lavi, 29, 0, 5},
    {F::RRuptm, 30, 5, 3},
    {F::lav2, 30, 0, 5},
    {F::RRslp, 31, 4, 4},
    {F::RRdntm, 31, 0, 4},
    {F::exitcnt, 32, 6, 2},
    {F::atrigrt, 32, 0, 6},
    {F::chkAutoPol, 33, 7, 1},
    {F::Hsrchav, 33, 6, 1},
    {F::butNiteRT, 33, 0, 6},
    {F::chkNite, 34, 7, 1},
    {F::butNitemin, 34, 5, 2},
    {F::butNitehrs, 34, 0, 5, Kind::Plain, 0, 23},
    {F::chkSwdayrt, 35, 7, 1},
    {F::butDaymin, 35, 5, 2},
    {F::butDayhrs, 35, 0, 5, Kind::Plain, 0, 23},
    {F::btAMV, 36, 7, 1},
    {F::butLdMon, 36, 6, 1},
    {F::chkPVC, 36, 5, 1},
    {F::chkVSP, 36, 4, 1},
    {F::chkNCAP, 36, 3, 1},
    {F::btAMA, 36, 2, 1},
    {F::chkAF, 36, 1, 1},
    {F::btrtdrp, 36, 0, 1},
    {F::btrtdprd, 37, 5, 3},
    {F::btrtdrate, 37, 0, 5},
    {F::lbiv, 38, 7, 1, Kind::Flag},
    {F::MRI, 38, 6, 1, Kind::Flag},
    {F::btrtdup, 38, 0, 5, Kind::Offset, 10},
    {F::lalvi, 39, 5, 3},
    {F::btrtdlo, 39, 0, 5, Kind::Offset, 5},
    {F::btrtddt2, 40, 5, 3},
    {F::btrtddt1, 40, 0, 5, Kind::Plain, 0, 29},
    {F::lv2pw, 41, 4, 4},
    {F::chkLVOnly, 41, 3, 1},
    {F::rsv41, 41, 0, 3},
    {F::btlvPol, 42, 6, 2},
    {F::chkLvFst, 42, 5, 1},
    {F::Lv2a, 42, 0, 5},
};

// Bits 0 to 5 of bytes 21 and 22 have no rows here: they hold the amplitudes, which need the
// special mapping below. A row added over them would overwrite what encodeDualRateAmp wrote.
constexpr BitField kDualRateFields[] = {
    {F::lp, 20, 4, 4},       {F::lvp, 20, 0, 4},        {F::fpol2, 21, 6, 1},
    {F::fpol1, 22, 7, 1},    {F::fpol3, 22, 6, 1},      {F::lrvp, 23, 4, 4},
    {F::lhy, 23, 0, 4},      {F::lpvarp, 24, 4, 4},     {F::lrpp, 24, 0, 4},
    {F::entrycnt, 25, 6, 2}, {F::lurr, 25, 0, 6},       {F::chkarc, 26, 7, 1, Kind::Flag},
    {F::enatachy, 26, 6, 1}, {F::RRupr, 26, 0, 6},      {F::lbp, 27, 6, 2},
    {F::lstt, 27, 3, 3},     {F::lstv, 27, 0, 3},       {F::Hsrch, 28, 7, 1},
    {F::Hsrchav, 28, 6, 1},  {F::lrbpm, 28, 0, 6},      {F::lhyav, 29, 5, 3},
    {F::lavi, 29, 0, 5},     {F::RRuptm, 30, 5, 3},     {F::lav2, 30, 0, 5},
    {F::RRslp, 31, 4, 4},    {F::RRdntm, 31, 0, 4},     {F::exitcnt, 32, 6, 2},
    {F::atrigrt, 32, 0, 6},  {F::chkAutoPol, 33, 7, 1}, {F::MRI, 33, 6, 1, Kind::Flag},
};

// Model 24 adds ventricular threshold measurement and the AF feature.
constexpr BitField kDualRate24Fields[] = {
    {F::btAMV, 33, 5, 1},
    {F::chkAF, 33, 3, 1},
};

constexpr std::uint8_t kModeMask = 0xFC;
constexpr int kNewFamilyBattByte = 43;
constexpr int kDualRateBattByte = 34;

// The atrial-tracking modes whose tachy therapy follows the check box.
bool tracksAtrium(int mode) { return mode == 8 || mode == 9 || mode == 14 || mode == 15; }

// Modes without atrial and ventricular sensing-driven pacing, in which the
// dual-chamber rate-responsive encoder turns threshold measurement off.
bool clearsThresholdMeasurement(int mode) {
    switch (mode) {
        case 1:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 10:
        case 12:
        case 16:
        case 20:
        case 22:
        case 23:
        case 24:
        case 25:
            return true;
        default:
            return false;
    }
}

void decodeModeByte(codec::Decoding& d) {
    // The low two bits are not part of the mode, so they are dropped before the table search.
    const auto bits = static_cast<std::uint8_t>(d.byte(19) & kModeMask);
    if (const auto mode = codec::modeIndexOfByte(bits)) {
        d.set(F::lmo, *mode);
    } else {
        d.undecodable(F::lmo, 19, kModeMask);
        d.result().invalidMode = true;
    }
}

// Writes the mode byte and the tachy therapy flag that follows it.
void encodeModeByte(codec::Encoding& e) {
    // Cleared first, so the flag is 1 only for an atrial-tracking mode with the box checked; a
    // carried or out-of-range mode leaves it 0. This has to run before encodeFields, which copies
    // the flag into byte 26.
    e.working().enatachy = 0;
    if (e.carried(F::lmo)) return;
    const auto mode = e.get(F::lmo, 0, static_cast<int>(kModeCount) - 1);
    if (!mode) return;
    e.byte(19) = ModeByteTable[static_cast<std::size_t>(*mode)];
    if (tracksAtrium(*mode)) e.working().enatachy = e.context().enatachyChecked ? 1 : 0;
}

// Dual-chamber rate-responsive amplitude: index 0-31 are amplitude table
// entries, 32-35 stand for entries 35, 39, 43 and 47; the byte holds the low
// six bits of the entry's tag.
constexpr int kDualRateAmpMax = 35;

// Above 31 each index step skips four entries: index 33 gives 33 + 3 x 2 = 39.
int dualRateAmpEntry(int index) { return index <= 31 ? index : index + 3 * (index - 31); }

void decodeDualRateAmp(codec::Decoding& d, ParamField f, int byte) {
    const int c = d.bits(static_cast<std::size_t>(byte), 0, 6);
    // Turns the six-bit code into an entry number. Codes 0, 16 and 32 stand for the last entry of
    // a group of sixteen, giving 15, 31 and 47; other codes are one above their entry.
    const int j = (c == 0 || c == 16 || c == 32) ? c + 15 : c - 1;
    // Reverses dualRateAmpEntry: entry 35 gives 128 / 4 = 32 and entry 47 gives 140 / 4 = 35. The
    // division truncates, so entry 36 also reads as 32. Entries from 51 up give 36 or more, which
    // setChecked records as undecodable.
    const int index = j <= 31 ? j : (j + 93) / 4;
    d.setChecked(f, index, 0, kDualRateAmpMax, static_cast<std::uint8_t>(byte), 0x3F);
}

void encodeDualRateAmp(codec::Encoding& e, ParamField f, int byte) {
    if (e.carried(f)) return;
    const auto index = e.get(f, 0, kDualRateAmpMax);
    if (!index) return;
    const auto tag = entryTag(ValueTableId::Fam_sa, dualRateAmpEntry(*index));
    if (!tag) return e.fail(f);
    // ORs the code in, so the low six bits must be zero beforehand. The polarity bits above them
    // are written later by encodeFields, which leaves these bits alone.
    e.byte(static_cast<std::size_t>(byte)) |= static_cast<std::uint8_t>(*tag & 63);
}
}  // namespace

DecodeResult decode_halvor_N_DR(const ParamImage& image, const ParamSet& working) {
    codec::Decoding d(image, working);
    decodeModeByte(d);
    // Combines the two low bits of byte 19 with bit 7 of byte 22: low bits 2 with bit 7 set give
    // 130.
    d.result().pacerStatus = static_cast<std::int16_t>((image[19] & 3) + (image[22] & 128));
    d.decodeFields(kNewFields);
    d.result().battCode = image[kNewFamilyBattByte];
    return d.finish();
}

EncodeResult Code_Para_N(const EncodeContext& ctx, const ParamSet& working, const ParamImage& image) {
    codec::Encoding e(ctx, working, image);
    // Starts from zero because the mode byte and table writes don't touch unassigned bits; carried
    // fields stay zero here until finish restores their raw bits.
    for (std::size_t i = kImageFirstParamByte; i <= kImageLastNewParamByte; ++i) e.byte(i) = 0;
    if (isNewerFamily(ctx.modelCode)) {
        e.writeBattCode(kNewFamilyBattByte);
        encodeModeByte(e);
        // Must come before encodeFields, so that the cleared flag reaches byte 36 as well as the
        // returned working set.
        if (e.working().chkLVOnly == 1) e.working().btAMV = 0;
        e.encodeFields(kNewFields);
    }
    // The untouched arguments are passed in because finish returns them if any value was refused.
    EncodeResult r = e.finish(working, image);
    r.showActivityMenu = r.ok && r.working.chkSwdayrt == 1;
    return r;
}

DecodeResult decode_halvor_DR(std::int16_t modelCode, const ParamImage& image, const ParamSet& working) {
    codec::Decoding d(image, working);
    decodeModeByte(d);
    decodeDualRateAmp(d, F::lam, 21);
    decodeDualRateAmp(d, F::lvm, 22);
    d.decodeFields(kDualRateFields);
    // For other models btAMV and chkAF keep the values they had in the working set.
    if (isDualRateWithAutoMeasure(modelCode)) d.decodeFields(kDualRate24Fields);
    return d.finish();
}

namespace codec {
// Fills the image but doesn't call finish, so the caller must do so to learn of a refused value
// and get carried bits restored. The mode is handled first because the tachy flag and the
// threshold flags depend on it, and the tables then write those flags from the working set.
void encodeDualChamberRate(Encoding& e) {
    e.writeBattCode(kDualRateBattByte);
    encodeModeByte(e);
    const int mode = e.working().lmo;
    if (clearsThresholdMeasurement(mode)) {
        e.working().btAMA = 0;
        e.working().btAMV = 0;
    }
    encodeDualRateAmp(e, F::lam, 21);
    encodeDualRateAmp(e, F::lvm, 22);
    e.encodeFields(kDualRateFields);
    if (isDualRateWithAutoMeasure(e.context().modelCode)) {
        // Neither dual-rate table has a row for btAMA, so this changes only the working set,
        // whatever the mode.
        e.working().btAMA = 0;
        e.encodeFields(kDualRate24Fields);
    }
}
}  // namespace codec
