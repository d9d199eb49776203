#pragma once
// Answers the program's message boxes through the asking interface
// (userDialogs().ask), in place of the message box: each box asked is noted
// (its text as the box shows it, its buttons, its icon) and answered from a
// script. What showing a box does first (beforeAsking) still runs. The double
// restores the asking interface it replaced when it goes.
//
// A box may be held open for a while (holdMs): window events keep running
// meanwhile, and an event frame that answers the open box (answerOpenBox)
// gives the box its answer; otherwise the script answers once the time is up.
// A box open when the program closes every open dialog (closeOpen, an urgent
// press) gets its least committing answer, also while onAsk runs.
#include <QList>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/bounded_wait.h"
#include "event_pump.h"
#include "platform/user_dialogs.h"
#include "shell/message_box.h"

class ScriptedMessages {
public:
    // How the script ends: the last answer repeats (1 when none was given),
    // or every box after the script's end is closed without an answer (0).
    enum class AfterScript { RepeatLast, Close };

    explicit ScriptedMessages(std::initializer_list<int> script = {}, int holdMs = 0,
                              AfterScript after = AfterScript::RepeatLast)
        : ScriptedMessages(std::vector<int>(script), holdMs, after) {}
    ScriptedMessages(const QList<int>& script, int holdMs = 0, AfterScript after = AfterScript::RepeatLast)
        : ScriptedMessages(std::vector<int>(script.begin(), script.end()), holdMs, after) {}
    ScriptedMessages(const std::vector<int>& script, int holdMs, AfterScript after)
        : answers(script.begin(), script.end()), holdMs(holdMs), after_(after) {
        saved_ = userDialogs();
        userDialogs().ask = [this](const QString& text, const QString& first, const QString& second,
                                   const QString& icon) { return ask(text, first, second, icon); };
        userDialogs().answerOpenBox = [this](int button) {
            if (open_.empty()) return false;
            *open_.back().pressed = button;
            return true;
        };
        userDialogs().closeOpen = [this] {
            for (auto box = open_.rbegin(); box != open_.rend(); ++box)
                if (!*box->pressed) *box->pressed = leastCommittingAnswer(box->first, box->second);
            if (saved_.closeOpen) saved_.closeOpen();
        };
    }
    ~ScriptedMessages() {
        userDialogs().ask = saved_.ask;
        userDialogs().answerOpenBox = saved_.answerOpenBox;
        userDialogs().closeOpen = saved_.closeOpen;
    }
    ScriptedMessages(const ScriptedMessages&) = delete;
    ScriptedMessages& operator=(const ScriptedMessages&) = delete;

    std::deque<int> answers;  // 1 first button, 2 second, 0 closed
    int holdMs = 0;
    QStringList texts;    // as the box shows them
    QStringList buttons;  // "Retry/Cancel", or "OK" for a box with one button
    QStringList icons;
    // Runs as each box is asked, before it is answered (what the window
    // shows while the box is open).
    std::function<void()> onAsk;
    // Answers a box by its text before the script does; none: the script answers.
    std::function<std::optional<int>(const QString& text)> answerFor;

    void clear() {
        answers.clear();
        texts.clear();
        buttons.clear();
        icons.clear();
    }

private:
    int ask(const QString& text, const QString& first, const QString& second, const QString& icon) {
        texts << messageBoxText(text);
        buttons << (second.isEmpty() ? first : first + QLatin1Char('/') + second);
        icons << icon;
        std::optional<int> pressed;
        open_.push_back(OpenBox{&pressed, first, second});
        if (onAsk) onAsk();
        if (!pressed && answerFor) {
            // An answer given while answerFor held the box (closeOpen's) stands.
            const std::optional<int> answer = answerFor(texts.back());
            if (!pressed) pressed = answer;
        }
        if (!pressed && holdMs > 0) pumpUntil([&] { return pressed.has_value(); }, holdMs);
        open_.pop_back();
        return pressed ? *pressed : scripted();
    }
    int scripted() {
        if (answers.empty()) return after_ == AfterScript::Close ? 0 : last_;
        last_ = answers.front();
        if (after_ == AfterScript::Close || answers.size() > 1) answers.pop_front();
        return last_;
    }

    AfterScript after_;
    int last_ = 1;
    UserDialogs saved_;
    struct OpenBox {
        std::optional<int>* pressed;
        QString first, second;
    };
    std::vector<OpenBox> open_;
};
