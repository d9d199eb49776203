#pragma once
// The threshold window's parameter strip as plain data: which labels and
// buttons show, whose main-window caption each button copies, which test
// choices are offered, and the test mode the refresh puts into the working
// set. The window applies it; the captions stay the main window's.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "threshold/threshold_rules.h"

namespace threshold {

// What the strip refresh reads.
struct StripInputs {
    std::int16_t modelCode = 0;
    std::int16_t mode = 0;           // the working lmo
    int chamber = kNoChamber;        // chamber list index
    std::uint8_t dualModeByte = 0;   // ParaImage[24] And 63 (Dual group)
    Tested selected = Tested::None;  // the option button selected (shown or not)
};

// The strip's buttons copy the captions of these main-window buttons; an
// empty name means the button is hidden.
struct StripLayout {
    std::optional<std::int16_t> testMode;  // stored into the working lmo first
    bool refreshPanel = false;             // refresh the main window and encode the working set
    std::optional<int> chamberIndex;       // the chamber list is set to this index
    std::optional<bool> chamberListVisible;
    std::array<bool, 9> labelVisible{};  // Label1 .. Label8 at 1 .. 8
    std::string_view rate, pw, ampl, sens, pavd, savd,
        upr;  // thrrate, thrpw, thrampl, thrsens, thrpavd, thrsavd, thrupr
    bool ampOption = true, pwOption = true, sensOption = true;  // thropamp, thrOPPW, thropsen shown
    std::optional<bool> autoVisible;                            // chkAuto shown (none: left as it was)
    bool clearAuto = false;                                     // Sensing is not chosen: ThrAuto 0, chkAuto unchecked
    bool startBlocked = false;                                  // thrstart and chkAuto disabled: no test in this mode
    ShownChambers shown;  // the chambers the amplitude, pulse-width and sensitivity buttons show
};

// `updategrid`: the strip for the group, test mode and chamber.
StripLayout updategrid(const StripInputs& in);

// Mode byte values of the Dual group (ParaImage[24] And 63).
inline constexpr std::uint8_t kDualModeMask = 63;

}  // namespace threshold
