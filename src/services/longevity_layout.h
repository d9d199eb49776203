#pragma once
// What the longevity window shows besides the estimate: its captions, which
// parameter rows it shows for the model and the mode, the pacing duties it
// offers, and which main-window parameter button each of its buttons stands for.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace longevity {

// Numbered texts of the window's captions.
inline constexpr int kTextEstimated = 91;
inline constexpr int kTextRemaining = 92;
inline constexpr int kTextCalculation = 93;
inline constexpr int kTextParameter = 94;
inline constexpr int kTextLife = 123;

struct LongevityCaptions {
    std::string title;       // "Life Calculation"
    std::string parameters;  // `Frame3`
    std::string estimated;   // `Frame5`: "Estimated Life"
    std::string remaining;   // `Frame6`: "Remaining Life"
};
LongevityCaptions longevityCaptions();

// The pacing duties of `Combo1`, the first one chosen when the window opens.
inline constexpr std::array<std::string_view, 11> kDutyChoices = {"100%", "90%", "80%", "70%", "60%", "50%",
                                                                  "40%",  "30%", "20%", "10%", "0%"};

// Which parameter rows show, with the captions of the first row.
struct LongevityRows {
    bool firstRow = true;          // `Flongpw`, `Flongamp` and their labels
    bool vRow = false;             // `FlongVpw`, `FlongVamp`
    bool lvRow = false;            // `flonglvpw`, `FlongLVamp`
    std::string pwLabel = "PW";    // `lpw`
    std::string ampLabel = "AMP";  // `lamp`
    bool operator==(const LongevityRows&) const = default;
};

// The rows for the model and the mode caption of `lmo`. Single-chamber
// models show one row. Dual-chamber models label it as the atrial row and
// show the rows of the chambers the mode paces (none for a mode without
// output); the bi-ventricular models 6 and 21 add the LV row whenever
// bi-ventricular pacing is on (`lbiv` reads "ON" or `chkBiv` is ticked).
LongevityRows longevityRows(std::int16_t modelCode, std::string_view modeCaption, bool bivOn);

// The window's parameter buttons; each opens the picker of a main-window button.
enum class ParameterButton : std::uint8_t {
    Rate,
    PulseWidth,
    Amplitude,
    VentricularPulseWidth,
    VentricularAmplitude,
    LvPulseWidth,
    LvAmplitude,
};
inline constexpr std::size_t kParameterButtonCount = 7;

struct ParameterButtonInfo {
    ParameterButton which;
    std::string_view objectName;        // the window's button
    std::string_view mainWindowButton;  // the main window's button whose picker it opens
};
inline constexpr std::array<ParameterButtonInfo, kParameterButtonCount> kParameterButtons = {{
    {ParameterButton::Rate, "Flongrate", "lrbpm"},
    {ParameterButton::PulseWidth, "Flongpw", "lp"},
    {ParameterButton::Amplitude, "Flongamp", "lam"},
    {ParameterButton::VentricularPulseWidth, "FlongVpw", "lvp"},
    {ParameterButton::VentricularAmplitude, "FlongVamp", "lvm"},
    {ParameterButton::LvPulseWidth, "flonglvpw", "lv2pw"},
    {ParameterButton::LvAmplitude, "FlongLVamp", "Lv2a"},
}};

}  // namespace longevity
