// Single-chamber rate-responsive family: model codes 13, 25, 27, 29, 30.
// Most bytes hold an index whole; the pulse width goes through PwCodes and
// the amplitude through the amplitude table in an order of its own. The
// battery state comes from the pacemaker.
#include <array>

#include "model/battery.h"
#include "model/codec_engine.h"
#include "model/model_catalogue.h"
#include "model/param_codec.h"
#include "model/value_tables.h"

namespace {
using codec::BitField;
using codec::Kind;
using F = ParamField;

// Mode codes (byte 19 bits 7-3) by mode index; the dual-chamber modes 8 to
// 18 have none.
constexpr std::array<std::int16_t, kModeCount> kModeCodes = {88, 80, 120, 72, 24, 16, 56,  8,   -1,  -1,  -1,  -1,  -1,
                                                             -1, -1, -1,  -1, -1, -1, 216, 208, 248, 152, 144, 184, 0};

constexpr BitField kFields[] = {
    {F::RRuptm, 19, 0, 3}, {F::fpol1, 20, 7, 1},  {F::fpol3, 20, 6, 1}, {F::chkarc, 21, 6, 1, Kind::Flag},
    {F::lhy, 22, 0, 5},    {F::Hsrch, 23, 5, 1},  {F::lrpp, 23, 0, 5},  {F::btAM, 24, 7, 1, Kind::Flag},
    {F::lstt, 24, 0, 4},   {F::lrbpm, 25, 0, 8},  {F::lurr, 26, 0, 8},  {F::RRupr, 27, 0, 8},
    {F::RRslp, 28, 0, 8},  {F::RRdntm, 29, 0, 8},
};

// Models 25 and 27 also carry the MRI safe mode.
constexpr BitField kMriField[] = {{F::MRI, 24, 6, 1, Kind::Flag}};
bool carriesMri(std::int16_t model) { return hasMriMode(model); }

constexpr int kAmpLast = 35;

// The amplitude table entry of an amplitude index.
int ampEntry(int index) {
    if (index < 16) return index + 16;
    if (index <= 31) return index - 16;
    return index + 3 * (index - 31);
}

constexpr std::uint8_t kEriBit = 4;
constexpr std::uint8_t kEolBit = 2;
}  // namespace

DecodeResult decode_trvR(std::int16_t model, const ParamImage& image, const ParamSet& working) {
    codec::Decoding d(image, working);
    const int modeCode = image[19] & 248;
    std::optional<int> mode;
    for (std::size_t i = 0; i < kModeCodes.size(); ++i)
        if (kModeCodes[i] == modeCode) mode = static_cast<int>(i);
    if (mode)
        d.set(F::lmo, *mode);
    else
        d.undecodable(F::lmo, 19, 248);

    std::optional<int> pw;
    for (std::size_t i = 0; i < PwCodes.size(); ++i)
        if (PwCodes[i] == (image[20] & 63)) pw = static_cast<int>(i);
    if (pw)
        d.set(F::lp, *pw);
    else
        d.undecodable(F::lp, 20, 63);

    int t = image[21] & 63;
    int amp = 0;
    if (t == 0)
        amp = 31;
    else if (t == 16)
        amp = 15;
    else if (t <= 15)
        amp = t + 15;
    else if (t <= 31)
        amp = t - 17;
    else
        amp = ((t == 32 ? 47 : t) + 93) / 4;
    d.setChecked(F::lam, amp, 0, kAmpLast, 21, 63);
    d.result().rateHysOn = d.bit(21, 7) ? kTrue : kFalse;

    d.decodeFields(kFields);
    if (carriesMri(model)) d.decodeFields(kMriField);

    const int battCode = image[30] == 255 ? 254 : image[30];
    const double volts = rateResponsiveBattVolts(battCode);
    BatteryState state = BatteryState::OK;
    if (image[31] & kEriBit) state = BatteryState::ERI;
    if (image[31] & kEolBit) state = BatteryState::EOL;
    auto& r = d.result();
    r.battCode = static_cast<std::int16_t>(battCode);
    r.battVolts = volts;
    r.battLabel = batteryLabel(volts, state);
    r.pacerStatus = static_cast<std::int16_t>(image[31] & 1);
    return d.finish();
}

namespace codec {
void encodeSingleChamberRate(Encoding& e) {
    const std::int16_t model = e.context().modelCode;
    e.writeBattCode(30);
    if (!e.carried(F::lmo)) {
        if (const auto mode = e.get(F::lmo, 0, kModeOff)) {
            // A dual-chamber mode has no code here; refuse it rather than send
            // the pacing-off code in its place.
            const std::int16_t code = kModeCodes[static_cast<std::size_t>(*mode)];
            if (code < 0) return e.fail(F::lmo);
            e.byte(19) = static_cast<std::uint8_t>(code);
        }
    }
    if (!e.carried(F::lp))
        if (const auto pw = e.get(F::lp, 0, static_cast<int>(PwCodes.size()) - 1))
            e.byte(20) = PwCodes[static_cast<std::size_t>(*pw)];
    if (!e.carried(F::lam))
        if (const auto amp = e.get(F::lam, 0, kAmpLast))
            e.byte(21) = static_cast<std::uint8_t>(*entryTag(ValueTableId::Fam_sa, ampEntry(*amp)) & 63);
    if (e.context().rateHysOn == kTrue) e.byte(21) |= 0x80;
    e.encodeFields(kFields);
    if (carriesMri(model)) e.encodeFields(kMriField);
}
}  // namespace codec
