#include "link/discovery.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>

#include "link/ecg_gain.h"
#include "link/exchange.h"
#include "link/link_host.h"
#include "link/link_mode.h"
#include "link/link_watchdog.h"
#include "link/link_state.h"
#include "link/receive_dispatch.h"
#include "link/receive_handler.h"
#include "link/running_statuses.h"
#include "platform/bounded_wait.h"
#include "platform/busy_indicator.h"
#include "platform/file_owner.h"
#include "platform/serial_port.h"
#include "platform/text_table.h"
#include "platform/usb_bridge.h"
#include "platform/user_dialogs.h"

namespace {

using telemetry::Command;
using Outcome = telemetry::ExchangeResult::Outcome;

constexpr std::int16_t kTextOrderInProgress = 148;
constexpr std::int16_t kTextNotFound = 198;

bool searching = false;

// The device behind the first description the bridge knows.
std::optional<QString> findInterfacePort() {
    for (const char* description : kInterfaceDescriptions)
        if (auto port = UsbBridge::portForDescription(QString::fromLatin1(description))) return port;
    return std::nullopt;
}

// A frame of the stream (or a relayed temporary program's status) begins in `bytes`.
bool streamBegins(const QByteArray& bytes) { return telemetry::containsStreamStart(asBytes(bytes)); }

// The search's own exchanges must run: one refused because another exchange
// waits (Busy) has not found the interface either.
bool exchangeFailed(Outcome o) {
    return o == Outcome::PortFailed || o == Outcome::Timeout || o == Outcome::NotBuilt || o == Outcome::Busy ||
           o == Outcome::NotTaken || o == Outcome::PartTaken;
}

// How far a search that did not find the interface came with its device.
enum class Missed : std::uint8_t {
    NotOpened,         // no device, or it could not be opened
    NoEcg,             // opened, and no frame of the stream came from it
    StoppedAnswering,  // it streamed, and failed or fell silent in the exchanges after
};

// One search: true when the interface streams, took the stop exchange and
// its port stood through the gain steps. `inUse` is set when another program
// holds the interface's device, `notUsable` when the device is there and
// cannot serve (this user may not open it, or it is no serial device);
// `missed` says how far a search that failed came.
bool findInterface(std::optional<SerialPort::PortInUse>& inUse, std::optional<SerialPort::PortNotUsable>& notUsable,
                   Missed& missed) {
    inUse.reset();
    notUsable.reset();
    missed = Missed::NotOpened;
    WandLink& link = wandLink();
    SerialPort* port = link.port;
    if (!port) return false;
    connectReceiveHandler(port);
    closeWandPort();
    link.portName.clear();

    const std::optional<QString> device = findInterfacePort();
    if (!device) return false;
    link.portName = *device;
    port->setPortName(*device);
    if (!port->setSettings(QString::fromLatin1(kWandPortSettings))) return false;
    if (!port->isOpen() && !port->open()) {
        inUse = port->inUse();
        notUsable = port->notUsable();
        return false;
    }
    missed = Missed::NoEcg;
    // A port that fails at any step fails the search there and then: the
    // wand is not found on a port that has gone.
    bool portFailed = false;
    const QMetaObject::Connection failedWatch =
        QObject::connect(port, &SerialPort::failed, port, [&portFailed](const QString&) { portFailed = true; });
    const struct Unwatch {
        const QMetaObject::Connection& watch;
        ~Unwatch() { QObject::disconnect(watch); }
    } unwatch{failedWatch};
    const auto failedNow = [&] { return portFailed || !port->isOpen(); };
    // The search reads the input itself until the interface is set up.
    telemetry::LinkModeHold hold(telemetry::kPollingMode);
    port->clearInput();

    waitFor(WaitPoint::DiscoveryProof, kEcgProofMs);
    if (failedNow()) return false;
    QByteArray first = port->readAll();
    if (!streamBegins(first)) {
        // No frame has begun yet: the next one may be a moment late.
        waitUntil(
            WaitPoint::DiscoveryProof,
            [&] {
                if (failedNow()) return true;
                first += port->readAll();
                return streamBegins(first);
            },
            kEcgProofLongestMs - kEcgProofMs);
        if (failedNow()) return false;
    }
    // The interface streams the ECG, or relays a temporary program that
    // runs under the wand in its place: either way it is there.
    const std::span proof = asBytes(first);
    if (!telemetry::containsStreamStart(proof)) return false;
    missed = Missed::StoppedAnswering;
    // A program's statuses stand from here on, their adoption handed on
    // for when the search is over and the link is free.
    telemetry::recordRead(proof);
    telemetry::noteRunningStatuses(proof);

    if (const auto& seen = telemetry::host().ecgStreamSeen) seen();

    // The stop exchange; an interface that falls silent meanwhile is not there.
    // An acceptance that came complete as the last bytes of the read counts too.
    const auto accepted = [](const telemetry::ExchangeResult& r, std::uint8_t echo) {
        return r.outcome == Outcome::Accepted || telemetry::containsAcceptance(r.raw, echo);
    };
    const auto stop = telemetry::exchange(telemetry::fixedRequest(Command::StopAtDiscovery));
    if (exchangeFailed(stop.outcome) || failedNow()) return false;
    if (accepted(stop, telemetry::commandSpec(Command::StopAtDiscovery).replyEcho)) {
        const auto confirm = telemetry::exchange(telemetry::fixedRequest(Command::StopConfirmAtDiscovery));
        if (exchangeFailed(confirm.outcome)) return false;
    }
    if (failedNow()) return false;

    port->clearInput();
    // From now on the receive handler reads the stream.
    hold.release();
    if (const auto& ready = telemetry::host().interfaceReady) ready();
    for (int k = 0; k < kEcgGainStepsAtDiscovery; ++k)
        if (!lowerEcgGainInRun() || failedNow()) return false;
    return !failedNow();
}

QString text(std::int16_t id) { return QString::fromLatin1(numberedText(id)); }

// "Interface not Found", and where PACER_WAND_PORT names the device, that
// device and what became of it: Retry looks at it again, and a corrected
// setting counts only from the next start (the start script hands the
// clinic's settings to the program once).
QString notFoundText(const std::optional<QString>& named, Missed missed, int openError) {
    if (!named) return text(kTextNotFound);
    QString what;
    switch (missed) {
        case Missed::NotOpened:
            if (openError == ENOENT || openError == ENOTDIR || openError == ENXIO || openError == ENODEV)
                what = QStringLiteral("which is not there");
            else if (openError != 0)
                what =
                    QStringLiteral("which cannot be opened (%1)").arg(QString::fromLocal8Bit(std::strerror(openError)));
            else
                what = QStringLiteral("which cannot be opened");
            break;
        case Missed::NoEcg:
            what = QStringLiteral("from which no ECG came");
            break;
        case Missed::StoppedAnswering:
            what = QStringLiteral("which stopped answering during the search");
            break;
    }
    return text(kTextNotFound) +
           QStringLiteral(
               "\nPACER_WAND_PORT names %1, %2.\nRetry tries the same device: a PACER_WAND_PORT corrected "
               "in pacer.env counts from the program's next start")
               .arg(*named, what);
}

// The wand held by another program on this computer (another run of this
// one, of this user or another): who runs it, and that Retry takes the wand
// once it has ended.
QString inUseText(const SerialPort::PortInUse& inUse) {
    const QString byWhom = inUse.users.isEmpty()
                               ? QStringLiteral("another program on this computer")
                               : QStringLiteral("a program of user %1 on this computer").arg(inUse.users.join(", "));
    return QStringLiteral("The wand is in use by %1: press Retry once that program has ended").arg(byWhom);
}

}  // namespace

