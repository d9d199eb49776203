#pragma once
// The program's own dialogs, as every folder asks for them: the message box
// (a text, one or two buttons and an icon name), the input box, the open-file
// dialog and a page of text on the system printer. The shell fills these in
// at start-up (shell/wiring.cpp) with its message box and the Qt dialogs;
// tests put their own answers in place of single members. An empty member
// answers as a dialog the user closed.
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPagedPaintDevice;

struct UserDialogs {
    // What showing any message box does first (the busy window closes, the
    // box holds the wand's link with the receive event on), before `ask`
    // shows it; and what its end does (the link goes back to the holder
    // beneath the box).
    std::function<void()> beforeAsking;
    std::function<void()> afterAsking;
    // Shows the message box and waits for the answer: 1 for the first
    // button, 2 for the second, 0 when the box was closed otherwise. An empty
    // `second` leaves out the second button; `icon` is "info", "crit" or
    // "excl", any other name shows none.
    std::function<int(const QString& text, const QString& first, const QString& second, const QString& icon)> ask;
    // Answers the message box being shown, as an event frame of the wand
    // does: 1 presses its first button, 0 closes it. False when no box shows.
    std::function<bool(int button)> answerOpenBox;
    // The input box: the text entered, none when cancelled.
    std::function<std::optional<QString>(const QString& title, const QString& prompt, const QString& dflt)> input;
    // The open-file dialog: the file chosen, empty when cancelled.
    std::function<QString(const QString& title, const QString& folder, const QString& filter)> openFileName;
    // Prints lines of single-byte text on the system's printer.
    std::function<void(const std::vector<std::string>& lines)> printLines;
    // The save-file dialog (with the overwrite question): the name chosen,
    // empty when cancelled.
    std::function<QString(const QString& title, const QString& suggested, const QString& filter)> saveFileName;
    // One page drawn by `paint` on the system's printer; false when the
    // printer cannot be started or `paint` fails.
    std::function<bool(const std::function<bool(QPagedPaintDevice& printer)>& paint)> printPage;
    // Closes every box and dialog being shown (message boxes, the input box,
    // the file and printer dialogs, an open menu), innermost first, each with
    // its least committing answer (leastCommittingAnswer; the others
    // cancelled), so the code that asked goes on from there.
    std::function<void()> closeOpen;
    // While this holds (an urgent programming waits for the link), nothing is
    // asked: every question and dialog is answered at once, unseen, as
    // closeOpen would answer it, and nothing goes to the system's printer.
    // A notice is never answered unseen: see noticesWait.
    std::function<bool()> askNothing;
    // While this holds (an urgent programming is to go out first: it waits
    // for the link, or a press at start-up waits for the search), a notice
    // (a box of one button) is kept instead of shown: the code that told it
    // goes on as after its one answer, and the notice is shown as it was
    // once the urgent programming is over (showKeptNotices). It holds
    // whenever askNothing does.
    std::function<bool()> noticesWait;
    // Closes the notices being shown, innermost first, as closeOpen closes them.
    std::function<void()> closeNotices;
};

// The one set every folder calls. Each dialog is a named wait (WaitPoint):
// events run while it is open.
UserDialogs& userDialogs();

// The answer of a message box that commits the user to least: its "Cancel"
// or "No" button (any case), "OK" (1) where the box has one button only, and
// 0 (closed without an answer) for two buttons neither of which declines.
int leastCommittingAnswer(const QString& first, const QString& second);
// Closes every box and dialog being shown with its least committing answer
// (userDialogs().closeOpen); a notice among them is withdrawn (withdrawNotices).
void closeOpenDialogs();
// Closes the notices being shown: each is kept, to be shown again by
// showKeptNotices, and the code that told it goes on as after its one answer.
void withdrawNotices();
// Shows the notices kept meanwhile, oldest first, each until it is
// answered; one that must wait again is kept again. One that no longer
// holds goes unshown, and so does one whose very text the clinician has
// answered since it was kept.
void showKeptNotices();
// Notices kept and not shown yet.
int keptNotices();
// The notices kept go unshown: the run they belong to ends (its main window goes).
void dropKeptNotices();
// What an urgent programming cut short (a printout stopped before its end,
// the read after it not done) is said once it is over, in one kept notice:
// "Urgent Programming: " and every part told until then that still holds
// (`stillTrue`, empty: always), in the order told, "; " between them, kept
// with the other notices and shown as they are. A part told while that
// notice is kept joins it; with no part left that holds, it goes unshown.
void tellCutByUrgentProgramming(const QString& part, std::function<bool()> stillTrue = {});

// What a notice says may stop being so, and what its being seen settles.
struct NoticeTerms {
    // Whether it still holds; a notice kept meanwhile that no longer holds
    // when its turn comes goes unshown. Empty: it always holds.
    std::function<bool()> stillTrue;
    // Called once the clinician has answered it (not when it is kept).
    std::function<void()> seen;
};

// The message box through `userDialogs()`: beforeAsking, ask, afterAsking.
int showMessage(const QString& text, const QString& first, const QString& second = QString(),
                const QString& icon = QString());
// A notice (one button) with its terms; as showMessage otherwise.
int showNotice(const QString& text, const QString& button, const QString& icon, NoticeTerms terms);
// The Retry/Cancel box of a failed exchange or of a lost link: the one kind
// of box an event frame of the wand may answer (answerOpenMessage). Every
// other box is the user's alone.
int showRetryAfterFailure(const QString& text, const QString& icon);
// The box being shown answered with its first button (1) or closed (0), when
// it is a box of showRetryAfterFailure; false when none shows or the box
// shown is not one an event may answer.
bool answerOpenMessage(int button);
std::optional<QString> askForText(const QString& title, const QString& prompt, const QString& dflt);
QString chooseFileToOpen(const QString& title, const QString& folder, const QString& filter);
void printOnSystemPrinter(const std::vector<std::string>& lines);
QString chooseFileToSave(const QString& title, const QString& suggested, const QString& filter);
bool printPageOnSystemPrinter(const std::function<bool(QPagedPaintDevice& printer)>& paint);
