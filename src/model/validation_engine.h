#pragma once
// The engine behind validateParams: one table of rule rows per family, each
// row a mode set, the conditions that must hold, a test over the family's
// computed values, the text pieces it appends and the controls it paints.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "model/validation.h"
#include "model/value_tables.h"

namespace validation {

// Modes a rule applies to, one bit per mode index 0 to 31.
using ModeMask = std::uint32_t;
inline constexpr ModeMask kAnyMode = 0xFFFFFFFFu;  // every mode, or none known
constexpr ModeMask modes(std::initializer_list<int> list) {
    ModeMask m = 0;
    for (int i : list) m |= ModeMask{1} << i;
    return m;
}
// Every mode index above `i`.
constexpr ModeMask modesAbove(int i) { return ~ModeMask{0} << (i + 1); }

// Conditions a row may require besides its modes.
enum Guard : std::uint32_t {
    kDynAvOn = 1u << 0,  // dynamic AV delay on
    kDynAvOff = 1u << 1,
    kLur1NotOff = 1u << 2,  // upper-rate behaviour caption is not "OFF"
    kBiv = 1u << 3,         // bi-ventricular pacing shown "ON"
    kTachy = 1u << 4,       // atrial tachy therapy enabled
    kArc = 1u << 5,         // ARC on
    kNoArc = 1u << 6,
    kRateHys = 1u << 7,         // rate hysteresis active
    kNight = 1u << 8,           // night rate box ticked
    kRateDrop = 1u << 9,        // rate drop on (newer family)
    kRateDropRules = 1u << 10,  // rate drop rules of the single-chamber family apply
    kAmA = 1u << 11,            // atrial automatic threshold measurement on
    kAmVBiv = 1u << 12,         // ventricular measurement on with bi-ventricular pacing
};

// Values a row needs that cannot always be formed; a row whose value is
// missing is skipped (an upper rate shown as 0 gives no period, an index
// beyond its value table gives no table value).
enum Need : std::uint32_t {
    kNeedUP = 1u << 0,
    kNeedBP = 1u << 1,
    kNeedTP = 1u << 2,
    kNeedBR = 1u << 3,
    kNeedBLK = 1u << 4,
    kNeedTBP = 1u << 5,
};

// The values of one check, in ms and bpm, as the family computes them.
struct RuleValues {
    const ParamSet* p = nullptr;  // the working set, for rules on stored codes
    int m = -1;                   // mode index; -1 when the shown mode has none
    double BR = 0, BP = 0;        // basic rate and its period
    double UR = 0, UP = 0;        // upper rate and its period
    double TR = 0, TP = 0;        // target (sensor) upper rate and its period
    double AVD = 0, SAVD = 0;     // paced and sensed AV delay
    double AVS = 0, SAVS = 0;     // the same plus the V-V delay when it is on
    double ALVD = 0;              // A to LV delay
    double ARP = 0, VRP = 0, PVARP = 0;
    double BLK = 0;             // blanking
    double AVH = 0;             // AV hysteresis
    double RHY = 0;             // rate hysteresis
    double ATR = 0;             // atrial tachy trigger rate
    double NR = 0;              // night rate
    double DYN1 = 0, DYN2 = 0;  // dynamic AV delay rate-limit periods
    double TBP = 0, HYS = 0;    // single-chamber: table period, hysteresis interval
    std::uint32_t guards = 0;   // Guard bits that hold
    std::uint32_t known = 0;    // Need bits of values that could be formed
    bool avHyst = false;        // AV hysteresis not 0: the second text is used
    bool vvd = false;           // V-V delay on: the "VVD+" forms apply
    // The chamber of a single-chamber model shows on the panel's second row
    // in every mode: its refractory period is `lrvp`, which the atrial rules
    // judge (as ARP) and paint in place of the hidden `lrpp`.
    bool chamberOnSecondRow = false;
};

// One piece of a rule's text.
enum class PieceKind : std::uint8_t { End, Literal, Text, VvdMark, VvdAlso };
struct Piece {
    PieceKind kind = PieceKind::End;
    std::int16_t id = 0;
    std::string_view literal{};
};
constexpr Piece T(std::int16_t id) { return {PieceKind::Text, id, {}}; }
constexpr Piece L(std::string_view s) { return {PieceKind::Literal, 0, s}; }
inline constexpr Piece kVvd{PieceKind::VvdMark, 0, {}};      // "VVD+" when the V-V delay is on
inline constexpr Piece kVvdAlso{PieceKind::VvdAlso, 0, {}};  // "(+VVD also)" when it is on

using RuleText = std::array<Piece, 5>;
using Paint = std::array<std::string_view, 6>;

enum RowOption : std::uint8_t {
    kNoLineBreak = 1u << 0,  // appended without a carriage return before it
    kVvPaint = 1u << 1,      // paints `ldyavi` too when the V-V delay is on
};

struct RuleRow {
    std::string_view number;
    ModeMask modes;
    std::uint32_t guards;
    std::uint32_t needs;
    bool (*violated)(const RuleValues&);
    RuleText text;      // the text, or the one used when AV hysteresis is 0
    RuleText hystText;  // used with `lhy` painted when AV hysteresis is not 0; empty: none
    Paint paint;
    std::uint8_t options = 0;
};

// Collects texts, painted controls and fired rules in evaluation order.
class Collector {
public:
    explicit Collector(ValidationResult& out) : out_(out) {}
    void fire(RuleSet set, std::string_view number, std::string text, bool lineBreak);
    void paint(std::string_view control);

private:
    ValidationResult& out_;
};

// Runs the rows in order against `v`.
void runRules(RuleSet set, std::span<const RuleRow> rows, const RuleValues& v, Collector& out);

// Int(60000 / rate), the fraction dropped; none for a rate that is not
// positive. Sets `need` in `v.known` when the period is formed.
double periodOf(double rate, RuleValues& v, std::uint32_t need);

// A value table's tag at `index` as a number; sets `need` in `v.known` when
// the index has one.
double tableTag(ValueTableId table, int index, RuleValues& v, std::uint32_t need);

// Basic, upper and target rates from their stored codes, `base + 2i` bpm,
// with their periods.
void setCodedRates(const ParamSet& p, double basicBase, double upperBase, RuleValues& v);

// The values of the dual-chamber codings that the rate-responsive and the
// newer families share: rates 30 + 2i (basic) and 80 + 2i bpm, AV delays
// 20 + 15i, refractory periods 200 + 25i, AV hysteresis 10i ms, rate
// hysteresis 4i bpm, the blanking table's tag; tachy and rate hysteresis guards.
RuleValues dualCodedValues(const ParamSet& p, const PanelFacts& facts);

// Each family's rules; the older families read shown values from `facts`.
void checkOlderDual(const ParamSet& p, const PanelFacts& facts, Collector& out);
void checkDualRate(const ParamSet& p, const PanelFacts& facts, Collector& out);
void checkSingleRate(const ParamSet& p, const PanelFacts& facts, Collector& out);
void checkSingle(std::int16_t modelCode, const ParamSet& p, const PanelFacts& facts, Collector& out);
void checkNewer(std::int16_t modelCode, const ParamSet& p, const PanelFacts& facts, Collector& out);

// The amplitude x pulse-width rule over the three caption pairs.
void checkAmplitude(RuleSet set, std::string_view number, const PanelFacts& facts, Collector& out);

// A caption from the facts; empty for a control not given.
std::string_view captionOf(const PanelFacts& facts, std::string_view control);

}  // namespace validation
