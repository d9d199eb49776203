// The ECG log viewer opened from the log browser, and its printouts.
#include "ecg/ecg_log_viewing.h"

#include <QPointer>
#include <QPrinter>
#include <QThread>

#include <vector>

#include "cmdlog/cmdlog.h"
#include "cmdlog/cmdlog_print.h"
#include "ecg/ecg.h"
#include "ecg/ecg_log_printing.h"
#include "ecg/ecg_log_viewer.h"
#include "link/link.h"
#include "link/printer_lines.h"
#include "platform/bounded_wait.h"
#include "platform/serial_port.h"
#include "platform/text_table.h"
#include "platform/twips.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"

namespace {

// Where the viewer opens, from the main window's corner.
constexpr double kViewerLeftTwips = 300;
constexpr double kViewerTopTwips = 3000;
// The pause between an acknowledged frame and the next stripe's first, so
// the printer's buffer keeps up.
constexpr unsigned long kStripePauseMs = 5;

QPointer<EcgLogViewer>& viewerCell() {
    static QPointer<EcgLogViewer> viewer;
    return viewer;
}

QString latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }

void tell(const QString& text, const char* icon = "") {
    showMessage(text, QStringLiteral("OK"), QString(), QString::fromLatin1(icon));
}

bool printing = false;  // a printout is being sent or drawn

// The viewer's log as an extension decides its layout.
EcgLogLayout layoutOf(const QString& path) {
    return path.endsWith(QLatin1String(".thx"), Qt::CaseInsensitive) ? EcgLogLayout::Threshold : EcgLogLayout::Ecg;
}

// Sends one graphic frame and waits for its acknowledgement: up to six
// deliveries of input, each bounded, looked through together (an
// acknowledgement split between two deliveries counts) for the frame's type
// at k and k + 2. The print job holds the link with the receive event off,
// so nothing else reads the input; no exchange runs meanwhile, and none is
// interrupted by a frame.
bool sendPrinterFrame(const telemetry::Request& frame) {
    WandLink& link = wandLink();
    SerialPort* port = link.port;
    if (!port || !port->isOpen()) return false;
    const telemetry::InputWait wait;
    if (!wait.granted()) return false;
    // Input from before the frame can hold no acknowledgement of it.
    telemetry::recordRead(asBytes(port->readAll()));
    port->clearInput();
    if (!telemetry::sendRequest(frame, *port, telemetry::cellsOf(link))) return false;
    const std::uint8_t type = frame.frame.empty() ? 0 : frame.frame[0];
    std::vector<std::uint8_t> got;
    for (int delivery = 0; delivery < kPrinterAckAttempts; ++delivery) {
        const bool delivered = waitUntil(
            WaitPoint::PrinterAck, [port] { return !port->isOpen() || port->bytesWaiting() >= kPrinterDeliveryBytes; },
            kPrinterDeliveryMs);
        if (!port->isOpen()) return false;
        const QByteArray bytes = port->readAll();
        telemetry::recordRead(asBytes(bytes));
        got.insert(got.end(), bytes.begin(), bytes.end());
        if (telemetry::printerAcknowledged(got, type)) return true;
        if (!delivered) return false;  // the interface has gone quiet
    }
    return false;
}

// The end frame; no answer is awaited.
void sendPrinterEndFrame() {
    WandLink& link = wandLink();
    SerialPort* port = link.port;
    if (!port || !port->isOpen()) return;
    const telemetry::InputWait wait;
    if (!wait.granted()) return;
    port->clearInput();
    if (!telemetry::sendRequest(printEndRequest(), *port, telemetry::cellsOf(link))) return;
    // The frame leaves before the printout is reported done.
    waitUntil(
        WaitPoint::PrinterDrain, [port] { return !port->isOpen() || port->bytesToSend() == 0; }, kPrinterDrainMs);
}

}  // namespace

EcgLogViewer* shownEcgLogViewer() { return viewerCell().data(); }

void showEcgLogViewer(bool thresholdLog) {
    closeEcgLogViewer();
    const QString path = commandLog().LogFilePath;
    ecgState().ThrLogView = thresholdLog;
    QWidget* main = mainWindow();
    auto* viewer = new EcgLogViewer(main);
    // The log's own extension decides its records, whichever browser chose it.
    if (!viewer->load(path.toStdString(), layoutOf(path))) {
        const QString error = viewer->errorText();
        delete viewer;
        ecgState().ThrLogView = false;
        tell(error, "excl");
        return;
    }
    if (main) {
        const QPoint corner = main->geometry().topLeft();
        viewer->move(corner.x() + twipsToPixelsX(kViewerLeftTwips), corner.y() + twipsToPixelsY(kViewerTopTwips));
    }
    QObject::connect(viewer, &EcgLogViewer::failed, viewer, [](const QString& text) { tell(text); });
    QObject::connect(viewer, &EcgLogViewer::printRequested, viewer, [viewer] { printEcgLog(*viewer); });
    QObject::connect(viewer, &EcgLogViewer::closed, [] { ecgState().ThrLogView = false; });
    viewerCell() = viewer;
    viewer->show();
}

