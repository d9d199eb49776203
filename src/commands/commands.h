#pragma once
// The pacemaker commands as the windows start them. Each runs its exchanges
// through the one exchange of the link (telemetry::exchange), shows the busy
// text, offers Retry and Cancel on a failure, writes its command-log entry,
// and leaves the command state and the link as the command's end requires.
// What they need of the windows they ask through commands::host()
// (commands_host.h); the shared steps are in pacer_command.h.
#include <QDateTime>

#include <optional>

// Interrogation: identify the pacemaker, read its parameter image, select
// the model, decode, save, refresh and log.
void interrogate();
// Programming: the working set encoded and written; on acceptance it becomes
// the programmed set and is logged.
void program();
// Urgent programming: safe settings written without an interrogation first,
// logged, and followed by an interrogation. A press is never lost: while
// another holds the link or a box or dialog stands, it is taken at once (the
// busy window says so), every box and dialog closes with its least
// committing answer, nothing more is asked, and the request goes out as soon
// as the exchange under way has ended. Without the interface the clinician
// is told, with Retry (search, then urgent programming) and Cancel. A press
// while urgent programming shows a box of its own (its interrogation's too)
// closes it as a press closes any box, and one new urgent programming goes
// out once this one is over. A press while its request waits for the answer
// is that urgent programming's while it may succeed; once it has failed
// (refused, unanswered) the press is carried out as a press at its box is.
// What it cut short (a printout, its own read after it) is said once it is
// over (tellCutByUrgentProgramming).
void programUrgently();
// Urgent programming was pressed again at one of its boxes: the run under
// way asks nothing more, and a new one follows it.
bool urgentProgrammingGoesAgain();
// An accepted urgent programming that no identification had named a
// pacemaker before (the link found afresh): its "Urgent Programming OK:"
// entry waits here, with the moment it was accepted, until an identification
// names the pacemaker under the wand, and is then written into that one's
// log. A run that ends before leaves it here.
struct UrgentEntryAwaitingName {
    QDateTime acceptedAt;
};
std::optional<UrgentEntryAwaitingName>& urgentEntryAwaitingName();
// The pacemaker reset: check, confirmation, reset, log entry, interrogation.
void resetPacemaker();
// The elective-replacement fallback: a pacemaker that asks for the wand to be
// repositioned while its serial was entered at start-up is shown with that
// serial, "ERI" in red, its model's power-on defaults, the panel blanked.
void showPacemakerAtEri();
// The activity read of the pacemaker's sensor, shown and logged, with Retry.
void readActivity();
