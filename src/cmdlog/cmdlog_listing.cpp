#include "cmdlog/cmdlog_listing.h"

#include <QDateTime>
#include <QFont>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "cmdlog/cmdlog_appends.h"
#include "cmdlog/cmdlog_browser.h"
#include "cmdlog/cmdlog_file.h"
#include "cmdlog/cmdlog_path.h"
#include "cmdlog/cmdlog_record.h"
#include "cmdlog/cmdlog_host.h"
#include "cmdlog/cmdlog_state.h"
#include "cmdlog/journal.h"
#include "link/exchange.h"
#include "model/app_state.h"
#include "model/model_catalogue.h"
#include "platform/bounded_wait.h"
#include "platform/busy_indicator.h"
#include "platform/log_folders.h"
#include "platform/log_root.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"

namespace {

constexpr int kRecordRole = Qt::UserRole;
constexpr int kWaitingRole = Qt::UserRole + 1;  // the number of an entry that waits for its log
constexpr double kRowHeightFactor = 1.5;
constexpr QChar kStoredBreak = u'\r';
constexpr QChar kShownBreak = u'\n';

// Sets a row's height to 1.5 times the height of its text in the grid's font.
void fitRowHeight(QTableWidget* list1, int row) {
    const QTableWidgetItem* item = list1->item(row, 0);
    if (item == nullptr) return;
    const QFontMetrics metrics(item->font());
    const int width = std::max(1, list1->columnWidth(0));
    const QRect box = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, item->text());
    list1->setRowHeight(row, static_cast<int>(std::lround(box.height() * kRowHeightFactor)));
}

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

void markRowWaiting(QTableWidget* list1, int row, std::uint64_t number) {
    if (QTableWidgetItem* item = list1->item(row, 0))
        item->setData(kWaitingRole, QVariant::fromValue<qulonglong>(number));
}

int lastRow(const QTableWidget* list1) { return list1 != nullptr ? list1->rowCount() - 1 : -1; }

// The row of the entry that waited as `number`; -1 when the grid lists it no
// longer.
int rowWaitingAs(const QTableWidget* list1, std::uint64_t number) {
    if (list1 == nullptr) return -1;
    for (int row = list1->rowCount() - 1; row >= 0; --row)
        if (const QTableWidgetItem* item = list1->item(row, 0);
            item && item->data(kWaitingRole).toULongLong() == number)
            return row;
    return -1;
}

// The record the entry of `row` takes when nobody else wrote to the log
// since the grid listed it: the one after the last stored entry listed
// before it (0: not known).
long recordExpectedAt(const QTableWidget* list1, int row) {
    if (row == 0) return 2;
    for (int above = row - 1; above >= 0; --above)
        if (const long stored = gridRowRecord(list1, above); stored != 0) return stored + 1;
    return 0;
}

// The row of an entry once it is written: its record number; when another
// workstation (or run) wrote to the log since the grid listed it, the grid
// lists the log in use again, the new entry in its place.
void showEntryWritten(QTableWidget* list1, const std::filesystem::path& path, std::size_t recLen,
                      const LogWriteResult& written, int row) {
    if (!written.ok || list1 == nullptr || row < 0) return;
    QTableWidgetItem* item = list1->item(row, 0);
    if (item == nullptr) return;
    item->setData(kRecordRole, QVariant::fromValue<qlonglong>(written.recordNo));
    item->setData(kWaitingRole, QVariant());
    if (const long expected = recordExpectedAt(list1, row); expected != 0 && written.recordNo != expected) {
        std::string error;
        if (!fillGridFromLog(list1, path, recLen, false, &error)) reportLogFileError(error);
    }
}

// A failed write is told at once; one that waited first, at the top of the
// event loop, never inside the wait of whatever runs when it is written.
void reportLogFileErrorIn(const std::string& error, bool late) {
    if (late)
        runAtTop([error] { reportLogFileError(error); });
    else
        reportLogFileError(error);
}

