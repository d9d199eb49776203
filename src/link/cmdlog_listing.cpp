/*
 * Keeps command log entries in step between a one-column grid and the log file of the current
 * pacemaker. logCommandEvent puts the message and record type into the shared AppState, and from
 * there listdisp or listdisp_N leads to appendEntry, which stamps the text, refills the grid when
 * another log was listed, adds the row and appends the record. currentLogPath rebuilds the file
 * name held in that state, so it has to run before the name is compared. Rows carry their record
 * number as item data, which lets a grid row be traced back to its record.
 */
#include "link/cmdlog_listing.h"
#include "model/model_catalogue.h"

#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableWidget>

#include <cmath>

#include "link/cmdlog_file.h"
#include "link/cmdlog_path.h"
#include "link/cmdlog_record.h"
#include "link/cmdlog_services.h"
#include "shell/app_state.h"
#include "shell/busy_window.h"
#include "shell/log_folders.h"
#include "shell/log_root.h"
#include "shell/message_box.h"
#include "shell/windows.h"

namespace {

constexpr int kRecordRole = Qt::UserRole;
constexpr double kRowHeightFactor = 1.5;
// A line break is a carriage return in the stored text and a line feed in the grid; addLogRow
// swaps one way and gridRowText swaps back.
constexpr QChar kStoredBreak = u'\r';
constexpr QChar kShownBreak = u'\n';

// Sets a row's height to 1.5 times the height of its text in the grid's font.
void fitRowHeight(QTableWidget* list1, int row) {
    const QTableWidgetItem* item = list1->item(row, 0);
    if (item == nullptr) return;
    const QFontMetrics metrics(item->font());
    // A column of width 0 would leave the text no room to wrap in, so at least 1 pixel is used.
    // The huge rectangle height only keeps the measurement from being bounded: a box 15 pixels
    // high gives 22.5, rounded to a row of 23.
    const int width = std::max(1, list1->columnWidth(0));
    const QRect box = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, item->text());
    list1->setRowHeight(row, static_cast<int>(std::lround(box.height() * kRowHeightFactor)));
}

// Null is accepted because currentItem() is null while no cell of the grid has been made current.
void setBold(QTableWidgetItem* item, bool bold) {
    if (item == nullptr) return;
    QFont f = item->font();
    f.setBold(bold);
    item->setFont(f);
}

}  // namespace

void clearLogGrid(QTableWidget* list1) {
    list1->clearContents();
    list1->setRowCount(0);
    if (list1->columnCount() != 1) list1->setColumnCount(1);
    list1->setWordWrap(true);
}

