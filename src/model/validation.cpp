/*
 * Checks a working parameter set against the rules of its model's family and reports the rules
 * that fired, the controls to paint and the command state. validateParams runs the amplitude rule
 * first and then the family's check, if there is one. Shared helpers turn stored codes into rates,
 * periods and delays in a RuleValues, and runRules tests a table of rows against it, skipping rows
 * whose values could not be formed. Texts and painted controls pass through one Collector, so the
 * order of calls is the order of the message. The command state is decided last.
 */
#include "model/validation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "model/model_catalogue.h"
#include "model/validation_engine.h"
#include "platform/text_table.h"

namespace {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

}  // namespace

namespace validation {
namespace {

constexpr char kLineBreak = '\r';
constexpr std::string_view kVvdMarkText = "VVD+";
constexpr std::string_view kVvdAlsoText = "(+VVD also)";
constexpr std::string_view kAmplitudeText = "This Amplitude and pw Value can't be selected";
// Compared with amplitude x width x 10, and reaching it is enough: 7.6 and 1.0 give 76 and fire
// the rule, while 7.5 and 1.0 give 75 and do not.
constexpr double kAmplitudeLimit = 76;
// Products of one-decimal captions are meant exactly; the margin keeps a
// binary rounding of, say, 7.6 x 1.0 x 10 from landing just below 76.
constexpr double kProductMargin = 1e-9;
// Holds a one-decimal value such as 7.5 and cuts off what follows. A caption of 10.0 is cut after
// its point and still reads as 10.
constexpr std::size_t kAmplitudeChars = 3;

// Stops at the first End piece or after the last slot, so a text that fills all five slots needs
// no End.
std::string joinPieces(const RuleText& pieces, bool vvd) {
    std::string text;
    for (const Piece& piece : pieces) {
        switch (piece.kind) {
            case PieceKind::End:
                return text;
            case PieceKind::Literal:
                text += piece.literal;
                break;
            case PieceKind::Text:
                text += numberedText(piece.id);
                break;
            case PieceKind::VvdMark:
                if (vvd) text += kVvdMarkText;
                break;
            case PieceKind::VvdAlso:
                if (vvd) text += kVvdAlsoText;
                break;
        }
    }
    return text;
}

bool applies(const RuleRow& row, const RuleValues& v) {
    // A kAnyMode row runs even when m is -1. Otherwise m must be 0 to 31 before the shift, because
    // shifting a 32-bit value by a negative or larger count is undefined.
    if (row.modes != kAnyMode && !(v.m >= 0 && v.m < 32 && ((row.modes >> v.m) & 1u))) return false;
    if ((v.guards & row.guards) != row.guards) return false;
    return (v.known & row.needs) == row.needs;
}

}  // namespace

void Collector::fire(RuleSet set, std::string_view number, std::string text, bool lineBreak) {
    if (lineBreak) out_.RuleMsg += kLineBreak;
    out_.RuleMsg += text;
    // The text is moved from here, so it has to be appended to RuleMsg first.
    out_.fired.push_back({set, number, std::move(text)});
}

void Collector::paint(std::string_view control) {
    if (std::find(out_.paintRed.begin(), out_.paintRed.end(), control) == out_.paintRed.end())
        out_.paintRed.emplace_back(control);
}

void runRules(RuleSet set, std::span<const RuleRow> rows, const RuleValues& v, Collector& out) {
    for (const RuleRow& row : rows) {
        // applies comes first, so a row's test is not run on a value its needs mask reports as
        // missing.
        if (!applies(row, v) || !row.violated(v)) continue;
        // A row without a second text keeps its first one even with AV hysteresis on, and lhy is
        // then not added here.
        const bool second = v.avHyst && row.hystText[0].kind != PieceKind::End;
        out.fire(set, row.number, joinPieces(second ? row.hystText : row.text, v.vvd), !(row.options & kNoLineBreak));
        if (second) out.paint("lhy");
        if ((row.options & kVvPaint) && v.vvd) out.paint("ldyavi");
        for (std::string_view c : row.paint) {
            if (c.empty()) continue;
            out.paint(v.chamberOnSecondRow && c == "lrpp" ? std::string_view("lrvp") : c);
        }
    }
}

double periodOf(double rate, RuleValues& v, std::uint32_t need) {
    // The negated comparison turns away a NaN rate as well as 0 and negative ones. The need bit is
    // not set, so the 0 returned is not taken for a period.
    if (!(rate > 0)) return 0;
    v.known |= need;
    // Milliseconds per beat: 70 bpm gives 857.14, kept as 857.
    return std::floor(60000 / rate);
}

// The need bit tells a real tag of 0 from the 0 returned for an index without one.
double tableTag(ValueTableId table, int index, RuleValues& v, std::uint32_t need) {
    const std::optional<int> tag = entryTag(table, index);
    if (!tag) return 0;
    v.known |= need;
    return *tag;
}

// With bases 30 and 80, lrbpm 15 gives 60 bpm and a period of 1000 ms, and lurr 20 gives 120 bpm
// and 500 ms. kNeedBR is not set here, so a row that asks for it depends on the family's check to
// set it.
void setCodedRates(const ParamSet& p, double basicBase, double upperBase, RuleValues& v) {
    v.BR = basicBase + 2 * p.lrbpm;
    v.BP = periodOf(v.BR, v, kNeedBP);
    v.UR = upperBase + 2 * p.lurr;
    v.UP = periodOf(v.UR, v, kNeedUP);
    v.TR = upperBase + 2 * p.RRupr;
    v.TP = periodOf(v.TR, v, kNeedTP);
}

RuleValues dualCodedValues(const ParamSet& p, const PanelFacts& facts) {
    RuleValues v;
    v.p = &p;
    v.m = p.lmo;
    setCodedRates(p, 30, 80, v);
    v.ATR = 80 + 2 * p.atrigrt;
    // A lavi of 8 gives 140 ms. AVS starts equal to AVD; no V-V delay is added in this function.
    v.AVD = v.AVS = 20 + 15 * p.lavi;
    v.SAVD = v.SAVS = 20 + 15 * p.lav2;
    v.ARP = 200 + 25 * p.lrpp;
    v.VRP = 200 + 25 * p.lrvp;
    v.PVARP = 200 + 25 * p.lpvarp;
    v.AVH = 10 * p.lhyav;
    v.RHY = 4 * p.lhy;
    v.BLK = tableTag(ValueTableId::Fbl_sbl, p.lbp, v, kNeedBLK);
    v.avHyst = p.lhyav != 0;
    // Other Guard bits stay clear here, so rows that require them are skipped unless the family's
    // check sets them before runRules.
    if (p.enatachy != 0) v.guards |= kTachy;
    if (facts.RateHysOn) v.guards |= kRateHys;
    return v;
}

// The view points into the facts' map, so the facts must outlive it and stay unchanged meanwhile.
std::string_view captionOf(const PanelFacts& facts, std::string_view control) {
    const auto it = facts.captions.find(control);
    return it == facts.captions.end() ? std::string_view{} : std::string_view{it->second};
}

void checkAmplitude(RuleSet set, std::string_view number, const PanelFacts& facts, Collector& out) {
    struct Pair {
        std::string_view amplitude, width;
    };
    constexpr std::array<Pair, 3> kPairs = {{{"lam", "lp"}, {"lvm", "lvp"}, {"Lv2a", "lv2pw"}}};
    auto value = [&](std::string_view control) {
        // Trimmed first, so that leading blanks do not use up the three characters read. An empty
        // caption reads as 0 and its pair cannot reach the limit.
        return shownValue(trimBlanks(captionOf(facts, control)), kAmplitudeChars);
    };
    std::array<bool, 3> over{};
    for (std::size_t i = 0; i < kPairs.size(); ++i) {
        const double product = value(kPairs[i].amplitude) * value(kPairs[i].width) * 10;
        over[i] = product >= kAmplitudeLimit - kProductMargin;
    }
    // The rule fires once however many pairs are over; the loop below then paints each pair that
    // is.
    if (std::none_of(over.begin(), over.end(), [](bool b) { return b; })) return;
    out.fire(set, number, std::string(kAmplitudeText), false);
    for (std::size_t i = 0; i < kPairs.size(); ++i) {
        if (!over[i]) continue;
        out.paint(kPairs[i].amplitude);
        out.paint(kPairs[i].width);
    }
}

}  // namespace validation

