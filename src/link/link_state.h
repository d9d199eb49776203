#pragma once
// The link's own record, one per program: the serial port to the wand, the
// watchdog, whether an interface was found, and the cells the exchange and
// the receive handler work in. Every floor above the link reaches it through
// wandLink(); nothing below the link knows it.
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/link_frame.h"
#include "link/request_catalogue.h"
#include "link/answer_order.h"
#include "link/stream_record.h"

class QTimer;
class SerialPort;
class LinkWatchdog;

// An event frame the wand sent while an exchange polled the input.
struct HeldEvent {
    std::vector<std::uint8_t> wire;  // the frame as it came, escapes included
    // A command held the link when it came: like any event asking for a
    // command then, it asks for nothing (no command, no answer to a box).
    bool duringCommand = false;
};

struct WandLink {
    SerialPort* port = nullptr;                // the serial port to the wand; owned by the main window
    LinkWatchdog* watchdog = nullptr;          // owned by the main window
    QTimer* communicationLostTimer = nullptr;  // runs reportCommunicationLost; owned by the main window
    bool interfaceFound = false;               // an interface answered since start-up
    QString portName;                          // device of the interface found; empty while discovery holds no port
    int ecgGain = 0;                           // ECG gain the interface reported last (the design shows 0)
    // The pacemaker last identified under the wand (by an interrogation or
    // an identification) since the interface was last found: where entries
    // of a command sent to whichever pacemaker is there belong. None after a
    // lost link, until one answers again.
    std::optional<telemetry::PacerAddress> identifiedUnderWand;
    // The link went once a pacemaker had been identified under the wand, and
    // none has been named there since the wand's return: a request meant for
    // a pacemaker has it identified first (exchange.h).
    bool namingOwedSinceReturn = false;
    // Identifications that named a pacemaker under the wand so far: a run
    // that spans several commands (the threshold test) tells by it that the
    // pacemaker under the wand was named anew since it began.
    unsigned identificationsUnderWand = 0;
    // What waits for the next identification to name the pacemaker under
    // the wand (running_statuses.h), oldest first; a lost link hands each
    // none.
    std::vector<std::function<void(const std::optional<telemetry::NamedUnderWand>&)>> waitingForNameUnderWand;
    // The stream as the link read it, for who took a request
    // (running_statuses.h, answer_order.h).
    telemetry::StreamRecord stream;
    // A running temporary program's active statuses were seen in what the
    // wand sent (running_statuses.h) and no identification has settled yet
    // whose program they are; their adoption was handed on since.
    bool runningStatusesStand = false;
    bool runningStatusesHandedOn = false;

    // Cells of the exchange and the receive handler. A command reads its
    // answer from its ExchangeResult, never from these.
    telemetry::TxBuffer TxBuf{};        // the request being built and closed
    std::string TxString;               // wire form of the request last closed
    std::vector<std::uint8_t> InBytes;  // raw bytes of the last read of the input
    int RxCount = 0;                    // count noted before that read
    telemetry::RxBuffer RxBuf{};        // replies (or stream frames) without their escapes
    std::vector<std::uint8_t> carry;    // raw bytes of a frame the last receive event cut off
    // Event frames an exchange read besides its answer, waiting to be handed
    // to the receive handler, oldest first.
    std::vector<HeldEvent> heldEvents;

    // The interface's thermal printer.
    std::string PrnLine;      // single-byte text of the next printer frame
    bool PrnLineAck = false;  // the interface acknowledged the last printer frame
};

WandLink& wandLink();

// The port closed (a search that failed, a lost link): what was read from it
// and who was identified under the wand are gone with it, and the next
// request meant for a pacemaker has it identified first.
void closeWandPort();

// Back to the values at start, keeping no port and no watchdog; for tests.
void resetWandLink();
