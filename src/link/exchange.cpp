#include "link/exchange.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <algorithm>

#include "link/link_watchdog.h"
#include "link/reply_extraction.h"
#include "platform/bounded_wait.h"
#include "platform/serial_port.h"
#include "shell/app_state.h"

namespace telemetry {

LinkCells cellsOf(AppState& state) {
    return LinkCells{state.TxBuf, state.TxString, state.InBytes, state.RxCount, state.RxBuf};
}

int replyDeadlineMs(const Request& request) {
    const int lineBytes = static_cast<int>(request.frame.size()) * 2 + 5 + commandSpec(request.command).waitBytes;
    const int lineMs = (lineBytes * kBitsPerByte * 1000 + kBaudRate - 1) / kBaudRate;
    return lineMs + kReplyMarginMs;
}

bool sendRequest(const Request& request, SerialPort& port, LinkCells cells) {
    if (!request.valid() || request.frame.size() > cells.TxBuf.size()) return false;
    std::copy(request.frame.begin(), request.frame.end(), cells.TxBuf.begin());
    if (!CRCCAL(cells.TxBuf, cells.TxString)) return false;
    const QByteArray wire(cells.TxString.data(), static_cast<qsizetype>(cells.TxString.size()));
    cells.TxString.clear();
    return port.write(wire);
}

namespace {

using Outcome = ExchangeResult::Outcome;

// Puts the link back into its idle state: receive event on, input emptied,
// watchdog re-armed for the commands that stopped it.
void restoreLink(SerialPort* port, LinkWatchdog* watchdog, const CommandSpec& spec) {
    if (port) {
        if (port->isOpen()) port->clearInput();
        port->setReceiveThreshold(kReceiveThresholdIdle);
    }
    if (watchdog && spec.watchdog == WatchdogUse::Restart) watchdog->arm(kWatchdogAfterCommandMs);
}

// True when the bytes end with a frame's end byte: a 0xFF that no escape
// byte makes part of the data.
bool endsWithFrameEnd(const QByteArray& raw) {
    if (raw.isEmpty() || static_cast<std::uint8_t>(raw.back()) != kFrameEnd) return false;
    qsizetype escapes = 0;
    for (qsizetype i = raw.size() - 2; i >= 0 && static_cast<std::uint8_t>(raw[i]) == kEscape; --i) ++escapes;
    return escapes % 2 == 0;
}

Outcome outcomeOf(const ReplyScan& scan) {
    switch (scan.kind) {
    case ReplyScan::Kind::Found:
        if (scan.status == kStatusAccepted) return Outcome::Accepted;
        if (scan.status == kStatusRefused) return Outcome::Refused;
        return Outcome::Data;
    case ReplyScan::Kind::NotFound:
        return Outcome::NoReply;
    case ReplyScan::Kind::BadCrc:
        break;
    }
    return Outcome::BadCrc;
}

}  // namespace

ExchangeResult exchange(const Request& request, SerialPort* port, LinkWatchdog* watchdog, LinkCells cells) {
    const CommandSpec& spec = commandSpec(request.command);
    ExchangeResult result;

    if (watchdog && spec.watchdog == WatchdogUse::Restart) watchdog->stop();
    if (!request.valid()) {
        restoreLink(port, watchdog, spec);
        return result;
    }

    bool portFailed = port == nullptr || !port->isOpen();
    QString failure = portFailed ? QStringLiteral("The serial port is not open") : QString();
    QMetaObject::Connection failedWatch;
    if (!portFailed) {
        port->setReceiveThreshold(kReceiveThresholdPolling);
        failedWatch = QObject::connect(port, &SerialPort::failed, port, [&](const QString& reason) {
            portFailed = true;
            failure = reason;
        });

        port->clearInput();
        if (!sendRequest(request, *port, cells)) {
            portFailed = true;
            failure = QStringLiteral("The request could not be written to the serial port");
        }
        if (!portFailed) port->clearInput();
    }

    // Nothing left from an earlier exchange may answer this one.
    cells.RxBuf.fill(0);
    cells.InBytes.clear();
    cells.RxCount = 0;

    if (!portFailed && spec.waitBytes == 0) {
        QObject::disconnect(failedWatch);
        result.outcome = Outcome::Sent;
        restoreLink(port, watchdog, spec);
        return result;
    }

    bool arrived = false;
    const int deadlineMs = replyDeadlineMs(request);
    QElapsedTimer waited;
    waited.start();
    if (!portFailed) {
        arrived = waitUntil(
            [&] { return portFailed || !port->isOpen() || port->bytesWaiting() >= spec.waitBytes; },
            deadlineMs);
        if (!port->isOpen()) {
            if (!portFailed) failure = QStringLiteral("The serial port was closed during the exchange");
            portFailed = true;
        }
    }
    QObject::disconnect(failedWatch);

    if (portFailed) {
        result.outcome = Outcome::PortFailed;
        restoreLink(port, watchdog, spec);
        if (watchdog && spec.watchdog != WatchdogUse::Discovery) watchdog->linkLost(failure);
        return result;
    }

    // Read whatever is there, also after the deadline: a complete answer with
    // a sound CRC still counts. A frame cut at the end of what has arrived is
    // read on until its end byte comes or the deadline passes, so an answer
    // split across the count is not taken for a damaged one.
    QByteArray raw = port->readAll();
    if (arrived && !endsWithFrameEnd(raw)) {
        waitUntil(
            [&] {
                if (!port->isOpen()) return true;
                if (port->bytesWaiting() > 0) raw += port->readAll();
                return endsWithFrameEnd(raw);
            },
            std::max(0, deadlineMs - static_cast<int>(waited.elapsed())));
    }
    const int waiting = static_cast<int>(raw.size());
    cells.RxCount = spec.rxCountIsLastIndex ? waiting - 1 : waiting;
    cells.InBytes.assign(raw.begin(), raw.end());
    result.received = static_cast<int>(cells.InBytes.size());
    result.raw = cells.InBytes;
    const std::uint8_t extraEcho = isEchoCode(spec.replyEcho) ? 0 : spec.replyEcho;
    result.extracted = Extract_data(cells.InBytes, cells.RxCount, cells.RxBuf, extraEcho);

    const ReplyScan scan =
        scanReplies(cells.RxBuf, result.extracted, spec.replyEcho, spec.scanLimit, cells.TxBuf, cells.TxString);
    cells.TxString.clear();
    result.outcome = outcomeOf(scan);
    if (scan.kind == ReplyScan::Kind::Found) {
        result.pos = scan.pos;
        result.length = scan.length;
        result.reason = scan.reason;
    } else if (!arrived) {
        result.outcome = Outcome::Timeout;
    }
    restoreLink(port, watchdog, spec);
    return result;
}

ExchangeResult exchange(const Request& request) {
    AppState& state = appState();
    return exchange(request, state.MSComm1, state.Timer6, cellsOf(state));
}

}  // namespace telemetry
