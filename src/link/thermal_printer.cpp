#include "link/thermal_printer.h"

#include <QByteArray>

#include <utility>

#include "link/exchange.h"
#include "link/link_mode.h"
#include "link/link_state.h"
#include "link/running_statuses.h"
#include "link/link_watchdog.h"
#include "link/printer_lines.h"
#include "platform/bounded_wait.h"
#include "platform/serial_port.h"
#include "platform/text_table.h"
#include "platform/user_dialogs.h"

namespace {

constexpr std::int16_t kTextTempOn = 174;  // "Temporary Programming ON"

// Sends PrnLine as one printer frame and waits for its acknowledgement;
// PrnLineAck tells the result. PrnLine is empty afterwards.
void sendPrnLine() {
    WandLink& link = wandLink();
    const std::string line = std::move(link.PrnLine);
    link.PrnLine.clear();
    link.PrnLineAck = false;
    SerialPort* port = link.port;
    const telemetry::Request request =
        telemetry::printerLineRequest(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    if (!port || !port->isOpen() || !request.valid()) return;
    // The line and its acknowledgement hold the input: no exchange runs in
    // their wait, and none is interrupted by a line.
    const telemetry::InputWait wait;
    if (!wait.granted()) return;
    // No receive event while the line drains: the handler would take the
    // printer's acknowledgement.
    const telemetry::LinkModeHold hold(telemetry::kPollingWatchedMode);
    port->clearInput();
    if (!telemetry::sendRequest(request, *port, telemetry::cellsOf(link))) return;
    const bool left = waitUntil(
        WaitPoint::PrinterDrain, [port] { return !port->isOpen() || port->bytesToSend() == 0; }, kPrinterDrainMs);
    // A line the wand has not taken by then is not printed later: it is
    // dropped, and counts as not acknowledged.
    if (!left) {
        if (port->isOpen()) port->dropUnsent();
        return;
    }
    awaitPrinterAcknowledgement();
    if (port->isOpen() && port->bytesToSend() > 0) port->dropUnsent();
}

}  // namespace

PrintJob::PrintJob(telemetry::LinkMode mode) {
    if (!claim_.granted() && telemetry::standingRunHoldsLink()) {
        // Kept while an urgent programming goes first, it is shown only
        // while the program is still on record: that one may have ended it.
        NoticeTerms terms;
        terms.stillTrue = telemetry::standingRunOnRecord;
        showNotice(QString::fromStdString(numberedText(kTextTempOn)) + QStringLiteral(": end it before printing"),
                   QStringLiteral("OK"), QStringLiteral("info"), std::move(terms));
        return;
    }
    if (claim_.granted() && telemetry::currentLinkMode().receiveEvent) hold_.emplace(mode, kWatchdogAfterPrintMs);
}

void awaitPrinterAcknowledgement() {
    WandLink& link = wandLink();
    link.PrnLineAck = false;
    SerialPort* port = link.port;
    if (!port || !port->isOpen()) return;
    const std::uint8_t type = link.TxBuf[0];
    const telemetry::LinkModeHold hold(telemetry::kPollingWatchedMode);
    for (int attempt = 0; attempt < kPrinterAckAttempts; ++attempt) {
        const bool delivered = waitUntil(
            WaitPoint::PrinterAck, [port] { return !port->isOpen() || port->bytesWaiting() >= kPrinterDeliveryBytes; },
            kPrinterDeliveryMs);
        if (!port->isOpen()) break;
        const QByteArray got = port->readAll();
        telemetry::recordRead(asBytes(got));
        link.RxCount = static_cast<int>(got.size());
        link.InBytes.assign(got.begin(), got.end());
        if (telemetry::printerAcknowledged(link.InBytes, type)) {
            link.PrnLineAck = true;
            break;
        }
        if (!delivered) break;  // the interface has gone quiet
    }
}

bool sendPrinterLine(const std::string& line) {
    wandLink().PrnLine = line;
    sendPrnLine();
    return wandLink().PrnLineAck;
}

void sendPrinterEnd() {
    WandLink& link = wandLink();
    SerialPort* port = link.port;
    if (!port || !port->isOpen()) return;
    // Never into the wait of a running exchange.
    const telemetry::InputWait wait;
    if (!wait.granted()) return;
    port->clearInput();
    telemetry::sendRequest(telemetry::fixedRequest(telemetry::Command::PrinterEnd), *port, telemetry::cellsOf(link));
}
