#include "platform/user_dialogs.h"

#include <vector>

namespace {

// For each box being shown, innermost last: whether an event frame may answer it.
std::vector<bool>& eventAnswerable() {
    static std::vector<bool> boxes;
    return boxes;
}

int ask(const QString& text, const QString& first, const QString& second, const QString& icon, bool answerable) {
    UserDialogs& d = userDialogs();
    if (d.beforeAsking) d.beforeAsking();
    if (!d.ask) return 0;
    eventAnswerable().push_back(answerable);
    const int answer = d.ask(text, first, second, icon);
    eventAnswerable().pop_back();
    return answer;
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
    return input ? input(title, prompt, dflt) : std::nullopt;
}

QString chooseFileToOpen(const QString& title, const QString& folder, const QString& filter) {
    const auto& choose = userDialogs().openFileName;
    return choose ? choose(title, folder, filter) : QString();
}

void printOnSystemPrinter(const std::vector<std::string>& lines) {
    if (const auto& print = userDialogs().printLines) print(lines);
}

QString chooseFileToSave(const QString& title, const QString& suggested, const QString& filter) {
    const auto& choose = userDialogs().saveFileName;
    return choose ? choose(title, suggested, filter) : QString();
}

bool printPageOnSystemPrinter(const std::function<bool(QPagedPaintDevice& printer)>& paint) {
    const auto& print = userDialogs().printPage;
    return print ? print(paint) : false;
}
