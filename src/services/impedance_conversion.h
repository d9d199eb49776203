#pragma once
// Lead impedance: the raw readings of an impedance acceptance turned into
// ohms per lead channel, and the three kinds of text a measurement leaves:
// the result box, the command-log entry and one short result per channel
// (kept for the report). Which rule converts the readings depends on the
// model and on how many readings the acceptance carries; each rule is one
// function below, its texts one row of a text table.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "model/param_image.h"
#include "model/param_set.h"

namespace impedance {

// Numbered texts of the results.
inline constexpr int kTextImpedance = 104;    // "Impedance"
inline constexpr int kTextImpedanceIs = 154;  // "Impedance is"

// The result texts a channel can get.
inline constexpr char kResultNotAvailable[] = "NA";
inline constexpr char kResultBelowRange[] = "<<250";
inline constexpr char kResultAboveRange[] = ">>1500";

// The pacemaker's reading of one channel is one byte; an acceptance carries
// one to three of them after its echo (its length byte n counts the echo too).
inline constexpr std::size_t kMaxReadings = 3;

// The lead channels.
enum class Channel : std::uint8_t { A, V, LV };

// Result texts per channel after a measurement; a channel without a value
// here keeps what it showed before (`ImpA`, `ImpV`, `ImpLV`).
struct ChannelResults {
    std::optional<std::string> a, v, lv;
    bool operator==(const ChannelResults&) const = default;
};

// What a conversion writes.
struct ImpedanceTexts {
    std::string box;  // the result box
    std::string log;  // the command-log entry
    ChannelResults results;
    bool operator==(const ImpedanceTexts&) const = default;
};

// What the conversion reads besides the readings: the model, the working
// set and two bytes of the parameter image.
struct ImpedanceContext {
    std::int16_t modelCode = 0;
    std::int16_t modeIndex = 0;   // working `lmo`
    bool biv = false;             // working `lbiv` is -1
    bool lvOnly = false;          // working `chkLVOnly` is not 0
    bool atrial35V = false;       // working `lam35` is 1 (first-row 3.5 V of models 7 and 8)
    bool ventricular35V = false;  // working `lvm35` is 1
    std::uint8_t modeByte = 0;    // image byte 19: the mode byte of the DR family
    std::uint8_t modeField = 0;   // image byte 24 And 63: the mode field of the older dual family
};

// The context of the working set and image of the pacemaker in use.
ImpedanceContext impedanceContext(std::int16_t modelCode, const ParamSet& working, const ParamImage& image);

// An acceptance of the impedance command: its length byte n and the
// readings d1, d2, d3 (only the first n - 1 carry values).
struct ImpedanceReadings {
    std::uint8_t length = 0;
    std::array<std::uint8_t, kMaxReadings> d{};
};

// ---- The rules, each turning a raw reading into ohms before the range test

// Newer family: 2r - 150, then the logarithmic rule, limited to 40 .. 2000.
int newerFamilyOhms(int reading);
// One-value rule of the older families (one reading).
int oneValueOhms(int reading);
// Its variant for model 11.
int oneValueOhmsModel11(int reading);
// Single-chamber rate-responsive family. A reading equal to its reference
// (242) would divide by zero: it gives the upper limit.
int rateResponsiveOhms(int reading);
// Per-model rules; a reading of 0 counts as 1.
int model6AtrialOhms(int reading);
int model6VentricularOhms(int reading);
int model7AtrialOhms(int reading, bool at35V);        // 125 less at 3.5 V
int model78VentricularOhms(int reading, bool at35V);  // models 7 and 8; 150 less at 3.5 V
int dualRateAtrialOhms(int reading);                  // models 12 and 24
int dualRateVentricularOhms(int reading);             // models 12 and 24
// Table rule: `ImpTable` for readings 1 to 60, 1550 above, then raised by 400.
int tableOhms(int reading);
// A value above 50 and below 300 is raised by 400.
int raisedBy400(int ohms);

// ---- Choosing and running the conversion

enum class Rule : std::uint8_t {
    NewerFamily,     // 16, 19, 21, 28, any length
    OneValue,        // every other model, n = 2
    RateResponsive,  // 13, 25, 27, 29, 30, n = 3
    PerModel,        // 6, 7, 8, 12, 24, n = 3
    Table,           // every other model, n = 3
    None             // an acceptance of another length: not taken
};
Rule conversionRule(std::int16_t modelCode, std::uint8_t length);

// True for the lengths whose readings a rule reads: 2 to 4 for the newer
// family, 2 and 3 for the others.
bool readableLength(std::int16_t modelCode, std::uint8_t length);

// Converts an acceptance into its texts; none for a length no rule reads.
std::optional<ImpedanceTexts> convertReadings(const ImpedanceReadings& reply, const ImpedanceContext& context);

// One channel of the newer family appended to the box and log texts (a
// carriage return between channels) with its result text. The channel
// letter leads the texts except on the single-chamber models 16 and 19.
void appendNewerChannel(ImpedanceTexts& texts, int ohms, Channel channel, bool withLetter);

}  // namespace impedance
