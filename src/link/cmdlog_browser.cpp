/*
 * Opens a saved command log, shows it in the main grid and loads what it holds into the shared
 * AppState. A menu click picks a file, takeChosenFile stores its base name, and OpenLogFile reads
 * the command log of that base, fills the grid and loads the first entry's parameters or the
 * model's power-on defaults. A double-click on a row rereads the file through the same
 * LogFileBase, so the base must be set by then. planLogOpen and planRowLoad decide what to load;
 * the code here carries the plan out and reaches other parts of the program through the hooks in
 * cmdLogServices().
 */
#include "link/cmdlog_browser.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTableWidget>

#include <filesystem>

#include "link/cmdlog_file.h"
#include "link/cmdlog_listing.h"
#include "link/cmdlog_open.h"
#include "link/cmdlog_path.h"
#include "link/cmdlog_services.h"
#include "model/model_catalogue.h"
#include "platform/serial_port.h"
#include "shell/app_state.h"
#include "link/shell_hooks.h"
#include "model/model_state.h"
#include "shell/log_root.h"
#include "shell/message_box.h"
#include "shell/text_table.h"
#include "shell/windows.h"

namespace {

constexpr int kReceiveThreshold = 46;
constexpr std::int16_t kTextNoDataToShow = 151;
constexpr std::int16_t kTextUnknownModel = 189;

// Calling an empty std::function throws, so a hook that nobody has set is skipped here.
void call(const std::function<void()>& f) {
    if (f) f();
}

// A set openFileName hook replaces Qt's dialog; both start in the log root. Qt's dialog returns an
// empty string when cancelled, which takeChosenFile reads as no choice.
QString chooseFile(const QString& title, const QString& filter) {
    const QString folder = QString::fromStdString(logRoot().string());
    if (auto& dialog = cmdLogServices().openFileName) return dialog(title, folder, filter);
    return QFileDialog::getOpenFileName(mainWindow(), title, folder, filter);
}

// Takes a chosen file as the base name of every log that follows.
bool takeChosenFile(const QString& path) {
    if (path.isEmpty()) return false;
    AppState& s = appState();
    s.LogFilePath = path;
    // OpenLogFile puts the command log's extension on this base, so choosing an ECG or threshold
    // log still opens the command log beside it.
    s.LogFileBase = QString::fromStdString(logBaseOfPath(path.toStdString()));
    s.LogFileChosen = true;
    return true;
}

// Byte i lands at kLogParaFirst + i. The image in front of that keeps its values, and bytes that
// would run past its end are dropped.
void placeParameterBytes(const std::vector<std::uint8_t>& para) {
    auto& image = appState().ParaImage;
    for (std::size_t i = 0; i < para.size() && kLogParaFirst + i < image.size(); ++i)
        image[kLogParaFirst + i] = para[i];
}

// The log's "ECG or threshold" handlers share everything but the filter.
void openWithViewer(QTableWidget* list1, const QString& filter, bool thresholdLog) {
    if (!takeChosenFile(chooseFile(QString(), filter))) return;
    // OpenLogFile returns no result, so the viewer is shown even if the command log could not be
    // listed.
    OpenLogFile(list1);
    call(cmdLogServices().closeEcgViewer);
    if (auto& show = cmdLogServices().showEcgViewer) show(thresholdLog);
}

// Null when there is no main window or it has no child label of that object name; callers must
// check.
QLabel* mainLabel(const char* name) {
    QWidget* main = mainWindow();
    return main ? main->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
}

}  // namespace

void openlog_Click(int) {
    QCoreApplication::processEvents();
    // Cleared before the dialog, so a cancelled choice leaves it false. The ECG and threshold
    // handlers leave it as it was on cancel.
    appState().LogFileChosen = false;
    if (!takeChosenFile(chooseFile(QStringLiteral("Open Pacemaker Log File"), QStringLiteral("(*.iex)"))))
        return;
    OpenLogFile(mainLogGrid());
}

void eclog_Click(int) { openWithViewer(mainLogGrid(), QStringLiteral("*.mex"), false); }

void thrlog_Click(int) { openWithViewer(mainLogGrid(), QStringLiteral("*.thx"), true); }

// The handlers are attached after the listing, so on a grid's first call the filling triggers none
// of them.
void open_startup_log() {
    QTableWidget* list1 = mainLogGrid();
    listCurrentLog(list1);
    attachCmdLogGrid(list1);
}

