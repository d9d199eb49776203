#pragma once
// What the pacemaker commands need from the windows above them. The shell
// fills these in at start-up (shell/wiring.cpp); tests put recorders in place
// of single members. An empty member is skipped (a question answers false).
#include <QString>

#include <cstdint>
#include <functional>

#include "link/request_catalogue.h"

namespace commands {

struct Host {
    // Pending edits are cancelled: WorkingParams back to ProgrammedParams,
    // the panel refreshed, the open picker closed.
    std::function<void()> cancelEdits;
    // Marker telemetry is switched (on when off, off when on) inside the
    // calling command's hold of the link, and whether it runs in the
    // pacemaker under the wand as far as the program knows.
    std::function<void()> switchMarkerTelemetry;
    std::function<bool()> markerTelemetryOn;
    // The interrogation read this pacemaker: marker telemetry shows its own
    // state from now on.
    std::function<void(const telemetry::PacerAddress& read)> pacemakerRead;
    // The parameter panel is refreshed from WorkingParams.
    std::function<void()> refreshPanel;
    // The battery label shows a caption in a colour.
    std::function<void(const QString& caption, int red, int green, int blue)> showBattery;
    // The serial label shows a text.
    std::function<void(const QString& text)> showSerial;
    // The "Unknown Model" state of the main window: serial, battery and mode
    // "......", the pacemaker commands off, the value captions "......",
    // window caption "Unknown Model".
    std::function<void()> showUnknownModel;
    // The panel shows "--" everywhere and is disabled (the ERI fallback);
    // the parameter panel is disabled.
    std::function<void()> blankPanel;
    std::function<void()> disablePanel;
    // An interrogation maximises the main window first.
    std::function<void()> maximiseMainWindow;
    // The Interrogate or Program button ("tbLvint", "tbLvprg") that started a
    // command: the selection mark goes, the button is raised.
    std::function<void(const QString& button)> commandButtonUsed;
    // The main window hides while the pacemaker's telemetry is stopped; its
    // timer shows it again after 10 s at the latest.
    std::function<void()> hideMainWindowForIdentification;
    // After programming: the temporary-programming window opens again when
    // its toolbar button is down.
    std::function<void()> reopenTemporaryProgramming;
    // The temporary-programming window closes before a command's exchange; a
    // running temporary program is ended first (bounded wait).
    std::function<void()> closeTemporaryProgramming;
    // An interrogation has identified the pacemaker in hand (a temporary
    // program that may still run in it is ended next).
    std::function<void()> pacemakerInterrogated;
    // The panel's "enatachy" box is ticked (programming sends it).
    std::function<bool()> atrialTachyTherapyTicked;
    // The serial label shows no pacemaker ("......").
    std::function<bool()> noPacemakerShown;
};

// The one set the commands call.
Host& host();

}  // namespace commands
