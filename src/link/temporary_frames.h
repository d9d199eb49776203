#pragma once
// The frames of a temporary program, by the bytes the rule names: the status
// at 0 and the echoed command at 2; for an ended status its reason at 3 and
// its end mark at 4. The length byte and whatever follows the bytes named are
// the interface's, so a status of any length is the same status. Only frames
// that stand whole with a right CRC are read: a status pattern among ECG
// samples, or a damaged frame, says nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "link/answer_order.h"

namespace telemetry {

struct TemporaryStatus {
    enum class Kind : std::uint8_t {
        Other,
        Active,           // 03 .. 19: the temporary program runs
        StartAccepted,    // 04 .. 19: the start was taken; the program's status follows
        Ended,            // 05 .. 19 reason end: the temporary program has ended or was refused
        EndAcknowledged,  // 04 .. 1A or 04 .. 1D: an end frame was accepted
    };
    Kind kind = Kind::Other;
    std::uint8_t reason = 0;  // Ended: the byte after the echo (79: not interrogated)
    bool normalEnd = false;   // Ended: the byte after the reason is 36 ('$')
    bool operator==(const TemporaryStatus&) const = default;
};

// What one frame (its type and payload, the echo first) means to temporary programming.
TemporaryStatus temporaryStatusOf(std::uint8_t type, std::span<const std::uint8_t> payload);

// The temporary program's frames that stand whole in raw input, in order
// (the input walked frame by frame as eventFramesIn walks it).
std::vector<TemporaryStatus> temporaryStatusesIn(std::span<const std::uint8_t> raw);

// True when a running temporary program's active status stands whole in
// `raw`: the interface relays a temporary program, in place of the stream or
// of its marker frames.
bool containsTemporaryStatus(std::span<const std::uint8_t> raw);

// Where a running program's active statuses stand in `raw` around the first
// sound frame of status `status` echoing `echo` (the answer the read brought).
StatusesAroundAnswer statusesAroundAnswer(std::span<const std::uint8_t> raw, std::uint8_t status, std::uint8_t echo);

// The same around an identification's answer, which reads on for the
// stream's first slot after it: statuses before the answer stand as ever;
// behind it, that first slot alone tells whether the named pacemaker runs a
// program: a status there read apart from the answer (at or after
// `laterFrom`, where the reads after the answer's began) is After, one that
// came with the answer is Behind (it orders nothing), an ECG slot None.
StatusesAroundAnswer statusesAroundNaming(std::span<const std::uint8_t> raw, std::uint8_t status, std::uint8_t echo,
                                          std::size_t laterFrom);

// Where the first sound frame of status `status` echoing `echo` ends in `raw`
// (the offset past it); none when it does not stand whole there.
std::optional<std::size_t> answerEndIn(std::span<const std::uint8_t> raw, std::uint8_t status, std::uint8_t echo);

// True when a whole slot of the interface's stream stands in `raw`: the
// marker frame that closes an ECG frame's slot, or a running program's
// active status in its place (or in place of both).
bool holdsStreamSlot(std::span<const std::uint8_t> raw);

}  // namespace telemetry
