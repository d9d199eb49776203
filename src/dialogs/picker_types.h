#pragma once
// What the value pickers share: which picker, what it is laid out from, what
// a laid-out window looks like, and what a pick writes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/param_set.h"

// Each picker by what it picks; the window's object name (in quotes) is its
// profile's `window`.
enum class PickerId : std::uint8_t {
    Amplitude,        // "Fam": amplitude
    PulseWidth,       // "Fp": pulse width
    Sensitivity,      // "Fsn": sensitivity
    Hysteresis,       // "fhy": rate or AV hysteresis
    Mode,             // "fmd": pacing mode
    Rate,             // "Frt": rate on the 2-bpm scale or the single-chamber rate table
    BasicRate,        // "Frtms": basic rate of the dual-chamber and rate-responsive families
    Blanking,         // "Fbl": V blanking
    Refractory,       // "Frf": refractory periods and PVARP
    RateDropRate,     // "frdrt": rate-drop intervention rate
    Counts,           // "Frmbeats": counts and times of rate drop, rate response and atrial tachy therapy
    ScaleRate,        // "Furd": upper, dynamic AV-delay, sensor and AT detection rates
    SingleUpperRate,  // "furs": upper rate of the single-chamber families, night and day start times
    UpperRateMode,    // "Futr": upper-rate behaviour and LV polarity
    AvDelay,          // "Fav": AV delays, A-LV delay and V-V interval
};
inline constexpr std::size_t kPickerCount = 15;

// Captions of the main window's parameter buttons that some rules read back
// as numbers; an absent button reads as an empty caption.
struct PanelCaptions {
    // Each member starts empty, so a table may name only the captions it needs.
    std::string lam{}, lvm{}, Lv2a{}, lp{}, lvp{}, lv2pw{}, lurr{}, lrpp{}, lrvp{}, lpvarp{}, lrms{}, lbp{}, lmo{},
        sno{}, lur1{}, avi0{};
};

// Everything a layout or a pick reads.
struct PickerInput {
    std::int16_t modelCode = 0;
    ParamSet working;
    ParamSet programmed;
    int selector = 0;            // AmpSel, PwSel, SensSel, HysSel or RateSel
    std::int16_t rateHysOn = 0;  // -1 while rate hysteresis is active
    std::int16_t avHysOn = 0;    // -1 while AV hysteresis is active
    std::uint32_t pacerSerial = 65535;
    bool chkNite = false;   // night rate ticked on the panel
    bool enatachy = false;  // atrial tachy therapy ticked on the panel
    PanelCaptions captions;
};

enum class CaptionColour : std::uint8_t { Blue, Black, Red };

// One value button as the window shows it.
struct ButtonView {
    std::string caption;
    std::string tooltip;
    CaptionColour colour = CaptionColour::Blue;
    bool visible = true;
    bool enabled = true;
    bool pressed = false;          // the pending value
    bool marked = false;           // the programmed value
    std::optional<int> leftTwips;  // a place other than the grid's
    std::optional<int> topTwips;
};

// A picker window: its caption, its outer size in twips where a layout sets
// one (the design client size otherwise) and its buttons by index.
struct PickerLayout {
    std::string caption;
    std::optional<int> outerWidthTwips;
    std::optional<int> outerHeightTwips;
    std::vector<ButtonView> buttons;
    bool lvChecksShown = false;  // the V-V interval's "LV First" and "LV Only" boxes
};

// A message a pick shows before the panel refresh.
struct PickNotice {
    std::string text;
    std::string icon;  // "info", "excl"
};

// What a click on value button `index` writes. When the notice is answered
// other than with its first button, `refusedWorking` replaces `working`.
struct PickOutcome {
    ParamSet working;
    std::optional<PickNotice> notice;
    std::optional<ParamSet> refusedWorking;
    std::optional<std::int16_t> rateHysOn;  // new RateHysOn, where the pick sets it
    std::optional<std::int16_t> rateSel;    // new RateSel, where the pick sets it
    // Main-window buttons the pick writes before the panel refresh.
    struct PanelWrite {
        std::string button;
        std::optional<std::string> caption;
        std::optional<CaptionColour> colour;
        bool clearPressed = false;
    };
    std::vector<PanelWrite> panelWrites;
    bool refresh = true;      // run the panel refresh
    bool holdOpener = false;  // switch the opener's held state on
    // The temporary-programming rate (rate picker, selector 3).
    std::optional<int> tempRate;
    std::optional<int> tempRateIdx;
    std::string tempRateCaption;
};
