#pragma once
// The rule check of the working parameter set: a pure function of the model
// code, the working set and the few panel facts the rules read. It returns
// the rules that fired in the order they were evaluated, the joined message
// text (RuleMsg), the controls to paint red and the command state to set.
// The window side reads the captions, paints, sets the commands and shows
// the message box.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/param_set.h"

// The rule set a rule belongs to. Amplitude is the amplitude x pulse-width
// rule of the older families; the newer family numbers it as its rule 1.
enum class RuleSet : std::uint8_t { Amplitude, D, DR, SR, S, N };

// What the check reads beside the model code and the working set.
struct PanelFacts {
    // Caption texts of the panel's controls by control name (a control that
    // is missing reads as an empty caption). `sno` is the serial label.
    std::map<std::string, std::string, std::less<>> captions;
    bool chkNiteTicked = false;  // the panel's night-rate check box
    bool RateHysOn = false;      // rate hysteresis applies in the current mode
    bool ThrRunning = false;     // a threshold test is running
    std::int32_t PacerSerial = 65535;
};

// The command state the check leaves: the pacemaker commands off with
// Interrogate and the panel on, everything on, or the state left as it is.
enum class CommandsAfterCheck : std::uint8_t { PacemakerOff, AllOn, Unchanged };

struct FiredRule {
    RuleSet set;
    std::string_view number;  // "1" ... "46", "17a"
    std::string text;         // what the rule appended, without its line break
};

struct ValidationResult {
    std::vector<FiredRule> fired;
    std::string RuleMsg;                // the joined texts; empty when clean
    std::vector<std::string> paintRed;  // controls to paint red, each once
    CommandsAfterCheck commands = CommandsAfterCheck::PacemakerOff;
    bool showMessage() const { return !RuleMsg.empty(); }
};

// Checks `working` against the rules of `modelCode`'s family.
ValidationResult validateParams(std::int16_t modelCode, const ParamSet& working, const PanelFacts& facts);

// The names of the controls whose captions the rules read (the window side
// fills PanelFacts::captions from them).
std::span<const std::string_view> validationCaptionNames();

// A caption's shown value: its first `n` characters read as a leading
// decimal number (blanks skipped, an optional sign, digits and one point, up
// to the first other character); 0 when no number starts it.
double shownValue(std::string_view caption, std::size_t n);

// True when the serial label names an identified pacemaker: after blanks and
// a leading model letter, a decimal serial number other than 65535.
bool serialIdentified(std::string_view snoCaption);

// True for a model code that the catalogue names (not 0, not the "Unknown
// Model" code 1, not a code without a row).
bool isCatalogueModel(std::int16_t modelCode);
