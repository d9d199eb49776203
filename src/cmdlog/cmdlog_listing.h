#pragma once
// Appending entries to the command log of the pacemaker in use and listing
// them in the main window's grid `list1`: one row per entry, oldest first,
// the message and its date and time on two lines, the newest row bold.
#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cmdlog/cmdlog_record.h"

class QTableWidget;

// The file of the pacemaker in use with extension `ext` (".iex", ".mex",
// ".thx", ".imd"). Unless LogFileChosen, LogFileBase and LogName are first
// rebuilt from ModelCode and the serial number (a model code without a name
// keeps the last name). LogFilePath becomes the result.
std::filesystem::path currentLogPath(std::string_view ext);

// Append the entry in LogMsg with the type set in LogEntry (older families)
// or LogEntryN (model codes 16, 19, 21, 28) to the log in use, and list it.
// With no pacemaker in hand yet (serial 65535) it goes into no log: it waits
// on the journal, unnamed, until an identification names the pacemaker it
// belongs to (cmdlog/journal.h).
// SkipLogHeader true leaves the header as it is. A failed write is reported
// as a file error; the row stays, marked as holding no stored entry. Without
// a grid given, the main window's `list1` is used (the entry is written even
// when there is none).
void writeLogEntry(QTableWidget* list1 = nullptr);
void writeLogEntryNewer(QTableWidget* list1 = nullptr);

// Logging an event in one call: the text, the entry type and whether the
// header stays unchanged (failures, refusals), to the layout of ModelCode.
void logCommandEvent(const QString& text, std::uint8_t recType, bool skipHeader);
// The same for an entry of the newer layout whose data field holds `data`
// (a statistics page block, at most 128 bytes, the rest zero) instead of the
// parameter image's bytes; the parameter image is not touched.
void logCommandEventWithData(const QString& text, std::uint8_t recType, bool skipHeader,
                             std::span<const std::uint8_t> data);

// A command stopped partway (telemetry::commandStopped: a running program's
// statuses came) logs nothing more, but for what it did before it stopped:
// a step taken with the answer the statuses came with, blocks written before
// them. While one of these stands its entries are written all the same.
class EntriesOfWhatWasDone {
public:
    EntriesOfWhatWasDone();
    ~EntriesOfWhatWasDone();
    EntriesOfWhatWasDone(const EntriesOfWhatWasDone&) = delete;
    EntriesOfWhatWasDone& operator=(const EntriesOfWhatWasDone&) = delete;
};

// The pacemaker an entry belongs to when it need not be the one in hand: its
// model code, telemetry code and serial, and the parameter image the entry
// carries.
struct LoggedPacemaker {
    std::int16_t modelCode = 0;
    std::uint8_t type = 0;
    std::uint8_t serHi = 255;
    std::uint8_t serLo = 255;
    std::span<const std::uint8_t> image;
};
// Logs an event into that pacemaker's own command log: as logCommandEvent
// when it is the pacemaker in hand, else into its file alone (the grid shows
// the pacemaker in hand's log), its header left as it is.
void logCommandEventFor(const LoggedPacemaker& who, const QString& text, std::uint8_t recType, bool skipHeader);
// The command log logCommandEventFor writes into for that pacemaker; none
// for a pacemaker no log is named for.
std::optional<std::filesystem::path> commandLogOf(const LoggedPacemaker& who);
// The main window's grid `list1`; nullptr when there is none.
QTableWidget* mainLogGrid();

// The listing at start-up and after a model selection: the command log of the
// pacemaker in use gets its header {ModelCode, serial} when it is new or
// empty; otherwise its entries are listed (those beginning with three blanks
// left out). The grid then names no log, so the next entry reloads it.
void listCurrentLog(QTableWidget* list1);

// Lists every entry of a log file in the grid (cleared first). With
// `skipBlankEntries` (the listings at start-up and after model selection)
// entries whose text begins with three blanks are left out and the others
// listed without outer blanks. False
// with a message in `error` when the file exists but cannot be read.
bool fillGridFromLog(QTableWidget* list1, const std::filesystem::path& log, std::size_t recLen, bool skipBlankEntries,
                     std::string* error);

// Empties the grid (0 rows, one column, word wrap on).
void clearLogGrid(QTableWidget* list1);

// Adds a row at the end: `text` with CR between message and date, the entry's
// record number (0: no stored entry). Its height follows its text.
void addLogRow(QTableWidget* list1, const QString& text, long recordNo);
// Makes the last row the current one, bold, at the top of the grid.
void showNewestRow(QTableWidget* list1);

// A row's text as logged (CR between message and date) and its record number.
QString gridRowText(const QTableWidget* list1, int row);
long gridRowRecord(const QTableWidget* list1, int row);

// Text conversions between the grid and the single-byte stored texts.
std::string toLogBytes(const QString& text);
QString fromLogBytes(std::string_view bytes);

// The close: entries that still wait for their logs (another writer held
// them) are written, waiting for the holds for `within` at most; those that
// cannot be are kept for the next start and named in one box (and on the
// error output, for a close nobody watches).
void writeWaitingLogEntriesAtClose(std::chrono::milliseconds within);

// Shows a failed read or write of a log file.
void reportLogFileError(const std::string& error);

// The current date and time for an entry's stamp.
LogClock currentLogClock();
// While one stands, the entries logged are stamped with `when` instead of the
// present time: an entry written after the moment it tells of (an urgent
// programming, once the stream has told whose log it belongs in).
class EntriesStampedAt {
public:
    explicit EntriesStampedAt(const LogClock& when);
    ~EntriesStampedAt();
    EntriesStampedAt(const EntriesStampedAt&) = delete;
    EntriesStampedAt& operator=(const EntriesStampedAt&) = delete;

private:
    std::optional<LogClock> before_;
};
