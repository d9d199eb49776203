#pragma once
// The command log's own record: which log file is in use, what the grid
// lists, the header and entry buffers, the text of the next entry and the
// printer chosen for the log. One per program (commandLog()); the folders
// above reach it, the folders below never do.
#include <QString>

#include <cstdint>

#include "cmdlog/cmdlog_record.h"

struct CommandLog {
    QString LogFileBase;            // path of the current log without extension
    QString LogName;                // prefix + serial + suffix of the last name built
    QString LogFilePath;            // path of the log file used last, or the file the user chose
    bool LogFileChosen = false;     // LogFileBase comes from a file the user chose
    QString LogMsg;                 // text of the next entry (commands and the panel's remarks add to it)
    bool SkipLogHeader = false;     // the next entry leaves the log's header unchanged
    CmdLogHeader LogHead;           // header buffer
    CmdLogRec LogEntry;             // entry buffer, older families
    CmdLogRecN LogEntryN;           // entry buffer, newer families
    std::int32_t ListedSerial = 0;  // serial number whose log the grid lists
    QString ListedLogName;          // log name whose entries the grid lists
    bool PrnThermal = false;        // printer chosen for the command log
    bool PrnUsb = false;
};

CommandLog& commandLog();

// Back to the values at start; for tests.
void resetCommandLog();
