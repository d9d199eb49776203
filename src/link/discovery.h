#pragma once
// Finding the programming interface. Discovery looks the USB bridge up by its
// description, opens the serial port behind it, proves the interface by the
// ECG frames it streams, runs the stop exchange and lowers the ECG gain twice.
#include <array>

// USB descriptions of the interface's bridge, tried in this order.
inline constexpr std::array<const char*, 3> kInterfaceDescriptions = {"TOVEK PROGRAMMER", "Programming Interface",
                                                                      "PROGRAMMING INTERFACE"};
inline constexpr const char* kWandPortSettings = "19200,N,8,1";
// Time the interface has to show its first ECG frame after the port opens.
constexpr int kEcgProofMs = 100;
constexpr int kEcgGainStepsAtDiscovery = 2;

// The discovery timer's tick after the first activation: the watchdog stops,
// the interface is searched for, and once found the watchdog runs at 10 s.
// True when it was found.
bool startInterfaceSearch();

// Searches for the interface until it is found (true) or the user cancels
// "Interface not Found" (false).
bool searchForInterface();

// True while a search runs: a port that fails under one of its exchanges
// ends in "Interface not Found", not in the link-loss handling.
bool interfaceSearchRunning();
