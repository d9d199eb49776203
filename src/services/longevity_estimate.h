#pragma once
// Battery longevity from the pacing parameters shown on the panel: an
// average battery current built from a charge-per-pulse term for each paced
// chamber, fixed overheads per model family and pacing mode and a constant
// drain, scaled by the pacing duty; the life of a full battery is the model's
// capacity divided by that current, the remaining life the capacity left at
// the measured battery voltage divided by it.
#include <cstdint>
#include <optional>
#include <string>

namespace longevity {

// The texts a life or voltage shows when there is nothing to show.
inline constexpr char kNoEstimate[] = "--";
// The voltage beside the estimated life, and beside the remaining life while
// no battery reading exists (`Label4`).
inline constexpr char kFullBatteryText[] = "2.80 V";

// Battery capacity in ampere-hours of a model; none for a model without an
// entry (0 and 16), whose estimate shows "--".
std::optional<double> batteryCapacityAh(std::int16_t modelCode);

// Amplitude bands of the chamber current, both bounds included; amplitudes
// are compared in hundredths of a volt. An amplitude in no band (such as 0,
// 2.6, 5.1 or above 7.5) takes the mid-band formula.
enum class AmplitudeBand : std::uint8_t { Low, Mid, High };
AmplitudeBand amplitudeBand(double volts);

// Average current in microamperes of one chamber paced with `volts` and
// `widthSeconds` at `pulsesPerSecond`.
double chamberCurrent(double volts, double widthSeconds, double pulsesPerSecond);

// What the estimate reads: the longevity window's texts (the panel's values
// copied onto its buttons) and the main window's state.
struct LongevityInputs {
    std::int16_t modelCode = 0;
    std::string modeCaption;    // the mode button `lmo`
    bool bivCaptionOn = false;  // the button `lbiv` reads "ON"
    bool chkBivTicked = false;  // the check box `chkBiv` is ticked
    std::string duty = "100%";  // `Combo1`
    std::string rate;           // bpm
    std::string pw, amp;        // first row (atrial in dual-chamber models): ms, V
    std::string vpw, vamp;      // ventricle
    std::string lvpw, lvamp;    // left ventricle
    double battVolts = 0.0;     // `BattVolts`; 0 when no battery reading exists
};

// The three texts the estimate writes: the estimated life (`Label1(15)`),
// the remaining life (`Label1(17)`) and the voltage beside it (`Cbat`).
struct LongevityTexts {
    std::string estimated;
    std::string remaining;
    std::string battery;
    bool operator==(const LongevityTexts&) const = default;
};

// Total average battery current in microamperes for the inputs.
double averageCurrent(const LongevityInputs& in);

// Capacity left at the battery voltage (hundredths compared, lower bound
// included): full from 2.79 V, then less in steps down to none below 2.40 V.
double remainingCapacity(double capacityAh, double battVolts);

// Years as the window shows them: whole years and whole months ("7 Years 4 Months").
std::string lifeText(double years);

// The estimate's three texts.
LongevityTexts estimateLongevity(const LongevityInputs& in);

}  // namespace longevity
