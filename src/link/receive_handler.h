#pragma once
// The receive event of the wand's port: whenever no holder reads the input
// itself and 46 bytes are waiting, the handler lets the rest of the burst
// arrive, reads the stream, draws each ECG frame that has its marker frame,
// hands on what the first event frame asks for, and re-arms the link
// watchdog. It never waits with events running and never runs a command,
// a box or a report itself: those run from the top of the event loop once
// it has returned.
#include <cstddef>
#include <cstdint>
#include <span>

class QTimer;
class SerialPort;
class LinkWatchdog;

constexpr int kReceiveSettleMs = 20;  // lets the rest of a burst arrive

// The port's receive event: the stream is read kReceiveSettleMs later, from
// a timer, unless a holder has taken the input by then.
void handleReceiveEvent();
// A receive event waits for the rest of its burst.
bool receiveEventSettling();

// Event frames held at most at once; further ones are dropped.
constexpr std::size_t kMaxHeldEvents = 8;

// Keeps the whole event frames found in `raw`, the input an exchange read,
// that the receive handler acts on, after those held already
// (wandLink().heldEvents). `duringCommand`: a command held the link.
void holdEventFrames(std::span<const std::uint8_t> raw, bool duringCommand);

// Hands the held event frames to the receive handler, one per receive event,
// from the next turn of the event loop on: each is read as if it had just
// arrived, and acted on by the handler's own rules; one that came while a
// command held the link starts no command and answers no box, as it would
// not have then, whenever its turn comes. Nothing is handed on while a
// holder reads the input itself (an exchange, a printer line, temporary
// programming, the search for the interface) or a receive event settles;
// the end of each exchange and of each receive event asks again. A closed
// port drops them.
void handHeldEventsOnSoon();

// Runs handleReceiveEvent on the port's receive event (once per port).
void connectReceiveHandler(SerialPort* port);

// Makes `port`, `watchdog` and `communicationLost` (optional) the program's
// link: the watchdog's loss runs handleLinkLoss, the timer
// reportCommunicationLost. The receive event is connected by discovery, once
// the interface is found.
void attachLink(SerialPort* port, LinkWatchdog* watchdog, QTimer* communicationLost = nullptr);
// The same with the port's receive event running handleReceiveEvent at once.
void attachLiveLink(SerialPort* port, LinkWatchdog* watchdog, QTimer* communicationLost = nullptr);
