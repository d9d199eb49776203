#pragma once
// The receive event of the wand's port: whenever no command polls and 46
// bytes are waiting, the handler reads the stream, draws each ECG frame that
// has its marker frame, acts on the first event frame, and re-arms the link
// watchdog.
class QTimer;
class SerialPort;
class LinkWatchdog;

constexpr int kReceiveSettleMs = 20;  // lets the rest of a burst arrive

// The port's receive event.
void handleReceiveEvent();

// Runs handleReceiveEvent on the port's receive event (once per port).
void connectReceiveHandler(SerialPort* port);

// Makes `port`, `watchdog` and `communicationLost` (optional) the program's
// link: the watchdog's loss runs handleLinkLoss, the timer
// reportCommunicationLost. The receive event is connected by discovery, once
// the interface is found.
void attachLink(SerialPort* port, LinkWatchdog* watchdog, QTimer* communicationLost = nullptr);
// The same with the port's receive event running handleReceiveEvent at once.
void attachLiveLink(SerialPort* port, LinkWatchdog* watchdog, QTimer* communicationLost = nullptr);
