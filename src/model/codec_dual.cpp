// Older dual-chamber family: model codes 5 and 7 (dual-chamber), 6
// (bi-ventricular), 8 and 10 (VDD). The basic rate travels as an interval
// code that, in the dual-chamber modes, includes the AV delay; hysteresis
// and PVARP share one nibble chosen by the mode.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "model/codec_engine.h"
#include "model/model_catalogue.h"
#include "model/param_codec.h"
#include "model/value_tables.h"

namespace {
using F = ParamField;
using T = ValueTableId;

// Mode codes (byte 24 bits 5-0) by mode index 0 to 11; 36 is OVO or OAO.
constexpr std::array<std::uint8_t, 12> kModeCodes = {16, 24, 20, 36, 0, 8, 4, 36, 48, 33, 40, 34};
constexpr int kDualModeLast = 11;
constexpr int kModeVdd = 9;
constexpr int kRateLast = 50;
constexpr double kIntervalUnit = 15.625;  // ms, 1/64 s

std::optional<int> modeIndex(std::int16_t model, int code) {
    if (code == 36) return isVdd(model) ? 3 : 7;
    for (int i = 0; i <= kDualModeLast; ++i)
        if (kModeCodes[static_cast<std::size_t>(i)] == code) return i;
    return std::nullopt;
}

bool invertedPulseWidths(std::int16_t model) { return isFirstDualGeneration(model); }
bool hasHighAmplitudeStep(std::int16_t model) { return hasAmplitude35V(model); }

// Model 8 (Quelo VDD with 3.5 V) writes the V polarity into both bits 7 and
// 6 of byte 24; the other VDD model, 10, does not.
constexpr std::int16_t kQueloVdd35Model = 8;
bool polarityInBothBits(std::int16_t model) { return model == kQueloVdd35Model; }

// Modes whose interval code includes the AV delay.
bool intervalIncludesAv(int mode) { return mode > 6 || mode == 3; }

// Single-chamber modes with hysteresis in the shared nibble of byte 29.
bool encodesHysteresis(int mode) { return mode == 0 || mode == 2 || mode == 4 || mode == 6; }

// Single-chamber modes whose interval is the basic interval alone.
bool intervalIsBasic(int mode) { return mode == 0 || mode == 1 || mode == 2 || mode == 4 || mode == 5 || mode == 6; }

std::optional<double> basicInterval(int rateIndex) { return entryTooltipNumber(T::Frtms_spms, rateIndex); }

// Hysteresis code of step j (0 to 4) at basic interval ms, in 1/64 s.
int hysteresisCode(int step, double ms) { return codec::roundHalfEven(*entryTag(T::fhy_shp, step) * ms / 1562.5); }
constexpr int kHysteresisCodeMax = 15;  // the low nibble of byte 29
constexpr int kHysteresisStepLast = 4;
// The dynamic-rate limits are six-bit codes (bytes 27 and 28).
constexpr std::int16_t kDynamicRateMax = 63;
}  // namespace

bool olderDualHysteresisFits(int step, int rateIndex) {
    if (step < 0 || step > kHysteresisStepLast) return false;
    const auto ms = basicInterval(rateIndex);
    return ms && hysteresisCode(step, *ms) <= kHysteresisCodeMax;
}

