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
#include "model/model_catalogue.h"
#include "model/app_state.h"
#include "shell/message_box.h"

namespace commandtest {

// Presses the scripted button of each message box that shows (1 first, 2
// second; 0 or an empty script closes it) and keeps its text and buttons.
class BoxScript {
public:
    static constexpr int kPollMs = 10;
    BoxScript() {
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            MessageBox* box = openMessageBox();
            // A new box may take a closed one's address: mark each box answered.
            if (!box || !box->isVisible() || box->property("answered").toBool()) return;
            box->setProperty("answered", true);
            texts.push_back(box->Label1->text());
            buttons.push_back(box->Ccncl->isVisible() ? box->Cretry->text() + "/" + box->Ccncl->text()
                                                      : box->Cretry->text());
            const int button = answers.empty() ? 0 : answers.front();
            if (!answers.empty()) answers.pop_front();
            if (button == 1) box->Cretry->click();
            else if (button == 2) box->Ccncl->click();
            else box->close();
        });
        poll_.start(kPollMs);
    }
    void clear() {
        answers.clear();
        texts.clear();
        buttons.clear();
    }
    std::deque<int> answers;
    QStringList texts;
    QStringList buttons;

private:
    QTimer poll_;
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

}  // namespace commandtest
