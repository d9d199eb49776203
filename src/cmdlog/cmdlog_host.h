#pragma once
// What the command log needs from the windows above it when a saved log is
// opened or one of its rows loaded. The shell fills these in at start-up
// (shell/wiring.cpp); tests put recorders in place of single members. An
// empty member is skipped.
#include <QString>

#include <functional>

namespace cmdlog {

struct Host {
    // The live ECG strip is set up again after an entry was written.
    std::function<void()> restartStrip;
    // The parameter panel is refreshed from WorkingParams.
    std::function<void()> refreshPanel;
    // ParaImage is decoded into WorkingParams for ModelCode, with what the
    // decoder shows on the window (battery label, invalid-mode message).
    std::function<void()> decodeImage;
    // The power-on default set of ModelCode is loaded (ModelMenuIdx picks
    // the model of the newer families), which also fills ProgrammedParams.
    std::function<void()> loadPowerOnDefaults;
    // The "Unknown Model" state of the main window (serial, battery and mode
    // "......", the pacemaker commands off, captions blanked, caption
    // "Unknown Model").
    std::function<void()> showUnknownModel;
    // The statistics window of the older or the newer families.
    std::function<void(bool newer)> showStatistics;
    // The ECG log viewer, on the ECG log or the threshold log; and its close.
    std::function<void(bool thresholdLog)> showEcgViewer;
    std::function<void()> closeEcgViewer;
    // The selection marks of the parameter buttons follow a click in the grid.
    std::function<void()> markSelection;
    // The serial label shows the serial of the row's log.
    std::function<void(const QString& text)> showSerial;
    // The windows that talk to the pacemaker in hand (temporary programming,
    // threshold test, clock, implant data) close, a running temporary program
    // ended first: another pacemaker's saved log is about to be shown.
    std::function<void()> closePacemakerWindows;
};

// The one set the command log calls.
Host& host();

}  // namespace cmdlog
