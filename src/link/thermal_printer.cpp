#include "link/thermal_printer.h"

#include <QByteArray>

#include "link/exchange.h"
#include "link/printer_lines.h"
#include "platform/bounded_wait.h"
#include "platform/serial_port.h"
#include "model/app_state.h"

void snd_prn_line() {
    AppState& s = appState();
    const std::string line = std::move(s.PrnLine);
    s.PrnLine.clear();
    s.PrnLineAck = false;
    SerialPort* port = s.MSComm1;
    const telemetry::Request request = telemetry::printerLineRequest(
        std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    if (!port || !port->isOpen() || !request.valid()) return;
    port->clearInput();
    if (!telemetry::sendRequest(request, *port, telemetry::cellsOf(s))) return;
    waitUntil([port] { return !port->isOpen() || port->bytesToSend() == 0; }, kPrinterDrainMs);
    wait_for_reply_prn();
}

void wait_for_reply_prn() {
    AppState& s = appState();
    s.PrnLineAck = false;
    SerialPort* port = s.MSComm1;
    if (!port || !port->isOpen()) return;
    const std::uint8_t type = s.TxBuf[0];
    port->clearInput();
    port->setReceiveThreshold(telemetry::kReceiveThresholdPolling);
    for (int attempt = 0; attempt < kPrinterAckAttempts; ++attempt) {
        const bool delivered = waitUntil(
            [port] { return !port->isOpen() || port->bytesWaiting() >= kPrinterDeliveryBytes; }, kPrinterDeliveryMs);
        if (!port->isOpen()) break;
        const QByteArray got = port->readAll();
        s.RxCount = static_cast<int>(got.size());
        s.InBytes.assign(got.begin(), got.end());
        if (telemetry::printerAcknowledged(s.InBytes, type)) {
            s.PrnLineAck = true;
            break;
        }
        if (!delivered) break;  // the interface has gone quiet
    }
    port->setReceiveThreshold(telemetry::kReceiveThresholdIdle);
}

bool sendPrinterLine(const std::string& line) {
    appState().PrnLine = line;
    snd_prn_line();
    return appState().PrnLineAck;
}

void sendPrinterEnd() {
    AppState& s = appState();
    SerialPort* port = s.MSComm1;
    if (!port || !port->isOpen()) return;
    port->clearInput();
    telemetry::sendRequest(telemetry::fixedRequest(telemetry::Command::PrinterEnd), *port, telemetry::cellsOf(s));
}
