/*
 * Turns the raw bytes of an impedance acceptance into ohms and into three kinds of text for each
 * lead channel. convertReadings first rejects lengths that cannot be read, then conversionRule
 * picks a rule from model and length, and that rule's convert function decides from the pacing
 * mode which channels to show. An ohms function converts each reading, and a TextRow sorts the
 * ohms into above, below or in range and supplies the wording. Nothing is stored here between
 * calls; a channel left unset in the results keeps its earlier text.
 */
#include "services/impedance_conversion.h"

#include <cmath>
#include <string_view>

#include "dialogs/picker_text.h"
#include "model/model_catalogue.h"
#include "model/value_tables.h"
#include "platform/text_table.h"

namespace impedance {

namespace {

// Models whose readings have logarithmic rules of their own.
bool hasPerModelRule(std::int16_t m) { return m == 6 || m == 7 || m == 8 || isDualRate(m); }
// Model 11 has its own one-value formula.
constexpr std::int16_t kOneValueVariantModel = 11;

// Limits of the newer family's logarithmic rule.
constexpr int kNewerOffset = 150;
// Replaces a value of zero or below, which readings up to 75 give. It is not a minimum: reading 76
// gives 2 and keeps it.
constexpr int kNewerFloor = 40;
constexpr int kNewerReference = 190;
// One below the reference, so the logarithm never reaches zero and the division stays finite.
constexpr int kNewerClamp = 189;
constexpr double kNewerScale = 180.0;
constexpr int kNewerCeiling = 2000;

// Table rule: a reading above the table gives this.
constexpr int kTableBeyond = 1550;

// Mode codes of image byte 19 (DR family) and of the mode field (older dual family).
constexpr std::uint8_t kModeBit32 = 32;
constexpr std::uint8_t kModeBit64 = 64;
constexpr std::uint8_t kModeByteVdd = 120;
constexpr std::uint8_t kModeByteVddr = 248;
bool isVentricularModeField(std::uint8_t f) { return f == 16 || f == 20 || f == 24 || f == 33; }  // VVI VVT VOO VDD
bool isAtrialModeField(std::uint8_t f) { return f == 0 || f == 4 || f == 8; }                     // AAI AAT AOO

// Mode indexes of the newer family's channel choice.
bool isAtrialModeIndex(int i) { return (i >= 4 && i <= 7) || (i >= 22 && i <= 24); }
bool isVentricularModeIndex(int i) { return (i >= 0 && i <= 3) || (i >= 19 && i <= 21); }
bool isVddModeIndex(int i) { return i == 9 || i == 15; }

// Int of the old formulas: the next whole number down.
int wholeDown(double x) { return static_cast<int>(std::floor(x)); }

// ---- Texts: each rule and channel has one row, a text for each outcome.

enum Outcome { kAbove = 0, kBelow = 1, kInRange = 2 };

// lead, numbered text, the value (in range only), tail.
struct Piece {
    std::string_view lead;
    int textId;
    std::string_view tail;
};

// Both limits are inclusive. The pieces are indexed by Outcome, so they must stay in the order
// above, below, in range.
struct TextRow {
    int aboveFrom;  // values from here on are above range
    int belowTo;    // values up to here are below range
    Piece box[3];   // by Outcome
    Piece log[3];
};

constexpr int T104 = kTextImpedance;
constexpr int T154 = kTextImpedanceIs;

constexpr TextRow kNewerTexts = {1500,
                                 250,
                                 {{"", T104, " >> 1500 ohms"}, {"", T104, " << 250 ohms:"}, {"", T154, " ohms "}},
                                 {{"", T104, ">1500 ohms"}, {"", T104, "<250 ohms"}, {"", T104, "ohms"}}};
// With 1501 and 249 as limits, exactly 1500 and exactly 250 are still printed as numbers, unlike
// in the row above.
constexpr TextRow kOneValueTexts = {1501,
                                    249,
                                    {{"", T104, " >> 1500 ohms"}, {"", T104, " << 250 ohms "}, {"", T154, " ohms:"}},
                                    {{"", T104, " >> 1500 ohms"}, {"", T104, " << 250 ohms"}, {"", T154, " ohms:"}}};
constexpr TextRow kRateResponsiveTexts = {
    1500,
    250,
    {{"", T104, " >> 1500 ohms:"}, {"", T104, " << 250 ohms:"}, {"", T154, " ohms:"}},
    {{"", T104, " >> 1500 ohms:"}, {"", T104, " << 250 ohms:"}, {"", T104, "ohms"}}};
constexpr TextRow kModel6AtrialTexts = {
    1500,
    250,
    {{"A", T104, " >> 1500 ohms:"}, {"A", T104, " << 250 ohms:"}, {"A", T154, " ohms:"}},
    {{"A", T104, ">1500 ohms:"}, {"A", T104, "<250 ohms"}, {"A", T104, "ohms"}}};
// Models 7, 12 and 24.
constexpr TextRow kLogRuleAtrialTexts = {
    1490,
    250,
    {{"A", T154, " >> 1500 ohms"}, {"A", T154, "<< 250 ohms"}, {"A", T154, " ohms\""}},
    {{"A", T104, ">1500 ohms"}, {"A", T104, "<250 ohms"}, {"A", T104, "ohms"}}};
// The leading carriage return puts the ventricular text on its own line after the atrial one. It
// is part of the row, so it also comes first when the atrium is left out.
constexpr TextRow kModel6VentricularTexts = {
    1500,
    250,
    {{"\r V ", T154, " >> 1500 ohms"}, {"\r V ", T154, " << 250 ohms"}, {"\r V ", T154, " ohms     "}},
    {{"\rV", T104, ">1500 ohms:"}, {"\rV", T104, "<250 ohms:"}, {"\rV", T104, "ohms:"}}};
// Models 7, 8, 12 and 24.
constexpr TextRow kLogRuleVentricularTexts = {
    1500,
    250,
    {{"\r V ", T104, " >> 1500 ohms"}, {"\r V ", T104, " << 250 ohms"}, {"\r V ", T154, " ohms"}},
    {{"\rV", T104, ">1500 ohms:"}, {"\rV", T104, "<250 ohms:"}, {"\rV", T104, "ohms:"}}};
constexpr TextRow kTableAtrialTexts = {
    1501,
    249,
    {{"A ", T104, " >> 1500 ohms     "}, {"A ", T104, " << 250 ohms    "}, {"A ", T154, " ohms       "}},
    {{"A", T104, ">1500 ohms:"}, {"A", T104, "<250 ohms"}, {"A", T104, " ohms"}}};
constexpr TextRow kTableVentricularTexts = {
    1501,
    249,
    {{"\rV ", T104, " >> 1500 ohms     "}, {"\rV ", T104, " << 250 ohms      "}, {"\rV ", T104, " ohms     "}},
    {{"\rV", T104, ">1500 ohms"}, {"\rV", T104, "<250 ohms"}, {"\rV", T104, " ohms"}}};

Outcome outcomeOf(const TextRow& row, int ohms) {
    if (ohms >= row.aboveFrom) return kAbove;
    if (ohms <= row.belowTo) return kBelow;
    return kInRange;
}

// The value appears only in range, because the other tails already name the limit. For 762 ohms on
// V with letters, the newer family's box gets "V", text 154, " 762" and " ohms ".
std::string compose(const Piece& piece, Outcome outcome, int ohms, std::string_view lead) {
    std::string text(lead);
    text += piece.lead;
    text += numberedText(static_cast<std::int16_t>(piece.textId));
    if (outcome == kInRange) text += blankNumber(ohms);
    text += piece.tail;
    return text;
}

std::string resultText(Outcome outcome, int ohms) {
    if (outcome == kAbove) return kResultAboveRange;
    if (outcome == kBelow) return kResultBelowRange;
    return blankNumber(ohms);
}

std::optional<std::string>& resultOf(ChannelResults& results, Channel channel) {
    if (channel == Channel::A) return results.a;
    if (channel == Channel::V) return results.v;
    return results.lv;
}

// Appends the texts of one channel by its row; `lead` goes before both texts.
void appendChannel(ImpedanceTexts& texts, const TextRow& row, int ohms, Channel channel, std::string_view lead = {}) {
    const Outcome outcome = outcomeOf(row, ohms);
    texts.box += compose(row.box[outcome], outcome, ohms, lead);
    texts.log += compose(row.log[outcome], outcome, ohms, lead);
    resultOf(texts.results, channel) = resultText(outcome, ohms);
}

// Readings are first assigned to channels by reply length, then the mode index decides which are
// shown. A length of 2 puts the only reading in v, and an atrial mode later shows it as A.
ImpedanceTexts convertNewer(const ImpedanceReadings& reply, const ImpedanceContext& c) {
    // The channels this reply carries; a channel it does not carry is never
    // shown, so no value of an earlier measurement passes for a new one.
    std::optional<int> a, v, lv;
    const auto& d = reply.d;
    switch (reply.length) {
        case 2:
            v = d[0];
            break;
        case 3:
            // The length alone cannot tell which two channels these are: V and LV with biv set, A
            // and V without.
            if (c.biv) {
                v = d[0];
                lv = d[1];
            } else {
                a = d[0];
                v = d[1];
            }
            break;
        case 4:
            a = d[0];
            v = d[1];
            lv = d[2];
            break;
        default:
            break;
    }
    ImpedanceTexts texts;
    // Each channel starts as not available and only a shown one is overwritten, so no earlier text
    // survives, unlike with the per-model and table rules.
    texts.results = {kResultNotAvailable, kResultNotAvailable, kResultNotAvailable};
    const bool letter = !isNewerSingleChamber(c.modelCode);
    auto show = [&](const std::optional<int>& reading, Channel channel) {
        if (reading) appendNewerChannel(texts, newerFamilyOhms(*reading), channel, letter);
    };
    const int mode = c.modeIndex;
    if (isAtrialModeIndex(mode)) {
        // The single-chamber models report their one lead as V.
        show(v, isNewerSingleChamber(c.modelCode) ? Channel::V : Channel::A);
    } else if (isVentricularModeIndex(mode)) {
        show(v, Channel::V);
    } else if (isVddModeIndex(mode)) {
        if (!c.lvOnly) show(v, Channel::V);
        if (c.biv) show(lv, Channel::LV);
    } else {
        show(a, Channel::A);
        if (!c.lvOnly) show(v, Channel::V);
        if (c.biv) show(lv, Channel::LV);
    }
    return texts;
}

// The single reading is reported as V. A is set to not available, while LV stays unset and so
// keeps its earlier text.
ImpedanceTexts convertOneValue(int reading, std::int16_t modelCode) {
    const int ohms = modelCode == kOneValueVariantModel ? oneValueOhmsModel11(reading) : oneValueOhms(reading);
    ImpedanceTexts texts;
    texts.results.a = kResultNotAvailable;
    appendChannel(texts, kOneValueTexts, ohms, Channel::V);
    return texts;
}

ImpedanceTexts convertRateResponsive(int reading) {
    ImpedanceTexts texts;
    texts.results.a = kResultNotAvailable;
    appendChannel(texts, kRateResponsiveTexts, rateResponsiveOhms(reading), Channel::V);
    return texts;
}

// For the dual-rate models bit 32 is decided first: with it set, only the bytes 120 and 248 drop
// the atrium; without it, bit 64 does. So 64 drops it and 96 keeps it.
bool perModelAtrialLeftOut(const ImpedanceContext& c) {
    if (c.modelCode == 8) return true;  // VDD: no atrial lead measured
    if (isDualRate(c.modelCode)) {
        const std::uint8_t b = c.modeByte;
        if (b & kModeBit32) return b == kModeByteVdd || b == kModeByteVddr;
        return (b & kModeBit64) != 0;
    }
    return isVentricularModeField(c.modeField);
}

bool perModelVentricularLeftOut(const ImpedanceContext& c) {
    // Neither bit set means no ventricular value. Leaving out the atrium needs one of these bits,
    // so a dual-rate model always gets at least one channel.
    if (isDualRate(c.modelCode)) return (c.modeByte & (kModeBit32 | kModeBit64)) == 0;
    return isAtrialModeField(c.modeField);
}

ImpedanceTexts convertPerModel(const ImpedanceReadings& reply, const ImpedanceContext& c) {
    ImpedanceTexts texts;
    const int a = reply.d[0];
    const int b = reply.d[1];
    const std::int16_t m = c.modelCode;
    if (!perModelAtrialLeftOut(c)) {
        if (m == 6) {
            appendChannel(texts, kModel6AtrialTexts, model6AtrialOhms(a), Channel::A);
        } else {
            // Model 8 has no atrial channel and 6 is handled above, so the second choice here is
            // for the dual-rate models.
            const int ohms = m == 7 ? model7AtrialOhms(a, c.atrial35V) : dualRateAtrialOhms(a);
            appendChannel(texts, kLogRuleAtrialTexts, ohms, Channel::A);
        }
    }
    if (!perModelVentricularLeftOut(c)) {
        if (m == 6) {
            appendChannel(texts, kModel6VentricularTexts, model6VentricularOhms(b), Channel::V);
        } else {
            const int ohms =
                (m == 7 || m == 8) ? model78VentricularOhms(b, c.ventricular35V) : dualRateVentricularOhms(b);
            appendChannel(texts, kLogRuleVentricularTexts, ohms, Channel::V);
        }
    }
    return texts;
}

ImpedanceTexts convertTable(const ImpedanceReadings& reply, const ImpedanceContext& c) {
    ImpedanceTexts texts;
    if (!isVentricularModeField(c.modeField))
        appendChannel(texts, kTableAtrialTexts, tableOhms(reply.d[0]), Channel::A);
    if (!isAtrialModeField(c.modeField))
        appendChannel(texts, kTableVentricularTexts, tableOhms(reply.d[1]), Channel::V);
    return texts;
}

}  // namespace

ImpedanceContext impedanceContext(std::int16_t modelCode, const ParamSet& working, const ParamImage& image) {
    constexpr std::size_t kModeByteIndex = 19;
    constexpr std::size_t kModeFieldIndex = 24;
    constexpr std::uint8_t kModeFieldMask = 63;
    ImpedanceContext c;
    c.modelCode = modelCode;
    c.modeIndex = working.lmo;
    c.biv = working.lbiv == kTrue;
    c.lvOnly = working.chkLVOnly != 0;
    c.atrial35V = working.lam35 == 1;
    c.ventricular35V = working.lvm35 == 1;
    c.modeByte = image[kModeByteIndex];
    // The two top bits are cut off because the mode tests compare whole numbers: 80 becomes 16 and
    // counts as ventricular.
    c.modeField = image[kModeFieldIndex] & kModeFieldMask;
    return c;
}

// Reading 150 gives 150, 180 / ln(150/190) is about -761.5, and the result is 762. Readings from
// 170 up are held at 189, whose 34,000 or so ohms the ceiling cuts to 2000.
int newerFamilyOhms(int reading) {
    double value = 2 * reading - kNewerOffset;
    if (value <= 0) value = kNewerFloor;
    if (value > kNewerClamp) value = kNewerClamp;
    // value now lies in 1 .. 189, below the reference: the logarithm is negative.
    int ohms = -wholeDown(kNewerScale / std::log(value / kNewerReference));
    if (ohms > kNewerCeiling) ohms = kNewerCeiling;
    return ohms;
}

// The square over the distance to 246 grows steeply: reading 206 gives 200 * 200 / 40 = 1000.
// Holding the reading at 245 keeps the divisor at 1 or more.
int oneValueOhms(int reading) {
    constexpr int kTop = 245;
    const int x = reading > kTop ? kTop : reading;
    const double diff = x - 6;
    return wholeDown(diff * diff / (246 - x));
}

// Squares the reading scaled to 0 .. 2.8. Reading 255 gives 7.84, held at 5.8 so that the divisor
// stays positive; the result, about 29,560, is above range. Reading 0 gives 68.
int oneValueOhmsModel11(int reading) {
    constexpr double kMaxW = 5.8;
    double w = 2.8 * reading / 255;
    w *= w;
    if (w > kMaxW) w = kMaxW;
    return wholeDown(3000 / (5.9 - w) - 440);
}

int rateResponsiveOhms(int reading) {
    constexpr int kOpenLeadOhms = 1500;  // the upper limit
    if (reading == 0) return 50;
    // The reference steps down as the reading rises. Reading 170 is measured against 250: 256 /
    // ln(170/250) is about -663.8, which gives 664 ohms.
    const int reference = reading < 170 ? 255 : reading < 192 ? 250 : 242;
    if (reading == reference) return kOpenLeadOhms;
    return -wholeDown(256 / std::log(static_cast<double>(reading) / reference));
}

// Both bounds are exclusive: 50 and 300 stay, 51 becomes 451 and 299 becomes 699. No value from 51
// to 299 is left afterwards.
int raisedBy400(int ohms) { return ohms > 50 && ohms < 300 ? ohms + 400 : ohms; }

// The absolute value lets readings on either side of 233 count. Reading 150 gives 162, which is
// raised to 562.
int model6AtrialOhms(int reading) {
    int r = reading == 0 ? 1 : reading;
    // A reading equal to the reference would make the logarithm zero; one step further gives a
    // finite value far above range.
    if (r == 233) r = 234;
    return raisedBy400(wholeDown(1000 / (14 * std::fabs(std::log(r / 233.0)))));
}

int model6VentricularOhms(int reading) {
    int r = reading == 0 ? 1 : reading;
    if (r == 238) r = 239;
    return raisedBy400(wholeDown(1000 / (15 * std::fabs(std::log(r / 238.0)))));
}

// The deduction for 3.5 V comes after the raise, and the order matters: 350 becomes 225, while
// deducting first would have it raised to 625. Reading 200 gives 227, then 627, or 502 at 3.5 V.
int model7AtrialOhms(int reading, bool at35V) {
    const int r = reading == 0 ? 1 : reading;
    const int ohms = raisedBy400(-wholeDown(0.4 / std::log(r / 256.0) * 140));
    return at35V ? ohms - 125 : ohms;
}

int model78VentricularOhms(int reading, bool at35V) {
    const int r = reading == 0 ? 1 : reading;
    const int ohms = raisedBy400(-wholeDown(0.4 / std::log(r / 256.0) * 200));
    return at35V ? ohms - 150 : ohms;
}

// There is no raise by 400 here: reading 200 gives 774. Dividing by 256, one more than a byte can
// hold, keeps the logarithm below zero.
int dualRateAtrialOhms(int reading) {
    const int r = reading == 0 ? 1 : reading;
    return -wholeDown(191 / std::log(r / 256.0));
}

int dualRateVentricularOhms(int reading) {
    const int r = reading == 0 ? 1 : reading;
    return -wholeDown(202 / std::log(r / 256.0));
}

// The reading is the table index itself, so both ends are checked first. 1550 is too high for the
// raise and comes out as above range.
int tableOhms(int reading) {
    const int lastIndex = static_cast<int>(ImpTable.size()) - 1;
    const int ohms = reading < 0 || reading > lastIndex ? kTableBeyond : ImpTable[static_cast<std::size_t>(reading)];
    return raisedBy400(ohms);
}

// The order of tests decides: the newer family is taken at any length, and length 2 is tested
// before the models, so model 7 uses the one-value rule for one reading and its own rule for two.
Rule conversionRule(std::int16_t modelCode, std::uint8_t length) {
    if (isNewerFamily(modelCode)) return Rule::NewerFamily;
    if (length == 2) return Rule::OneValue;
    if (length != 3) return Rule::None;
    if (isSingleRate(modelCode)) return Rule::RateResponsive;
    if (hasPerModelRule(modelCode)) return Rule::PerModel;
    return Rule::Table;
}

bool readableLength(std::int16_t modelCode, std::uint8_t length) {
    if (isNewerFamily(modelCode)) return length >= 2 && length <= 4;
    return length == 2 || length == 3;
}

std::optional<ImpedanceTexts> convertReadings(const ImpedanceReadings& reply, const ImpedanceContext& context) {
    // Must come before the switch, since the newer family's rule is chosen even for a length it
    // cannot read.
    if (!readableLength(context.modelCode, reply.length)) return std::nullopt;
    switch (conversionRule(context.modelCode, reply.length)) {
        case Rule::NewerFamily:
            return convertNewer(reply, context);
        case Rule::OneValue:
            return convertOneValue(reply.d[0], context.modelCode);
        case Rule::RateResponsive:
            return convertRateResponsive(reply.d[0]);
        case Rule::PerModel:
            return convertPerModel(reply, context);
        case Rule::Table:
            return convertTable(reply, context);
        case Rule::None:
            break;
    }
    return std::nullopt;
}

// Call it in the order the channels should appear. Box and log are each tested for being empty, so
// the first channel gets no carriage return.
void appendNewerChannel(ImpedanceTexts& texts, int ohms, Channel channel, bool withLetter) {
    if (!texts.box.empty()) texts.box += '\r';
    if (!texts.log.empty()) texts.log += '\r';
    std::string_view letter;
    if (withLetter) letter = channel == Channel::A ? "A" : channel == Channel::V ? "V" : "LV";
    const Outcome outcome = outcomeOf(kNewerTexts, ohms);
    texts.box += compose(kNewerTexts.box[outcome], outcome, ohms, letter);
    texts.log += compose(kNewerTexts.log[outcome], outcome, ohms, letter);
    resultOf(texts.results, channel) = resultText(outcome, ohms);
}

}  // namespace impedance
