// The two statistics windows in the program: opened by the Statistics
// command (one of each at a time), loaded with the logged readings, their
// Read, Reset and Print carried out, and closed.
#include "statistics/statistics.h"

#include <QLabel>
#include <QPointer>
#include <QPrinter>

#include "cmdlog/cmdlog.h"
#include "cmdlog/cmdlog_print.h"
#include "link/link.h"
#include "model/app_state.h"
#include "model/command_state.h"
#include "model/model_catalogue.h"
#include "platform/bounded_wait.h"
#include "platform/text_table.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "statistics/newer_statistics_window.h"
#include "statistics/stat_commands.h"
#include "statistics/stat_page_printer.h"
#include "statistics/statistics_host.h"
#include "statistics/statistics_state.h"
#include "statistics/statistics_window.h"

namespace statistics {

Host& host() {
    static Host h;
    return h;
}

}  // namespace statistics

StatisticsRecord& statisticsRecord() {
    static StatisticsRecord record;
    return record;
}

void resetStatisticsRecord() { statisticsRecord() = StatisticsRecord{}; }

namespace {

using namespace statistics;

// Shown above the description of a command log that could not be loaded.
constexpr char kLoadErrorTitle[] = "Statistics Error!!";
constexpr char kPrinterNotStarted[] = "The printer could not be started.";
// Said once an urgent programming is over when it cut the thermal printout.
constexpr char kPrintoutCut[] = "the statistics printout stopped before its end, print it again";

QString latin1(std::string_view text) { return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())); }
std::string bytesOf(const QString& text) { return text.toLatin1().toStdString(); }

std::string lookUpText(int id) { return numberedText(static_cast<std::int16_t>(id)); }

// The pacemaker a window was opened for: its readings and printouts belong
// to it alone.
struct Pacemaker {
    int modelCode = 0;
    std::int32_t serial = 0;
    bool operator==(const Pacemaker&) const = default;
};
Pacemaker pacemakerInUse() { return Pacemaker{appState().ModelCode, appState().PacerSerial}; }
const char* const kPacemakerProperty = "statisticsPacemaker";
void notePacemaker(QWidget* w) {
    const Pacemaker p = pacemakerInUse();
    w->setProperty(kPacemakerProperty, QVariantList{p.modelCode, p.serial});
}
bool belongsToPacemakerInUse(const QWidget* w) {
    const QVariantList v = w->property(kPacemakerProperty).toList();
    return v.size() == 2 && Pacemaker{v[0].toInt(), v[1].toInt()} == pacemakerInUse();
}

void showStatisticsButton(bool pressed) {
    if (const auto& show = statistics::host().showStatisticsButton) show(pressed);
}

void centreOnMainWindow(QWidget* w) {
    const QWidget* main = mainWindow();
    if (!main) return;
    const QRect m = main->geometry();
    w->move(m.left() + (m.width() - w->width()) / 2, m.top() + (m.height() - w->height()) / 2);
}

void reportLoadError(const std::string& error) {
    showMessage(latin1(kLoadErrorTitle) + QLatin1Char('\n') + latin1(error), QStringLiteral("OK"));
}

// The caption of one of the main window's labels, as single-byte text.
std::string mainLabel(const char* name) {
    const QWidget* main = mainWindow();
    const QLabel* label = main ? main->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    return label ? bytesOf(label->text()) : std::string();
}
std::string mainTitle() { return mainWindow() ? bytesOf(mainWindow()->windowTitle()) : std::string(); }

// A command of a window: its Read, Reset and Print are off (and the window
// is known to be busy) until the command has ended, whatever happened to
// the window meanwhile.
template <typename Window, typename Command>
void asWindowCommand(Window* window, Command command) {
    QPointer<Window> guard(window);
    StatisticsRecord& record = statisticsRecord();
    record.commandRunning = true;
    window->setCommandsEnabled(false);
    command(guard);
    record.commandRunning = false;
    if (guard) guard->setCommandsEnabled(true);
}

