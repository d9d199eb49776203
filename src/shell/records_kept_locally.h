#pragma once
// What a run kept in the folder of the user's own on this computer while it
// had no log root (platform/record_place.h): an urgent programming pressed
// at a box about the log root, on the workstation's urgent record, and the
// entries of the logs it could not write, among the entries a run could not
// write. Each file there has its counterpart in the log root, in its format.
#include <QString>

// The start has its log root: each record kept in the folder of the user's
// own is brought into the workstation's record of its kind in the log root
// (whatever stands there already stays, and what stands in both is there
// once), written and flushed there, and only then removed from this
// computer; the start then takes it up as whatever an earlier run left. A
// record that cannot be brought in (its counterpart in the log root damaged
// or another user's, a write that fails, its own file damaged) stays, or is
// set aside when damaged: what was not brought in is said (empty: all was).
QString bringLocalRecordsIn();

// What is said while an urgent programming kept in the folder of the user's
// own is in no log yet: the boxes about the log root after it say it, and
// so does a run that ends before it has its log root. Empty when none is.
QString urgentProgrammingNotInAnyLog();
