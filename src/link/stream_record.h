#pragma once
// The stream as it came, kept for the one reading of who took a request
// (answer_order.h): each request as it leaves, and each read of the wand's
// input frame by frame, the request's answer at its place. The link keeps
// one record, fed wherever the wand's input is read (the exchange, the
// receive handler, the search for the interface, a temporary program's own
// reads). Pure logic: the reader hands in the bytes and the moment.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "link/answer_order.h"

namespace telemetry {

class StreamRecord {
public:
    // The record keeps at most this many items: the oldest go first.
    static constexpr std::size_t kMostItems = 4096;

    // A request left for the wand: all of it, or only part of it (`whole`
    // false). Its number; the reads after it look for its answer.
    std::uint64_t noteRequest(Command command, const std::optional<PacerAddress>& addressed, bool whole,
                              std::int64_t atMs);
    // Whose program's statuses the stream carries where the reader knows,
    // given the pacemaker last named under the wand (none: nobody since the
    // link was last found).
    using StatusesOf = std::function<std::optional<PacerAddress>(const std::optional<PacerAddress>& named)>;
    // One read of the wand's input, as it came: each sound frame becomes an
    // item in order (a running program's status, with the pacemaker
    // `statusesOf` knows it of at that point of the stream, none once an
    // end was acknowledged and until the next naming; an ended status;
    // a stream slot of no running program), the awaited request's answer at
    // its place. A frame cut off at the end of a read is completed by the
    // next one.
    void noteRead(std::span<const std::uint8_t> bytes, const StatusesOf& statusesOf, std::int64_t atMs);
    // Request `request` ended without its answer (or the reads after it no
    // longer look for one).
    void noteUnanswered(std::uint64_t request, std::int64_t atMs);
    // The link went, or the interface is looked for afresh.
    void noteLinkLost(std::int64_t atMs);

    std::span<const StreamItem> items() const { return items_; }
    // The number of the last request noted (0: none).
    std::uint64_t lastRequest() const { return nextRequest_ - 1; }

private:
    void add(StreamItem item);
    struct Awaited {
        std::uint64_t request = 0;
        Command command = Command::Count;
        bool whole = true;
    };
    // The frame (type, n, payload) is the awaited request's answer.
    bool answers(const std::vector<std::uint8_t>& frame) const;

    std::vector<StreamItem> items_;
    std::vector<std::uint8_t> carry_;  // bytes after the last whole frame of the last read
    std::optional<Awaited> awaited_;
    std::optional<PacerAddress> named_;  // the pacemaker last named since the link was last found
    // A temporary program's end was acknowledged since the last naming: whose
    // program a status then is, no reader knows.
    bool endAcknowledged_ = false;
    std::uint64_t nextRequest_ = 1;
    std::uint64_t reads_ = 0;
};

}  // namespace telemetry
