#pragma once
// What the next start makes of a command an earlier run left on the
// workstation's journal (journal_format.h), from what the journal holds of
// it alone: the run that sent it ended before it put the command's entry on
// the journal. Pure logic: the start writes and tells what this says.
#include <optional>

#include "cmdlog/journal_format.h"

namespace journal {

struct LeftCommandVerdict {
    enum class Do : std::uint8_t {
        Nothing,    // a read (it changed nothing), or its pacemaker's record resolves it
        WriteOk,    // "Urgent Programming OK:" into `into`'s log, stamped when it was accepted
        WriteUnknown,  // "<what> Result Unknown:" into `into`'s log, and the clinician told
        TellUnnamed,   // no pacemaker can be named: told as it stands, guessing no log
    };
    Do what = Do::Nothing;
    std::optional<Pacemaker> into;
    LogClock stamp;  // the moment the entry or the telling gives
};

// `recordCovers`: the command is a temporary program's or a threshold test's
// whose pacemaker that record still names; the record's own resolution at
// the start ends and logs it, and the journal adds nothing.
//  - "sent": its answer never came to be known: "<what> Result Unknown:" in
//    the log of the pacemaker meant, stamped when it was pressed; with none
//    meant, told; a read, nothing;
//  - "accepted" (urgent programming): by what the stream had shown, nothing
//    having named a pacemaker after it: OK in the log of the pacemaker
//    identified before it when nothing between showed another, unknown there
//    otherwise; with none identified before it, told;
//  - "unnameable": told.
LeftCommandVerdict resolveLeftCommand(const Command& command, bool recordCovers);

}  // namespace journal
