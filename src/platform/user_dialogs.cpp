#include "platform/user_dialogs.h"

#include <vector>

#include "platform/bounded_wait.h"

namespace {

// For each box being shown, innermost last: whether an event frame may answer it.
std::vector<bool>& eventAnswerable() {
    static std::vector<bool> boxes;
    return boxes;
}

int ask(const QString& text, const QString& first, const QString& second, const QString& icon, bool answerable) {
    UserDialogs& d = userDialogs();
    WaitScope wait(WaitPoint::MessageBox);
    if (d.beforeAsking) d.beforeAsking();
    int answer = 0;
    if (d.ask) {
        eventAnswerable().push_back(answerable);
        wait.turn();
        answer = d.ask(text, first, second, icon);
        eventAnswerable().pop_back();
    }
    if (d.afterAsking) d.afterAsking();
    return answer;
}

// A dialog of its own event loop, as a named wait with one turn as it opens.
template <typename Show>
auto inDialogWait(WaitPoint point, Show show) {
    WaitScope wait(point);
    wait.turn();
    return show();
}

}  // namespace

UserDialogs& userDialogs() {
    static UserDialogs dialogs;
    return dialogs;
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
    if (!input) return std::nullopt;
    return inDialogWait(WaitPoint::InputBox, [&] { return input(title, prompt, dflt); });
}

QString chooseFileToOpen(const QString& title, const QString& folder, const QString& filter) {
    const auto& choose = userDialogs().openFileName;
    if (!choose) return QString();
    return inDialogWait(WaitPoint::FileDialog, [&] { return choose(title, folder, filter); });
}

void printOnSystemPrinter(const std::vector<std::string>& lines) {
    if (const auto& print = userDialogs().printLines) inDialogWait(WaitPoint::SystemPrinter, [&] { print(lines); });
}

QString chooseFileToSave(const QString& title, const QString& suggested, const QString& filter) {
    const auto& choose = userDialogs().saveFileName;
    if (!choose) return QString();
    return inDialogWait(WaitPoint::FileDialog, [&] { return choose(title, suggested, filter); });
}

bool printPageOnSystemPrinter(const std::function<bool(QPagedPaintDevice& printer)>& paint) {
    const auto& print = userDialogs().printPage;
    if (!print) return false;
    return inDialogWait(WaitPoint::SystemPrinter, [&] { return print(paint); });
}