DecodeResult decode_halvor(std::int16_t model, const ParamImage& image, const ParamSet& working) {
    codec::Decoding d(image, working);
    ParamSet& w = d.working();

    if (const auto mode = modeIndex(model, image[24] & 63))
        d.set(F::lmo, *mode);
    else
        d.undecodable(F::lmo, 24, 63);
    if (hasLvChannel(model)) d.set(F::lbiv, d.bit(24, 7) ? kTrue : kFalse);

    // Interval and rate: the rate entry whose interval lies within 5 ms.
    bool rateKnown = false;
    double t = std::floor(kIntervalUnit * ((image[25] & 127) + 1));
    bool intervalKnown = true;
    if (intervalIncludesAv(w.lmo)) {
        const auto av = entryTooltipNumber(T::Fav_sav, d.bits(19, 4, 4) - 1);
        if (av)
            t += *av;
        else
            intervalKnown = false;  // no AV delay entry: the interval cannot be read
    }
    if (intervalKnown) {
        std::optional<int> rate;
        for (int i = 0; i <= kRateLast; ++i) {
            const auto ms = basicInterval(i);
            if (ms && *ms >= t - 5 && *ms <= t + 5) rate = i;
        }
        if (rate) {
            d.set(F::lrbpm, *rate);
            rateKnown = true;
        }
    }
    if (!rateKnown) d.undecodable(F::lrbpm, 25, 127);

    d.set(F::lam, d.bit(28, 7));
    d.set(F::lvm, d.bit(28, 6));
    if (hasHighAmplitudeStep(model)) {
        d.set(F::lam35, d.bit(29, 6));
        d.set(F::lvm35, d.bit(29, 7));
    }

    if (invertedPulseWidths(model)) {
        d.set(F::lp, 15 - d.bits(22, 4, 4));
        d.set(F::lvp, 15 - d.bits(22, 0, 4));
    } else {
        d.set(F::lp, d.bits(22, 4, 4));
        d.set(F::lvp, d.bits(22, 0, 4));
    }
    if (hasLvChannel(model)) d.set(F::lv2pw, d.bits(29, 4, 4));

    // The shared nibble is read as the encoder writes it: a hysteresis code
    // only in the single-chamber sensing modes, PVARP in every other mode
    // (VOO, OVO and AOO included), so reading and reprogramming keeps it.
    if (!encodesHysteresis(w.lmo)) {
        d.set(F::lpvarp, d.bits(29, 0, 4));
        d.set(F::lhy, 0);
    } else {
        const auto ms = rateKnown ? basicInterval(w.lrbpm) : std::nullopt;
        std::optional<int> step;
        if (ms) {
            for (int j = 0; j <= 4; ++j)
                if (hysteresisCode(j, *ms) == d.bits(29, 0, 4)) step = j;
        }
        if (step) {
            d.set(F::lhy, *step);
            d.result().hysteresisTooltip =
                HysteresisTooltip{*step, std::to_string(codec::roundHalfEven(d.bits(29, 0, 4) * kIntervalUnit))};
        } else {
            d.undecodable(F::lhy, 29, 0x0F);
        }
        d.set(F::lpvarp, 0);
    }

    d.set(F::lstt, 7 - d.bits(23, 0, 3));
    d.set(F::lstv, 7 - d.bits(23, 3, 3));
    d.set(F::lrvp, d.bits(21, 0, 4));
    d.set(F::lrpp, d.bits(21, 4, 4));
    d.set(F::lurr, d.bits(26, 0, 6));
    d.set(F::lur1, d.bits(26, 6, 2));

    d.setChecked(F::lavi, d.bits(19, 4, 4) - 1, 0, 14, 19, 0xF0);
    d.set(F::lav2, d.bits(19, 0, 4));
    if (hasLvChannel(model)) {
        d.setChecked(F::lalvi, d.bits(20, 4, 4) - 1, 0, 14, 20, 0xF0);
        d.set(F::avi1, w.lav2);
        d.set(F::avi2, w.lav2);
        d.set(F::dyrt1, std::min(w.lurr + 1, static_cast<int>(kDynamicRateMax)));
        d.set(F::dyrt2, std::min(w.lurr + 1, static_cast<int>(kDynamicRateMax)));
    } else {
        d.set(F::avi1, d.bits(20, 0, 4));
        d.set(F::avi2, d.bits(20, 4, 4));
        d.set(F::dyrt1, d.bits(27, 0, 6));
        d.set(F::dyrt2, d.bits(28, 0, 6));
        d.set(F::ldyavi, (w.avi1 != w.lav2 || w.avi2 != w.lav2) ? kTrue : kFalse);
    }

    d.set(F::lbp, d.bits(23, 6, 2));
    d.set(F::fpol3, d.bit(24, 6));
    if (!hasLvChannel(model)) {
        d.set(F::fpol2, d.bit(24, 7));
        d.set(F::fpol1, d.bit(25, 7));
    }
    return d.finish();
}

