// Older single-chamber family: model codes 1 to 4 and 9 (decode_trv4472)
// and 11 (decode_trevM). Most fields are codes that are looked up in the
// picker tables; rate and rate-drop values are linear steps.
#include <array>
#include <cmath>

#include "model/battery.h"
#include "model/codec_engine.h"
#include "model/model_catalogue.h"
#include "model/param_codec.h"
#include "model/value_tables.h"

namespace {
using F = ParamField;
using T = ValueTableId;

constexpr std::array<std::uint8_t, 8> kModeCodes = {88, 80, 120, 72, 24, 16, 56, 8};
constexpr std::array<std::uint8_t, 8> kModel11ModeCodes = {91, 83, 123, 75, 27, 19, 59, 11};
constexpr int kSingleModeCount = 8;

// Model 9 pacemakers with these serials carry the rate-drop flag in bit 7
// of the pulse-width byte instead of bit 0 of the mode byte.
bool rateDropInPulseWidthByte(std::int16_t model, std::uint32_t serial) { return isAutoPolaritySeries(model, serial); }

constexpr double kRateIntervalStep = 7.8125;  // ms per interval code unit
constexpr int kRateTableLast = 98;            // last index of the single-chamber rate table
constexpr int kRateDropRateLast = 32;         // last index of the intervention rate table

std::optional<int> modeIndex(const std::array<std::uint8_t, 8>& codes, int masked) {
    for (int i = 0; i < kSingleModeCount; ++i)
        if (codes[static_cast<std::size_t>(i)] == masked) return i;
    return std::nullopt;
}

// A linear field stored as (index + 1) x 2 (rate) or (index + 25) x 2
// (intervention rate): odd bytes and bytes past the table name no index.
void decodeDoubled(codec::Decoding& d, ParamField f, int byteIndex, int base, int last) {
    const int b = d.byte(static_cast<std::size_t>(byteIndex));
    if (b % 2 != 0) return d.undecodable(f, static_cast<std::uint8_t>(byteIndex), 0xFF);
    d.setChecked(f, b / 2 - base, 0, last, static_cast<std::uint8_t>(byteIndex), 0xFF);
}

// The basic interval in ms of a rate index (the rate table's tooltip).
std::optional<double> basicInterval(int rateIndex) { return entryTooltipNumber(T::Frt_sp, rateIndex); }

// Hysteresis percentage step (0 to 4) of an interval h at basic interval ms.
int hysteresisStep(double h, double ms) {
    const double bands[][2] = {{0.03, 0.08}, {0.08, 0.13}, {0.13, 0.18}, {0.18, 0.23}};
    for (int i = 0; i < 4; ++i) {
        if (bands[i][0] * ms < h && h < bands[i][1] * ms) return i + 1;
    }
    return 0;
}

// The fields both single-chamber decoders share: rate, sensitivity,
// refractory period, hysteresis and upper rate.
void decodeCommon(codec::Decoding& d, bool model11) {
    // Rate: byte 24 = (index + 1) x 2; 0 reads as index 0.
    bool rateKnown = true;
    if (d.byte(24) == 0) {
        d.set(F::lrbpm, 0);
    } else {
        const auto before = d.result().undecoded.size();
        decodeDoubled(d, F::lrbpm, 24, 1, kRateTableLast);
        rateKnown = d.result().undecoded.size() == before;
    }

    d.set(F::lstt, *findTag(T::Fsn_ss, d.byte(23) & 224, Match::First, 0, 7));

    // Refractory: the first entry whose caption lies within the window of
    // the interval the code stands for.
    double r = kRateIntervalStep * d.bits(23, 0, 5) + 203;
    if (!model11) r = std::floor(r);
    const double window = model11 ? 5 : 8;
    std::optional<int> refractory;
    for (int i = 0; i <= 15 && !refractory; ++i) {
        const auto caption = entryCaptionNumber(T::Frf_sf, i);
        if (caption && *caption >= r - window && *caption <= r + window) refractory = i;
    }
    if (refractory)
        d.set(F::lrpp, *refractory);
    else
        d.undecodable(F::lrpp, 23, 0x1F);

    // Hysteresis: the interval in 7.8125 ms units plus a fine step, as a
    // percentage of the basic interval.
    const auto ms = basicInterval(d.working().lrbpm);
    if (!rateKnown || !ms) {
        d.undecodable(F::lhy, 22, 0xFF);
    } else {
        static constexpr int kFine[] = {0, 2, 4, 6};
        const double h = codec::roundHalfEven(kRateIntervalStep * d.bits(22, 0, 6)) + kFine[d.bits(22, 6, 2)];
        d.set(F::lhy, hysteresisStep(h, *ms));
    }

    if (const auto upper = findTag(T::furs_surs, d.byte(25), Match::Last))
        d.set(F::lurr, *upper);
    else
        d.undecodable(F::lurr, 25, 0xFF);
}

// Amplitude: the entry whose tag's low bits equal the code.
void decodeAmplitude(codec::Decoding& d, int code, int mask, int last) {
    for (int i = 0; i <= last; ++i) {
        if ((*entryTag(T::Fam_sa, i) & mask) == code) return d.set(F::lam, i);
    }
    d.undecodable(F::lam, 21, static_cast<std::uint8_t>(mask));
}

void decodePulseWidth(codec::Decoding& d, int code, std::uint8_t mask) {
    if (const auto i = findTag(T::Fp_pw, code, Match::Last))
        d.set(F::lp, *i);
    else
        d.undecodable(F::lp, 20, mask);
}

void setBattery(codec::Decoding& d, int code, double volts) {
    auto& r = d.result();
    r.battCode = static_cast<std::int16_t>(code);
    r.battVolts = volts;
    r.battLabel = batteryLabel(volts, singleChamberBattState(volts));
}
}  // namespace