// Works in stages that each may end the call: header, grid, model, then parameters. What earlier
// stages stored in AppState stays when a later one stops.
void OpenLogFile(QTableWidget* list1) {
    if (list1 == nullptr) return;
    AppState& s = appState();
    SerialPort* port = s.MSComm1;
    // Bytes that were waiting on the open port are read and thrown away before the log's data goes
    // into the state.
    if (port && port->isOpen()) {
        port->readAll();
        port->clearInput();
    }
    // Set and cleared before the file is read, so a log that fails to open leaves an empty grid
    // instead of the previous log's rows.
    s.ListedLogName = QString::fromStdString(logNameOfPath(s.LogFilePath.toStdString()));
    clearLogGrid(list1);

    const std::filesystem::path log = withExtension(s.LogFileBase.toStdString(), kExtCmdLog);
    const LogHeaderRead head = readLogHeader(log);
    if (!head.ok) {
        reportLogFileError(head.error);
        return;
    }
    // A missing or empty log is no error here: the call ends silently with the grid cleared.
    if (!head.exists || head.empty) return;
    s.LogHead = head.header;
    s.PacerSerHi = head.header.SerHi;
    s.PacerSerLo = head.header.SerLo;
    s.PacerSerial = head.header.serial();
    // Remembered so that list1_DblClick can tell whether the log it reads belongs to the same
    // pacemaker as the one listed here.
    s.ListedSerial = s.PacerSerial;

    // The interface is stopped only if the log's type differs from the current one and the port is
    // open; the new type byte is stored either way.
    if (head.header.Code != s.PacerTypeByte) {
        s.PacerTypeByte = head.header.Code;
        if (port && port->isOpen()) call(cmdLogServices().stopInterface);
    }
    if (port) port->setReceiveThreshold(kReceiveThreshold);

    // Entry length depends on the header's code, so the header has to be read before any entry can
    // be located.
    const std::size_t recLen = logEntryLength(head.header.Code);
    std::string error;
    if (!fillGridFromLog(list1, log, recLen, false, &error)) {
        reportLogFileError(error);
        return;
    }
    // Record 1 is the header, so 2 is the first entry; a log with only a header gives nullopt.
    // firstEntry merely views the bytes of `first`, which must therefore outlive it.
    const auto first = readLogRecord(log, recLen, 2);
    std::optional<std::span<const std::uint8_t>> firstEntry;
    if (first) firstEntry = std::span<const std::uint8_t>(*first);
    const int mapped = model_from_code(head.header.Code, static_cast<std::uint16_t>(head.header.serial()),
                                       CodeSource::LogHeader);
    const LogOpenPlan plan = planLogOpen(head.header, firstEntry, mapped);

    s.ModelCode = static_cast<std::int16_t>(plan.modelCode);
    // An unknown model ends the call with the grid filled and ModelCode already stored, but with
    // no parameters loaded.
    if (plan.unknownModel) {
        spmsgbox(QString::fromStdString(get_res_str(kTextUnknownModel)), QStringLiteral("OK"), QString(),
                 QStringLiteral("info"));
        call(cmdLogServices().showUnknownModel);
        return;
    }
    if (first) {
        // The two families have different record layouts and separate state fields; the field of
        // the other family keeps its old content.
        if (isNewerFamily(head.header.Code))
            s.LogEntryN = CmdLogRecN::fromBytes(*first);
        else
            s.LogEntry = CmdLogRec::fromBytes(*first);
    }
    // The bytes must be in ParaImage before decodePara is called, and the state is saved after it.
    // Without parameter bytes the plan may ask for the defaults instead, and its optional values
    // are set before that hook runs.
    if (!plan.para.empty()) {
        placeParameterBytes(plan.para);
        call(cmdLogServices().decodePara);
        saveParaState(s);
    } else if (plan.loadDefaults) {
        if (plan.paraImage30) s.ParaImage[30] = *plan.paraImage30;
        if (plan.clearRateHys) s.RateHysOn = 0;
        if (plan.modelMenuIdx) s.ModelMenuIdx = static_cast<std::int16_t>(*plan.modelMenuIdx);
        call(cmdLogServices().loadPowerOnDefaults);
    }
    call(cmdLogServices().updateScreen);
    // Checked last, so a log with a cut-off end is still listed and loaded before the user is
    // told.
    if (const auto size = logFileSize(log); size && logEndsInsideEntry(*size, recLen)) {
        spmsgbox(QStringLiteral("The command log %1 ends inside an entry; the last entry is incomplete.")
                     .arg(QString::fromStdString(log.string())),
                 QStringLiteral("OK"), QString(), QStringLiteral("info"));
    }
}

