#include "cmdlog/cmdlog_browser.h"

#include <QLabel>
#include <QTableWidget>

#include <filesystem>
#include <memory>

#include "cmdlog/cmdlog_file.h"
#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/cmdlog_open.h"
#include "cmdlog/cmdlog_path.h"
#include "cmdlog/cmdlog_host.h"
#include "cmdlog/cmdlog_state.h"
#include "link/link.h"
#include "model/app_state.h"
#include "model/model_catalogue.h"
#include "model/model_state.h"
#include "platform/bounded_wait.h"
#include "platform/log_root.h"
#include "platform/serial_port.h"
#include "platform/text_table.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"

namespace {

constexpr std::int16_t kTextNoDataToShow = 151;
constexpr std::int16_t kTextUnknownModel = 189;

void call(const std::function<void()>& f) {
    if (f) f();
}

QString chooseFile(const QString& title, const QString& filter) {
    return chooseFileToOpen(title, QString::fromStdString(logRoot().string()), filter);
}

// The stop command, and its confirmation once the interface accepted it: a
// saved log of another pacemaker type was opened while the port is open.
void stopInterface() {
    using namespace telemetry;
    const ExchangeResult stop = exchange(fixedRequest(Command::Stop));
    if (stop.outcome == ExchangeResult::Outcome::Accepted) exchange(fixedRequest(Command::StopConfirm));
}

// Takes a chosen file as the base name of every log that follows.
void takeChosenFile(const QString& path) {
    CommandLog& book = commandLog();
    book.LogFilePath = path;
    book.LogFileBase = QString::fromStdString(logBaseOfPath(path.toStdString()));
    book.LogFileChosen = true;
}

void placeParameterBytes(const std::vector<std::uint8_t>& para) {
    auto& image = appState().ParaImage;
    for (std::size_t i = 0; i < para.size() && kLogParaFirst + i < image.size(); ++i)
        image[kLogParaFirst + i] = para[i];
}

// True when a log of this serial and model is the log of the pacemaker
// interrogated in this session: the only one pacemaker commands may address.
bool ofInterrogatedPacemaker(const AppState& s, int serial, int modelCode) {
    const InterrogatedPacemaker& p = s.Interrogated;
    return p.known && p.serial() == serial && p.modelCode == modelCode;
}

// The interrogated pacemaker becomes the one in use again, with the image it
// reported; values placed from a log after this show as changes against it.
void takeInterrogatedPacemaker(AppState& s) {
    const InterrogatedPacemaker& p = s.Interrogated;
    s.ModelCode = p.modelCode;
    s.PacerType = s.PacerTypeByte = p.type;
    s.PacerSerHi = p.serHi;
    s.PacerSerLo = p.serLo;
    s.PacerSerial = p.serial();
    s.ParaImage = p.image;
}

// The identity, parameters and parameter sets the window shows.
void takePacemakerShown(AppState& s, const AppState& from) {
    s.ModelCode = from.ModelCode;
    s.PacerType = from.PacerType;
    s.PacerTypeByte = from.PacerTypeByte;
    s.PacerSerHi = from.PacerSerHi;
    s.PacerSerLo = from.PacerSerLo;
    s.PacerSerial = from.PacerSerial;
    s.ModelMenuIdx = from.ModelMenuIdx;
    s.WorkingParams = from.WorkingParams;
    s.ProgrammedParams = from.ProgrammedParams;
    s.ChangePending = from.ChangePending;
    s.ParaImage = from.ParaImage;
    s.Undecoded = from.Undecoded;
    s.BattCode = from.BattCode;
    s.BattVolts = from.BattVolts;
    s.PacerStatus = from.PacerStatus;
    s.RateHysOn = from.RateHysOn;
    s.AvHysOn = from.AvHysOn;
    s.RuleMsg = from.RuleMsg;
}

// Another pacemaker's log is about to be shown: the windows of the pacemaker
// in hand close while its state is still the one in use (a temporary program
// that ends logs into its own log), then that state is kept aside and the
// pacemaker commands go off. A second log shown keeps what was kept first.
void leavePacemakerInHand() {
    AppState& s = appState();
    if (s.PacemakerInHand) return;
    call(cmdlog::host().closePacemakerWindows);
    s.PacemakerInHand = std::make_shared<const AppState>(s);
    setCommandState(false, true);
}

// A command log as its opening reads it, before anything changes: the header,
// the first entry and what the opening makes of them.
struct LogOpening {
    std::filesystem::path log;
    LogHeaderRead head;
    std::optional<std::vector<std::uint8_t>> first;
    LogOpenPlan plan;
};

LogOpening readLogOpening(const std::filesystem::path& log) {
    LogOpening o{log, readLogHeader(log), std::nullopt, {}};
    if (!o.head.ok || !o.head.exists || o.head.empty) return o;
    o.first = readLogRecord(log, logEntryLength(o.head.header.Code), 2);
    std::optional<std::span<const std::uint8_t>> firstEntry;
    if (o.first) firstEntry = std::span<const std::uint8_t>(*o.first);
    const int mapped =
        modelFromCode(o.head.header.Code, static_cast<std::uint16_t>(o.head.header.serial()), CodeSource::LogHeader);
    o.plan = planLogOpen(o.head.header, firstEntry, mapped);
    return o;
}

// True when the log is the one of the pacemaker in hand. A file that names
// no pacemaker (missing, empty, unreadable) is none of its.
bool ofPacemakerInHand(const LogOpening& o) {
    return o.head.ok && o.head.exists && !o.head.empty && !o.plan.unknownModel &&
           ofInterrogatedPacemaker(appState(), o.head.header.serial(), o.plan.modelCode);
}

// Shows the command log of the opening: grid, model, serial, and the
// parameters of its first entry or the model's power-on defaults.
void showLog(QTableWidget* list1, const LogOpening& o);

// Opens the command log of a chosen file (its base name + ".iex") and shows
// it; every later entry and recording goes to that base name. A log of
// another pacemaker than the one in hand is shown for reading only.
void openChosenFile(QTableWidget* list1, const QString& path) {
    if (list1 == nullptr || path.isEmpty()) return;
    returnToPacemakerInHand();
    const LogOpening o = readLogOpening(withExtension(logBaseOfPath(path.toStdString()), kExtCmdLog));
    if (!ofPacemakerInHand(o)) leavePacemakerInHand();
    takeChosenFile(path);
    showLog(list1, o);
}

// The log's "ECG or threshold" handlers share everything but the filter.
void openWithViewer(const QString& filter, bool thresholdLog) {
    runWithLinkFreeAtTop([filter, thresholdLog] {
        const QString path = chooseFile(QString(), filter);
        if (path.isEmpty()) return;
        openChosenFile(mainLogGrid(), path);
        call(cmdlog::host().closeEcgViewer);
        if (auto& show = cmdlog::host().showEcgViewer) show(thresholdLog);
    });
}

}  // namespace

