// The report window as the program opens it: the report sheet laid out from
// the panel as it stands, the patient sheet of the pacemaker in use read into
// it, and the window's commands (save, print, Save as PDF, Save as JPG).
#include "reports/reports.h"

#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>

#include <ctime>
#include <filesystem>
#include <string>

#include "cmdlog/cmdlog_browser.h"
#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/cmdlog_print.h"
#include "ecg/ecg.h"
#include "link/link_state.h"
#include "link/link_mode.h"
#include "link/link_watchdog.h"
#include "link/thermal_printer.h"
#include "model/app_state.h"
#include "panel/panel.h"
#include "panel/panel_display.h"
#include "platform/busy_indicator.h"
#include "platform/file_writes.h"
#include "platform/log_folders.h"
#include "platform/log_root.h"
#include "platform/serial_port.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "reports/patient_sheet_file.h"
#include "reports/report_jpeg_export.h"
#include "reports/report_jpeg_grab.h"
#include "reports/report_layout.h"
#include "reports/report_page_print.h"
#include "reports/report_printing.h"
#include "reports/report_stat_counts.h"
#include "reports/report_strip_painter.h"
#include "reports/report_window.h"
#include "services/impedance_command.h"

namespace {

constexpr char kWindowName[] = "Fprin";
// The busy text while the PDF report is written.
constexpr char kPdfBusyText[] = "Please wait, Order in Progress >>>>";
constexpr char kPrinterNotStartedText[] = "The printer could not be started.";

std::filesystem::path& fontsFolderOverride() {
    static std::filesystem::path folder;
    return folder;
}

void tell(std::string_view text, const char* icon = "info") {
    showMessage(fromLogBytes(text), QStringLiteral("OK"), QString(), QString::fromLatin1(icon));
}

std::uint16_t pacerSerial() { return static_cast<std::uint16_t>(appState().PacerSerial); }

// The panel as it shows now (pending edits included), with the identity
// labels as the window shows them.
PanelView currentPanel() {
    PanelView view = panelDisplay().view();
    if (QWidget* main = mainWindow()) {
        for (const char* name : {"sno", "model", "bats"}) {
            if (const auto* label = main->findChild<QLabel*>(QString::fromLatin1(name)))
                view.at(name).caption = toLogBytes(label->text());
        }
    }
    return view;
}

report::ReportSource currentSource() {
    const AppState& st = appState();
    report::ReportSource source;
    source.modelCode = st.ModelCode;
    source.panel = currentPanel();
    source.working = st.WorkingParams;
    const LeadImpedanceResults& impedances = leadImpedanceResults();
    source.impA = toLogBytes(impedances.a);
    source.impV = toLogBytes(impedances.v);
    source.impLV = toLogBytes(impedances.lv);
    return source;
}

// Stores what was typed as the pacemaker's patient sheet; true when stored.
bool savePatient(const ReportWindow& window) {
    const AppState& st = appState();
    const auto saved = report::savePatientSheet(logRoot(), st.ModelCode, pacerSerial(), window.sheet().patient());
    switch (saved.status) {
        case report::PatientSheetSave::Status::Saved:
            setSessionSaved();
            return true;
        case report::PatientSheetSave::Status::Unidentified:
            tell(report::kUnidentifiedSheetText);
            return false;
        case report::PatientSheetSave::Status::Failed:
            tell(saved.error, "crit");
            return false;
    }
    return false;
}

// The thermal printout: twenty groups, each acknowledged by the interface,
// then the end frame. The job holds the link (PrintJob): the watchdog is off
// while it runs and armed again on every way out.
void printThermal(const ReportWindow& window) {
    WandLink& link = wandLink();
    const PrintJob printing;
    if (!printing.granted()) return;
    report::ThermalReportJob job(window.sheet());
    auto portOpen = [&link] { return link.port && link.port->isOpen(); };
    using Kind = report::ThermalReportJob::Step::Kind;
    report::ThermalReportJob::Step step = job.start(portOpen());
    while (step.kind != Kind::Finished) {
        // An urgent programming waits: the printout stops after the group on
        // the wire, which is said once the urgent programming is over.
        if (telemetry::urgentProgrammingWaits()) {
            tellCutByUrgentProgramming(QStringLiteral("the report printout stopped before its end, print it again"));
            break;
        }
        switch (step.kind) {
            case Kind::SendGroup:
                if (sendPrinterLine(step.text))
                    step = job.acknowledged();
                else
                    step = portOpen() ? job.notAcknowledged() : job.portClosed();
                break;
            case Kind::ShowNotice:
                tell(step.text);
                step = job.noticeClosed();
                break;
            case Kind::SendEnd:
                sendPrinterEnd();
                step = job.endSent();
                break;
            case Kind::Finished:
                break;
        }
    }
}

void printReport(ReportWindow* window) {
    const auto answer = askForText(fromLogBytes(kPrinterChoiceTitle), fromLogBytes(printerChoicePrompt()),
                                   fromLogBytes(kPrinterChoiceDefault));
    const LogPrinter choice = answer ? parsePrinterChoice(toLogBytes(*answer)) : LogPrinter::None;
    if (choice == LogPrinter::Thermal) {
        printThermal(*window);
    } else if (choice == LogPrinter::System) {
        const report::ReportSheet sheet = window->sheet();
        if (!printPageOnSystemPrinter([&sheet](QPagedPaintDevice& printer) { return printReportPage(sheet, printer); }))
            tell(kPrinterNotStartedText, "crit");
        // The page-printer path closes the window.
        unloadWindow(window);
    }
}

std::tm localNow() {
    const QDateTime now = QDateTime::currentDateTime();
    std::tm t{};
    t.tm_year = now.date().year() - 1900;
    t.tm_mon = now.date().month() - 1;
    t.tm_mday = now.date().day();
    t.tm_hour = now.time().hour();
    t.tm_min = now.time().minute();
    t.tm_sec = now.time().second();
    return t;
}

void savePdf(ReportWindow* window) {
    const AppState& st = appState();
    const QString suggested =
        QString::fromStdString(report::defaultReportName(logRoot(), st.ModelCode, pacerSerial(), ".PDF").string());
    const QString chosen = chooseFileToSave(QStringLiteral("Save As"), suggested, QStringLiteral("PDF Files (*.pdf)"));
    if (chosen.isEmpty()) return;

    report::PdfReportInputs in;
    in.sheet = window->sheet();
    in.modeIndex = st.WorkingParams.lmo;
    // The three logs of the pacemaker in use, read from one base; a fresh
    // snapshot of its statistics every time.
    const std::filesystem::path commandLogPath = currentLogPath(".iex");
    in.ecgLog = currentLogPath(".mex");
    in.thresholdLog = currentLogPath(".thx");
    const report::StatLoad stats = report::loadStatCounts(st.ModelCode, commandLogPath);
    in.stats = stats.snapshot;
    in.statsError = stats.error;
    in.output = chosen.toStdString();
    // In the log root (its default name, or any other there) the report is
    // patient data: its owner's alone.
    in.outputAccess = accessForSaveAt(in.output, logRoot());
    in.fontsFolder = reportFontsFolder();
    in.now = localNow();

    // The report is written without letting events run: what the wand asks
    // for meanwhile (the next pacemaker's interrogation) waits for the top
    // of the event loop, after the report and its patient sheet are saved.
    showBusy(QString::fromLatin1(kPdfBusyText), false);
    window->menuBar()->setEnabled(false);
    const report::PdfReportResult result =
        report::writePdfReport(in, [](const pdf::Message& m) { tell(m.text, m.critical ? "crit" : "info"); });
    closeBusy();
    window->menuBar()->setEnabled(true);
    window->raise();
    window->activateWindow();
    if (!result.saved) return;
    setSessionSaved();
    savePatient(*window);
}

void saveJpeg(ReportWindow* window) {
    const AppState& st = appState();
    const QString suggested =
        QString::fromStdString(report::defaultReportName(logRoot(), st.ModelCode, pacerSerial(), ".jpg").string());
    const QString chosen = chooseFileToSave(QStringLiteral("Save As"), suggested, QStringLiteral("JPG Files (*.jpg)"));
    if (chosen.isEmpty()) return;
    const report::JpegExportResult result =
        report::saveWidgetAsJpeg(window->sheetArea(), chosen, accessForSaveAt(chosen.toStdString(), logRoot()));
    if (!result.ok) {
        tell(std::string(report::kJpegNotWrittenText) + "\r\n" + result.error.toStdString(), "crit");
        return;
    }
    setSessionSaved();
    savePatient(*window);
}

}  // namespace

