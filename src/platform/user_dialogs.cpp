#include "platform/user_dialogs.h"

#include <QStringList>

#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

#include "platform/bounded_wait.h"

namespace {

// A box being shown.
struct ShownBox {
    bool eventAnswerable = false;  // an event frame of the wand may answer it
    bool notice = false;           // a box of one button
    bool withdrawn = false;        // closed for an urgent programming, to be shown again
};

// Every box being shown, the innermost last.
std::vector<ShownBox>& shownBoxes() {
    static std::vector<ShownBox> boxes;
    return boxes;
}

// A notice kept while an urgent programming goes first.
struct KeptNotice {
    QString text;
    QString button;
    QString icon;
    NoticeTerms terms;
    std::uint64_t keptAt = 0;  // the notices answered before it was kept (noticesAnswered)
    bool cuts = false;         // what an urgent programming cut: its text is made as it is shown
};

// What urgent programming cut, said in one notice.
const QString kCutNoticeBegins = QStringLiteral("Urgent Programming: ");
struct CutPart {
    QString text;
    std::function<bool()> stillTrue;
};
// The parts of the cut notice kept (or being shown) now.
std::vector<CutPart>& cutParts() {
    static std::vector<CutPart> parts;
    return parts;
}
// The cut notice as it reads now: the parts that still hold; empty when none does.
QString cutNoticeText() {
    QStringList holding;
    for (const CutPart& part : cutParts())
        if (!part.stillTrue || part.stillTrue()) holding << part.text;
    return holding.isEmpty() ? QString() : kCutNoticeBegins + holding.join(QStringLiteral("; "));
}

// Notices the clinician answered so far, and the count at the last answer of each text.
std::uint64_t noticesAnswered = 0;
std::map<QString, std::uint64_t>& lastAnswerOf() {
    static std::map<QString, std::uint64_t> answers;
    return answers;
}

// The notice has been answered by the clinician.
void noticeSeen(const QString& text, const NoticeTerms& terms) {
    lastAnswerOf()[text] = ++noticesAnswered;
    if (terms.seen) terms.seen();
}

std::deque<KeptNotice>& keptQueue() {
    static std::deque<KeptNotice> notices;
    return notices;
}

// Nothing may be asked now: every question is answered unseen.
bool askingNothing() {
    const auto& nothing = userDialogs().askNothing;
    return nothing && nothing();
}

// A notice now would stand in the way of an urgent programming.
bool noticesWaitNow() {
    const auto& wait = userDialogs().noticesWait;
    return (wait && wait()) || askingNothing();
}

bool declines(const QString& caption) {
    return caption.compare(QLatin1String("Cancel"), Qt::CaseInsensitive) == 0 ||
           caption.compare(QLatin1String("No"), Qt::CaseInsensitive) == 0;
}

// Keeps a notice for later (ahead of the others when it was kept before);
// the code that told it goes on as after its one answer.
int keep(KeptNotice notice, bool keptBefore) {
    if (!keptBefore) notice.keptAt = noticesAnswered;
    if (keptBefore)
        keptQueue().push_front(std::move(notice));
    else
        keptQueue().push_back(std::move(notice));
    return 1;
}

// Asks; `again` is the kept notice being shown (kept again, ahead of the
// others, should it have to wait once more).
int ask(const QString& text, const QString& first, const QString& second, const QString& icon, bool answerable,
        const NoticeTerms& terms = {}, const KeptNotice* again = nullptr) {
    const bool notice = second.isEmpty();
    const auto kept = [&] { return again ? keep(*again, true) : keep({text, first, icon, terms}, false); };
    if (notice && noticesWaitNow()) return kept();
    const int unseen = leastCommittingAnswer(first, second);
    if (askingNothing()) return unseen;
    UserDialogs& d = userDialogs();
    WaitScope wait(WaitPoint::MessageBox);
    if (d.beforeAsking) d.beforeAsking();
    int answer = 0;
    bool withdrawn = false;
    if (d.ask) {
        shownBoxes().push_back({answerable, notice, false});
        wait.turn();
        // What ran as the box opened may have made asking pointless, or a
        // notice untimely.
        if (notice && noticesWaitNow())
            withdrawn = true;
        else
            answer = askingNothing() ? unseen : d.ask(text, first, second, icon);
        withdrawn = withdrawn || shownBoxes().back().withdrawn;
        shownBoxes().pop_back();
    }
    if (d.afterAsking) d.afterAsking();
    if (withdrawn) return kept();
    if (notice && d.ask) noticeSeen(text, terms);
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

namespace {

// The notices being shown are to be shown again once closed; true when there is one.
bool markNoticesWithdrawn() {
    bool any = false;
    for (ShownBox& box : shownBoxes())
        if (box.notice) any = box.withdrawn = true;
    return any;
}

}  // namespace

void closeOpenDialogs() {
    markNoticesWithdrawn();
    if (const auto& close = userDialogs().closeOpen) close();
}

void withdrawNotices() {
    if (!markNoticesWithdrawn()) return;
    if (const auto& close = userDialogs().closeNotices) close();
}

void showKeptNotices() {
    // A notice's own wait may end an urgent programming that shows them too.
    static bool showing = false;
    if (showing) return;
    showing = true;
    while (!keptQueue().empty() && !noticesWaitNow()) {
        const KeptNotice notice = keptQueue().front();
        keptQueue().pop_front();
        if (notice.cuts) {
            const QString text = cutNoticeText();
            if (text.isEmpty()) {
                cutParts().clear();
                continue;
            }
            NoticeTerms terms;
            terms.seen = [] { cutParts().clear(); };
            ask(text, notice.button, QString(), notice.icon, false, terms, &notice);
            continue;
        }
        // Told again and answered since, or no longer so: nothing to show.
        const auto answered = lastAnswerOf().find(notice.text);
        if (answered != lastAnswerOf().end() && answered->second > notice.keptAt) continue;
        if (notice.terms.stillTrue && !notice.terms.stillTrue()) continue;
        ask(notice.text, notice.button, QString(), notice.icon, false, notice.terms, &notice);
    }
    showing = false;
}

int keptNotices() { return static_cast<int>(keptQueue().size()); }

void dropKeptNotices() {
    keptQueue().clear();
    cutParts().clear();
}

void tellCutByUrgentProgramming(const QString& part, std::function<bool()> stillTrue) {
    // The first part keeps the notice; the others join it.
    if (cutParts().empty()) {
        KeptNotice notice;
        notice.button = QStringLiteral("OK");
        notice.icon = QStringLiteral("info");
        notice.cuts = true;
        keep(std::move(notice), false);
    }
    cutParts().push_back({part, std::move(stillTrue)});
}

int showMessage(const QString& text, const QString& first, const QString& second, const QString& icon) {
    return ask(text, first, second, icon, false);
}

int showNotice(const QString& text, const QString& button, const QString& icon, NoticeTerms terms) {
    return ask(text, button, QString(), icon, false, terms);
}

int showRetryAfterFailure(const QString& text, const QString& icon) {
    return ask(text, QStringLiteral("Retry"), QStringLiteral("Cancel"), icon, true);
}

bool answerOpenMessage(int button) {
    // Only the innermost box can be answered, and only when an event may answer it.
    if (shownBoxes().empty() || !shownBoxes().back().eventAnswerable) return false;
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