bool linkFreeAtTop() { return !telemetry::linkBusy() && waitsRunning() == 0; }

void runWithLinkFreeAtTop(std::function<void()> action, BesideTemporary temporary) {
    if (waitsRunning() == 0 && telemetry::standingRunHoldsLink()) {
        if (temporary == BesideTemporary::RunsBeside) {
            action();
            return;
        }
        // Ended as for a command: the claim ends the run and goes at once.
        const telemetry::LinkClaim endRun(telemetry::LinkClaim::Kind::Local);
    }
    runAfterKeptPresses(std::move(action));
}

void runAfterKeptPresses(std::function<void()> action) {
    // Presses kept for the link were made before: they are carried out
    // first, as they would have been had the link been free at each press
    // (the action may close the window they belong to).
    if (linkFreeAtTop() && telemetry::pressesKept() == 0) {
        action();
        return;
    }
    telemetry::runWhenLinkFree([action = std::move(action)]() mutable { runAfterKeptPresses(std::move(action)); });
}

void openCommandLog() {
    runWithLinkFreeAtTop([] {
        commandLog().LogFileChosen = false;
        openChosenFile(mainLogGrid(),
                       chooseFile(QStringLiteral("Open Pacemaker Log File"), QStringLiteral("(*.iex)")));
    });
}

void openEcgLog() { openWithViewer(QStringLiteral("*.mex"), false); }

void openThresholdLog() { openWithViewer(QStringLiteral("*.thx"), true); }

