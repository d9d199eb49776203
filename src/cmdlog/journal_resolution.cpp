/*
 * Turns a left command's state into a verdict that starts as Nothing and is filled in per state.
 * `recordCovers` and the command's kind count only while its answer is unknown.
 */
#include "cmdlog/journal_resolution.h"

namespace journal {

LeftCommandVerdict resolveLeftCommand(const Command& command, bool recordCovers) {
    using Do = LeftCommandVerdict::Do;
    LeftCommandVerdict v;
    switch (command.state) {
        case Command::State::Sent:
            if (!changesPacemaker(command.kind) || recordCovers) return v;
            v.stamp = command.pressedAt;
            v.into = command.meant;
            v.what = command.meant ? Do::WriteUnknown : Do::TellUnnamed;
            return v;
        case Command::State::Accepted:
            v.stamp = command.acceptedAt;
            v.into = command.namedBefore;
            // With no pacemaker identified before, `othersShown` is not looked at, so `into` is
            // empty exactly when the verdict is TellUnnamed.
            v.what = !command.namedBefore ? Do::TellUnnamed : command.othersShown ? Do::WriteUnknown : Do::WriteOk;
            return v;
        case Command::State::Unnameable:
            v.stamp = command.acceptedAt;
            v.what = Do::TellUnnamed;
            return v;
    }
    return v;
}

}  // namespace journal
