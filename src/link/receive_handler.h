#pragma once
// The receive event of the wand's port: whenever no command polls and 46
// bytes are waiting, the handler reads the stream, draws each ECG frame that
// has its marker frame, acts on the first event frame, and re-arms the link
// watchdog.
class QTimer;
class SerialPort;
class LinkWatchdog;

constexpr int kReceiveSettleMs = 20;          // lets the rest of a burst arrive
constexpr int kCommunicationLostDelayMs = 100;

// The OnComm handler of MSComm1.
void MSComm1_OnComm();

// Timer7: reports "Communication Lost" shortly after the handler saw the
// interface signal it (single shot, runs Timer7_Timer).
QTimer* communicationLostTimer();

// Runs MSComm1_OnComm on the port's receive event (once per port).
void connectReceiveHandler(SerialPort* port);

// Makes `port` and `watchdog` the program's link: the port's receive event
// runs MSComm1_OnComm, the watchdog's loss runs Timer6_Timer.
void attachLiveLink(SerialPort* port, LinkWatchdog* watchdog);
