#include "link/stream_record.h"

#include <algorithm>

#include "link/receive_dispatch.h"
#include "link/reply_extraction.h"
#include "link/temporary_frames.h"

namespace telemetry {

namespace {

using Kind = StreamItem::Kind;

// A frame's parts, without its escapes: type, n, then the payload (the echo first).
constexpr std::size_t kTypeAt = 0;
constexpr std::size_t kLengthAt = 1;
constexpr std::size_t kEchoAt = 2;
// An identification's (or the read's) acceptance names the pacemaker right
// after its echo: telemetry code, serial high, serial low.
constexpr std::size_t kIdentityAt = 3;
constexpr std::uint8_t kIdentityLength = 4;
// What is kept of a read's tail after its last whole frame, for the next
// read to complete: a frame cut off is never longer.
constexpr std::size_t kLongestCarry = 2 * kRxBufSize;

// Stream slots that run nothing, and items that say nothing of a slot, are
// kept as the first and the last of a run of them: what came right after
// something, and what came last, is what the reading looks at.
bool sameSlot(const StreamItem& a, const StreamItem& b) {
    return a.kind == b.kind && a.pacer == b.pacer &&
           (a.kind == Kind::Idle || a.kind == Kind::Running || a.kind == Kind::Ended);
}

}  // namespace

std::uint64_t StreamRecord::noteRequest(Command command, const std::optional<PacerAddress>& addressed, bool whole,
                                        std::int64_t atMs) {
    // A request before the last one's answer came: that one's answer can no
    // longer be told apart.
    if (awaited_) noteUnanswered(awaited_->request, atMs);
    StreamItem item;
    item.kind = Kind::Request;
    item.request = nextRequest_++;
    item.command = command;
    item.pacer = addressed;
    item.whole = whole;
    item.read = reads_;
    item.atMs = atMs;
    add(item);
    awaited_ = Awaited{item.request, command, whole};
    return item.request;
}

bool StreamRecord::answers(const std::vector<std::uint8_t>& frame) const {
    if (!awaited_ || frame.size() <= kEchoAt || frame[kLengthAt] == 0) return false;
    if (frame[kEchoAt] != commandSpec(awaited_->command).replyEcho) return false;
    const std::uint8_t status = frame[kTypeAt];
    if (status == kStatusAccepted || status == kStatusRefused) return true;
    if (status != kStatusData) return false;
    // A program's first status answers its start, whatever its length; the
    // statistics come in frames of status 3 too. "In progress" (03 01 code)
    // answers nothing else.
    if (awaited_->command == Command::TempStart) return true;
    return awaited_->command == Command::ReadStatistics && frame[kLengthAt] > 1;
}

void StreamRecord::noteRead(std::span<const std::uint8_t> bytes, const StatusesOf& statusesOf,
                            std::int64_t atMs) {
    if (bytes.empty()) return;
    const std::uint64_t read = ++reads_;
    std::vector<std::uint8_t> raw = std::move(carry_);
    carry_.clear();
    raw.insert(raw.end(), bytes.begin(), bytes.end());
    std::size_t tail = 0;
    for (const WireFrame& f : soundWireFramesIn(raw)) {
        tail = f.at + f.wireSize;
        StreamItem item;
        item.read = read;
        item.atMs = atMs;
        const std::vector<std::uint8_t>& frame = f.logical;
        if (answers(frame)) {
            item.kind = Kind::Answer;
            item.request = awaited_->request;
            item.command = awaited_->command;
            item.whole = awaited_->whole;
            item.accepted = frame[kTypeAt] != kStatusRefused;
            item.reason = frame.size() > kEchoAt + 1 ? frame[kEchoAt + 1] : 0;
            const bool naming = awaited_->command == Command::Identify || awaited_->command == Command::ReadImage;
            if (naming && item.accepted && frame[kTypeAt] == kStatusAccepted && frame[kLengthAt] >= kIdentityLength) {
                item.pacer = PacerAddress{frame[kIdentityAt], frame[kIdentityAt + 1], frame[kIdentityAt + 2]};
                named_ = item.pacer;
                endAcknowledged_ = false;
            }
            const bool ends = awaited_->command == Command::TempEnd || awaited_->command == Command::TempEndDual;
            if (ends && item.accepted) endAcknowledged_ = true;
            awaited_.reset();
            add(item);
            continue;
        }
        const TemporaryStatus status =
            temporaryStatusOf(frame[kTypeAt], std::span(frame).subspan(kEchoAt, frame[kLengthAt]));
        if (status.kind == TemporaryStatus::Kind::Active) {
            item.kind = Kind::Running;
            if (statusesOf && !endAcknowledged_) item.pacer = statusesOf(named_);
        } else if (status.kind == TemporaryStatus::Kind::Ended && status.reason != kReasonNotInterrogated) {
            // (A start refused as not interrogated ends no program.)
            item.kind = Kind::Ended;
        } else if (frame[kTypeAt] == kMarkerType) {
            item.kind = Kind::Idle;
        } else {
            continue;
        }
        add(item);
    }
    // What follows the last whole frame may be a frame cut off: the next
    // read completes it.
    if (raw.size() > tail && raw.size() - tail <= kLongestCarry)
        carry_.assign(raw.begin() + static_cast<std::ptrdiff_t>(tail), raw.end());
}

void StreamRecord::noteUnanswered(std::uint64_t request, std::int64_t atMs) {
    if (!awaited_ || awaited_->request != request) return;
    StreamItem item;
    item.kind = Kind::Unanswered;
    item.request = request;
    item.command = awaited_->command;
    item.whole = awaited_->whole;
    item.read = reads_;
    item.atMs = atMs;
    awaited_.reset();
    add(item);
}

void StreamRecord::noteLinkLost(std::int64_t atMs) {
    if (awaited_) noteUnanswered(awaited_->request, atMs);
    carry_.clear();
    named_.reset();
    endAcknowledged_ = false;
    StreamItem item;
    item.kind = Kind::LinkLost;
    item.read = reads_;
    item.atMs = atMs;
    add(item);
}

void StreamRecord::add(StreamItem item) {
    // A run of the same slots keeps its first and its last.
    const std::size_t n = items_.size();
    if (n >= 2 && sameSlot(items_[n - 1], item) && sameSlot(items_[n - 2], item)) {
        items_[n - 1] = item;
        return;
    }
    items_.push_back(item);
    if (items_.size() > kMostItems) items_.erase(items_.begin(), items_.begin() + kMostItems / 4);
}

}  // namespace telemetry
