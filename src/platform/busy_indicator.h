#pragma once
// The busy text every command shows while it runs ("Order in Progress") and
// the result it shows for one second afterwards. The shell fills this in at
// start-up (shell/wiring.cpp) with its busy window; an empty member does
// nothing (no busy window shows).
#include <QString>

#include <functional>

struct BusyIndicator {
    // Shows the text; with closeSoon the window closes one second later.
    std::function<void(const QString& text, bool closeSoon)> show;
    // Starts the one-second close of a window that is shown.
    std::function<void()> closeSoon;
    // Closes the window at once.
    std::function<void()> close;
    // The window is shown / its one-second close is running.
    std::function<bool()> isShown;
    std::function<bool()> isClosing;
    // Brings the window back in front (a log entry may have covered it).
    std::function<void()> raise;
};

// The one set every folder calls.
BusyIndicator& busyIndicator();

void showBusy(const QString& text, bool closeSoon);
void closeBusySoon();
void closeBusy();
bool busyShown();
bool busyClosing();
void raiseBusy();