namespace {

// One entry, older or newer layout: stamp, header, reload, row, write.
void appendEntry(QTableWidget* list1, bool newer) {
    AppState& s = appState();
    const std::string text = stampLogMsg(toLogBytes(s.LogMsg), currentLogClock(), newer);
    const CmdLogHeader ownHeader{static_cast<std::uint8_t>(s.ModelCode), s.PacerSerHi, s.PacerSerLo};
    std::optional<CmdLogHeader> header;
    if (!s.SkipLogHeader) {
        s.LogHead = SaveHeader(s.ParaImage);
        // Before any pacemaker reported its code the image holds none: a
        // header of zeros would make the log unreadable, so the log keeps its
        // header (a new log gets its own model and serial).
        if (s.LogHead.Code != 0) header = s.LogHead;
    }
    // The skip holds for one entry only; the next one considers the header again unless its caller
    // sets the flag anew.
    s.SkipLogHeader = false;
    if (list1 == nullptr) list1 = mainLogGrid();

    // Must come before the reload test: when no file was chosen by hand, this call renews
    // s.LogName, which the newer layout compares below.
    const std::filesystem::path path = currentLogPath(kExtCmdLog);
    const std::size_t recLen = newer ? kCmdLogRecNLen : kCmdLogRecLen;
    const int serial = 256 * s.PacerSerHi + s.PacerSerLo;
    bool reload = false;
    // The newer layout notices a change of log by file name, the older one by serial number alone.
    // With bytes 13 and 62 the serial is 256 * 13 + 62 = 3390.
    if (newer) {
        reload = s.LogName != s.ListedLogName;
        if (reload) {
            s.ListedLogName = s.LogName;
            s.ListedSerial = serial;
        }
    } else {
        reload = serial != s.ListedSerial;
        if (reload) s.ListedSerial = serial;
    }
    // Refilling happens before the new entry is written, so the file does not hold it yet and the
    // row added below shows it once, not twice. A failed refill is reported, but the entry is
    // still added and written.
    if (reload && list1 != nullptr) {
        std::string error;
        if (!fillGridFromLog(list1, path, recLen, false, &error)) reportLogFileError(error);
    }
    if (Fbbord* busy = Fbbord::loaded()) busy->raise();

    // The grid shows the whole text; the file keeps its first 60 characters.
    if (list1 != nullptr) {
        // Record number 0 marks a row whose entry is not in the file yet; it is replaced after a
        // successful write and stays 0 after a failed one.
        addLogRow(list1, fromLogBytes(text), 0);
        showNewestRow(list1);
    }

    // A family folder removed since start-up comes back, so no entry is lost.
    std::error_code ec;
    if (!s.LogFileChosen && !std::filesystem::is_directory(path.parent_path(), ec)) createLogFolders(logRoot());
    LogWriteResult written;
    if (newer) {
        // LogEntryN lives in the shared state: logCommandEvent has already set its RecType, and
        // the text and parameters are filled in here just before its bytes are written.
        storeTextField(s.LogEntryN.Text, code_txt(text));
        copy_para_log_N(s.LogEntryN, s.ParaImage);
        written = appendLogEntry(path, recLen, s.LogEntryN.bytes(), header, ownHeader);
    } else {
        storeTextField(s.LogEntry.Text, code_txt(text));
        copy_para_log(s.LogEntry, s.ParaImage);
        written = appendLogEntry(path, recLen, s.LogEntry.bytes(), header, ownHeader);
    }
    // The entry's row is still the last one, so the record number returned by the write goes
    // there.
    if (written.ok && list1 != nullptr) {
        list1->item(list1->rowCount() - 1, 0)
            ->setData(kRecordRole, QVariant::fromValue<qlonglong>(written.recordNo));
    }
    // The message is cleared even when the write failed, so it is not carried over to a later
    // entry.
    s.LogMsg.clear();
    if (!written.ok) reportLogFileError(written.error);
    if (auto& initEcg = cmdLogServices().initEcg) initEcg();
}

}  // namespace

