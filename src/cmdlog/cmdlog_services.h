#pragma once
// What the command log needs from the rest of the program, as one set of
// functions: the panel refresh and the codec, the ECG strip and viewer, the
// statistics windows, the command state, the interface's stop sequence, the
// thermal printer, the watchdog, and the dialogs. They start out calling the
// subsystems that provide them (defaultCmdLogServices); tests put recorders in
// their place. An empty function is skipped, except where its comment says
// what stands in.
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cmdlog/cmdlog_record.h"

class QWidget;

struct CmdLogServices {
    // auto1.init_ecg: sets the live ECG strip up again after an entry.
    std::function<void()> initEcg;
    // update_screen: refreshes the parameter panel from WorkingParams.
    std::function<void()> updateScreen;
    // decode_para: decodes ParaImage into WorkingParams for ModelCode.
    std::function<void()> decodePara;
    // Loads the power-on default set of ModelCode (ModelMenuIdx picks the
    // model of the newer families), which also fills ProgrammedParams.
    std::function<void()> loadPowerOnDefaults;
    // The "Unknown Model" state of the main window: serial, battery and mode
    // show "......", toolbar buttons 1 to 9 and Program disabled, the captions
    // blanked (Blank_dots), window caption "Unknown Model".
    std::function<void()> showUnknownModel;
    // but_stat: enables the commands (all) and Interrogate with the panel (iface).
    std::function<void(bool all, bool iface)> butStat;
    // Shows the statistics window of the older (Fstat) or newer (fStat_N) families.
    std::function<void(bool newer)> showStatistics;
    // Closes the ECG log viewer when it is open.
    std::function<void()> closeEcgViewer;
    // Shows the ECG log viewer on the ECG log (false) or the threshold log (true).
    std::function<void(bool thresholdLog)> showEcgViewer;
    // chk_active_ctrl: updates the selection marks of the parameter buttons.
    std::function<void()> chkActiveCtrl;
    // Tells the interface to stop (cmd_stop, then cmd_stop_confirm when
    // accepted) with a bounded wait; used when a saved log of another
    // pacemaker type is opened while the port is open.
    std::function<void()> stopInterface;
    // Link watchdog: stop, and re-arm with a period in ms.
    std::function<void()> stopWatchdog;
    std::function<void(int ms)> armWatchdog;

    // Sends one line to the interface's thermal printer; true when acknowledged.
    std::function<bool(const std::string& line)> sendPrinterLine;
    // Sends the thermal printer's end frame (cmd_prn_end) when the port is open.
    std::function<void()> sendPrinterEnd;

    // Dialogs. Empty: the standard Qt dialogs.
    std::function<std::optional<QString>(const QString& title, const QString& prompt, const QString& dflt)>
        inputBox;
    std::function<QString(const QString& title, const QString& folder, const QString& filter)> openFileName;
    // Prints one page set on the system's printer; empty: the default printer.
    std::function<void(const std::vector<std::string>& lines)> printLines;
};

// The one set the command log calls.
CmdLogServices& cmdLogServices();

// The set that calls the program's own subsystems. The ECG log viewer has
// no entry point yet: showEcgViewer and closeEcgViewer start out empty.
CmdLogServices defaultCmdLogServices();

// The current date and time for an entry's stamp.
LogClock currentLogClock();
