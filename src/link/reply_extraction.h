#pragma once
// Picking the wand's replies out of the raw input, where they lie among the
// streamed ECG and marker frames, and finding a command's answer among them.
#include <array>
#include <cstdint>
#include <span>

#include "link/link_frame.h"
#include "link/request_catalogue.h"

namespace telemetry {

// Reply statuses.
constexpr std::uint8_t kStatusData = 3;  // data, or still in progress
constexpr std::uint8_t kStatusAccepted = 4;
constexpr std::uint8_t kStatusRefused = 5;

// Refusal reasons the commands act on.
constexpr std::uint8_t kReasonNotInterrogated = 79;  // 'O'
constexpr std::uint8_t kReasonReadErrorN = 78;       // 'N'
constexpr std::uint8_t kReasonReposition = 100;      // 'd'

// A candidate with this length or more is not taken as a reply.
constexpr std::uint8_t kMaxReplyLength = 100;

// Command echoes that extraction takes as replies.
constexpr std::array<std::uint8_t, 24> kEchoCodes = {1,  2,  4,  6,  7,  8,  9,  10, 11, 13, 14,  17,
                                                     18, 21, 24, 25, 26, 27, 28, 29, 97, 98, 100, 101};
bool isEchoCode(std::uint8_t code);

// Streamed frames passed over by extraction.
constexpr std::uint8_t kEcgType = 6;
constexpr std::uint8_t kEcgLength = 0x22;
constexpr std::size_t kEcgFrameBytes = 39;
constexpr std::uint8_t kMarkerType = 7;
constexpr std::uint8_t kMarkerThirdByte = 0x35;
constexpr std::size_t kMarkerFrameBytes = 6;

// extractReplies: scans InBytes, passes over ECG and marker frames, and copies
// every reply frame (status, n, payload, CRC, end byte) without its escapes,
// back to back, into RxBuf from index 0; each copied byte becomes 0 in
// InBytes. Extraction ends once the scan passes RxCount - 3, at the end of
// InBytes, or when RxBuf is full. Cells of RxBuf behind the copied bytes keep
// what they held. Returns the number of bytes written to RxBuf.
//
// `extraEcho`, when not 0, is taken as a reply echo besides kEchoCodes (for a
// sender whose answer echoes a code outside the list).
int extractReplies(std::span<std::uint8_t> InBytes, int RxCount, RxBuffer& RxBuf, std::uint8_t extraEcho = 0);

// Bytes still to come for a reply frame that begins in `InBytes` (passing
// over ECG and marker frames as extractReplies does) but runs past its end;
// 0 when no reply frame is cut off. A status byte among the last two bytes
// may begin a reply whose echo has not arrived yet: the bytes up to the
// echo count as missing. Escapes in the missing part are not known yet, so
// the answer is the least that is still missing.
int missingReplyBytes(std::span<const std::uint8_t> InBytes, std::uint8_t extraEcho = 0);

// True when the raw input holds, whole, a reply frame that ends the wait for
// a command answered with `echo` (or `extraEcho` when not 0): status accepted
// or refused, the echo, the end byte, and a right CRC once its escapes are
// undone. Intermediate frames (data or "in progress") and stream frames never
// count. Nothing past the end of `raw` is read.
bool holdsFinalReply(std::span<const std::uint8_t> raw, std::uint8_t echo, std::uint8_t extraEcho = 0);

// True when the raw input holds, whole up to its end byte, a reply frame
// echoing `echo` (or `extraEcho` when not 0), data, accepted or refused,
// whose CRC is wrong: the wand answered the request it echoes, though the
// answer came damaged. Nothing past the end of `raw` is read.
bool holdsDamagedReply(std::span<const std::uint8_t> raw, std::uint8_t echo, std::uint8_t extraEcho = 0);

// What a scan of the extracted replies found for one command.
struct ReplyScan {
    enum class Kind {
        Found,    // a reply the command takes, in a frame whose CRC is right
        BadCrc,   // nothing found and a frame (or the empty buffer) failed its CRC
        NotFound  // every extracted frame is sound, none answers this command
    };
    Kind kind = Kind::BadCrc;
    int pos = -1;             // index in RxBuf of the reply's status byte
    std::uint8_t status = 0;  // 3, 4 or 5
    std::uint8_t echo = 0;
    std::uint8_t length = 0;  // n of the reply
    std::uint8_t reason = 0;  // byte after the echo (a refusal's reason), 0 when n < 2
    // An acceptance or a refusal echoing the command was passed over (a shape
    // the rule does not take): the wand has answered, nothing more is coming.
    bool finalPassedOver = false;
    // The frame that failed is the last one, after sound frames, and runs
    // past the end of a full RxBuf: extraction stopped there, so nothing of
    // the input beyond it was looked at (a run of stream statuses can fill
    // the buffer ahead of the answer).
    bool cutAtFullBuffer = false;
};

// Walks the frames that extraction put at the front of RxBuf (the first
// `extracted` bytes) and checks each one's CRC; the first frame that passes,
// starts at or before `maxStart`, echoes `echo` and has a status (and length)
// that `rule` takes is the answer. Frames the rule does not take (a frame
// still in progress ahead of the acceptance, an acceptance of another
// length) are passed over and the walk goes on. A frame cut short or
// reaching past RxBuf fails its check (cutAtFullBuffer says when that is
// only the end of a full buffer). When the first frame fails (nothing
// extracted included) the result is BadCrc. TxBuf and TxString are used for
// the checks, as checkFrameCrc does.
ReplyScan scanReplies(const RxBuffer& RxBuf, int extracted, std::uint8_t echo, int maxStart, TxBuffer& TxBuf,
                      std::string& TxString, const ReplyRule& rule = ReplyRule{});

}  // namespace telemetry
