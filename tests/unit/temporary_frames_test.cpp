// The frames of a temporary program as every reader of the wand finds them:
// the status at 0 and the echo at 2 (an ended status's reason at 3 and end
// mark at 4), whatever the length byte and whatever follows; only frames that
// stand whole with a right CRC. One table of byte strings, read by the
// stream's and the discovery's reading (telemetry) and by the running
// program's (services), which must agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "link/receive_dispatch.h"
#include "link/temporary_frames.h"
#include "link_bytes.h"
#include "services/temporary_status.h"

using namespace linkbytes;
using telemetry::TemporaryStatus;
using K = TemporaryStatus::Kind;

namespace {

Bytes wire(const Bytes& logical) { return wireReply(logical); }
// A sound ECG frame whose samples begin with `samples`.
Bytes soundEcg(const Bytes& samples = {}) {
    Bytes f = {0x06, 0x22};
    for (int k = 0; k < 34; ++k)
        f.push_back(k < static_cast<int>(samples.size()) ? samples[k] : static_cast<std::uint8_t>(0x40 + k));
    return wire(f);
}
Bytes cut(const Bytes& b, std::size_t drop) { return Bytes(b.begin(), b.end() - static_cast<std::ptrdiff_t>(drop)); }
Bytes badCrc(Bytes frame) {
    frame[frame.size() - 2] ^= 0x01;
    return frame;
}

const TemporaryStatus kActive{K::Active, 0, false};
const TemporaryStatus kNormalEnd{K::Ended, 0, true};
const TemporaryStatus kEndAck{K::EndAcknowledged, 0, false};

struct Case {
    std::string name;
    Bytes raw;
    std::vector<TemporaryStatus> statuses;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class TemporaryFramesRead : public ::testing::TestWithParam<Case> {};

TEST_P(TemporaryFramesRead, ByStatusAndEchoWhateverTheLength) {
    const Case& c = GetParam();
    EXPECT_EQ(telemetry::temporaryStatusesIn(c.raw), c.statuses);
    bool active = false;
    for (const TemporaryStatus& s : c.statuses) active = active || s.kind == K::Active;
    EXPECT_EQ(telemetry::containsTemporaryStatus(c.raw), active);
    // The discovery's proof: an ECG frame's start, or an active status.
    EXPECT_EQ(telemetry::containsStreamStart(c.raw), active || telemetry::containsEcgStart(c.raw));
    // A stream slot: an active status stands whole (none of these has a marker frame).
    EXPECT_EQ(telemetry::holdsStreamSlot(c.raw), active);
    // The running program reads the same, in one read or cut into two anywhere.
    for (std::size_t at = 0; at <= c.raw.size(); ++at) {
        services::SoundFrameScanner scanner;
        std::vector<services::SoundFrame> frames = scanner.feed(std::span(c.raw.data(), at));
        const auto rest = scanner.feed(std::span(c.raw.data() + at, c.raw.size() - at));
        frames.insert(frames.end(), rest.begin(), rest.end());
        std::vector<TemporaryStatus> read;
        for (const services::SoundFrame& f : frames)
            if (const TemporaryStatus s = services::temporaryStatus(f); s.kind != K::Other) read.push_back(s);
        EXPECT_EQ(read, c.statuses) << "cut at " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TemporaryFramesRead,
    ::testing::Values(
        Case{"active n1", wire({3, 1, 25}), {kActive}}, Case{"active n2", wire({3, 2, 25, 204}), {kActive}},
        Case{"active n3, a byte after the rate", wire({3, 3, 25, 204, 0}), {kActive}},
        Case{"active, stuffed bytes after the echo", wire({3, 3, 25, 0xFF, 0x5C}), {kActive}},
        Case{"active after ECG frames", soundEcg() + soundEcg() + wire({3, 1, 25}), {kActive}},
        Case{"active in place of a marker frame", soundEcg() + wire({3, 3, 25, 204, 0}) + soundEcg(), {kActive}},
        Case{"active behind a stray byte and a cut frame", Bytes{0xA5, 0x06, 0x22, 0x01} + wire({3, 1, 25}), {kActive}},
        Case{"a status pattern among ECG samples", soundEcg(wire({3, 1, 25}) + wire({3, 2, 25, 204})), {}},
        Case{"active with a wrong CRC", badCrc(wire({3, 1, 25})), {}},
        Case{"active cut by the end of the read", cut(wire({3, 2, 25, 204}), 1), {}},
        Case{"a status without an echo", wire({3, 0}), {}}, Case{"status 3 of another command", wire({3, 1, 26}), {}},
        Case{"ended n3", wire({5, 3, 25, 0, 36}), {kNormalEnd}},
        Case{"ended n4, a byte after the end mark", wire({5, 4, 25, 0, 36, 0}), {kNormalEnd}},
        Case{"ended with an error", wire({5, 3, 25, 0x45, 0}), {{K::Ended, 0x45, false}}},
        Case{"ended, not interrogated", wire({5, 2, 25, 79}), {{K::Ended, 79, false}}},
        Case{"ended n1", wire({5, 1, 25}), {{K::Ended, 0, false}}},
        Case{"start accepted", wire({4, 1, 25}), {{K::StartAccepted, 0, false}}},
        Case{"end acknowledged n1", wire({4, 1, 26}), {kEndAck}},
        Case{"end acknowledged n2, a byte after the echo", wire({4, 2, 26, 0}), {kEndAck}},
        Case{"older family's end acknowledged", wire({4, 1, 29}), {kEndAck}},
        Case{"end refused", wire({5, 2, 26, 0x45}), {}},
        Case{"acknowledged, then running on", wire({4, 1, 26}) + soundEcg() + wire({3, 1, 25}), {kEndAck, kActive}}),
    [](const auto& info) {
        std::string name;
        for (const char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

// What an identification reads on for after its answer: the stream's next
// slot, closed by the ECG frame's marker frame or taken by a running
// program's status; a frame cut off or damaged closes nothing.
TEST(StreamSlot, AMarkerFrameOrAStatusClosesIt) {
    const struct {
        const char* what;
        Bytes raw;
        bool slot;
    } rows[] = {
        {"ECG frame and its marker frame", soundEcg() + kMarkerFrame, true},
        {"ECG frame alone", soundEcg(), false},
        {"marker frame cut by the read", soundEcg() + cut(kMarkerFrame, 2), false},
        {"marker frame with a wrong CRC", soundEcg() + badCrc(kMarkerFrame), false},
        {"status in place of the marker frame", soundEcg() + wire({3, 2, 25, 204}), true},
        {"status in place of both", wire({3, 1, 25}), true},
        {"a marker frame among ECG samples", soundEcg(kMarkerFrame), false},
    };
    for (const auto& row : rows) EXPECT_EQ(telemetry::holdsStreamSlot(row.raw), row.slot) << row.what;
}

// Whether the pacemaker an identification named runs a program: a status
// before its answer, or the stream's first slot after it read apart from the
// answer; a status that came with the answer, in the same read, orders
// nothing (the wand may have slid right behind the answer), and once the
// first slot has come, later ones say nothing of the pacemaker named.
TEST(StreamSlot, TheFirstAfterAnIdentificationsAnswerTellsWhetherItsPacemakerRuns) {
    using S = telemetry::StatusesAroundAnswer;
    const Bytes answer = wire({4, 4, 2, 28, 0x5D, 0x1F});
    const Bytes status = wire({3, 2, 25, 204});
    const Bytes slot = soundEcg() + kMarkerFrame;
    const struct {
        const char* what;
        Bytes withAnswer;  // the read that brought the answer
        Bytes apart;       // read after it
        S statuses;
    } rows[] = {
        {"an ECG slot read apart", answer, slot, S::None},
        {"a status read apart", answer, status, S::After},
        {"the status in place of the marker frame, read apart", answer, soundEcg() + status, S::After},
        {"a status in one piece with the answer", answer + status, {}, S::Behind},
        {"a status in one piece, another read apart", answer + status, status, S::Behind},
        {"an ECG slot in one piece, a status read apart", answer + slot, status, S::None},
        {"a status before the answer", status + answer, slot, S::Before},
        {"nothing after the answer", answer, {}, S::None},
    };
    for (const auto& row : rows) {
        Bytes raw = row.withAnswer;
        raw.insert(raw.end(), row.apart.begin(), row.apart.end());
        EXPECT_EQ(telemetry::statusesAroundNaming(raw, 4, 2, row.withAnswer.size()), row.statuses) << row.what;
        const auto at = std::search(raw.begin(), raw.end(), answer.begin(), answer.end()) - raw.begin();
        EXPECT_EQ(telemetry::answerEndIn(raw, 4, 2), static_cast<std::size_t>(at) + answer.size()) << row.what;
    }
}

}  // namespace
