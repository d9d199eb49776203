#include "cmdlog/cmdlog_browser.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTableWidget>

#include <filesystem>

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
bool takeChosenFile(const QString& path) {
    if (path.isEmpty()) return false;
    CommandLog& book = commandLog();
    book.LogFilePath = path;
    book.LogFileBase = QString::fromStdString(logBaseOfPath(path.toStdString()));
    book.LogFileChosen = true;
    return true;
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

// The log's "ECG or threshold" handlers share everything but the filter.
void openWithViewer(QTableWidget* list1, const QString& filter, bool thresholdLog) {
    if (!takeChosenFile(chooseFile(QString(), filter))) return;
    openChosenLog(list1);
    call(cmdlog::host().closeEcgViewer);
    if (auto& show = cmdlog::host().showEcgViewer) show(thresholdLog);
}

}  // namespace

void openCommandLog() {
    QCoreApplication::processEvents();
    commandLog().LogFileChosen = false;
    if (!takeChosenFile(chooseFile(QStringLiteral("Open Pacemaker Log File"), QStringLiteral("(*.iex)")))) return;
    openChosenLog(mainLogGrid());
}

void openEcgLog() { openWithViewer(mainLogGrid(), QStringLiteral("*.mex"), false); }

void openThresholdLog() { openWithViewer(mainLogGrid(), QStringLiteral("*.thx"), true); }

void listStartupLog() {
    QTableWidget* list1 = mainLogGrid();
    listCurrentLog(list1);
    attachCmdLogGrid(list1);
}

void openChosenLog(QTableWidget* list1) {
    if (list1 == nullptr) return;
    AppState& s = appState();
    CommandLog& book = commandLog();
    SerialPort* port = wandLink().port;
    // The stream waiting is dropped; input a holder reads itself (a running
    // temporary program) is its own.
    if (port && port->isOpen() && telemetry::currentLinkMode().receiveEvent) {
        port->readAll();
        port->clearInput();
    }
    book.ListedLogName = QString::fromStdString(logNameOfPath(book.LogFilePath.toStdString()));
    clearLogGrid(list1);

    const std::filesystem::path log = withExtension(book.LogFileBase.toStdString(), kExtCmdLog);
    const LogHeaderRead head = readLogHeader(log);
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
    if (!fillGridFromLog(list1, log, recLen, false, &error)) {
        reportLogFileError(error);
        return;
    }
    const auto first = readLogRecord(log, recLen, 2);
    std::optional<std::span<const std::uint8_t>> firstEntry;
    if (first) firstEntry = std::span<const std::uint8_t>(*first);
    const int mapped =
        modelFromCode(head.header.Code, static_cast<std::uint16_t>(head.header.serial()), CodeSource::LogHeader);
    const LogOpenPlan plan = planLogOpen(head.header, firstEntry, mapped);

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
    if (ofInterrogatedPacemaker(s, head.header.serial(), plan.modelCode)) {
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
    if (const auto size = logFileSize(log); size && logEndsInsideEntry(*size, recLen)) {
        showMessage(QStringLiteral("The command log %1 ends inside an entry; the last entry is incomplete.")
                        .arg(QString::fromStdString(log.string())),
                    QStringLiteral("OK"), QString(), QStringLiteral("info"));
    }
}

void loadLogRow(QTableWidget* list1) {
    if (list1 == nullptr) return;
    AppState& s = appState();
    CommandLog& book = commandLog();
    call(cmdlog::host().closeEcgViewer);
    const std::filesystem::path log = withExtension(book.LogFileBase.toStdString(), kExtCmdLog);
    const LogHeaderRead head = readLogHeader(log);
    if (!head.ok || !head.exists) {
        reportLogFileError(head.ok ? "No command log " + log.string() : head.error);
        return;
    }
    book.LogHead = head.header;
    const bool interrogated = ofInterrogatedPacemaker(s, head.header.serial(), s.ModelCode);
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
