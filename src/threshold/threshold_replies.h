#pragma once
// What the replies of one threshold exchange say. Only the reply frames
// extracted from this exchange's own input count, and only frames whose CRC
// is right; a reply answers only the command just sent.
#include <cstdint>
#include <span>

namespace threshold {

enum class Answer : std::uint8_t {
    Accepted,         // status 4 with the echo of the command sent
    Refused,          // status 5 with that echo
    NotInterrogated,  // refused because the pacemaker was not interrogated (reason 79)
    Damaged,          // the first reply frame (or nothing at all) fails its CRC
    None              // sound frames, none answering the command sent
};

// The answer to the command with code `sentCode` (27 a step, 4 the Dual
// group's write, 6 the stop or end frame) among `replies`: the reply frames
// (status, n, n bytes, CRC low, CRC high, 0xFF) back to back, as extraction
// put them at the front of the receive buffer. Data replies (status 3) are
// passed over.
Answer classifyReplies(std::span<const std::uint8_t> replies, std::uint8_t sentCode);

}  // namespace threshold