void list1_DblClick(QTableWidget* list1) {
    if (list1 == nullptr) return;
    AppState& s = appState();
    call(cmdLogServices().closeEcgViewer);
    const std::filesystem::path log = withExtension(s.LogFileBase.toStdString(), kExtCmdLog);
    const LogHeaderRead head = readLogHeader(log);
    if (!head.ok || !head.exists) {
        // readLogHeader gives no error text for a missing file, so the text is made here. Unlike
        // OpenLogFile, a double-click reports that case.
        reportLogFileError(head.ok ? "No command log " + log.string() : head.error);
        return;
    }
    s.LogHead = head.header;
    s.PacerType = head.header.Code;
    s.PacerSerHi = head.header.SerHi;
    s.PacerSerLo = head.header.SerLo;
    s.PacerSerial = head.header.serial();
    if (QLabel* sno = mainLabel("sno"))
        sno->setText(QString::fromStdString(serialLabelFor(head.header.Code, s.PacerSerial)));

    const bool newer = isNewerFamily(head.header.Code);
    const std::size_t recLen = newer ? kCmdLogRecNLen : kCmdLogRecLen;
    const long recordNo = gridRowRecord(list1, list1->currentRow());
    // Numbers below 2 name no entry; planRowLoad then gets nullopt, as it does when the record
    // cannot be read.
    const auto entry = recordNo >= 2 ? readLogRecord(log, recLen, recordNo) : std::nullopt;
    std::optional<std::span<const std::uint8_t>> entrySpan;
    if (entry) {
        entrySpan = std::span<const std::uint8_t>(*entry);
        if (newer)
            s.LogEntryN = CmdLogRecN::fromBytes(*entry);
        else
            s.LogEntry = CmdLogRec::fromBytes(*entry);
    }
    const RowLoadPlan plan = planRowLoad(head.header.Code, entrySpan);
    switch (plan.kind) {
    case RowLoadPlan::Kind::Params:
        placeParameterBytes(plan.para);
        call(cmdLogServices().decodePara);
        call(cmdLogServices().updateScreen);
        break;
    case RowLoadPlan::Kind::OlderStatistics:
    case RowLoadPlan::Kind::NewerStatistics:
        if (auto& show = cmdLogServices().showStatistics)
            show(plan.kind == RowLoadPlan::Kind::NewerStatistics);
        break;
    case RowLoadPlan::Kind::NoData:
        spmsgbox(QString::fromStdString(get_res_str(kTextNoDataToShow)), QStringLiteral("OK"), QString(),
                 QStringLiteral("info"));
        break;
    }
    // Runs after every kind of plan, including the one without data. The first argument is true
    // while the serial just read equals the one OpenLogFile listed.
    if (auto& butStat = cmdLogServices().butStat) {
        if (s.PacerSerial == s.ListedSerial)
            butStat(true, true);
        else
            butStat(false, true);
    }
}

void list1_Click(QTableWidget* list1) {
    if (QTableWidgetItem* item = list1->currentItem()) {
        QFont f = item->font();
        f.setBold(true);
        item->setFont(f);
    }
    call(cmdLogServices().chkActiveCtrl);
}

// Unbolds the item in column 0 of the row that was left. With no previous cell Qt passes row -1,
// for which item() returns null.
void list1_LeaveCell(QTableWidget* list1, int row) {
    if (QTableWidgetItem* item = list1->item(row, 0)) {
        QFont f = item->font();
        f.setBold(false);
        item->setFont(f);
    }
}

void attachCmdLogGrid(QTableWidget* list1) {
    static constexpr char kAttached[] = "cmdLogHandlersAttached";
    // Qt cannot detect duplicate connections to lambdas, so a property on the grid marks it as
    // attached. A second set of connections would run each handler twice per signal.
    if (list1 == nullptr || list1->property(kAttached).toBool()) return;
    list1->setProperty(kAttached, true);
    QObject::connect(list1, &QTableWidget::cellClicked, list1, [list1](int, int) { list1_Click(list1); });
    QObject::connect(list1, &QTableWidget::cellDoubleClicked, list1,
                     [list1](int, int) { list1_DblClick(list1); });
    QObject::connect(list1, &QTableWidget::currentCellChanged, list1,
                     [list1](int, int, int previousRow, int) { list1_LeaveCell(list1, previousRow); });
}