std::filesystem::path reportFontsFolder() {
    if (!fontsFolderOverride().empty()) return fontsFolderOverride();
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "Fonts";
}

void setReportFontsFolder(const std::filesystem::path& folder) { fontsFolderOverride() = folder; }

void showPatientSheet(QWidget* owner) {
    if (bringLoadedWindowToFront(QString::fromLatin1(kWindowName))) return;
    closeEcgLogViewer();

    const AppState& st = appState();
    std::optional<report::PatientSheet> patient;
    const report::PatientSheetLoad loaded = report::loadPatientSheet(logRoot(), st.ModelCode, pacerSerial());
    switch (loaded.status) {
        case report::PatientSheetLoad::Status::Read:
            patient = loaded.sheet;
            break;
        case report::PatientSheetLoad::Status::NoFile:
            break;
        case report::PatientSheetLoad::Status::Unidentified:
            tell(report::kUnidentifiedSheetText);
            break;
        case report::PatientSheetLoad::Status::Failed:
            tell(loaded.error, "crit");
            break;
    }
    const std::string followUp = toLogBytes(ReportWindow::followUpDateText(QDate::currentDate()));
    const report::ReportSheet sheet = report::buildReportSheet(currentSource(), patient, followUp);

    auto* window = new ReportWindow(owner ? owner : mainWindow());
    window->load(sheet);
    QPointer<ReportWindow> guard(window);
    // The saves store under the pacemaker in hand's serial and read its
    // logs: asked for while a command runs, they run once the link is free;
    // a running temporary program goes on beside them.
    QObject::connect(window, &ReportWindow::saveRequested, window, [guard] {
        runWithLinkFreeAtTop(
            [guard] {
                if (guard) savePatient(*guard);
            },
            BesideTemporary::RunsBeside);
    });
    QObject::connect(window, &ReportWindow::printRequested, window, [guard] {
        if (!guard) return;
        closeEcgLogViewer();
        printReport(guard);
    });
    QObject::connect(window, &ReportWindow::savePdfRequested, window, [guard] {
        runWithLinkFreeAtTop(
            [guard] {
                if (!guard) return;
                closeEcgLogViewer();
                savePdf(guard);
            },
            BesideTemporary::RunsBeside);
    });
    QObject::connect(window, &ReportWindow::saveJpgRequested, window, [guard] {
        runWithLinkFreeAtTop(
            [guard] {
                if (!guard) return;
                closeEcgLogViewer();
                saveJpeg(guard);
            },
            BesideTemporary::RunsBeside);
    });
    window->show();
    window->raise();
    window->activateWindow();
}

std::optional<QString> patientNameFromSheet() {
    const AppState& st = appState();
    const report::PatientSheetLoad loaded = report::loadPatientSheet(logRoot(), st.ModelCode, pacerSerial());
    if (loaded.status != report::PatientSheetLoad::Status::Read) return std::nullopt;
    return fromLogBytes(loaded.sheet[report::PatientField::pname]);
}