namespace {

// The rule set of a model code: its catalogue family; a code without a row
// below 5 (0, no model known) is judged as single-chamber, any other code by
// the amplitude rule alone.
std::optional<ModelFamily> ruleFamily(std::int16_t code) {
    if (const auto family = modelFamily(code)) return family;
    if (isOlderSingle(code)) return ModelFamily::S;
    return std::nullopt;
}

constexpr std::int16_t kUnknownModelCode = 1;
constexpr std::string_view kNoSerial = "65535";

// A control whose caption is not gathered reads as empty in captionOf. sno is listed for the
// command decision, not for the amplitude rule.
constexpr std::array<std::string_view, 20> kCaptionNames = {"lam",  "lp",   "lvm",    "lvp",  "Lv2a", "lv2pw", "lurr",
                                                            "lrpp", "lrvp", "lpvarp", "lrms", "lavi", "lav2",  "lalvi",
                                                            "lbp",  "lbiv", "lur1",   "lmo",  "lsii", "sno"};

}  // namespace

std::span<const std::string_view> validationCaptionNames() { return kCaptionNames; }

double shownValue(std::string_view caption, std::size_t n) {
    const std::string_view text = caption.substr(0, std::min(n, caption.size()));
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    double sign = 1;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        if (text[i] == '-') sign = -1;
        ++i;
    }
    double value = 0;
    double scale = 0;  // 0 before the point, then the place value of the next digit
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ') continue;
        // A second point fails this test because scale is no longer 0, and the digit check then
        // ends the loop: 1.2.3 reads as 1.2.
        if (c == '.' && scale == 0) {
            scale = 0.1;
            continue;
        }
        if (c < '0' || c > '9') break;
        if (scale == 0) {
            value = value * 10 + (c - '0');
        } else {
            value += (c - '0') * scale;
            scale /= 10;
        }
    }
    return sign * value;
}

