#pragma once
// What the next start makes of a command an earlier run left on the
// workstation's journal (journal_format.h), from what the journal holds of
// it alone: the run that sent it ended before it put the command's entry on
// the journal. Who took it is read as every command's is
// (telemetry::whoTook), from the stream as the journal kept it. Pure logic:
// the start writes and tells what this says.
#include <optional>

#include "cmdlog/journal_format.h"
#include "link/answer_order.h"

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
    // What the stream as kept tells of who took it (WriteOk, WriteUnknown):
    // the taker, or why it cannot tell.
    telemetry::TakerVerdict taken;
};

// `recordCovers`: the command is the end of a temporary program or of a
// threshold test whose pacemaker that record still names; the record's own
// resolution at the start ends and logs it, and the journal adds nothing.
//  - "sent": its answer never came to be known: "<what> Result Unknown:" in
//    the log of the pacemaker meant, stamped when it was pressed; with none
//    meant, told; a read, nothing;
//  - "accepted" (urgent programming): by what the stream had shown, nothing
//    having named a pacemaker after it: OK in the log of the pacemaker the
//    stream gives it to (the one identified before it, when nothing between
//    showed another), unknown in the log of the one it was meant for where
//    the stream cannot tell; where the stream has named nobody to hold it
//    against (none identified before it), told;
//  - "unnameable": the link was lost before any identification named who
//    took it: told.
LeftCommandVerdict resolveLeftCommand(const Command& command, bool recordCovers);

}  // namespace journal
