#pragma once
// The one record of process-wide values. Only the windows (pacer_ui) touch
// it; they pass values into pacer_core functions. Each subsystem keeps its
// values in its own section below.
#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

#include "link/link_frame.h"

class SerialPort;
class LinkWatchdog;

struct AppState {
    // ---- Application shell
    bool AppClosing = false;
    bool RepeatClose = false;
    bool IfaceFound = false;
    std::int32_t CodeNumber = 65535;
    int MsgResult = 0;

    // ---- Telemetry link
    SerialPort* MSComm1 = nullptr;  // the serial port to the wand; owned by the main window
    LinkWatchdog* Timer6 = nullptr; // the link watchdog; owned by the main window
    telemetry::TxBuffer TxBuf{};         // the request being built and closed
    std::string TxString;           // wire form of the request last closed
    std::vector<std::uint8_t> InBytes;  // raw bytes of the last read of the input
    int RxCount = 0;                // count noted before that read
    telemetry::RxBuffer RxBuf{};         // replies (or stream frames) without their escapes

    // ---- Model catalogue and parameter codec

    // ---- Parameter panel

    // ---- Parameter editing

    // ---- ECG and markers

    // ---- Implant data and device services

    // ---- Threshold test

    // ---- Statistics

    // ---- Reports
};

// The application's one instance.
AppState& appState();

// Back to the values at start; for tests that drive several windows in one process.
void resetAppState();
