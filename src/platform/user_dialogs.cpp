#include "platform/user_dialogs.h"

#include <vector>

#include "platform/bounded_wait.h"

namespace {

// For each box being shown, innermost last: whether an event frame may answer it.
std::vector<bool>& eventAnswerable() {
    static std::vector<bool> boxes;
    return boxes;
}

// Nothing may be asked now: every dialog is answered unseen.
bool askingNothing() {
    const auto& nothing = userDialogs().askNothing;
    return nothing && nothing();
}

bool declines(const QString& caption) {
    return caption.compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0 ||
           caption.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0;
}

int ask(const QString& text, const QString& first, const QString& second, const QString& icon, bool answerable) {
    const int unseen = leastCommittingAnswer(first, second);
    if (askingNothing()) return unseen;
    UserDialogs& d = userDialogs();
    WaitScope wait(WaitPoint::MessageBox);
    if (d.beforeAsking) d.beforeAsking();
    int answer = 0;
    if (d.ask) {
        eventAnswerable().push_back(answerable);
        wait.turn();
        // What ran as the box opened may have made asking pointless.
        answer = askingNothing() ? unseen : d.ask(text, first, second, icon);
        eventAnswerable().pop_back();
    }
    if (d.afterAsking) d.afterAsking();
    return answer;
}

// A dialog of its own event loop, as a named wait with one turn as it opens;
// `unseen` when nothing may be asked by then.
template <typename Show, typename Answer>
Answer inDialogWait(WaitPoint point, Show show, Answer unseen) {
    WaitScope wait(point);
    wait.turn();
    if (askingNothing()) return unseen;
    return show();
}

}  // namespace

UserDialogs& userDialogs() {
    static UserDialogs dialogs;
    return dialogs;
}

int leastCommittingAnswer(const QString& first, const QString& second) {
    if (second.isEmpty()) return 1;
    if (declines(second)) return 2;
    if (declines(first)) return 1;
    return 0;
}

void closeOpenDialogs() {
    if (const auto& close = userDialogs().closeOpen) close();
}

int showMessage(const QString& text, const QString& first, const QString& second, const QString& icon) {
    return ask(text, first, second, icon, false);
}

int showRetryAfterFailure(const QString& text, const QString& icon) {
    return ask(text, QStringLiteral("Retry"), QStringLiteral("Cancel"), icon, true);
}

bool answerOpenMessage(int button) {
    // Only the innermost box can be answered, and only when an event may answer it.
    if (eventAnswerable().empty() || !eventAnswerable().back()) return false;
    const auto& answer = userDialogs().answerOpenBox;
    return answer ? answer(button) : false;
}

std::optional<QString> askForText(const QString& title, const QString& prompt, const QString& dflt) {
    const auto& input = userDialogs().input;
    if (!input || askingNothing()) return std::nullopt;
    return inDialogWait(
        WaitPoint::InputBox, [&] { return input(title, prompt, dflt); }, std::optional<QString>());
}

QString chooseFileToOpen(const QString& title, const QString& folder, const QString& filter) {
    const auto& choose = userDialogs().openFileName;
    if (!choose || askingNothing()) return QString();
    return inDialogWait(
        WaitPoint::FileDialog, [&] { return choose(title, folder, filter); }, QString());
}

void printOnSystemPrinter(const std::vector<std::string>& lines) {
    const auto& print = userDialogs().printLines;
    if (!print || askingNothing()) return;
    inDialogWait(
        WaitPoint::SystemPrinter,
        [&] {
            print(lines);
            return true;
        },
        false);
}

QString chooseFileToSave(const QString& title, const QString& suggested, const QString& filter) {
    const auto& choose = userDialogs().saveFileName;
    if (!choose || askingNothing()) return QString();
    return inDialogWait(
        WaitPoint::FileDialog, [&] { return choose(title, suggested, filter); }, QString());
}

bool printPageOnSystemPrinter(const std::function<bool(QPagedPaintDevice& printer)>& paint) {
    const auto& print = userDialogs().printPage;
    if (!print || askingNothing()) return false;
    return inDialogWait(
        WaitPoint::SystemPrinter, [&] { return print(paint); }, false);
}
