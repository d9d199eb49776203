#pragma once
// The refresh of the parameter panel as a pure function: from the model,
// the working and programmed sets, the parameter image's status and battery
// facts and the panel as it stands, it computes the panel as it must stand
// afterwards (visibility, enabled states, captions, colours, check states),
// the working values it forces, the flags and texts it leaves for others and
// the messages to show, in order. The window side applies the result.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/param_image.h"
#include "model/param_set.h"
#include "panel/panel_view.h"

// What the refresh reads but never changes.
struct RefreshFacts {
    std::int16_t modelCode = 0;
    std::int32_t pacerSerial = 65535;  // 65535 when none is identified
    bool identified = false;           // the serial bytes are not both 255
    // The pacemaker shown is the one whose serial was typed at start-up as
    // being at its replacement indicator.
    bool startupEriPacer = false;
    bool thresholdRunning = false;
    int btnWidth = 0, btnHeight = 0;  // pixels
    int gapX = 3, gapY = 3;           // pixels
};

// The texts the longevity window copies, without units.
struct LongTexts {
    std::string rate, amp, vamp, lvamp, pw, vpw, lvpw;
    bool operator==(const LongTexts&) const = default;
};

// Everything the refresh reads and writes.
struct PanelRun {
    PanelView view;
    ParamSet working;
    ParamSet programmed;  // read, but for the flags a family never has
    ParamImage image{};
    std::int16_t battCode = 0;
    double battVolts = 0.0;
    std::int16_t pacerStatus = 0;
    bool rateHysOn = false;
    bool avHysOn = false;
    std::int16_t changePending = 0;
    bool sessionSaved = false;
    std::string logMsg;
    LongTexts longTexts;
    double scratch1 = 0.0;
    std::string windowCaption;
    bool commandsOff = false;           // the pacemaker commands are to be switched off
    std::vector<std::string> messages;  // message boxes ("OK", icon "info"), in order
    bool refreshAgain = false;          // a check box's handling asked for another refresh
};

// The whole refresh but the validation rules, the patient's name and the
// showing of the window: the serial label, the baseline, the change marks,
// the model's arrangement, texts and screen routine, the pending-change mark.
// Runs again while a check box that it set asks for a refresh (bounded).
void refreshPanel(PanelRun& run, const RefreshFacts& facts);

// The change marks: every parameter control black or blue, ChangePending.
void markChangedValues(PanelRun& run, const RefreshFacts& facts);

// Sets a check box (or push-button box or the "Fav" boxes); when its state
// changes, runs its click handling as a user's click would.
void setCheck(PanelRun& run, const RefreshFacts& facts, std::string_view name, bool checked);

// The click handling of a check box whose state has just changed: stores
// the state in its field, shows or hides its detail frame, and asks for a
// refresh where the box does that.
void checkBoxChanged(PanelRun& run, const RefreshFacts& facts, std::string_view name);

// The seventeen common value buttons read "......" (a pacemaker outside the
// catalogue was identified).
void showDotsOnValues(PanelView& view);

// Names of every control the refresh may touch, for the window side.
const std::vector<std::string_view>& panelControlNames();

// The serial letter in front of the serial number ("C", "T", "R", "P" or "").
std::string_view serialLetter(std::int16_t modelCode);