// Latin-1 makes one byte of each QChar, and passing the size keeps zero bytes inside the text
// instead of ending it there.
std::string toLogBytes(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString fromLogBytes(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::filesystem::path currentLogPath(std::string_view ext) {
    AppState& s = appState();
    if (!s.LogFileChosen) {
        const auto name = LogPath(s.ModelCode, static_cast<std::uint16_t>(256 * s.PacerSerHi + s.PacerSerLo));
        // A model code without a row leaves base and name as they were, so the log built last
        // stays in use. A file chosen by hand skips this block and keeps its own base.
        if (name) {
            s.LogFileBase = QString::fromStdString(logFileBase(logRoot(), *name).string());
            s.LogName = QString::fromStdString(name->name);
        }
    }
    if (s.LogFileBase.isEmpty()) {
        // No name was ever built (no model yet): the log of the start-up model.
        const auto name = LogPath(25, static_cast<std::uint16_t>(256 * s.PacerSerHi + s.PacerSerLo));
        s.LogFileBase = QString::fromStdString(logFileBase(logRoot(), *name).string());
        s.LogName = QString::fromStdString(name->name);
    }
    const std::filesystem::path path = withExtension(s.LogFileBase.toStdString(), ext);
    s.LogFilePath = QString::fromStdString(path.string());
    return path;
}

QTableWidget* mainLogGrid() {
    QWidget* main = mainWindow();
    return main ? main->findChild<QTableWidget*>(QStringLiteral("list1")) : nullptr;
}

void listCurrentLog(QTableWidget* list1) {
    AppState& s = appState();
    const std::filesystem::path path = currentLogPath(kExtCmdLog);
    const auto size = logFileSize(path);
    std::string error;
    // A missing or empty file gets a header with the current model and serial instead of being
    // listed; the family folders are created first if the log's folder is gone, but not for a file
    // chosen by hand.
    if (!size || *size < 1) {
        std::error_code ec;
        if (!s.LogFileChosen && !std::filesystem::is_directory(path.parent_path(), ec)) createLogFolders(logRoot());
        const CmdLogHeader own{static_cast<std::uint8_t>(s.ModelCode), s.PacerSerHi, s.PacerSerLo};
        const LogWriteResult written = writeLogHeader(path, own);
        if (!written.ok) reportLogFileError(written.error);
    } else if (list1 != nullptr && !fillGridFromLog(list1, path, logEntryLength(s.ModelCode), true, &error)) {
        reportLogFileError(error);
    }
}

void listdisp(QTableWidget* list1) { appendEntry(list1, false); }

void listdisp_N(QTableWidget* list1) { appendEntry(list1, true); }

void logCommandEvent(const QString& text, std::uint8_t recType, bool skipHeader) {
    AppState& s = appState();
    s.LogMsg = text;
    s.SkipLogHeader = skipHeader;
    // The family decides both the record that receives the type and the layout that is written;
    // the two must match, or the type would land in the record that is not saved.
    if (isNewerFamily(s.ModelCode)) {
        s.LogEntryN.RecType = recType;
        listdisp_N();
    } else {
        s.LogEntry.RecType = recType;
        listdisp();
    }
}

bool fillGridFromLog(QTableWidget* list1, const std::filesystem::path& log, std::size_t recLen,
                     bool skipBlankEntries, std::string* error) {
    // The grid is emptied before the file is read, so a failed read leaves it without rows rather
    // than showing the former log.
    clearLogGrid(list1);
    const LogFileContents contents = readLogFile(log, recLen);
    if (!contents.ok) {
        if (error) *error = contents.error;
        return false;
    }
    long recordNo = 2;
    for (const auto& rec : contents.records) {
        // Numbers start at 2 and advance for skipped entries too: if the first record is skipped,
        // the second still gets 3, so a number follows the position in the file, not the row.
        const long thisRecord = recordNo++;
        const std::string text = entryText(rec);
        if (!skipBlankEntries) {
            addLogRow(list1, fromLogBytes(text), thisRecord);
        } else if (!text.starts_with("   ")) {
            const auto first = text.find_first_not_of(' ');
            const auto last = text.find_last_not_of(' ');
            addLogRow(list1, first == std::string::npos ? QString() : fromLogBytes(text.substr(first, last - first + 1)),
                      thisRecord);
        }
    }
    if (list1->rowCount() > 0) showNewestRow(list1);
    return true;
}

void addLogRow(QTableWidget* list1, const QString& text, long recordNo) {
    if (list1->columnCount() != 1) list1->setColumnCount(1);
    const int row = list1->rowCount();
    list1->setRowCount(row + 1);
    QString shown = text;
    shown.replace(kStoredBreak, kShownBreak);
    auto* item = new QTableWidgetItem(shown);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setData(kRecordRole, QVariant::fromValue<qlonglong>(recordNo));
    // The table takes ownership of the item here. The height is fitted afterwards because
    // fitRowHeight reads the text and font from the item in the grid.
    list1->setItem(row, 0, item);
    list1->setWordWrap(true);
    fitRowHeight(list1, row);
}

void showNewestRow(QTableWidget* list1) {
    const int last = list1->rowCount() - 1;
    if (last < 0) return;
    // The old current row loses its bold type before the current cell moves; afterwards
    // currentItem() would already be the newest row.
    setBold(list1->currentItem(), false);
    list1->setCurrentCell(last, 0);
    setBold(list1->item(last, 0), true);
    list1->scrollToItem(list1->item(last, 0), QAbstractItemView::PositionAtTop);
}

QString gridRowText(const QTableWidget* list1, int row) {
    const QTableWidgetItem* item = list1->item(row, 0);
    if (item == nullptr) return {};
    QString text = item->text();
    text.replace(kShownBreak, kStoredBreak);
    return text;
}

long gridRowRecord(const QTableWidget* list1, int row) {
    const QTableWidgetItem* item = list1->item(row, 0);
    // 0 stands for a missing item as well as for a row whose entry has no record in the file.
    return item == nullptr ? 0 : static_cast<long>(item->data(kRecordRole).toLongLong());
}

void reportLogFileError(const std::string& error) {
    spmsgbox(QString::fromStdString(error), QStringLiteral("OK"), QString(), QStringLiteral("crit"));
}