DecodeResult decode_trv4472(std::int16_t modelCode, std::uint32_t pacerSerial, const ParamImage& image,
                            const ParamSet& working) {
    codec::Decoding d(image, working);
    const bool model9 = isSingleWithAutoMeasure(modelCode);
    const std::size_t battByte = model9 ? 31 : 26;
    const int battCode = image[battByte] & 63;
    d.result().pacerStatus = static_cast<std::int16_t>(image[battByte] & 192);
    d.result().image[31] &= 63;  // the status bits are reported once, not logged

    if (const auto mode = modeIndex(kModeCodes, image[19] & 126))
        d.set(F::lmo, *mode);
    else
        d.undecodable(F::lmo, 19, 126);

    const bool dropInPw = rateDropInPulseWidthByte(modelCode, pacerSerial);
    d.set(F::btAM, d.bit(19, 7) ? kTrue : kFalse);
    d.set(F::btrtdrp, (dropInPw ? d.bit(20, 7) : d.bit(19, 0)) ? 1 : 0);

    setBattery(d, battCode, singleChamberBattVolts(battCode, 312.34));
    decodeCommon(d, false);

    decodeAmplitude(d, image[21] & 63, 63, 47);
    if (model9 && d.working().lam > 28) d.set(F::btAM, kFalse);

    if (dropInPw)
        decodePulseWidth(d, image[20] & 127, 127);
    else
        decodePulseWidth(d, image[20], 0xFF);

    d.set(F::fpol1, d.bit(21, 7) ? 1 : 0);
    d.set(F::fpol3, d.bit(21, 6) ? 1 : 0);

    // Only model 9 stores the rate-drop bytes; for the others these bytes
    // hold the battery and nothing, so the fields are left alone.
    if (model9) {
        d.setChecked(F::btrtddt1, d.bits(26, 0, 5) - 1, 0, 29, 26, 0x1F);
        d.setChecked(F::btrtddt2, d.bits(26, 5, 3) - 1, 0, 29, 26, 0xE0);
        decodeDoubled(d, F::btrtdrate, 27, 25, kRateDropRateLast);
        if (const auto prd = findTag(T::Frmbeats_rdbeats, image[28], Match::Last))
            d.set(F::btrtdprd, *prd);
        else
            d.undecodable(F::btrtdprd, 28, 0xFF);
        decodeDoubled(d, F::btrtdup, 29, 1, kRateTableLast);
        decodeDoubled(d, F::btrtdlo, 30, 1, kRateTableLast);
    }
    return d.finish();
}

DecodeResult decode_trevM(const ParamImage& image, const ParamSet& working) {
    codec::Decoding d(image, working);
    if (const auto mode = modeIndex(kModel11ModeCodes, image[19] & 127)) {
        d.set(F::lmo, *mode);
        d.result().programmedLmo = static_cast<std::int16_t>(*mode);
    } else {
        d.undecodable(F::lmo, 19, 127);
    }
    const int battCode = image[29] & 63;
    d.result().pacerStatus = static_cast<std::int16_t>(image[29] & 192);
    setBattery(d, battCode, singleChamberBattVolts(battCode, 314.34));
    decodeCommon(d, true);
    decodeAmplitude(d, image[21] & 31, 31, 31);
    // This model reports pulse-width code 18 for the entry coded 15.
    decodePulseWidth(d, image[20] == 18 ? 15 : image[20], 0xFF);
    d.set(F::fpol1, d.bit(21, 6) ? 1 : 0);
    d.set(F::fpol3, d.bit(21, 5) ? 1 : 0);
    return d.finish();
}

