// Where the wand may stand once the device took none, part or all of a
// frame and its exchange ended one way or another: a closing goes ahead of
// the next frame only where the wand may hold part of a frame, and then no
// part of it ever passes the wand's check while the next frame always does.
// Where none is owed, the next frame goes alone.
#include <gtest/gtest.h>

#include <numeric>
#include <ostream>
#include <string>
#include <vector>

#include "link/link_frame.h"
#include "link_bytes.h"
#include "platform/wand_side.h"

namespace {

using linkbytes::framesTheWandTakes;
using Device = WandSide::Device;
constexpr Device kTerminal = Device::SaysNothing;
constexpr Device kCounting = Device::CountsHeld;
const std::string kDevice = "/dev/ttyUSB0";
const std::string kOtherDevice = "/dev/ttyUSB1";

std::string wireOf(const std::vector<std::uint8_t>& logical) { return telemetry::wireForm(logical); }

std::string hex(std::string_view bytes) {
    std::string out;
    for (const char b : bytes) {
        constexpr char kDigits[] = "0123456789ABCDEF";
        const auto v = static_cast<unsigned char>(b);
        out += {kDigits[v >> 4], kDigits[v & 0xF], ' '};
    }
    return out;
}

// A frame whose check's last byte goes escaped, with escapes inside.
std::string escapedLastFrame() {
    std::vector<std::uint8_t> logical{0x04, 0x03, 0x5C, 0x00, 0x00};
    for (int k = 0; k < 0x10000 && wireOf(logical).at(wireOf(logical).size() - 3) != '\x5C'; ++k) {
        logical[3] = static_cast<std::uint8_t>(k >> 8);
        logical[4] = static_cast<std::uint8_t>(k);
    }
    return wireOf(logical);
}
const std::string kCut = escapedLastFrame();  // 04 03 5C 5C .. 5C xx FF
const std::string kNext = wireOf({0x15, 0x01, 0x2C});
const std::size_t kAll = kCut.size();
const std::size_t kAllButEnd = kAll - 1;
const std::size_t kAfterEscape = 3;  // 04 03 5C: the escape read, the byte it escapes not

// The wand's own check judges every closing here.
class WandSideTest : public ::testing::Test {
protected:
    void SetUp() override { setWandFrameCheck(telemetry::soundFrame); }
    void TearDown() override { setWandFrameCheck(nullptr); }
};

// How the frame's exchange ended, and what came before the next frame.
enum class Ending {
    Answered,         // the wand answered: accepted or refused
    Dropped,          // no answer (damaged, silent, Cancel): what the device held is flushed
    Retried,          // dropped, then a Retry the device took nothing of, dropped too
    LinkLost,         // dropped, the port closed and the same device opened again
    ClosedWhileSent,  // the port closed during the exchange, the same device opened again
    HungUp,           // the device failed, the port closed and the same device opened again
    OtherWand,        // dropped, the port closed and another device opened
};

struct Case {
    const char* what;
    Device device;
    std::vector<std::size_t> writes;  // bytes of the frame the device took, one write each
    std::size_t held;                 // of them, still held by the device at the end
    Ending ending;
    bool closing;  // a closing goes ahead of the next frame
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

// The bytes of the frame the wand may have read: at least those the device
// surely put out, at most all it took; a terminal's flush (or failure) may
// keep any part of what it took, and its close drops none of it.
std::vector<std::size_t> mayHaveRead(const Case& c) {
    const std::size_t taken = std::accumulate(c.writes.begin(), c.writes.end(), std::size_t{0});
    if (c.ending == Ending::Answered) return {taken};
    const bool flushed = c.ending != Ending::ClosedWhileSent;
    const std::size_t surely = c.ending == Ending::HungUp ? 0
                               : c.device == kCounting    ? taken - c.held
                               : flushed                  ? 0
                                                          : taken;
    std::vector<std::size_t> counts;
    for (std::size_t n = surely; n <= taken; ++n) counts.push_back(n);
    return counts;
}

class WandSideEndings : public WandSideTest, public ::testing::WithParamInterface<Case> {};

TEST_P(WandSideEndings, CloseOnlyAFrameTheWandMayHoldPartOfAndSendTheNextWhole) {
    const Case& c = GetParam();
    WandSide side;
    side.opened(kDevice, c.device);
    std::size_t at = 0;
    for (const std::size_t w : c.writes) {
        side.took(std::string_view(kCut).substr(at, w));
        at += w;
    }
    std::string retried;
    switch (c.ending) {
        case Ending::Answered:
            side.answered();
            break;
        case Ending::Dropped:
            side.dropped(c.held);
            break;
        case Ending::Retried:
            side.dropped(c.held);
            retried = side.takeClosing();
            side.dropped(0);
            break;
        case Ending::LinkLost:
            side.dropped(c.held);
            side.closed(0);
            side.opened(kDevice, c.device);
            break;
        case Ending::ClosedWhileSent:
            side.closed(c.held);
            side.opened(kDevice, c.device);
            break;
        case Ending::HungUp:
            side.failed();
            side.closed(0);
            side.opened(kDevice, c.device);
            break;
        case Ending::OtherWand:
            side.dropped(c.held);
            side.closed(0);
            side.opened(kOtherDevice, c.device);
            break;
    }
    const std::string closing = side.takeClosing();
    EXPECT_EQ(!closing.empty(), c.closing) << "closing: " << hex(closing);
    EXPECT_FALSE(side.closingOwed());
    if (c.ending == Ending::Retried) {
        EXPECT_EQ(closing, retried);
    }
    if (c.ending == Ending::OtherWand) return;  // that wand read nothing of the frame
    for (const std::size_t read : mayHaveRead(c)) {
        const std::vector<std::string> whole =
            read == kAll ? std::vector<std::string>{kCut, kNext} : std::vector<std::string>{kNext};
        EXPECT_EQ(framesTheWandTakes(kCut.substr(0, read) + closing + kNext), whole) << read << " bytes read";
    }
}

INSTANTIATE_TEST_SUITE_P(
    WandSide, WandSideEndings,
    ::testing::Values(
        // A pseudo-terminal: it says it holds none, and its flush may keep
        // any part of what it took; its close drops none of it.
        Case{"TerminalNothingTakenDropped", kTerminal, {}, 0, Ending::Dropped, false},
        Case{"TerminalNothingTakenRetried", kTerminal, {}, 0, Ending::Retried, false},
        Case{"TerminalNothingTakenLinkLost", kTerminal, {}, 0, Ending::LinkLost, false},
        Case{"TerminalAllButTheEndDropped", kTerminal, {kAllButEnd}, 0, Ending::Dropped, true},
        Case{"TerminalCutAfterAnEscapeDropped", kTerminal, {kAfterEscape}, 0, Ending::Dropped, true},
        Case{"TerminalAllButTheEndRetried", kTerminal, {kAllButEnd}, 0, Ending::Retried, true},
        Case{"TerminalAllButTheEndLinkLost", kTerminal, {kAllButEnd}, 0, Ending::LinkLost, true},
        Case{"TerminalAllButTheEndClosedWhileSent", kTerminal, {kAllButEnd}, 0, Ending::ClosedWhileSent, true},
        Case{"TerminalAllButTheEndHungUp", kTerminal, {kAllButEnd}, 0, Ending::HungUp, true},
        Case{"TerminalAllButTheEndOtherWand", kTerminal, {kAllButEnd}, 0, Ending::OtherWand, false},
        Case{"TerminalWholeAnswered", kTerminal, {kAll}, 0, Ending::Answered, false},
        Case{"TerminalWholeDropped", kTerminal, {kAll}, 0, Ending::Dropped, true},
        Case{"TerminalWholeRetried", kTerminal, {kAll}, 0, Ending::Retried, true},
        Case{"TerminalWholeLinkLost", kTerminal, {kAll}, 0, Ending::LinkLost, true},
        Case{"TerminalWholeClosedWhileSent", kTerminal, {kAll}, 0, Ending::ClosedWhileSent, false},
        Case{"TerminalWholeHungUp", kTerminal, {kAll}, 0, Ending::HungUp, true},
        Case{"TerminalWholeInTwoWritesAnswered",
             kTerminal,
             {kAfterEscape, kAll - kAfterEscape},
             0,
             Ending::Answered,
             false},
        Case{"TerminalWholeInTwoWritesDropped",
             kTerminal,
             {kAfterEscape, kAll - kAfterEscape},
             0,
             Ending::Dropped,
             true},
        Case{"TerminalWholeInTwoWritesLinkLost",
             kTerminal,
             {kAfterEscape, kAll - kAfterEscape},
             0,
             Ending::LinkLost,
             true},
        Case{"TerminalWholeInTwoWritesClosedWhileSent",
             kTerminal,
             {kAfterEscape, kAll - kAfterEscape},
             0,
             Ending::ClosedWhileSent,
             false},
        // A device that counts what it still holds: what it put out is known.
        Case{"CountingNothingTakenDropped", kCounting, {}, 0, Ending::Dropped, false},
        Case{"CountingAllButTheEndDropped", kCounting, {kAllButEnd}, 0, Ending::Dropped, true},
        Case{"CountingAllButTheEndOtherWand", kCounting, {kAllButEnd}, 0, Ending::OtherWand, false},
        Case{"CountingWholeAnswered", kCounting, {kAll}, 3, Ending::Answered, false},
        Case{"CountingWholeOutDropped", kCounting, {kAll}, 0, Ending::Dropped, false},
        Case{"CountingWholeOutRetried", kCounting, {kAll}, 0, Ending::Retried, false},
        Case{"CountingWholeOutLinkLost", kCounting, {kAll}, 0, Ending::LinkLost, false},
        Case{"CountingThreeHeldDropped", kCounting, {kAll}, 3, Ending::Dropped, true},
        Case{"CountingThreeHeldRetried", kCounting, {kAll}, 3, Ending::Retried, true},
        Case{"CountingThreeHeldLinkLost", kCounting, {kAll}, 3, Ending::LinkLost, true},
        Case{"CountingThreeHeldClosedWhileSent", kCounting, {kAll}, 3, Ending::ClosedWhileSent, true},
        Case{"CountingWholeOutClosedWhileSent", kCounting, {kAll}, 0, Ending::ClosedWhileSent, false},
        Case{"CountingWholeHungUp", kCounting, {kAll}, 0, Ending::HungUp, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

// The closing goes with the next write; where the device takes only part of
// that write, or a terminal's flush may have dropped it, the closing is owed
// anew from where the wand may stand, and still closes every part it may hold.
TEST_F(WandSideTest, AClosingTheDeviceDidNotPutOutWholeIsOwedAnew) {
    for (const Device device : {kTerminal, kCounting}) {
        SCOPED_TRACE(device == kTerminal ? "terminal" : "counting");
        WandSide side;
        side.opened(kDevice, device);
        side.took(std::string_view(kCut).substr(0, kAllButEnd));
        side.dropped(0);
        const std::string first = side.takeClosing();
        ASSERT_FALSE(first.empty());
        // The device takes the closing's first byte alone (a counting device
        // put it out), or a terminal takes the closing and the request in one
        // write that its flush may drop.
        const std::string taken = device == kCounting ? first.substr(0, 1) : first + kNext;
        side.took(taken);
        side.dropped(0);
        const std::string again = side.takeClosing();
        ASSERT_FALSE(again.empty());
        const std::string read = kCut.substr(0, kAllButEnd);
        for (const std::string& before : device == kCounting ? std::vector<std::string>{read + taken}
                                                             : std::vector<std::string>{read, read + taken}) {
            const std::vector<std::string> expected =
                before.ends_with(kNext) ? std::vector<std::string>{kNext, kNext} : std::vector<std::string>{kNext};
            EXPECT_EQ(framesTheWandTakes(before + again + kNext), expected) << hex(before);
        }
        // Its answer shows the wand read everything: nothing more is owed.
        side.took(again + kNext);
        side.answered();
        side.dropped(0);
        EXPECT_FALSE(side.closingOwed());
    }
}

// Where the wand may stand goes on the workstation's record before the
// device takes a byte, and a run that finds it there owes the closing: the
// wand then takes the next frame whole after any part of the frame it read.
TEST_F(WandSideTest, TheRecordKeepsTheClosingOwedForTheNextRun) {
    for (const Device device : {kTerminal, kCounting}) {
        SCOPED_TRACE(device == kTerminal ? "terminal" : "counting");
        WandSide side;
        side.opened(kDevice, device);
        EXPECT_EQ(side.record(), "");
        // Before the device takes it, and once it took part of it.
        const std::string before = side.record(kCut);
        ASSERT_FALSE(before.empty());
        side.took(std::string_view(kCut).substr(0, kAfterEscape));
        const std::string during = side.record(std::string_view(kCut).substr(kAfterEscape));
        for (const std::string& left : {before, during}) {
            WandSide next;
            next.opened(kDevice, device);
            ASSERT_TRUE(next.restore(left)) << left;
            const std::string closing = next.takeClosing();
            ASSERT_FALSE(closing.empty()) << left;
            for (std::size_t read = 0; read <= kAll; ++read) {
                const std::vector<std::string> whole =
                    read == kAll ? std::vector<std::string>{kCut, kNext} : std::vector<std::string>{kNext};
                EXPECT_EQ(framesTheWandTakes(kCut.substr(0, read) + closing + kNext), whole) << read << " bytes read";
            }
        }
        // Its answer shows the wand between frames: nothing is left on record.
        side.took(std::string_view(kCut).substr(kAfterEscape));
        side.answered();
        EXPECT_EQ(side.record(), "");
        WandSide fresh;
        EXPECT_FALSE(fresh.restore("-0Z"));
        EXPECT_FALSE(fresh.restore(""));
        EXPECT_FALSE(fresh.closingOwed());
    }
}

}  // namespace