void listStartupLog() {
    QTableWidget* list1 = mainLogGrid();
    listCurrentLog(list1);
    attachCmdLogGrid(list1);
}

void returnToPacemakerInHand() {
    AppState& s = appState();
    if (!s.PacemakerInHand) return;
    const std::shared_ptr<const AppState> kept = std::move(s.PacemakerInHand);
    s.PacemakerInHand.reset();
    takePacemakerShown(s, *kept);
    // Its own log is the one in use again, listed in the grid.
    CommandLog& book = commandLog();
    book.LogFileChosen = false;
    const std::filesystem::path log = currentLogPath(kExtCmdLog);
    book.ListedLogName = book.LogName;
    book.ListedSerial = s.PacerSerial;
    if (QTableWidget* list1 = mainLogGrid()) {
        std::string error;
        if (!fillGridFromLog(list1, log, logEntryLength(s.ModelCode), false, &error)) reportLogFileError(error);
    }
    call(cmdlog::host().refreshPanel);
    const SerialPort* port = wandLink().port;
    setCommandState(kept->commandState.pacemakerCommands && port && port->isOpen(), s.commandState.interrogation);
}

namespace {

void showLog(QTableWidget* list1, const LogOpening& o) {
    AppState& s = appState();
    CommandLog& book = commandLog();
    SerialPort* port = wandLink().port;
    // The stream waiting is dropped; input a holder reads itself (a running
    // temporary program) is its own.
    if (port && port->isOpen() && telemetry::currentLinkMode().receiveEvent) {
        telemetry::recordRead(asBytes(port->readAll()));
        port->clearInput();
    }
    book.ListedLogName = QString::fromStdString(logNameOfPath(book.LogFilePath.toStdString()));
    clearLogGrid(list1);

    const LogHeaderRead& head = o.head;
    if (!head.ok) {
        reportLogFileError(head.error);
        return;
    }
    if (!head.exists || head.empty) return;
    book.LogHead = head.header;
    s.PacerSerHi = head.header.SerHi;
    s.PacerSerLo = head.header.SerLo;
    s.PacerSerial = head.header.serial();
    book.ListedSerial = s.PacerSerial;

    if (head.header.Code != s.PacerTypeByte) {
        s.PacerTypeByte = head.header.Code;
        if (port && port->isOpen()) stopInterface();
    }

    const std::size_t recLen = logEntryLength(head.header.Code);
    std::string error;
    if (!fillGridFromLog(list1, o.log, recLen, false, &error)) {
        reportLogFileError(error);
        return;
    }
    const auto& first = o.first;
    const LogOpenPlan& plan = o.plan;
    s.ModelCode = static_cast<std::int16_t>(plan.modelCode);
    if (plan.unknownModel) {
        showMessage(QString::fromStdString(numberedText(kTextUnknownModel)), QStringLiteral("OK"), QString(),
                    QStringLiteral("info"));
        call(cmdlog::host().showUnknownModel);
        return;
    }
    if (first) {
        if (isNewerFamily(head.header.Code))
            book.LogEntryN = CmdLogRecN::fromBytes(*first);
        else
            book.LogEntry = CmdLogRec::fromBytes(*first);
    }
    if (ofPacemakerInHand(o)) {
        // The log of the pacemaker in hand: the panel keeps what it reported;
        // the log's values come in only by a double-click, as changes.
        takeInterrogatedPacemaker(s);
        call(cmdlog::host().decodeImage);
        s.ProgrammedParams = s.Interrogated.programmed;
        book.ListedSerial = s.PacerSerial;
    } else if (!plan.para.empty()) {
        placeParameterBytes(plan.para);
        call(cmdlog::host().decodeImage);
        saveParaState(s);
    } else if (plan.loadDefaults) {
        if (plan.paraImage30) s.ParaImage[30] = *plan.paraImage30;
        if (plan.clearRateHys) s.RateHysOn = 0;
        if (plan.modelMenuIdx) s.ModelMenuIdx = static_cast<std::int16_t>(*plan.modelMenuIdx);
        call(cmdlog::host().loadPowerOnDefaults);
    }
    call(cmdlog::host().refreshPanel);
    if (const auto size = logFileSize(o.log); size && logEndsInsideEntry(*size, recLen)) {
        showMessage(QStringLiteral("The command log %1 ends inside an entry; the last entry is incomplete.")
                        .arg(QString::fromStdString(o.log.string())),
                    QStringLiteral("OK"), QString(), QStringLiteral("info"));
    }
}

}  // namespace