QString deviceNotUsableText(const QString& device, const QString& user, const SerialPort::PortNotUsable& notUsable) {
    if (notUsable.why == SerialPort::PortNotUsable::Why::NotSerial)
        return QStringLiteral(
                   "%1 is not a serial device, so the wand cannot be reached through it:\n"
                   "set PACER_WAND_PORT to the wand's serial device, then start the program again")
            .arg(device);
    const QString refused =
        QStringLiteral("The wand's device %1 is there, but user %2 may not open it:\n").arg(device, user);
    // A group given to a user counts for the programs of its next login:
    // Retry in this session would be refused again.
    if (notUsable.memberFromNextLogin)
        return refused + QStringLiteral(
                             "user %1 was made a member of the device's group %2 after this session began,\n"
                             "which counts only from the next login: log out, log in again and start the "
                             "program again")
                             .arg(user, notUsable.group);
    if (notUsable.group.isEmpty())
        return refused + QStringLiteral("ask the administrator of this computer for access to it,\nthen press Retry");
    return refused + QStringLiteral(
                         "ask the administrator of this computer to make user %1 a member of the device's group "
                         "%2,\nthen log out, log in again and start the program again")
                         .arg(user, notUsable.group);
}

namespace {

// A search runs (searchForInterface, searchForInterfaceOnce) for as long as
// the object lives; one inside another leaves the outer one's mark.
class SearchRuns {
public:
    SearchRuns() : outer_(!searching) { searching = true; }
    ~SearchRuns() {
        if (outer_) searching = false;
    }
    SearchRuns(const SearchRuns&) = delete;
    SearchRuns& operator=(const SearchRuns&) = delete;

private:
    bool outer_;
};

// One look for the interface, with the busy text: true when found. Not
// found, its port is closed again; `inUse` says whether another program
// holds the device, `notUsable` whether the device `device` is there and
// cannot serve, `notFound` what "Interface not Found" says.
bool lookOnce(std::optional<SerialPort::PortInUse>& inUse, std::optional<SerialPort::PortNotUsable>& notUsable,
              QString& device, QString& notFound) {
    showBusy(text(kTextOrderInProgress), false);
    Missed missed = Missed::NotOpened;
    if (findInterface(inUse, notUsable, missed)) {
        closeBusy();
        // A temporary program the lost link left running is ended before
        // anything else goes to the pacemaker: once the search is over
        // and whoever ran it has let go of the link, under the ordinary
        // handling of a lost link.
        if (const auto& back = telemetry::host().interfaceFoundAgain) telemetry::runWhenLinkFree(back);
        return true;
    }
    if (const auto& tell = telemetry::host().interfaceNotFound) tell();
    device = wandLink().portName;
    const SerialPort* port = wandLink().port;
    notFound =
        notFoundText(UsbBridge::overridePort(), missed, port && missed == Missed::NotOpened ? port->openError() : 0);
    closeWandPort();
    wandLink().portName.clear();
    return false;
}

}  // namespace

