#pragma once
// Where the wand may stand in its reading of the bytes the program's serial
// device took for it, and the closing a frame the wand may hold part of is
// owed: no part of a frame may ever pass the wand's check, and where the wand
// surely stands between frames the line carries nothing but the program's
// own frames.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The wand's check of a frame it has read up to its end byte: true when it
// takes `body` (the frame's bytes, escapes undone) as a sound frame and
// carries it out. The link sets it at start-up (shell/wiring.cpp); until
// then a body counts as sound when its length byte matches.
using WandFrameCheck = std::function<bool(std::span<const std::uint8_t> body)>;
void setWandFrameCheck(WandFrameCheck check);

class WandSide {
public:
    // What the device tells of the bytes it took.
    enum class Device : std::uint8_t {
        // It says how many of them it still holds, and puts them on the line
        // one by one: a flush may cut them after any byte.
        CountsHeld,
        // It says it holds none whatever it holds (a pseudo-terminal: the
        // other side's own buffer keeps up to some 4 KiB of what it took
        // through a flush, cut within a write, and drops the rest): after a
        // flush the wand may stand after any byte it took.
        SaysNothing,
    };

    // The device `device` (its path as the system resolves it) was opened.
    // The wand behind another device owes nothing of this one's; the same
    // device keeps what its wand may hold from before (a lost link, a
    // hang-up, a new search).
    void opened(const std::string& device, Device kind);
    // The device took `bytes` in one write.
    void took(std::string_view bytes);
    // The wand answered: every byte taken reached it, and it stands between frames.
    void answered();
    // The device holds none of what it took: all of it is on its way.
    void wentOut();
    // The device's output was flushed while it still held `held` of the
    // bytes it took (a device that says nothing: 0): those never reach the wand.
    void dropped(std::size_t held);
    // The device was closed while it held `held` of them: they go on, but
    // may be cut.
    void closed(std::size_t held);
    // The device failed: any of what it took may or may not have gone out.
    void failed();

    // The bytes that must go ahead of the next write, handed over once: one
    // byte no frame the wand may hold can end with, then an end byte, so
    // that frame fails the wand's check. Empty when the wand surely stands
    // between frames. Whatever of them the device does not take is owed
    // again at the next drop, close or failure.
    std::string takeClosing() { return std::exchange(closing_, std::string()); }
    // A closing is owed and was not handed over yet.
    bool closingOwed() const { return !closing_.empty(); }

    // Where the wand may stand were the run to end now, with `pending`
    // handed to the device too (any part of it may be taken before the
    // end), as text for the workstation's record: empty where it would
    // surely stand between frames. Holds more than the truth at times, never less.
    std::string record(std::string_view pending = {}) const;
    // Where the wand stood as a run's record left it (record()): a closing
    // is owed for it ahead of the next write. False, and nothing changed,
    // when the text is no such record.
    bool restore(std::string_view record);

private:
    // Where the wand may stand in its reading: the frame it has read so far
    // since its last end byte (escapes undone, at most kLongestReading bytes:
    // a longer one is never sound), and whether the last byte it read was an
    // escape. Empty between frames.
    struct Reading {
        std::string body;
        bool escaped = false;
        bool operator==(const Reading&) const = default;
        auto operator<=>(const Reading&) const = default;
    };
    static constexpr std::size_t kLongestReading = 260;  // longer than any sound frame (n + 4 <= 259)

    // The bytes taken so far are settled: the wand read at least `surelyRead`
    // of them, and may have read more, up to all, as far as the device can
    // have passed them on (any byte, or the end of a write).
    void settle(std::size_t surelyRead);
    // As settle, and whatever part of a frame the wand may hold is owed its closing.
    void settleOwingClosing(std::size_t surelyRead);
    // Where the wand may stand after reading at least `surelyRead` of
    // `taken` (the bytes taken since mayStand_, whose writes end at
    // `writeEnds`): after any byte where `anyByte`, else after a write's end.
    std::vector<Reading> readingsAfter(std::size_t surelyRead, const std::string& taken,
                                       const std::vector<std::size_t>& writeEnds, bool anyByte) const;
    static std::string closingFor(const std::vector<Reading>& readings);
    void forget();

    std::string device_;
    Device kind_ = Device::CountsHeld;
    // Where the wand may stand before the bytes of taken_: between frames,
    // unless a drop left it unsure which part of a frame it holds.
    std::vector<Reading> mayStand_{Reading{}};
    // The bytes the device took since then, in order, and where each of its
    // writes ended in them.
    std::string taken_;
    std::vector<std::size_t> writeEnds_;
    std::string closing_;
};