// No pacemaker was read yet (serial 65535): no log is a pacemaker's for
// an entry made now.
bool noPacemakerInHand() {
    const AppState& s = appState();
    return s.PacerSerHi == 255 && s.PacerSerLo == 255;
}

// An entry made with no pacemaker in hand goes into no log: it waits on the
// journal until an identification names the pacemaker it belongs to. Its
// row says so by holding no stored entry.
void keepUnnamedEntry(QTableWidget* list1, bool newer) {
    CommandLog& book = commandLog();
    const LogClock when = currentLogClock();
    const std::uint8_t recType = newer ? book.LogEntryN.RecType : book.LogEntry.RecType;
    journal::keepUnnamed({when, recType, book.SkipLogHeader, book.LogMsg});
    book.SkipLogHeader = false;
    if (list1 == nullptr) list1 = mainLogGrid();
    if (list1 != nullptr) {
        addLogRow(list1, fromLogBytes(stampLogMsg(toLogBytes(book.LogMsg), when, newer)), 0);
        showNewestRow(list1);
    }
    book.LogMsg.clear();
    if (const auto& restart = cmdlog::host().restartStrip) restart();
}

// One entry, older or newer layout: stamp, header, reload, row, write. A
// newer entry's data field is `data` when given, else the image's bytes.
void appendEntry(QTableWidget* list1, bool newer, std::optional<std::span<const std::uint8_t>> data = std::nullopt) {
    AppState& s = appState();
    CommandLog& book = commandLog();
    // An entry belongs to the pacemaker in hand, never to the saved log of
    // another one that the window shows; its text survives the refresh.
    if (s.PacemakerInHand) {
        const QString msg = book.LogMsg;
        returnToPacemakerInHand();
        book.LogMsg = msg;
    }
    if (noPacemakerInHand() && !book.LogFileChosen) {
        keepUnnamedEntry(list1, newer);
        return;
    }
    const LogClock when = currentLogClock();
    // The message, CR and the stamp; the entry's text field keeps its first
    // 60 characters, the grid row the whole of it.
    const std::string text = stampLogMsg(toLogBytes(book.LogMsg), when, newer);
    const bool named =
        logNameFor(s.ModelCode, static_cast<std::uint16_t>(256 * s.PacerSerHi + s.PacerSerLo)).has_value();
    const CmdLogHeader ownHeader{static_cast<std::uint8_t>(named ? s.ModelCode : s.PacerTypeByte), s.PacerSerHi,
                                 s.PacerSerLo};
    std::optional<CmdLogHeader> header;
    if (!book.SkipLogHeader) {
        book.LogHead = headerOfImage(s.ParaImage);
        // The image names the pacemaker in use only when its identity bytes
        // are that pacemaker's; bytes an earlier pacemaker left (an unnamed
        // model, the ERI fallback) never rewrite a header.
        if (book.LogHead.SerHi != s.PacerSerHi || book.LogHead.SerLo != s.PacerSerLo) book.LogHead = ownHeader;
        // Before any pacemaker reported its code the image holds none: a
        // header of zeros would make the log unreadable, so the log keeps its
        // header (a new log gets its own model and serial).
        if (book.LogHead.Code != 0) header = book.LogHead;
    }
    book.SkipLogHeader = false;
    if (list1 == nullptr) list1 = mainLogGrid();

    const std::filesystem::path path = currentLogPath(kExtCmdLog);
    const std::size_t recLen = newer ? kCmdLogRecNLen : kCmdLogRecLen;
    const int serial = 256 * s.PacerSerHi + s.PacerSerLo;
    bool reload = false;
    if (newer) {
        reload = book.LogName != book.ListedLogName;
        if (reload) {
            book.ListedLogName = book.LogName;
            book.ListedSerial = serial;
        }
    } else {
        reload = serial != book.ListedSerial;
        if (reload) book.ListedSerial = serial;
    }
    if (reload && list1 != nullptr) {
        std::string error;
        if (!fillGridFromLog(list1, path, recLen, false, &error)) reportLogFileError(error);
    }
    raiseBusy();

    // The grid shows the whole text.
    if (list1 != nullptr) {
        addLogRow(list1, fromLogBytes(text), 0);
        showNewestRow(list1);
    }

    // A family folder removed since start-up comes back, so no entry is lost.
    std::error_code ec;
    if (!book.LogFileChosen && journal::rootThere() && !std::filesystem::is_directory(path.parent_path(), ec))
        createLogFolders(logRoot());
    LogEntryToWrite entry{path, recLen, {}, header, ownHeader, fromLogBytes(text)};
    if (newer) {
        storeTextField(book.LogEntryN.Text, scrambleText(text));
        if (data) {
            book.LogEntryN.Data.fill(0);
            std::copy_n(data->begin(), std::min(data->size(), book.LogEntryN.Data.size()), book.LogEntryN.Data.begin());
        } else {
            copyImageToEntryNewer(book.LogEntryN, s.ParaImage);
        }
        const auto bytes = book.LogEntryN.bytes();
        entry.bytes.assign(bytes.begin(), bytes.end());
    } else {
        storeTextField(book.LogEntry.Text, scrambleText(text));
        copyImageToEntry(book.LogEntry, s.ParaImage);
        const auto bytes = book.LogEntry.bytes();
        entry.bytes.assign(bytes.begin(), bytes.end());
    }
    // A failure of the write made now is told once the entry is done with.
    const auto failedNow = std::make_shared<std::string>();
    const std::uint64_t waiting =
        writeLogEntryInTurn(std::move(entry), [grid = QPointer<QTableWidget>(list1), path, recLen, failedNow](
                                                  const LogWriteResult& written, std::uint64_t number, bool late) {
            showEntryWritten(grid, path, recLen, written, late ? rowWaitingAs(grid, number) : lastRow(grid));
            if (written.ok) return;
            if (late)
                reportLogFileErrorIn(written.error, true);
            else
                *failedNow = written.error;
        });
    // An entry whose log another writer holds waits; its row says which it is.
    if (waiting != 0 && list1 != nullptr) markRowWaiting(list1, list1->rowCount() - 1, waiting);
    book.LogMsg.clear();
    if (!failedNow->empty()) reportLogFileError(*failedNow);
    if (const auto& restart = cmdlog::host().restartStrip) restart();
}

}  // namespace