void loadLogRow(QTableWidget* list1) {
    if (list1 == nullptr || !linkFreeAtTop()) return;
    AppState& s = appState();
    CommandLog& book = commandLog();
    call(cmdlog::host().closeEcgViewer);
    const std::filesystem::path log = withExtension(book.LogFileBase.toStdString(), kExtCmdLog);
    const LogHeaderRead head = readLogHeader(log);
    if (!head.ok || !head.exists) {
        reportLogFileError(head.ok ? "No command log " + log.string() : head.error);
        return;
    }
    const bool interrogated = ofInterrogatedPacemaker(s, head.header.serial(), s.ModelCode);
    if (!interrogated) leavePacemakerInHand();
    book.LogHead = head.header;
    if (interrogated) {
        takeInterrogatedPacemaker(s);
    } else {
        s.PacerType = head.header.Code;
        s.PacerSerHi = head.header.SerHi;
        s.PacerSerLo = head.header.SerLo;
        s.PacerSerial = head.header.serial();
    }
    if (const auto& show = cmdlog::host().showSerial)
        show(QString::fromStdString(serialLabelFor(head.header.Code, s.PacerSerial)));

    const bool newer = isNewerFamily(head.header.Code);
    const std::size_t recLen = newer ? kCmdLogRecNLen : kCmdLogRecLen;
    const long recordNo = gridRowRecord(list1, list1->currentRow());
    const auto entry = recordNo >= 2 ? readLogRecord(log, recLen, recordNo) : std::nullopt;
    std::optional<std::span<const std::uint8_t>> entrySpan;
    if (entry) {
        entrySpan = std::span<const std::uint8_t>(*entry);
        if (newer)
            book.LogEntryN = CmdLogRecN::fromBytes(*entry);
        else
            book.LogEntry = CmdLogRec::fromBytes(*entry);
    }
    const RowLoadPlan plan = planRowLoad(head.header.Code, entrySpan);
    switch (plan.kind) {
        case RowLoadPlan::Kind::Params:
            placeParameterBytes(plan.para);
            call(cmdlog::host().decodeImage);
            // Against the pacemaker in hand the log's values are changes,
            // marked, so Program writes them knowingly.
            if (interrogated) s.ProgrammedParams = s.Interrogated.programmed;
            call(cmdlog::host().refreshPanel);
            break;
        case RowLoadPlan::Kind::OlderStatistics:
        case RowLoadPlan::Kind::NewerStatistics:
            if (auto& show = cmdlog::host().showStatistics) show(plan.kind == RowLoadPlan::Kind::NewerStatistics);
            break;
        case RowLoadPlan::Kind::NoData:
            showMessage(QString::fromStdString(numberedText(kTextNoDataToShow)), QStringLiteral("OK"), QString(),
                        QStringLiteral("info"));
            break;
    }
    // Pacemaker commands only for the pacemaker interrogated in this session,
    // never for a serial taken from a log's own header.
    setCommandState(interrogated, true);
}

void markLogRow(QTableWidget* list1) {
    if (QTableWidgetItem* item = list1->currentItem()) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
    }
    call(cmdlog::host().markSelection);
}

void unmarkLogRow(QTableWidget* list1, int row) {
    if (QTableWidgetItem* item = list1->item(row, 0)) {
        QFont f = item->font();
        f.setBold(false);
        item->setFont(f);
    }
}

void attachCmdLogGrid(QTableWidget* list1) {
    static constexpr char kAttached[] = "cmdLogHandlersAttached";
    if (list1 == nullptr || list1->property(kAttached).toBool()) return;
    list1->setProperty(kAttached, true);
    QObject::connect(list1, &QTableWidget::cellClicked, list1, [list1](int, int) { markLogRow(list1); });
    QObject::connect(list1, &QTableWidget::cellDoubleClicked, list1, [list1](int, int) { loadLogRow(list1); });
    QObject::connect(list1, &QTableWidget::currentCellChanged, list1,
                     [list1](int, int, int previousRow, int) { unmarkLogRow(list1, previousRow); });
}