bool serialIdentified(std::string_view sno) {
    // The newer families put a model letter in front of the number.
    sno = trimBlanks(sno);
    if (!sno.empty() && ((sno.front() >= 'A' && sno.front() <= 'Z') || (sno.front() >= 'a' && sno.front() <= 'z')))
        sno = trimBlanks(sno.substr(1));
    // Tested after the letter is gone, so 65535 behind a letter is refused too. Empty text must be
    // refused here, because all_of is true for an empty range.
    if (sno.empty() || sno == kNoSerial) return false;
    return std::all_of(sno.begin(), sno.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isCatalogueModel(std::int16_t modelCode) {
    return modelCode != kUnknownModelCode && modelInfo(modelCode) != nullptr;
}

ValidationResult validateParams(std::int16_t modelCode, const ParamSet& working, const PanelFacts& facts) {
    using namespace validation;
    ValidationResult result;
    Collector out(result);
    const std::optional<ModelFamily> family = ruleFamily(modelCode);
    // The newer family numbers the amplitude rule as its first rule.
    checkAmplitude(family == ModelFamily::N ? RuleSet::N : RuleSet::Amplitude, "1", facts, out);
    if (family) {
        switch (*family) {
            case ModelFamily::D:
                checkOlderDual(working, facts, out);
                break;
            case ModelFamily::DR:
                checkDualRate(working, facts, out);
                break;
            case ModelFamily::SR:
                checkSingleRate(working, facts, out);
                break;
            case ModelFamily::S:
                checkSingle(modelCode, working, facts, out);
                break;
            case ModelFamily::N:
                checkNewer(modelCode, working, facts, out);
                break;
        }
    }

    if (result.showMessage()) {
        // A fired rule outranks the rest: the commands go off even while a threshold test is
        // running.
        result.commands = CommandsAfterCheck::PacemakerOff;
    } else if (!serialIdentified(captionOf(facts, "sno")) || !isCatalogueModel(modelCode)) {
        result.commands = CommandsAfterCheck::PacemakerOff;
    } else {
        // Reached only with no message and an identified catalogue model. During a threshold test
        // the state is left alone, so the check does not switch commands on in the middle of it.
        result.commands = facts.ThrRunning ? CommandsAfterCheck::Unchanged : CommandsAfterCheck::AllOn;
    }
    return result;
}
