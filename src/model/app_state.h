#pragma once
// The one record of process-wide values. Only the windows (pacer_ui) touch
// it; they pass values into pacer_core functions. Each subsystem keeps its
// values in its own section below.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "cmdlog/cmdlog_record.h"
#include "link/link_frame.h"
#include "model/param_codec_types.h"
#include "model/param_image.h"
#include "model/param_set.h"
#include "ecg/ecg_log_record.h"
#include "ecg/marker_decoder.h"

class SerialPort;
class LinkWatchdog;
class EcgStrip;

struct AppState {
    // ---- Application shell
    bool AppClosing = false;
    bool RepeatClose = false;
    bool IfaceFound = false;
    std::int32_t CodeNumber = 65535;  // serial entered at start-up; 65535 = none
    int MsgResult = 0;
    double TwipsPerPixX = 15, TwipsPerPixY = 15;
    // Layout values the panel screens reuse.
    int PanelGapX = 3, PanelGapY = 3;
    double BtnWidth = 0, BtnHeight = 0;  // twips
    double BtnFontSize = 9;              // points
    int TempRate = 0;                    // rate the temporary-programming window starts from

    // ---- Telemetry link
    SerialPort* MSComm1 = nullptr;  // the serial port to the wand; owned by the main window
    LinkWatchdog* Timer6 = nullptr; // the link watchdog; owned by the main window
    telemetry::TxBuffer TxBuf{};         // the request being built and closed
    std::string TxString;           // wire form of the request last closed
    std::vector<std::uint8_t> InBytes;  // raw bytes of the last read of the input
    int RxCount = 0;                // count noted before that read
    telemetry::RxBuffer RxBuf{};         // replies (or stream frames) without their escapes
    std::vector<std::uint8_t> RxCarry;  // raw bytes of a frame the last receive event cut off
    QString CommPortName;           // device of the interface found; empty while discovery holds no port
    std::string PrnLine;            // single-byte text for the interface's printer, sent by snd_prn_line
    bool PrnLineAck = false;        // the interface acknowledged the last printer frame
    // command log
    std::uint8_t PacerSerHi = 255;   // serial number of the pacemaker in use, high byte
    std::uint8_t PacerSerLo = 255;   // low byte; 65535 while no pacemaker is identified
    std::int32_t PacerSerial = 65535;
    QString LogFileBase;             // path of the current log without extension
    QString LogName;                 // prefix + serial + suffix of the last name built
    QString LogFilePath;             // path of the log file used last, or the file the user chose
    bool LogFileChosen = false;      // LogFileBase comes from a file the user chose
    QString LogMsg;                  // text of the next entry
    bool SkipLogHeader = false;      // the next entry leaves the log's header unchanged
    CmdLogHeader LogHead;            // header buffer
    CmdLogRec LogEntry;              // entry buffer, older families
    CmdLogRecN LogEntryN;            // entry buffer, newer families
    std::int32_t ListedSerial = 0;   // serial number whose log the grid lists
    QString ListedLogName;           // log name whose entries the grid lists
    bool PrnThermal = false;         // printer chosen for the command log
    bool PrnUsb = false;

    // ---- Model catalogue and parameter codec
    std::int16_t ModelCode = 0;          // internal model code; 0 = none identified
    std::uint8_t PacerType = 0;          // telemetry code the request builders send
    std::uint8_t PacerTypeByte = 0;      // its copy used by the read request
    std::int16_t ModelMenuIdx = 0;       // Models menu item chosen last
    int CheckedModelItem = 0;            // Models menu item carrying the check mark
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

    // ---- Parameter panel
    bool SessionSaved = false;           // a sheet, report or picture saved since the last change
    double Scratch1 = 0.0;               // hysteresis interval code or rounded battery voltage
    // Values last shown on the panel, without units, for the longevity window.
    QString LongRateTxt, LongAmpTxt, LongVampTxt, LongLVampTxt, LongPwTxt, LongVpwTxt, LongLvpwTxt;

    // ---- Parameter value dialogs
    std::int16_t AmpSel = 0;             // amplitude the picker edits: 0 first row, 1 V, 2 LV
    std::int16_t PwSel = 0;              // pulse width the picker edits
    std::int16_t SensSel = 0;            // sensitivity the picker edits
    std::int16_t RefSel = 0;             // refractory period the picker edits
    std::int16_t AviSel = 0;             // AV delay the picker edits
    std::int16_t HysSel = 0;             // hysteresis button that opened its picker
    std::int16_t RateSel = 0;            // rate the rate pickers edit
    std::int16_t OptionsSel = 0;         // options dialog: 0 lead monitor, 1 automatic measurement
    std::int16_t PickFromLong = 0;       // -1 while a picker opened from the longevity window is open
    std::int16_t PickFromThr = 0;        // -1 while a picker opened from the threshold window is open
    std::uint8_t TempRateIdx = 0;        // index of the temporary rate chosen

    // ---- Parameter editing
    double ClickX = 0, ClickY = 0;       // last mouse-down inside a parameter button, twips from its corner
    std::int16_t ClearSelOnly = 0;       // -1: the next selection call only removes the mark

    // ---- ECG and markers
    bool MarkerOn = false;               // marker telemetry on
    bool EcgRecOn = false;               // ECG recording on
    bool MarkerWasOn = false;            // a command switched markers off and will switch them on again
    bool EcgFrozen = false;              // the strip's sweep and display stand still
    int EcgSens = 20;                    // beat threshold of the heart rate
    std::int64_t EcgRecNo = 0;           // last record written to the ECG log
    std::int64_t ThrRecNo = 0;           // last record written to the threshold log
    MarkerState Markers;                 // marker decoder state and interval label captions
    EcgLogRec EcgRecBuf;                 // record of the frame being drawn, ECG log
    ThrLogRec ThrRecBuf;                 // record of the frame being drawn, threshold log
    EcgStrip* Strip = nullptr;           // the live strip; owned by the main window

    // ---- Implant data and device services

    // ---- Threshold test

    // ---- Statistics

    // ---- Reports
};

// The application's one instance.
AppState& appState();

// Back to the values at start; for tests that drive several windows in one process.
void resetAppState();
