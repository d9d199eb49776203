#pragma once
// The one record of what several subsystems share: the pacemaker in use
// (its identity, its parameter image and parameter sets), the command state,
// and a few facts of the session that windows of different subsystems read.
// Each subsystem keeps everything else with itself. Only pacer_ui code
// touches this record; it passes values into pacer_core functions.
#include <cstdint>
#include <memory>
#include <string>

#include "model/command_state.h"
#include "model/param_codec_types.h"
#include "model/param_image.h"
#include "model/param_set.h"

// The pacemaker interrogated since the program started, as it last reported
// (or was last programmed): the only one pacemaker commands may address.
struct InterrogatedPacemaker {
    bool known = false;
    std::int16_t modelCode = 0;
    std::uint8_t type = 0;  // telemetry code
    std::uint8_t serHi = 0;
    std::uint8_t serLo = 0;
    ParamSet programmed;  // the set it holds
    ParamImage image{};   // its parameter image
    int serial() const { return 256 * serHi + serLo; }
};

struct AppState {
    // ---- The session
    std::int32_t CodeNumber = 65535;  // serial entered at start-up as at its ERI; 65535 = none
    bool AppClosing = false;          // the main window's close has begun
    bool SessionSaved = false;        // a sheet, report or picture saved since the last change
    int TempRate = 0;                 // rate the temporary-programming window starts from
    std::uint8_t TempRateIdx = 0;     // index of the temporary rate chosen in its picker

    // ---- The pacemaker's identity
    std::int16_t ModelCode = 0;      // internal model code; 0 = none identified
    std::uint8_t PacerType = 0;      // telemetry code the request builders send
    std::uint8_t PacerTypeByte = 0;  // its copy used by the read request
    std::uint8_t PacerSerHi = 255;   // serial number of the pacemaker in use, high byte
    std::uint8_t PacerSerLo = 255;   // low byte; 65535 while no pacemaker is identified
    std::int32_t PacerSerial = 65535;
    std::int16_t ModelMenuIdx = 0;  // Models menu item chosen last
    int CheckedModelItem = 0;       // Models menu item carrying the check mark

    // ---- The parameter image and sets
    ParamSet WorkingParams;              // values shown and edited on the panel
    ParamSet ProgrammedParams;           // values the pacemaker is known to hold
    std::int16_t ChangePending = 0;      // 1 while a compared field differs
    ParamImage ParaImage{};              // parameter image, elements 0 to 150
    UndecodedFields Undecoded;           // bits of the last decoded image no table knew
    std::int16_t BattCode = 0;           // battery code of the last decoded image
    double BattVolts = 0.0;              // battery voltage in volts
    std::int16_t PacerStatus = 0;        // status bits of the last decoded image
    std::int16_t RateHysOn = 0;          // -1 while rate hysteresis is active
    std::int16_t AvHysOn = 0;            // -1 while AV hysteresis is active
    std::string RuleMsg;                 // texts of the rules the last check found broken
    InterrogatedPacemaker Interrogated;  // set by an interrogation, kept up by programming

    // ---- Which commands the user can start (set through setCommandState)
    CommandState commandState;

    // ---- The saved log of another pacemaker on show
    // While the window shows the saved log of a pacemaker other than the one
    // in hand, what it showed before is kept here: the pacemaker commands
    // stay off, requests and live records keep to the pacemaker in hand, and
    // it comes back before anything talks to the pacemaker or writes an
    // entry (returnToPacemakerInHand, cmdlog_browser.h). Empty otherwise.
    std::shared_ptr<const AppState> PacemakerInHand;
};

// The application's one instance.
AppState& appState();

// The pacemaker in hand: the state kept aside while another pacemaker's saved
// log is shown, otherwise the state in use.
const AppState& pacemakerInHand();

// Back to the values at start; for tests that drive several windows in one process.
void resetAppState();
