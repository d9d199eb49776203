#pragma once
// Finding the programming interface and watching the link to it. Discovery
// looks the USB bridge up by its description, opens the serial port behind
// it, proves the interface by the ECG frames it streams, runs the stop
// exchange and lowers the ECG gain twice. The link-loss handling runs when
// the watchdog fires or an exchange loses its port.
#include <array>

#include "link/shell_hooks.h"

// USB descriptions of the interface's bridge, tried in this order.
inline constexpr std::array<const char*, 3> kInterfaceDescriptions = {
    "TOVEK PROGRAMMER", "Programming Interface", "PROGRAMMING INTERFACE"};
inline constexpr const char* kWandPortSettings = "19200,N,8,1";
// Time the interface has to show its first ECG frame after the port opens.
constexpr int kEcgProofMs = 100;
constexpr int kEcgGainStepsAtDiscovery = 2;

// Searches for the interface until it is found (true) or the user cancels
// "Interface not Found" (false).
bool chk_Interface();

// Timer4_Timer, Timer6_Timer and Timer7_Timer are declared with the main
// window's other calls into the link (shell_hooks.h).
