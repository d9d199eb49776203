// Random valid parameter sets of every model, encoded, decoded and encoded
// again: every field the image carries comes back, and the image is a fixed
// point, apart from the family quirks listed where they are skipped.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "model/model_catalogue.h"
#include "model/param_codec.h"

namespace {

using F = ParamField;

// Draws random field values and keeps a record of which fields were drawn. A field set through set
// or setFlag lands in carried and is compared after decoding. A field written straight into the
// ParamSet still reaches the encoder, but its value is not checked on the way back.
class Generator {
public:
    // A fixed seed repeats the same samples on each run with one standard library. Another library
    // may map the engine's output to ranges differently and so draw other samples.
    explicit Generator(std::uint32_t seed) : rng_(seed) {}
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    std::int16_t flag() { return range(0, 1) ? kTrue : kFalse; }
    template <typename T>
    T pick(std::initializer_list<T> values) {
        // Both ends of range are inclusive, hence size minus 1. The list must not be empty,
        // because the distribution needs lo <= hi.
        return *(values.begin() + range(0, static_cast<int>(values.size()) - 1));
    }

    // Sets `f` to a random value in [lo, hi] and records it as carried.
    void set(ParamSet& w, F f, int lo, int hi) {
        fieldRef(w, f) = static_cast<std::int16_t>(range(lo, hi));
        carried.insert(f);
    }
    void setFlag(ParamSet& w, F f) {
        fieldRef(w, f) = flag();
        carried.insert(f);
    }

