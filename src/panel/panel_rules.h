#pragma once
// The pieces every family's screen is built from: operations on controls
// and fields, mode rules (a set of modes and the operations they bring) and
// caption rules (field -> control through a formatter and a unit).
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/param_set.h"
#include "model/value_tables.h"
#include "panel/panel_engine.h"

namespace panel {

// Text shown for a code that lies outside its value table.
inline constexpr std::string_view kOutOfTable = "--?--";

enum class Do : std::uint8_t {
    Hide,
    Show,
    Enable,
    Disable,
    Check,
    Uncheck,
    Zero,        // working field := 0 (false for the flags)
    RateHys,     // RateHysOn true, AvHysOn false
    AvHys,       // RateHysOn false, AvHysOn true
    NoHys,       // both false
    RateHysOff,  // RateHysOn false
    ATachyOff,   // frames frmatachy and frmAT hidden, butAT and enatachy unchecked
    NightOff,    // frmNight hidden, night and day rate off, butNight and butRR unchecked
    ArcByRate,   // chkarc enabled from a sensor rate of 120 on, else disabled and cleared
    ArcOff,      // chkarc disabled and cleared
    VspOn,       // atrial auto-measure needs VSP: message 138 and VSP on
    Lav2ByDyn,   // lav2 hidden while dynamic AV delay is on
    Lav2Vdd,     // lav2 enabled, hidden while dynamic AV delay is on, else shown
};

struct Op {
    Do what;
    std::string_view name{};
    ParamField field{};
};
constexpr Op hide(std::string_view n) { return {Do::Hide, n}; }
constexpr Op show(std::string_view n) { return {Do::Show, n}; }
constexpr Op enable(std::string_view n) { return {Do::Enable, n}; }
constexpr Op disable(std::string_view n) { return {Do::Disable, n}; }
constexpr Op check(std::string_view n) { return {Do::Check, n}; }
constexpr Op uncheck(std::string_view n) { return {Do::Uncheck, n}; }
constexpr Op zero(ParamField f) { return {Do::Zero, {}, f}; }
constexpr Op op(Do d) { return {d}; }

using ModeMask = std::uint32_t;
constexpr ModeMask modes(std::initializer_list<int> list) {
    ModeMask m = 0;
    for (int i : list) m |= ModeMask{1} << i;
    return m;
}
constexpr ModeMask modeRange(int first, int last) {
    ModeMask m = 0;
    for (int i = first; i <= last; ++i) m |= ModeMask{1} << i;
    return m;
}

struct ModeRule {
    ModeMask modes;
    std::span<const Op> ops;
};

// How a caption is formed from the stored code i.
enum class Fmt : std::uint8_t {
    Lin,          // panelNumberText(a + b*i)
    Interval,     // panelNumberText(whole part of 60000 / (a + b*i))
    Pow2,         // panelNumberText(a * 2^i)
    Tag,          // the tag of entry i as stored
    TagNum,       // panelNumberText(tag of entry i)
    Caption,      // the caption of entry i
    Tooltip,      // the tooltip of entry i
    AmpTableNum,  // panelNumberText(AmpTable[i])
    NewerPw,      // .07, 0.1 .. 0.8, then panelNumberText(i/10)
    Fixed,        // the unit text alone (a fixed caption)
};

enum class Long : std::uint8_t { None, Rate, Amp, Vamp, LVamp, Pw, Vpw, LVpw };

struct CaptionRule {
    std::string_view control;
    ParamField field;
    Fmt fmt;
    double a = 0, b = 0;
    ValueTableId table = ValueTableId::Fam_sa;
    std::string_view unit{};
    Long longText = Long::None;
};

struct Ctx {
    PanelRun& run;
    const RefreshFacts& facts;
    ControlState& at(std::string_view name) const { return run.view.at(name); }
    std::int16_t& w(ParamField f) const { return fieldRef(run.working, f); }
    void message(std::string text) const { run.messages.push_back(std::move(text)); }
    void setCheck(std::string_view name, bool on) const { ::setCheck(run, facts, name, on); }
};

void apply(const Ctx& c, std::span<const Op> ops);
void apply(const Ctx& c, std::initializer_list<Op> ops);
// Every rule whose modes include `mode`, in order.
void applyModeRules(const Ctx& c, std::span<const ModeRule> rules, int mode, int arcBaseRate);
// The text of one caption rule without its unit; none outside its table.
std::optional<std::string> formatValue(const CaptionRule& r, int i);
// Writes the caption (a placeholder for a code outside its table) and the
// longevity text of each rule, in order.
void applyCaptions(const Ctx& c, std::span<const CaptionRule> rules);
void setLong(const Ctx& c, Long slot, const std::string& text);

// The mode name of a family's table, or the placeholder.
std::string modeName(std::span<const std::string_view> names, int mode);

// The battery label of the newer and the dual-chamber rate-responsive
// families from a battery code 0 to 255 (BattCode and BattVolts written).
void voltageBattery(const Ctx& c, int code);
// "ERI" in red for the pacemaker whose serial was typed at start-up.
void startupEri(const Ctx& c);

// The message and log note of one status bit.
void statusNote(const Ctx& c, const std::string& message, const std::string& note, bool append);

// The screen routines of the six families.
void TrevR_screen(const Ctx& c);
void trev4472_screen(const Ctx& c);
void halvor_screen(const Ctx& c);
void HalvorDR_screen(const Ctx& c);
void HalvorDR_N_screen(const Ctx& c);
void SSIR_N_screen(const Ctx& c);

}  // namespace panel