std::string toLogBytes(const QString& text) {
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString fromLogBytes(std::string_view bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::filesystem::path currentLogPath(std::string_view ext) {
    AppState& s = appState();
    CommandLog& book = commandLog();
    if (!book.LogFileChosen) {
        const auto serial = static_cast<std::uint16_t>(256 * s.PacerSerHi + s.PacerSerLo);
        auto name = logNameFor(s.ModelCode, serial);
        // A pacemaker whose model has no name gets a log of its own, never
        // the previous pacemaker's.
        if (!name && s.PacerTypeByte != 0) name = unnamedModelLogName(s.PacerTypeByte, serial);
        if (name) {
            book.LogFileBase = QString::fromStdString(logFileBase(logRoot(), *name).string());
            book.LogName = QString::fromStdString(name->name);
        }
    }
    if (book.LogFileBase.isEmpty()) {
        // No name was ever built (no model yet): the log of the start-up model.
        const auto name = logNameFor(25, static_cast<std::uint16_t>(256 * s.PacerSerHi + s.PacerSerLo));
        book.LogFileBase = QString::fromStdString(logFileBase(logRoot(), *name).string());
        book.LogName = QString::fromStdString(name->name);
    }
    const std::filesystem::path path = withExtension(book.LogFileBase.toStdString(), ext);
    book.LogFilePath = QString::fromStdString(path.string());
    return path;
}

QTableWidget* mainLogGrid() {
    QWidget* main = mainWindow();
    return main ? main->findChild<QTableWidget*>(QStringLiteral("list1")) : nullptr;
}

void listCurrentLog(QTableWidget* list1) {
    AppState& s = appState();
    CommandLog& book = commandLog();
    const std::filesystem::path path = currentLogPath(kExtCmdLog);
    const auto size = logFileSize(path);
    std::string error;
    if (!size || *size < 1) {
        std::error_code ec;
        if (!book.LogFileChosen && journal::rootThere() && !std::filesystem::is_directory(path.parent_path(), ec))
        createLogFolders(logRoot());
        const CmdLogHeader own{static_cast<std::uint8_t>(s.ModelCode), s.PacerSerHi, s.PacerSerLo};
        const LogWriteResult written = writeLogHeader(path, own);
        if (!written.ok) reportLogFileError(written.error);
    } else if (list1 != nullptr && !fillGridFromLog(list1, path, logEntryLength(s.ModelCode), true, &error)) {
        reportLogFileError(error);
    }
}

void writeLogEntry(QTableWidget* list1) { appendEntry(list1, false); }

void writeLogEntryNewer(QTableWidget* list1) { appendEntry(list1, true); }

namespace {
int entriesOfWhatWasDone = 0;

// A command stopped partway did nothing more to any pacemaker: its entries
// are only of what it did before.
bool loggedNothingMore() { return telemetry::commandStopped() && entriesOfWhatWasDone == 0; }
}  // namespace

EntriesOfWhatWasDone::EntriesOfWhatWasDone() { ++entriesOfWhatWasDone; }

EntriesOfWhatWasDone::~EntriesOfWhatWasDone() { --entriesOfWhatWasDone; }

void logCommandEvent(const QString& text, std::uint8_t recType, bool skipHeader) {
    if (loggedNothingMore()) return;
    // The layout is the pacemaker in hand's.
    returnToPacemakerInHand();
    AppState& s = appState();
    CommandLog& book = commandLog();
    book.LogMsg = text;
    book.SkipLogHeader = skipHeader;
    if (isNewerFamily(s.ModelCode)) {
        book.LogEntryN.RecType = recType;
        writeLogEntryNewer();
    } else {
        book.LogEntry.RecType = recType;
        writeLogEntry();
    }
}

std::optional<std::filesystem::path> commandLogOf(const LoggedPacemaker& who) {
    const auto serial = static_cast<std::uint16_t>(256 * who.serHi + who.serLo);
    auto name = logNameFor(who.modelCode, serial);
    if (!name && who.type != 0) name = unnamedModelLogName(who.type, serial);
    if (!name) return std::nullopt;
    return withExtension(logFileBase(logRoot(), *name), kExtCmdLog);
}

void logCommandEventFor(const LoggedPacemaker& who, const QString& text, std::uint8_t recType, bool skipHeader) {
    if (loggedNothingMore()) return;
    returnToPacemakerInHand();
    const AppState& s = appState();
    if (!commandLog().LogFileChosen && who.modelCode == s.ModelCode && who.serHi == s.PacerSerHi &&
        who.serLo == s.PacerSerLo) {
        logCommandEvent(text, recType, skipHeader);
        return;
    }
    const std::optional<std::filesystem::path> logged = commandLogOf(who);
    if (!logged) return;
    const std::filesystem::path& path = *logged;
    const bool newer = isNewerFamily(who.modelCode);
    const LogClock when = currentLogClock();
    const std::string stamped = stampLogMsg(toLogBytes(text), when, newer);
    const CmdLogHeader own{static_cast<std::uint8_t>(who.modelCode), who.serHi, who.serLo};
    std::error_code ec;
    if (journal::rootThere() && !std::filesystem::is_directory(path.parent_path(), ec)) createLogFolders(logRoot());
    LogEntryToWrite toWrite{path, 0, {}, std::nullopt, own, fromLogBytes(stamped)};
    if (newer) {
        CmdLogRecN entry;
        storeTextField(entry.Text, scrambleText(stamped));
        copyImageToEntryNewer(entry, who.image);
        entry.RecType = recType;
        toWrite.recLen = kCmdLogRecNLen;
        const auto bytes = entry.bytes();
        toWrite.bytes.assign(bytes.begin(), bytes.end());
    } else {
        CmdLogRec entry;
        storeTextField(entry.Text, scrambleText(stamped));
        copyImageToEntry(entry, who.image);
        entry.RecType = recType;
        toWrite.recLen = kCmdLogRecLen;
        const auto bytes = entry.bytes();
        toWrite.bytes.assign(bytes.begin(), bytes.end());
    }
    writeLogEntryInTurn(std::move(toWrite), [](const LogWriteResult& written, std::uint64_t, bool late) {
        if (!written.ok) reportLogFileErrorIn(written.error, late);
    });
}

void logCommandEventWithData(const QString& text, std::uint8_t recType, bool skipHeader,
                             std::span<const std::uint8_t> data) {
    if (loggedNothingMore()) return;
    returnToPacemakerInHand();
    CommandLog& book = commandLog();
    book.LogMsg = text;
    book.SkipLogHeader = skipHeader;
    book.LogEntryN.RecType = recType;
    appendEntry(nullptr, true, data);
}

bool fillGridFromLog(QTableWidget* list1, const std::filesystem::path& log, std::size_t recLen, bool skipBlankEntries,
                     std::string* error) {
    clearLogGrid(list1);
    const LogFileContents contents = readLogFile(log, recLen);
    if (!contents.ok) {
        if (error) *error = contents.error;
        return false;
    }
    long recordNo = 2;
    for (const auto& rec : contents.records) {
        const long thisRecord = recordNo++;
        const std::string text = entryText(rec);
        if (!skipBlankEntries) {
            addLogRow(list1, fromLogBytes(text), thisRecord);
        } else if (!text.starts_with("   ")) {
            const auto first = text.find_first_not_of(' ');
            const auto last = text.find_last_not_of(' ');
            addLogRow(list1,
                      first == std::string::npos ? QString() : fromLogBytes(text.substr(first, last - first + 1)),
                      thisRecord);
        }
    }
    // Entries of this log that wait for another writer's hold follow, in
    // their order, as rows that hold no stored entry yet.
    for (const auto& [number, text] : logEntriesWaitingFor(log)) {
        addLogRow(list1, text, 0);
        markRowWaiting(list1, list1->rowCount() - 1, number);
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
    list1->setItem(row, 0, item);
    list1->setWordWrap(true);
    fitRowHeight(list1, row);
}

void showNewestRow(QTableWidget* list1) {
    const int last = list1->rowCount() - 1;
    if (last < 0) return;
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
    return item == nullptr ? 0 : static_cast<long>(item->data(kRecordRole).toLongLong());
}

void writeWaitingLogEntriesAtClose(std::chrono::milliseconds within) {
    const LogEntriesLeft left = writeWaitingLogEntries(within);
    std::string text;
    for (const auto* words : {&left.lost, &left.kept})
        for (const std::string& line : *words) text += (text.empty() ? "" : "\r\n") + line;
    if (text.empty()) return;
    // A close nobody watches (a shutdown's signal) shows no box: its words
    // go to the error output as well.
    for (const auto* words : {&left.lost, &left.kept})
        for (const std::string& line : *words) std::fprintf(stderr, "%s\n", line.c_str());
    reportLogFileError(text);
}

void reportLogFileError(const std::string& error) {
    showMessage(QString::fromStdString(error), QStringLiteral("OK"), QString(), QStringLiteral("crit"));
}

namespace {
// The stamp of the entries logged while an EntriesStampedAt stands.
std::optional<LogClock> stampedAt;
}  // namespace

EntriesStampedAt::EntriesStampedAt(const LogClock& when) : before_(std::exchange(stampedAt, when)) {}

EntriesStampedAt::~EntriesStampedAt() { stampedAt = before_; }

LogClock currentLogClock() {
    if (stampedAt) return *stampedAt;
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}
