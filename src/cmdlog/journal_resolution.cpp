#include "cmdlog/journal_resolution.h"

#include <vector>

namespace journal {

namespace {

using Kind = telemetry::StreamItem::Kind;

// The stream of a command as the journal kept it: the pacemaker identified
// under the wand before it (where one was), a running program's statuses
// before its answer (where another's came), its request, its acceptance
// where one came, and the link's loss after it (where it was lost before any
// naming). What the command was matters no more once no answer came.
constexpr std::uint64_t kRequestKept = 2;
std::vector<telemetry::StreamItem> streamAsKept(const Command& command) {
    std::vector<telemetry::StreamItem> stream;
    const auto item = [&stream](Kind kind, std::uint64_t request, telemetry::Command what) {
        telemetry::StreamItem i;
        i.kind = kind;
        i.request = request;
        i.command = what;
        i.accepted = kind == Kind::Answer;
        stream.push_back(i);
        return &stream.back();
    };
    const bool accepted = command.state != Command::State::Sent;
    const telemetry::Command what = accepted ? telemetry::Command::Urgent : telemetry::Command::Count;
    if (accepted && command.namedBefore) {
        item(Kind::Request, kRequestKept - 1, telemetry::Command::Identify);
        item(Kind::Answer, kRequestKept - 1, telemetry::Command::Identify)->pacer = command.namedBefore->pacer;
    }
    if (accepted && command.othersShown) item(Kind::Running, 0, telemetry::Command::Count);
    item(Kind::Request, kRequestKept, what);
    if (!accepted) return stream;
    item(Kind::Answer, kRequestKept, what);
    if (command.state == Command::State::Unnameable) item(Kind::LinkLost, 0, telemetry::Command::Count);
    return stream;
}

// The pacemaker of the journal's that `pacer` is: the one identified before
// it, or the one it was meant for.
std::optional<Pacemaker> asKept(const Command& command, const std::optional<telemetry::PacerAddress>& pacer) {
    if (!pacer) return std::nullopt;
    if (command.namedBefore && command.namedBefore->pacer == *pacer) return command.namedBefore;
    if (command.meant && command.meant->pacer == *pacer) return command.meant;
    return std::nullopt;
}

}  // namespace

LeftCommandVerdict resolveLeftCommand(const Command& command, bool recordCovers) {
    using Do = LeftCommandVerdict::Do;
    using Told = telemetry::TakerVerdict::Told;
    using Why = telemetry::TakerVerdict::Why;
    LeftCommandVerdict v;
    const bool sent = command.state == Command::State::Sent;
    if (sent && (!changesPacemaker(command.kind) || recordCovers)) return v;
    v.stamp = sent ? command.pressedAt : command.acceptedAt;
    // Nothing more is to come of the stream: the run that sent it is over.
    const std::optional<telemetry::PacerAddress> meant =
        command.meant ? std::optional(command.meant->pacer) : std::nullopt;
    v.taken = telemetry::whoTook(streamAsKept(command), kRequestKept, meant, true);
    if (v.taken.told == Told::Taken) {
        v.into = asKept(command, v.taken.taker);
        v.what = v.into ? Do::WriteOk : Do::TellUnnamed;
    } else if (v.taken.told == Told::Unknown && v.taken.why != Why::LinkLostFirst) {
        v.into = asKept(command, v.taken.meant);
        v.what = v.into ? Do::WriteUnknown : Do::TellUnnamed;
    } else {
        // The stream never named a pacemaker to hold it against.
        v.what = Do::TellUnnamed;
    }
    return v;
}

}  // namespace journal
