#pragma once
// What the pacemaker commands share on the window side: the command state,
// the busy window, marker telemetry switched off for a command and on again,
// the link handed back at the end, log entries and the message box.
#include <QString>
#include <cstdint>

#include "link/command_outcome.h"
#include "link/request_catalogue.h"

namespace telemetry {
struct ExchangeResult;
}

namespace commands {

// Longest time a command waits for the busy window to close (it closes
// itself one second after its timer starts).
constexpr int kBusyWaitMs = 3000;

// The exchange's answer as the commands see it. A wand that stayed silent
// until the deadline is a lost link: the link-loss handling runs here (a
// failed port has had it in the exchange already).
ReplySeen seen(const telemetry::ExchangeResult& result);

// The addressed identity of the pacemaker in use.
telemetry::PacerAddress currentAddress();

// but_stat of the main window: the pacemaker commands, and Interrogate with the panel.
void commandState(bool commands, bool interrogate);

// Busy window with a numbered text; with closeSoon its timer closes it one second later.
void busyText(int textId, bool closeSoon);
// Starts the busy window's one-second close when the window is loaded.
void busyCloseSoon();
// Waits, letting events run, while the busy window is visible.
void waitWhileBusyShown();
// Waits, letting events run, while the busy window's close timer runs.
void waitWhileBusyClosing();

// Switches marker telemetry off when it runs; true when it was on.
bool markerOffForCommand();
// Switches marker telemetry on again once the busy window has closed.
void markerOnAgain();

// Every way out of a command but a lost link: input emptied, receive event
// on, watchdog re-armed after the command.
void handBackLink();

// Appends a command-log entry with this text to the log of the pacemaker in use.
void logEvent(const QString& text, std::uint8_t recType, bool skipHeader);
// A numbered text, with ":" appended when asked.
QString text(int textId, bool colon = false);
// Logs a failure (entry type 0, header unchanged) and offers Retry and
// Cancel; true for Retry.
bool failureRetry(const FailureText& failure);

// Makes a hidden main window visible again.
void showMainWindow();
// Unloads the temporary-programming and threshold windows when loaded.
void closeCommandWindows(bool temporary, bool threshold);

}  // namespace commands