// Closing a window: the pacemaker commands come back only when the listed
// log is the pacemaker's own (a running command sets them when it ends);
// Interrogate always; the toolbar button is raised.
void windowClosed(QWidget* window) {
    if (!statisticsRecord().commandRunning) setCommandState(appState().PacerSerial == commandLog().ListedSerial, true);
    showStatisticsButton(false);
    unloadWindow(window);
}

bool printPage(const PageDocument& page, const QImage& picture) {
    if (const auto& print = statistics::host().printPage) return print(page, picture);
    QPrinter printer;
    return printStatisticsPage(page, printer, picture);
}

// The printer prompt; the choice counts only for an identified pacemaker.
StatPrinter askForPrinter(const std::string& serialCaption) {
    const auto answer =
        askForText(latin1(kPrinterChoiceTitle), latin1(printerChoicePrompt()), latin1(kPrinterChoiceDefault));
    return decidePrinter(answer ? std::optional<std::string>(bytesOf(*answer)) : std::nullopt, serialCaption);
}

// A thermal printout, line by line, each acknowledged before the next;
// nothing else may use the wand meanwhile (PrintJob). The watchdog stops
// for the job and runs again at 6 s on every way out: after a missing
// acknowledgement a silent wand would otherwise never be noticed.
void printOnThermalPrinter(const std::vector<std::string>& lines) {
    const PrintJob printing;
    if (!printing.granted()) return;
    const CommandState before = appState().commandState;
    setCommandState(false, false);
    ThermalPrintJob job(lines);
    for (ThermalStep step = job.start(); step.kind != ThermalStep::Kind::Done;) {
        // An urgent programming waits: the printout stops after the line on
        // the wire, which is said once the urgent programming is over.
        if (telemetry::urgentProgrammingWaits()) {
            tellCutByUrgentProgramming(QString::fromLatin1(kPrintoutCut));
            break;
        }
        if (step.kind == ThermalStep::Kind::SendLine) {
            step = job.onAck(sendPrinterLine(step.line));
        } else if (step.kind == ThermalStep::Kind::SendEnd) {
            sendPrinterEnd();
            step = job.onEndSent();
        } else {
            showMessage(latin1(step.message), QStringLiteral("OK"), QString(), QString());
            break;
        }
    }
    setCommandState(before.pacemakerCommands, before.interrogation);
}

void printOnPagePrinter(const PageDocument& page, const QImage& picture = QImage()) {
    if (!printPage(page, picture))
        showMessage(latin1(kPrinterNotStarted), QStringLiteral("OK"), QString(), QStringLiteral("crit"));
}

constexpr std::int32_t kNoPacemaker = 65535;  // the serial while no pacemaker is identified

// What the box says when a window of another pacemaker's readings is
// loaded again for the pacemaker in use, and `what` was not carried out.
std::string reloadedText(const char* what, std::int32_t shown, std::int32_t inUse) {
    const std::string notDone = std::string(what) + " for pacemaker " + std::to_string(shown) + " was not carried out";
    const std::string again = ":\nthe statistics window is loaded again";
    if (inUse == kNoPacemaker)
        return "Pacemaker " + std::to_string(shown) + " is no longer the one interrogated: " + notDone + again;
    return "Pacemaker " + std::to_string(inUse) + " is interrogated now, not pacemaker " + std::to_string(shown) +
           ": " + notDone + again + " for pacemaker " + std::to_string(inUse);
}

// A window whose pacemaker is no longer the one in use is loaded again for
// the pacemaker in use, and the box says that `what` was not carried out;
// true when that happened.
bool reloadedForPacemakerInUse(QWidget* window, const char* what) {
    if (belongsToPacemakerInUse(window)) return false;
    const QVariantList shown = window->property(kPacemakerProperty).toList();
    QWidget* owner = window->parentWidget();
    window->close();
    showStatistics(owner, isNewerFamily(appState().ModelCode));
    // Said from the top of the event loop: the window that was pressed goes
    // meanwhile.
    if (shown.size() == 2)
        runAtTop([text = reloadedText(what, shown[1].toInt(), pacemakerInUse().serial)] {
            showMessage(QString::fromStdString(text), QStringLiteral("OK"), QString(), QStringLiteral("crit"));
        });
    return true;
}

