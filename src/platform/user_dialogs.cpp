#include "platform/user_dialogs.h"

UserDialogs& userDialogs() {
    static UserDialogs dialogs;
    return dialogs;
}

int showMessage(const QString& text, const QString& first, const QString& second, const QString& icon) {
    UserDialogs& d = userDialogs();
    if (d.beforeAsking) d.beforeAsking();
    return d.ask ? d.ask(text, first, second, icon) : 0;
}

bool answerOpenMessage(int button) {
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
