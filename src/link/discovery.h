#pragma once
// Finding the programming interface. Discovery looks the USB bridge up by its
// description, opens the serial port behind it, proves the interface by the
// ECG frames it streams, runs the stop exchange and lowers the ECG gain twice.
#include <array>

#include "platform/serial_port.h"

// USB descriptions of the interface's bridge, tried in this order.
inline constexpr std::array<const char*, 3> kInterfaceDescriptions = {"TOVEK PROGRAMMER", "Programming Interface",
                                                                      "PROGRAMMING INTERFACE"};
inline constexpr const char* kWandPortSettings = "19200,N,8,1";
// Time after the port opens in which the interface shows its stream: what
// came in the first kEcgProofMs is the proof, and when no frame has begun
// in it yet, the first frame start that comes up to kEcgProofLongestMs is.
// The interface sends a frame every 99 ms: one that came as the port opened
// is emptied away with the input, and the next one, due just before the
// first time is up, reaches the port after it whenever the bridge or the
// machine holds it a moment.
constexpr int kEcgProofMs = 100;
constexpr int kEcgProofLongestMs = 250;
constexpr int kEcgGainStepsAtDiscovery = 2;

// The discovery timer's tick after the first activation: the watchdog stops,
// the interface is searched for, and once found the watchdog runs at 10 s.
// True when it was found.
bool startInterfaceSearch();

// Searches for the interface until it is found (true) or the user cancels
// "Interface not Found", or the box saying another program holds the wand
// (false).
bool searchForInterface();

// One search, as Retry at an interface box runs it, without asking
// anything when the interface is not there: true when it was found. It runs
// under the caller's hold of the link (urgent programming's own). Not found,
// `inUse` (when given) says whether another program holds the wand's device.
bool searchForInterfaceOnce(std::optional<SerialPort::PortInUse>* inUse = nullptr);

// True while a search runs: a port that fails under one of its exchanges
// ends in "Interface not Found", not in the link-loss handling.
bool interfaceSearchRunning();

// What the clinician is told of the wand's device `device` that is there
// and cannot serve user `user`: who may grant the access and what to do
// then (a group given to the user counts from its next login), or that the
// device is no serial device (PACER_WAND_PORT is read at the start, so it
// is set anew and the program started again).
QString deviceNotUsableText(const QString& device, const QString& user, const SerialPort::PortNotUsable& notUsable);