// Read and Reset talk to the pacemaker in hand: a window shown for another
// pacemaker (its saved log, or the one in hand before) is loaded again for
// it first, and `what` is not carried out.
bool reloadedForPacemakerInHand(QWidget* window, const char* what) {
    returnToPacemakerInHand();
    return reloadedForPacemakerInUse(window, what);
}

constexpr char kRead[] = "the statistics read";
constexpr char kReset[] = "the statistics reset";
constexpr char kPrintout[] = "the statistics printout";

// A press of a window's Read, Reset or thermal printout: for the pacemaker
// in hand (a printout reaches none), carried out once the link can be had.
void press(QWidget* window, const char* what, std::function<void()> command) {
    const AppState& s = pacemakerInHand();
    std::optional<telemetry::PacerAddress> pacer;
    if (std::string_view(what) != kPrintout && s.PacerSerial != kNoPacemaker)
        pacer = telemetry::PacerAddress{s.PacerType, s.PacerSerHi, s.PacerSerLo};
    telemetry::runPressWhenLinkTakeable(window, telemetry::PressIntent{what, pacer, {}, true}, std::move(command));
}

// ---- Older families

void readOlder(OlderStatisticsWindow* window) {
    if (reloadedForPacemakerInHand(window, kRead)) return;
    asWindowCommand(window, [](QPointer<OlderStatisticsWindow>& w) {
        StatisticsRecord& record = statisticsRecord();
        const auto counters = readOlderCounters(record.counters);
        if (!counters) return;
        record.counters = *counters;
        showStatisticsButton(false);
        if (!w) return;
        w->show();
        w->raise();
        w->appendReading(*counters, dateTimeStamp12(currentLogClock()));
    });
}

void resetCounters(QWidget* window) {
    if (reloadedForPacemakerInHand(window, kReset)) return;
    if (auto* older = qobject_cast<OlderStatisticsWindow*>(window))
        asWindowCommand(older, [](auto&) { resetStatistics(); });
    else if (auto* newer = qobject_cast<NewerStatisticsWindow*>(window))
        asWindowCommand(newer, [](auto&) { resetStatistics(); });
}

void printOlder(OlderStatisticsWindow* window) {
    if (reloadedForPacemakerInUse(window, kPrintout)) return;
    const std::string serial = mainLabel("sno");
    const StatPrinter printer = askForPrinter(serial);
    if (printer == StatPrinter::None) return;
    const OlderPrintContext context{window->modelCode(), mainLabel("model"), serial,
                                    mainTitle(),         currentLogClock(),  window->rowCells(window->currentRow()),
                                    window->charts()};
    if (printer == StatPrinter::Thermal)
        press(window, kPrintout, [window, context] {
            asWindowCommand(window, [&context](auto&) { printOnThermalPrinter(olderThermalLines(context)); });
        });
    else
        printOnPagePrinter(olderPage(context));
}

void openOlder(QWidget* owner) {
    AppState& s = appState();
    auto* w = new OlderStatisticsWindow(s.ModelCode, lookUpText, owner);
    notePacemaker(w);
    centreOnMainWindow(w);
    constexpr std::uint8_t kNoSerialByte = 255;
    if (s.PacerSerHi != kNoSerialByte || s.PacerSerLo != kNoSerialByte) {
        const OlderHistory history = olderHistory(readLogFile(currentLogPath(kExtCmdLog), kCmdLogRecLen));
        if (history.error) reportLoadError(*history.error);
        w->replayReadings(history.readings);
        // A read assigns only the counters of its shape: the others stay as
        // the newest logged reading left them.
        if (!history.readings.empty()) statisticsRecord().counters = history.readings.back().counters;
    }
    QObject::connect(w, &OlderStatisticsWindow::readClicked, w, [w] { press(w, kRead, [w] { readOlder(w); }); });
    QObject::connect(w, &OlderStatisticsWindow::resetClicked, w, [w] { press(w, kReset, [w] { resetCounters(w); }); });
    QObject::connect(w, &OlderStatisticsWindow::printPressed, w, [w] { printOlder(w); });
    QObject::connect(w, &OlderStatisticsWindow::closed, w, [w] {
        QObject::disconnect(w, &OlderStatisticsWindow::closed, nullptr, nullptr);
        windowClosed(w);
    });
}