bool interfaceSearchRunning() { return searching; }

bool searchForInterface() {
    const SearchRuns runs;
    // No command starts while the search runs; a search the link-loss
    // handling started runs under the handling's hold.
    const telemetry::LinkClaim claim(telemetry::LinkClaim::Kind::IfFree);
    for (;;) {
        std::optional<SerialPort::PortInUse> inUse;
        std::optional<SerialPort::PortNotUsable> notUsable;
        QString device;
        QString notFound;
        if (lookOnce(inUse, notUsable, device, notFound)) return true;
        const int answer =
            inUse ? showMessage(inUseText(*inUse), QStringLiteral("Retry"), QStringLiteral("Cancel"),
                                QStringLiteral("excl"))
            : notUsable
                ? showMessage(deviceNotUsableText(device, QString::fromStdString(userName(::geteuid())), *notUsable),
                              QStringLiteral("Retry"), QStringLiteral("Cancel"), QStringLiteral("excl"))
                : showMessage(notFound, QStringLiteral("Retry"), QStringLiteral("Cancel"), QStringLiteral("info"));
        if (answer != 1) {
            closeBusy();
            return false;
        }
    }
}

bool searchForInterfaceOnce(std::optional<SerialPort::PortInUse>* heldBy) {
    const SearchRuns runs;
    std::optional<SerialPort::PortInUse> inUse;
    std::optional<SerialPort::PortNotUsable> notUsable;
    QString device;
    QString notFound;
    const bool found = lookOnce(inUse, notUsable, device, notFound);
    if (heldBy) *heldBy = found ? std::nullopt : inUse;
    if (!found) {
        closeBusy();
        return false;
    }
    wandLink().interfaceFound = true;
    return true;
}

bool startInterfaceSearch() {
    telemetry::stopWatchdog();
    if (!searchForInterface()) return false;
    wandLink().interfaceFound = true;
    telemetry::armWatchdogAfter(kWatchdogAfterCommandMs);
    return true;
}
