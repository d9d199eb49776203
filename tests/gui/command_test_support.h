#pragma once
// What the command tests share: message boxes answered from a script, and
// the entries of the command log in use.
#include <QPushButton>
#include <QLabel>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <string>
#include <vector>

#include "cmdlog/cmdlog_file.h"
#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/cmdlog_path.h"
#include "cmdlog/cmdlog_record.h"
#include "cmdlog/journal.h"
#include "model/model_catalogue.h"
#include "model/app_state.h"
#include "shell/message_box.h"
#include "message_double.h"

namespace commandtest {

// Answers each message box from a script (1 first, 2 second; 0 or an
// empty script closes it) and keeps its text and buttons.
class BoxScript : public ScriptedMessages {
public:
    BoxScript() : ScriptedMessages(std::vector<int>{}, 0, AfterScript::Close) {}
};

// The entries of the command log in use, oldest first.
inline std::vector<std::vector<std::uint8_t>> logEntries() {
    const std::size_t recLen = isNewerFamily(appState().ModelCode) ? kCmdLogRecNLen : kCmdLogRecLen;
    return readLogFile(currentLogPath(kExtCmdLog), recLen).records;
}

// An entry's message, without its date and time.
inline std::string entryText(const std::vector<std::uint8_t>& rec) {
    const std::string t = unscrambleText(std::string(rec.begin(), rec.begin() + kLogTextLen));
    return t.substr(0, t.find('\r'));
}

// No pacemaker was read yet: an entry made now is no pacemaker's log's.
inline bool noPacemakerInHand() { return appState().PacerSerHi == 255 && appState().PacerSerLo == 255; }

// The messages of the entries made with no pacemaker in hand that wait on
// the journal for an identification to name one, oldest first.
inline std::vector<std::string> unnamedEntries() {
    std::vector<std::string> texts;
    for (const auto& [id, entry] : journal::takeUnnamedForNaming()) texts.push_back(entry.text.toStdString());
    return texts;
}

}  // namespace commandtest
