#pragma once
#include "cmdlog/journal.h"

// At start-up, what an earlier run of the program on this workstation left
// on record besides a temporary program: the threshold tests whose end it
// owed (told, and ended once their pacemakers are identified under the wand),
// and what it left on the workstation's journal (cmdlog/journal.h): the
// entries it had not written (written into their logs now, unless a log holds
// one already, and the clinician told which were written late and which still
// cannot be), and the commands whose entry it had not put on the journal
// (each resolved into the log the journal names, or told when it names no
// pacemaker). The journal is read a piece at a time, the window answering;
// the journal a run kept on this computer before it had its log root
// (shell/records_kept_locally.h) is taken over then and taken up with it.
void takeUpWhatAnEarlierRunLeft();

// The same for what a journal moved onto this workstation's (journal::takeOver,
// journal::moveTo) holds: the urgent programmings a run kept in a folder of
// the user's own while the log root was away, written into their logs once
// it is back.
void takeUpWhatAJournalHeld(journal::LeftByAnEarlierRun held);
