#pragma once
// What the parameter codec takes and gives: the decode result with the
// values it leaves besides the working set, the encode context and result,
// and the record of fields whose image bits named no value.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/param_image.h"
#include "model/param_set.h"

// Texts the callers show for codec outcomes.
inline constexpr std::int16_t kInvalidImageValueText = 135;  // "Pacemaker is programmed with Invalid value, ..."
inline constexpr std::int16_t kInvalidValueText = 215;       // "Invalid Value"

// A field whose bits in a decoded image named no value of its table. The
// field kept its value; while it still holds that value the encoder writes
// the raw bits back, so an image read and programmed again stays as it was.
struct UndecodedField {
    ParamField field;
    std::int16_t keptValue;
    std::uint8_t byte;           // image element
    std::uint8_t mask;           // the field's bits in that element
    std::uint8_t bits;           // the raw bits, already masked
    std::int16_t modelCode = 0;  // the model whose layout the bits belong to
};
using UndecodedFields = std::vector<UndecodedField>;

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
inline constexpr Rgb kBatteryOkColour{0, 128, 0};
inline constexpr Rgb kBatteryEriColour{0, 0, 255};
inline constexpr Rgb kBatteryEolColour{255, 0, 0};

enum class BatteryState : std::uint8_t { OK, ERI, EOL };

// The battery label `bats`: voltage, " V ", state text, in the state's colour.
struct BatteryLabel {
    std::string caption;
    Rgb colour;
    BatteryState state;
};

// The rewritten tooltip of a hysteresis picker button (older dual-chamber
// decoder): the hysteresis interval in ms of the step it found.
struct HysteresisTooltip {
    int index;
    std::string text;
};

struct DecodeResult {
    bool decoded = false;       // a family decoder ran for the model code
    ParamSet working;           // the working set after decoding
    ParamImage image{};         // the image after decoding
    UndecodedFields undecoded;  // fields no table knew; each kept its value
    bool invalidMode = false;   // show text 135 (families that report it)
    std::optional<std::int16_t> battCode;
    std::optional<double> battVolts;
    std::optional<BatteryLabel> battLabel;
    std::optional<std::int16_t> pacerStatus;
    std::optional<std::int16_t> rateHysOn;
    std::optional<std::int16_t> programmedLmo;  // also store this mode in the programmed set
    std::optional<HysteresisTooltip> hysteresisTooltip;
};

struct EncodeContext {
    std::int16_t modelCode = 0;
    std::uint32_t pacerSerial = 65535;
    std::int16_t battCode = 0;
    bool enatachyChecked = false;  // the main window's check box `enatachy`
    std::int16_t rateHysOn = 0;
    const UndecodedFields* undecoded = nullptr;  // from the last decode, may be null
};

struct EncodeResult {
    bool ok = false;                     // false: refused, nothing written
    std::optional<ParamField> badField;  // the field whose value does not fit
    ParamImage image{};                  // the image after encoding
    ParamSet working;                    // the working set with the encoder's adjustments
    bool showActivityMenu = false;       // newer family: make menu item act(41) visible
};
