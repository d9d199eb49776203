#pragma once
// The workstation's journal kept on this computer while the run has no log
// root (platform/record_place.h): at the start-up's boxes about the log root
// an urgent programming goes all the same, and it, its entries and what else
// the run logs meanwhile wait on the journal in the folder of the user's own
// until a start that has the log root takes that journal over
// (journal::takeOver) and takes it up as it takes up what an earlier run left.
#include <QString>

#include <optional>

#include "cmdlog/journal.h"

// The journal goes to the folder of the user's own (made owner-only where it
// is not there), with what an earlier run left there: before an urgent
// programming at a box about the log root. False, with why, when it cannot.
bool keepTheJournalOnThisComputer(std::string& reason);

// The run has its log root: the journal is kept there from now on. What it
// kept on this computer stays there, written, for the take-over.
void keepTheJournalInTheLogRoot();

// The journal kept on this computer, taken over into the log root's (whatever
// stands there already stays, and what stands in both is there once), written
// and flushed there, and only then removed from this computer: what it held,
// to be taken up as what an earlier run left. None when nothing could be
// taken over, with `said` telling why and what stays (a journal there that
// cannot be read is set aside); `said` stays empty when there was nothing.
std::optional<journal::LeftByAnEarlierRun> takeOverTheJournalKeptOnThisComputer(QString& said);

// What is said while an urgent programming kept on the journal on this
// computer is in no log yet: the boxes about the log root after it say it,
// and so does a run that ends before it has its log root. Empty when none is.
QString urgentProgrammingNotInAnyLog();