void closeEcgLogViewer() {
    if (EcgLogViewer* viewer = viewerCell().data()) viewer->close();
    viewerCell() = nullptr;
}

void printEcgLog(EcgLogViewer& viewer) {
    if (printing) return;
    CommandLog& book = commandLog();
    book.PrnThermal = false;
    book.PrnUsb = false;
    const auto answer =
        askForText(latin1(kPrinterChoiceTitle), latin1(printerChoicePrompt()), latin1(kPrinterChoiceDefault));
    const LogPrinter choice = answer ? parsePrinterChoice(answer->toLatin1().toStdString()) : LogPrinter::None;
    book.PrnThermal = choice == LogPrinter::Thermal;
    book.PrnUsb = choice == LogPrinter::System;
    if (book.PrnThermal) {
        printEcgLogOnThermalPrinter(viewer);
    } else if (book.PrnUsb) {
        QPrinter printer;
        printEcgLogOnPages(viewer, printer);
    }
}

void printEcgLogOnThermalPrinter(EcgLogViewer& viewer) {
    if (printing) return;
    // The job holds the link with the receive event and the watchdog off; on
    // every way out both run again, the watchdog at 6 s, so a lost link is
    // still noticed.
    PrintJob job(telemetry::kPollingMode);
    if (!job.granted()) return;
    printing = true;
    QPointer<EcgLogViewer> alive(&viewer);
    viewer.setSending(true);

    ThermalPrintJob print(viewer.stripes());
    std::array<telemetry::Request, 4> frames;
    ThermalPrintJob::Step step = print.start();
    for (;;) {
        using Kind = ThermalPrintJob::Step::Kind;
        if (step.kind == Kind::Finished) break;
        // An urgent programming waits: the printout stops after the frame on
        // the wire, which is said once the urgent programming is over.
        if (telemetry::urgentProgrammingWaits()) {
            tellCutByUrgentProgramming(QStringLiteral("the ECG log printout stopped before its end, print it again"));
            break;
        }
        switch (step.kind) {
            case Kind::SendFrame: {
                // The stripe is packed from the picture once, before its first frame;
                // a viewer closed meanwhile leaves nothing more to send.
                if (step.frame == 1) {
                    if (!alive) {
                        step = print.notAcknowledged();
                        break;
                    }
                    frames = stripeRequests(alive->stripe(step.stripe));
                }
                if (step.pauseFirst) QThread::msleep(kStripePauseMs);
                const auto& frame = frames[static_cast<std::size_t>(step.frame - 1)];
                step = sendPrinterFrame(frame) ? print.acknowledged() : print.notAcknowledged();
                break;
            }
            case Kind::ShowNoReply:
                tell(latin1(step.text));
                step = print.noticeClosed();
                break;
            case Kind::SendEnd:
                sendPrinterEndFrame();
                step = print.endSent();
                break;
            case Kind::Finished:
                break;
        }
    }
    job.release();
    if (alive) alive->setSending(false);
    printing = false;
}

void printEcgLogOnPages(EcgLogViewer& viewer, QPrinter& printer) {
    if (printing) return;
    const auto answer = askForText(latin1(kPrintRangeTitle), latin1(printRangePrompt(viewer.pages(), viewer.seconds())),
                                   latin1(kPrintRangeDefault));
    std::optional<std::string> typed;
    if (answer) typed = answer->toLatin1().toStdString();
    const PrintRange range =
        parsePrintRange(typed ? std::optional<std::string_view>(*typed) : std::nullopt, viewer.recordCount(),
                        viewer.shownRecords().first, viewer.geometry().width);
    if (range.kind == PrintRange::Kind::Refused) {
        tell(latin1(numberedText(static_cast<std::int16_t>(range.textId))), std::string(range.icon).c_str());
        return;
    }
    if (range.kind != PrintRange::Kind::Records) return;
    printing = true;
    const bool drawn = viewer.printRecords(printer, range.first, range.last);
    printing = false;
    if (!drawn) tell(QStringLiteral("The printer could not be started."), "crit");
}