// ---- Newer families

void readNewer(NewerStatisticsWindow* window, int tab) {
    if (reloadedForPacemakerInHand(window, kRead)) return;
    const auto kind = statKindOf(tab);
    if (!kind) return;
    const AppState& s = appState();
    if (*kind == StatKind::Lead && s.WorkingParams.butLdMon == 0) {
        showMessage(QString::fromStdString(lookUpText(kTextLeadMonitorOff)), QStringLiteral("OK"));
        return;
    }
    asWindowCommand(window, [kind](QPointer<NewerStatisticsWindow>& w) {
        const auto reading = readStatisticsKind(*kind);
        if (!reading) return;
        showStatisticsButton(false);
        if (!w) return;
        // The rows follow the mode of the working set at the moment of showing.
        const AppState& st = appState();
        w->setModeContext(st.WorkingParams.lmo, st.WorkingParams.lbiv == -1);
        w->addReading(reading->shown);
    });
}

void printNewer(NewerStatisticsWindow* window, int tab) {
    if (reloadedForPacemakerInUse(window, kPrintout)) return;
    const std::string serial = mainLabel("sno");
    StatPrinter printer = StatPrinter::None;
    if (isGraphTab(tab)) {
        const int answer = showMessage(latin1(kOnlyPagePrinterText), QStringLiteral("OK"), QStringLiteral("CANCEL"),
                                       QStringLiteral("info"));
        printer = decideGraphPrinter(answer, serial);
    } else {
        printer = askForPrinter(serial);
    }
    if (printer == StatPrinter::None) return;
    const NewerPrintContext context{tab,         mainLabel("model"), serial,
                                    mainTitle(), currentLogClock(),  window->gridSnapshot(tab)};
    if (printer == StatPrinter::Thermal)
        press(window, kPrintout, [window, context] {
            asWindowCommand(window, [&context](auto&) { printOnThermalPrinter(newerThermalLines(context)); });
        });
    else
        printOnPagePrinter(newerPage(context), window->graphImage(tab));
}

void openNewer(QWidget* owner) {
    const AppState& s = appState();
    auto* w = new NewerStatisticsWindow(s.ModelCode, lookUpText, owner);
    notePacemaker(w);
    w->setModeContext(s.WorkingParams.lmo, s.WorkingParams.lbiv == -1);
    centreOnMainWindow(w);
    const NewerHistory history = newerHistory(readLogFile(currentLogPath(kExtCmdLog), kCmdLogRecNLen));
    if (history.error) reportLoadError(*history.error);
    w->replayHistory(history.readings);
    QObject::connect(w, &NewerStatisticsWindow::readClicked, w,
                     [w](int tab) { press(w, kRead, [w, tab] { readNewer(w, tab); }); });
    QObject::connect(w, &NewerStatisticsWindow::resetClicked, w, [w] { press(w, kReset, [w] { resetCounters(w); }); });
    QObject::connect(w, &NewerStatisticsWindow::printClicked, w, [w](int tab) { printNewer(w, tab); });
    QObject::connect(w, &NewerStatisticsWindow::closed, w, [w] {
        QObject::disconnect(w, &NewerStatisticsWindow::closed, nullptr, nullptr);
        windowClosed(w);
    });
}

}  // namespace

void showStatistics(QWidget* owner, bool newerFamily) {
    const QString name = QLatin1String(newerFamily ? "fStat_N" : "Fstat");
    QWidget* w = loadedWindow(name);
    // A window left open for another pacemaker goes; the new one loads the
    // log of the pacemaker in use.
    if (w && !belongsToPacemakerInUse(w)) {
        w->close();
        w = nullptr;
        showStatisticsButton(true);
    }
    if (!w) {
        if (newerFamily)
            openNewer(owner);
        else
            openOlder(owner);
        w = loadedWindow(name);
    }
    if (!w) return;
    if (newerFamily) centreOnMainWindow(w);
    w->show();
    w->raise();
    w->activateWindow();
}