    // Grows until it is cleared, so sampleFor empties it before each sample and copies it out
    // afterwards.
    std::set<F> carried;

private:
    std::mt19937 rng_;
};

struct Sample {
    ParamSet working;
    EncodeContext ctx;
    std::set<F> carried;  // fields the image must give back
};

// Keeps each field within what the encoder accepts, so a refusal in this family fails the test.
// The neighbours just outside some of these ranges, such as btrtdup 9 and 42, are the refused
// cases in the codec test.
void newFamily(Generator& g, ParamSet& w) {
    g.set(w, F::lmo, 0, 25);
    for (F f : {F::lp, F::lvp, F::lrvp, F::lhy, F::lpvarp, F::lrpp, F::lstt, F::lstv, F::RRslp, F::RRdntm, F::lv2pw})
        g.set(w, f, 0, 15);
    for (F f : {F::lam, F::lvm, F::lavi, F::lav2, F::btrtdrate, F::Lv2a}) g.set(w, f, 0, 31);
    for (F f : {F::lurr, F::RRupr, F::atrigrt, F::butNiteRT}) g.set(w, f, 0, 63);
    for (F f : {F::lbp, F::entrycnt, F::exitcnt, F::butNitemin, F::butDaymin, F::btlvPol}) g.set(w, f, 0, 3);
    for (F f : {F::lhyav, F::RRuptm, F::btrtdprd, F::lalvi, F::btrtddt2, F::rsv41}) g.set(w, f, 0, 7);
    for (F f : {F::fpol1, F::fpol2, F::fpol3, F::Hsrch, F::Hsrchav, F::chkAutoPol, F::chkNite, F::chkSwdayrt, F::btAMV,
                F::butLdMon, F::chkPVC, F::chkVSP, F::chkNCAP, F::btAMA, F::chkAF, F::btrtdrp, F::chkLVOnly,
                F::chkLvFst, F::enatachy})
        g.set(w, f, 0, 1);
    for (F f : {F::chkarc, F::lbiv, F::MRI}) g.setFlag(w, f);
    g.set(w, F::lrbpm, 0, 127);
    g.set(w, F::butNitehrs, 0, 23);
    g.set(w, F::butDayhrs, 0, 23);
    g.set(w, F::btrtdup, 10, 41);
    g.set(w, F::btrtdlo, 5, 36);
    g.set(w, F::btrtddt1, 0, 29);
}

void dualRate(Generator& g, ParamSet& w, std::int16_t model) {
    g.set(w, F::lmo, 0, 25);
    for (F f : {F::lp, F::lvp, F::lrvp, F::lhy, F::lpvarp, F::lrpp, F::RRslp, F::RRdntm}) g.set(w, f, 0, 15);
    g.set(w, F::lam, 0, 35);
    g.set(w, F::lvm, 0, 35);
    for (F f : {F::lavi, F::lav2}) g.set(w, f, 0, 31);
    for (F f : {F::lurr, F::RRupr, F::atrigrt, F::lrbpm}) g.set(w, f, 0, 63);
    for (F f : {F::lbp, F::entrycnt, F::exitcnt}) g.set(w, f, 0, 3);
    for (F f : {F::lhyav, F::RRuptm, F::lstt, F::lstv}) g.set(w, f, 0, 7);
    for (F f : {F::fpol1, F::fpol2, F::fpol3, F::Hsrch, F::Hsrchav, F::chkAutoPol, F::enatachy}) g.set(w, f, 0, 1);
    g.setFlag(w, F::chkarc);
    g.setFlag(w, F::MRI);
    // Written directly, so the encoder meets both values while the read-back is not compared. For
    // model 24 the encoder clears this field itself.
    w.btAMA = static_cast<std::int16_t>(g.range(0, 1));
    // The other models neither send these two fields nor set them when decoding, so recording them
    // there would compare values the image does not hold.
    if (isDualRateWithAutoMeasure(model)) {
        g.set(w, F::btAMV, 0, 1);
        g.set(w, F::chkAF, 0, 1);
    }
}

void singleRate(Generator& g, ParamSet& w, std::int16_t model, EncodeContext& ctx) {
    // Leaves out 8 to 18: this family has one chamber, and a dual-chamber mode such as 8 is
    // refused with lmo as the bad field.
    fieldRef(w, F::lmo) = g.pick<std::int16_t>({0, 1, 2, 3, 4, 5, 6, 7, 19, 20, 21, 22, 23, 24, 25});
    g.carried.insert(F::lmo);
    g.set(w, F::RRuptm, 0, 7);
    g.set(w, F::lp, 0, 19);
    g.set(w, F::fpol1, 0, 1);
    g.set(w, F::fpol3, 0, 1);
    g.set(w, F::lam, 0, 35);
    g.setFlag(w, F::chkarc);
    g.set(w, F::lhy, 0, 31);
    g.set(w, F::Hsrch, 0, 1);
    g.set(w, F::lrpp, 0, 31);
    g.setFlag(w, F::btAM);
    g.set(w, F::lstt, 0, 15);
    if (hasMriMode(model)) g.setFlag(w, F::MRI);
    for (F f : {F::lrbpm, F::lurr, F::RRupr, F::RRslp, F::RRdntm}) g.set(w, f, 0, 255);
    // The rate hysteresis switch travels in the context, not in the parameter set, so the test
    // compares it separately for this family.
    ctx.rateHysOn = g.flag();
}

void singleChamber(Generator& g, ParamSet& w, std::int16_t model) {
    g.set(w, F::lmo, 0, 7);
    g.set(w, F::lrbpm, 0, 98);
    g.set(w, F::lam, 0, usesTrevMLayout(model) ? 31 : 47);
    g.set(w, F::lp, 0, 19);
    g.set(w, F::lstt, 0, 7);
    g.set(w, F::lrpp, 0, 15);
    g.set(w, F::lhy, 0, 4);
    g.set(w, F::lurr, 0, 27);
    g.set(w, F::fpol1, 0, 1);
    g.set(w, F::fpol3, 0, 1);
    if (isSingleWithAutoMeasure(model)) {
        g.setFlag(w, F::btAM);
        // Needs lam to be drawn already. With lam 29 and btAM on, the image would carry the bit
        // but decode as off, and the field would not match.
        if (w.lam > 28) w.btAM = kFalse;  // switched off on decoding
        g.set(w, F::btrtdrp, 0, 1);
        g.set(w, F::btrtddt1, 0, 29);
        g.set(w, F::btrtddt2, 0, 6);
        g.set(w, F::btrtdrate, 0, 32);
        g.set(w, F::btrtdprd, 0, 7);
        g.set(w, F::btrtdup, 0, 98);
        g.set(w, F::btrtdlo, 0, 98);
    }
}

// Draws the mode first, because the hysteresis or PVARP choice, the AV limits and the rate
// exception below all depend on it.
void dualChamber(Generator& g, ParamSet& w, std::int16_t model) {
    // Mode code 36 reads as OAO or OVO by model; generate the one it reads as.
    const bool readsOvo = isVdd(model);
    // Modes 3 and 7 both encode as 36, so only one of them can come back for a given model. Model
    // 5 reads 36 as 7, so a drawn 3 is thrown away and drawn again.
    do {
        w.lmo = static_cast<std::int16_t>(g.range(0, 11));
    } while (w.lmo == (readsOvo ? 7 : 3));
    g.carried.insert(F::lmo);
    g.set(w, F::lrbpm, 0, 50);
    g.set(w, F::lam, 0, 1);
    g.set(w, F::lvm, 0, 1);
    if (hasAmplitude35V(model)) {
        g.set(w, F::lam35, 0, 1);
        g.set(w, F::lvm35, 0, 1);
    }
    for (F f : {F::lp, F::lvp, F::lrpp, F::lrvp}) g.set(w, f, 0, 15);
    for (F f : {F::lstt, F::lstv}) g.set(w, f, 0, 7);
    g.set(w, F::lbp, 0, 3);
    g.set(w, F::lur1, 0, 3);
    g.set(w, F::lurr, 0, 62);
    g.set(w, F::lavi, 0, 14);
    g.set(w, F::fpol3, 0, 1);
    // The shared nibble holds a hysteresis code in VVI, VVT, AAI and AAT and
    // PVARP in every other mode (VOO, OVO and AOO included).
    if (w.lmo == 0 || w.lmo == 2 || w.lmo == 4 || w.lmo == 6)
        g.set(w, F::lhy, 0, 4);
    else
        g.set(w, F::lpvarp, 0, 15);
    if (hasLvChannel(model)) {
        g.set(w, F::lv2pw, 0, 15);
        g.set(w, F::lalvi, 0, 14);
        g.setFlag(w, F::lbiv);
        w.ldyavi = kFalse;
        g.set(w, F::lav2, 0, 15);  // follows lavi with dynamic AV delay off
    } else {
        g.set(w, F::fpol1, 0, 1);
        constexpr std::int16_t kQueloVdd35Model = 8;  // its V polarity fills both bits, no fpol2
        if (model != kQueloVdd35Model) g.set(w, F::fpol2, 0, 1);
        g.setFlag(w, F::ldyavi);
        // VDD allows one AV step fewer than the other modes, so index 15 is left out there.
        for (F f : {F::lav2, F::avi1, F::avi2}) g.set(w, f, 0, w.lmo == 9 ? 14 : 15);
        // With dynamic delay off the encoder makes these two delays equal, so with it on they are
        // kept apart. The result stays within 0 to 14, which also suits VDD: lav2 4 gives 5, 14
        // gives 0 and 15 gives 1.
        if (w.ldyavi == kTrue && w.avi1 == w.lav2) w.avi1 = static_cast<std::int16_t>((w.lav2 + 1) % 15);
        g.set(w, F::dyrt1, 0, 63);
        g.set(w, F::dyrt2, 0, 63);
    }
    // In VDD the encoder takes the AV tag off the interval and the decoder
    // adds the AV tooltip back, so the rate is not read back.
    if (w.lmo == 9) g.carried.erase(F::lrbpm);
}

// Builds one sample for a model. The model must belong to a family, since the lookup result is
// dereferenced unchecked; the test passes only catalogue rows.
Sample sampleFor(Generator& g, std::int16_t model) {
    Sample s;
    s.ctx.modelCode = model;
    // The image of model 9 depends on the serial number, so several are drawn. The same serial
    // must be handed to the decoder.
    s.ctx.pacerSerial = static_cast<std::uint32_t>(g.pick<int>({65535, 9000, 9050, 12000}));
    s.ctx.battCode = static_cast<std::int16_t>(g.range(0, 63));
    s.ctx.enatachyChecked = g.range(0, 1) == 1;
    g.carried.clear();
    switch (*modelFamily(model)) {
        case ModelFamily::N:
            newFamily(g, s.working);
            break;
        case ModelFamily::DR:
            dualRate(g, s.working, model);
            break;
        case ModelFamily::SR:
            singleRate(g, s.working, model, s.ctx);
            break;
        case ModelFamily::S:
            singleChamber(g, s.working, model);
            break;
        case ModelFamily::D:
            dualChamber(g, s.working, model);
            break;
    }
    s.carried = g.carried;
    return s;
}

TEST(CodecRoundTrip, RandomValidSetsOfEveryModel) {
    Generator g(20261212);
    // Counts skipped samples per model. The check at the end holds each count below 375 of 1500,
    // so skipping cannot hide an encoder that refuses widely.
    std::map<std::int16_t, int> refusedHysteresis;
    for (const auto& row : ModelCatalogue) {
        for (int n = 0; n < 1500; ++n) {
            const Sample s = sampleFor(g, row.code);
            SCOPED_TRACE(testing::Message() << "model " << row.code << " sample " << n);
            const EncodeResult e = encodeParams(s.ctx, s.working, ParamImage{});
            // Only a hysteresis refusal in family D is tolerated; any other one fails at the
            // assertion below.
            if (!e.ok && row.family == ModelFamily::D && e.badField == F::lhy) {
                ++refusedHysteresis[row.code];  // slow rates: the code does not fit the nibble
                continue;
            }
            ASSERT_TRUE(e.ok) << (e.badField ? paramFieldName(*e.badField) : "battery");

            // Decodes into a fresh set, so matching values must come from the image and not from
            // the sample.
            const DecodeResult d = decodeParameters(row.code, s.ctx.pacerSerial, e.image, ParamSet{});
            ASSERT_TRUE(d.decoded);
            // The streamed text is evaluated only when the check fails, so front() is never called
            // on an empty list.
            EXPECT_TRUE(d.undecoded.empty()) << paramFieldName(d.undecoded.front().field);
            EXPECT_FALSE(d.invalidMode);
            // Compares with the encoder's adjusted set, not with the sample. With dynamic AV delay
            // off, for example, the encoder replaces the drawn lav2.
            for (F f : s.carried) {
                ASSERT_EQ(fieldValue(d.working, f), fieldValue(e.working, f)) << paramFieldName(f);
            }
            if (row.family == ModelFamily::SR) {
                EXPECT_EQ(d.rateHysOn, s.ctx.rateHysOn);
            }

            // The second encoding starts from decoded values wherever the decoder supplies them.
            // The context only points at d.undecoded, so d has to outlive the call.
            EncodeContext again = s.ctx;
            if (d.battCode) again.battCode = *d.battCode;
            if (d.rateHysOn) again.rateHysOn = *d.rateHysOn;
            again.undecoded = &d.undecoded;
            const EncodeResult e2 = encodeParams(again, d.working, d.image);
            ASSERT_TRUE(e2.ok);
            const bool vddRate = row.family == ModelFamily::D && s.working.lmo == 9;
            for (std::size_t b = 19; b <= 49; ++b) {
                // In VDD this byte holds the interval, which does not survive the round trip.
                if (vddRate && b == 25) continue;
                ASSERT_EQ(e2.image[b], e.image[b]) << "byte " << b;
            }
        }
    }
    // The refusals only ever hit slow rates with large hysteresis.
    for (auto [model, count] : refusedHysteresis) EXPECT_LT(count, 1500 / 4) << model;
}

}  // namespace