namespace codec {
void encodeDualChamber(Encoding& e) {
    const std::int16_t model = e.context().modelCode;
    ParamSet& w = e.working();
    e.writeBattCode(30);

    // Mode and pacing polarities.
    if (!e.carried(F::lmo))
        if (const auto mode = e.get(F::lmo, 0, kDualModeLast)) e.byte(24) = kModeCodes[static_cast<std::size_t>(*mode)];
    const auto fpol3 = e.get(F::fpol3, 0, 1).value_or(0);
    if (hasLvChannel(model)) {
        e.byte(24) |= static_cast<std::uint8_t>(64 * fpol3 + (w.lbiv == kTrue ? 128 : 0));
    } else if (polarityInBothBits(model)) {
        e.byte(24) |= static_cast<std::uint8_t>(192 * fpol3);  // both bits carry the V polarity
    } else {
        e.byte(24) |= static_cast<std::uint8_t>(128 * e.get(F::fpol2, 0, 1).value_or(0) + 64 * fpol3);
    }

    // AV delays; with dynamic AV delay off the dynamic delays and rate
    // limits follow the paced delay and the upper rate.
    // The rate limits sit one step above the upper rate, within their six bits.
    if (w.ldyavi == 0) {
        w.lav2 = w.avi1 = w.avi2 = w.lavi;
        w.dyrt1 = w.dyrt2 = std::min(static_cast<std::int16_t>(w.lurr + 1), kDynamicRateMax);
    }
    if (const auto avi = e.get(F::lavi, 0, 14)) {
        e.byte(19) = static_cast<std::uint8_t>(16 * (*avi + 1) + *avi);
        e.byte(20) = static_cast<std::uint8_t>(16 * *avi + *avi);
    }
    const auto lav2 = e.get(F::lav2, 0, 15);
    const auto avi1 = e.get(F::avi1, 0, 15);
    const auto avi2 = e.get(F::avi2, 0, 15);
    if (lav2 && avi1 && avi2 && !(*avi1 == *avi2 && *avi2 == *lav2)) {
        if (w.lmo == kModeVdd) {
            if (*lav2 > 14) return e.fail(F::lav2);
            e.byte(19) = static_cast<std::uint8_t>(16 * (*lav2 + 1) + *lav2);
            w.lavi = *lav2;
        } else {
            e.byte(19) = static_cast<std::uint8_t>((e.byte(19) & 0xF0) | *lav2);
        }
        e.byte(20) = static_cast<std::uint8_t>(16 * *avi2 + *avi1);
    }
    if (hasLvChannel(model))
        if (const auto alvi = e.get(F::lalvi, 0, 14)) e.byte(20) = static_cast<std::uint8_t>(16 * (*alvi + 1) + *alvi);

    if (const auto v = e.get(F::dyrt1, 0, 63)) e.byte(27) = static_cast<std::uint8_t>(*v);
    if (const auto v = e.get(F::dyrt2, 0, 63)) e.byte(28) = static_cast<std::uint8_t>(*v);

    // Interval code of the basic rate, less the AV delay in the dual modes.
    std::optional<double> ms;
    if (!e.carried(F::lrbpm)) {
        if (!e.get(F::lrbpm, 0, kRateLast)) return;
        ms = basicInterval(w.lrbpm);
        if (!ms) return e.fail(F::lrbpm);
        double interval = *ms;
        if (!intervalIsBasic(w.lmo)) {
            const auto av = w.lmo == kModeVdd ? entryTag(T::Fav_sav, w.lavi) : std::optional<int>();
            const auto avTip = entryTooltipNumber(T::Fav_sav, w.lavi);
            if (w.lmo == kModeVdd ? !av : !avTip) return e.fail(F::lavi);
            interval -= w.lmo == kModeVdd ? *av : *avTip;
        }
        const int c = static_cast<int>(std::floor(interval / kIntervalUnit)) - 1;
        if (c < 0 || c > 127) return e.fail(F::lrbpm);
        e.byte(25) = static_cast<std::uint8_t>(c);
    }
    if (!hasLvChannel(model) && e.get(F::fpol1, 0, 1) == 1) e.byte(25) |= 128;

    // Amplitude steps, then the high step of models 7 and 8.
    const auto lam = e.get(F::lam, 0, 1);
    const auto lvm = e.get(F::lvm, 0, 1);
    e.byte(28) = static_cast<std::uint8_t>((e.byte(28) & 0x3F) | (lam.value_or(0) << 7) | (lvm.value_or(0) << 6));
    if (hasHighAmplitudeStep(model)) {
        e.byte(29) = static_cast<std::uint8_t>((e.get(F::lam35, 0, 1).value_or(0) << 6) |
                                               (e.get(F::lvm35, 0, 1).value_or(0) << 7));
    }

    // Pulse widths; models 5 and 10 send them inverted.
    const auto lp = e.get(F::lp, 0, 15);
    const auto lvp = e.get(F::lvp, 0, 15);
    if (lp && lvp) {
        e.byte(22) = invertedPulseWidths(model) ? static_cast<std::uint8_t>(16 * (15 - *lp) + (15 - *lvp))
                                                : static_cast<std::uint8_t>(16 * *lp + *lvp);
    }
    if (hasLvChannel(model))
        if (const auto v = e.get(F::lv2pw, 0, 15))
            e.byte(29) = static_cast<std::uint8_t>((e.byte(29) & 0x0F) | (*v << 4));

    const auto lbp = e.get(F::lbp, 0, 3);
    const auto lstv = e.get(F::lstv, 0, 7);
    const auto lstt = e.get(F::lstt, 0, 7);
    if (lbp && lstv && lstt) e.byte(23) = static_cast<std::uint8_t>(64 * *lbp + 8 * (7 - *lstv) + (7 - *lstt));

    const auto lrpp = e.get(F::lrpp, 0, 15);
    const auto lrvp = e.get(F::lrvp, 0, 15);
    if (lrpp && lrvp) e.byte(21) = static_cast<std::uint8_t>(16 * *lrpp + *lrvp);

    // Shared nibble: hysteresis code in the single-chamber sensing modes,
    // PVARP otherwise.
    if (encodesHysteresis(w.lmo)) {
        if (!e.carried(F::lhy)) {
            const auto step = e.get(F::lhy, 0, 20);
            if (!ms) return e.fail(F::lrbpm);
            if (step) {
                const int code = hysteresisCode(*step, *ms);
                if (code > kHysteresisCodeMax) return e.fail(F::lhy);
                e.byte(29) = static_cast<std::uint8_t>((e.byte(29) & 0xF0) | code);
            }
        }
    } else if (const auto pvarp = e.get(F::lpvarp, 0, 15)) {
        e.byte(29) = static_cast<std::uint8_t>((e.byte(29) & 0xF0) | *pvarp);
    }

    const auto lurr = e.get(F::lurr, 0, 63);
    const auto lur1 = e.get(F::lur1, 0, 3);
    if (lurr && lur1) e.byte(26) = static_cast<std::uint8_t>(*lurr + 64 * *lur1);
}
}  // namespace codec