namespace codec {
void encodeSingleChamber(Encoding& e) {
    const std::int16_t model = e.context().modelCode;
    const bool model11 = usesTrevMLayout(model);
    ParamSet& w = e.working();

    e.writeBattCode(26);
    if (!e.carried(F::lmo)) {
        if (const auto mode = e.get(F::lmo, 0, kSingleModeCount - 1))
            e.byte(19) = model11 ? kModel11ModeCodes[static_cast<std::size_t>(*mode)]
                                 : static_cast<std::uint8_t>(*entryTag(T::fmd_sm, *mode));
    }
    if (model11) {
        e.byte(26) = 45;
        e.byte(27) = 4;
        e.byte(28) = 15;
        e.writeBattCode(29);
    }
    if (isSingleWithAutoMeasure(model)) {
        if (w.btAM == kTrue) e.byte(19) |= 0x80;
        if (const auto drop = e.get(F::btrtdrp, 0, 1); drop && *drop == 1) {
            if (rateDropInPulseWidthByte(model, e.context().pacerSerial))
                e.byte(20) = 128;
            else
                e.byte(19) |= 1;
        }
        const auto dt1 = e.carried(F::btrtddt1) ? std::nullopt : e.get(F::btrtddt1, 0, 29);
        const auto dt2 = e.carried(F::btrtddt2) ? std::nullopt : e.get(F::btrtddt2, 0, 6);
        e.byte(26) = static_cast<std::uint8_t>((dt1 ? *dt1 + 1 : 0) + 32 * (dt2 ? *dt2 + 1 : 0));
        if (!e.carried(F::btrtdrate))
            if (const auto v = e.get(F::btrtdrate, 0, kRateDropRateLast))
                e.byte(27) = static_cast<std::uint8_t>((*v + 25) * 2);
        if (!e.carried(F::btrtdprd))
            if (const auto v = e.get(F::btrtdprd, 0, 7))
                e.byte(28) = static_cast<std::uint8_t>(*entryTag(T::Frmbeats_rdbeats, *v));
        if (!e.carried(F::btrtdup))
            if (const auto v = e.get(F::btrtdup, 0, kRateTableLast))
                e.byte(29) = static_cast<std::uint8_t>((*v + 1) * 2);
        if (!e.carried(F::btrtdlo))
            if (const auto v = e.get(F::btrtdlo, 0, kRateTableLast))
                e.byte(30) = static_cast<std::uint8_t>((*v + 1) * 2);
        e.writeBattCode(31);
    }

    std::optional<int> rate;
    if (!e.carried(F::lrbpm)) {
        rate = e.get(F::lrbpm, 0, kRateTableLast);
        if (rate) e.byte(24) = static_cast<std::uint8_t>((*rate + 1) * 2);
    }

    if (!e.carried(F::lam)) {
        if (const auto amp = e.get(F::lam, 0, model11 ? 31 : 47))
            e.byte(21) = static_cast<std::uint8_t>(*entryTag(T::Fam_sa, *amp) & (model11 ? 31 : 63));
    }
    if (e.get(F::fpol1, 0, 1) == 1) e.byte(21) |= model11 ? 64 : 128;
    if (e.get(F::fpol3, 0, 1) == 1) e.byte(21) |= model11 ? 32 : 64;

    if (!e.carried(F::lp))
        if (const auto pw = e.get(F::lp, 0, 19))
            e.byte(20) = static_cast<std::uint8_t>(e.byte(20) + *entryTag(T::Fp_pw, *pw));

    if (!e.carried(F::lstt))
        if (const auto s = e.get(F::lstt, 0, 15)) e.byte(23) = static_cast<std::uint8_t>(*entryTag(T::Fsn_ss, *s));
    if (!e.carried(F::lrpp)) {
        if (const auto rf = e.get(F::lrpp, 0, 20)) {
            const int code = roundHalfEven(*entryCaptionNumber(T::Frf_sf, *rf) / kRateIntervalStep) - 26;
            if (code < 0 || code > 31) return e.fail(F::lrpp);
            e.byte(23) = static_cast<std::uint8_t>(e.byte(23) + code);
        }
    }

    if (!e.carried(F::lhy)) {
        // Hysteresis interval in 7.8 ms units plus a fine step in bits 7-6.
        const auto step = e.get(F::lhy, 0, 20);
        if (!rate) return e.fail(F::lrbpm);  // the interval needs a rate this image can carry
        if (step) {
            const double t = roundHalfEven(*basicInterval(*rate) * *entryTag(T::fhy_shp, *step) / 100.0);
            const int c = static_cast<int>(std::floor(t / 7.8));
            const double rest = t - 7.8 * c;
            if (c > 63) return e.fail(F::lhy);
            e.byte(22) = static_cast<std::uint8_t>(c + (rest > 5 ? 192 : rest > 3 ? 128 : rest > 1 ? 64 : 0));
        }
    }

    if (!e.carried(F::lurr))
        if (const auto u = e.get(F::lurr, 0, 27)) e.byte(25) = static_cast<std::uint8_t>(*entryTag(T::furs_surs, *u));
}
}  // namespace codec
