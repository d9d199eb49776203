#pragma once
// The threshold tests whose end is owed, on record in the log root
// (threshold_record_format.h) from before a test's first step goes until its
// end is acknowledged: what a test puts in force in a pacemaker is found by
// the next start however a run ends. A start that finds tests on record tells
// the clinician that their pacemakers may still hold the tests' values, has
// the pacemaker under the wand identified once the link is free (an urgent
// programming goes first) and, whenever such a pacemaker is identified under
// the wand, sends its test's end and logs it; nothing goes to another
// pacemaker. The Dual group's end writes the values from before the test
// back only over what a step of the test wrote: the pacemaker is read first,
// and one programmed since keeps what it holds (the record goes, and the log
// and the clinician are told that the end was not needed).
#include <filesystem>
#include <string>
#include <vector>

#include "link/request_catalogue.h"
#include "threshold/threshold_record_format.h"

namespace threshold {

// This workstation's record in the log root.
std::filesystem::path thisWorkstationsThresholdRecord();

// A test is about to send its first step to `owed.pacer`: on record, flushed,
// before the frame goes. False, with `reason`, when it could not be written:
// the step is not to be sent. A test of a pacemaker already on record whose
// values it began from are what an earlier test's steps wrote keeps what
// that record's end restores (the values before the first test).
bool recordOwedEnd(const OwedThresholdEnd& owed, std::string& reason);
// The Dual group's test of `pacer` is about to send another write: the
// writes the pacemaker may hold (`steps`, that one included) on record,
// flushed, before it goes. False, with `reason`, when they could not be
// written: the write is not to be sent.
bool recordOwedSteps(const telemetry::PacerAddress& pacer, const std::vector<std::vector<std::uint8_t>>& steps,
                     std::string& reason);
// The test of `pacer` ended with nothing of it left in force (its end
// acknowledged, or no step reached the pacemaker): its record goes.
void clearOwedEnd(const telemetry::PacerAddress& pacer);

// A test of `pacer` is on record, its end owed.
bool endOwedFor(const telemetry::PacerAddress& pacer);

// Nothing on record any more in this process (the file stays): for a start
// on another log root.
void forgetOwedEnds();

}  // namespace threshold

// At start-up: tests an earlier run left on record are told, the pacemaker
// under the wand is identified, and each test's end goes once its pacemaker
// is identified there; a damaged record (values to write back that are no
// valid set of their model among them) is reported and set aside, never
// trusted in silence.
void resumeThresholdRecord();
// What the earlier run left on the journal has been taken up (its entries
// queued for their logs, its commands resolved): the ends owed go from now
// on, their entries after the steps' own.
void earlierRunsJournalTakenUp();
