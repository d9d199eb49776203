#pragma once
// The pacemaker commands as the windows start them. Each runs its exchanges
// through the one exchange of the link (telemetry::exchange), shows the busy
// text, offers Retry and Cancel on a failure, writes its command-log entry,
// and leaves the command state and the link as the command's end requires.
// What they need of the windows they ask through commands::host()
// (commands_host.h); the shared steps are in pacer_command.h.
#include <QString>

#include <cstdint>
#include <optional>

#include "cmdlog/journal_format.h"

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
// An urgent programming has been pressed and its request has not gone out
// yet (whatever held the link is being ended for it): nothing is to be
// told meanwhile.
bool urgentRequestYetToGo();
// An accepted urgent programming is on the workstation's journal
// (cmdlog/journal.h) until the stream tells whose log its entry goes into.
// What a lost link's box says of those accepted before any identification
// named their pacemaker; empty when none stands.
QString unnamedUrgentProgrammingsText();
// A command an earlier run of the workstation left on the journal, at
// start-up, resolved by what the journal shows of it
// (cmdlog/journal_resolution.h): its entry written into the log of the
// pacemaker it names ("Urgent Programming OK:", or "<what> Result Unknown:"
// with the clinician told why), or nothing. One that names no pacemaker goes
// into no log: what to tell the clinician is returned, and it stays on the
// journal until the clinician has seen it (journal::resolved).
// `recordCovers`: its pacemaker's temporary-program or threshold record
// resolves it.
std::optional<QString> takeUpCommandLeft(const journal::Command& command, bool recordCovers);
// An entry an earlier run logged with no pacemaker in hand, which no
// identification named one for: what to tell the clinician.
QString unnamedEntryText(const journal::Unnamed& entry);
// The pacemaker reset: check, confirmation, reset, log entry, interrogation.
void resetPacemaker();
// The elective-replacement fallback: a pacemaker that asks for the wand to be
// repositioned while its serial was entered at start-up is shown with that
// serial, "ERI" in red, its model's power-on defaults, the panel blanked.
void showPacemakerAtEri();
// The activity read of the pacemaker's sensor, shown and logged, with Retry.
void readActivity();
