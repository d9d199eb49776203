#include "platform/wand_side.h"

#include <algorithm>
#include <utility>

namespace {

// The byte that ends every frame on the line, and the one that escapes the
// byte after it.
constexpr char kFrameEnd = '\xFF';
constexpr char kEscape = '\x5C';

std::span<const std::uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A frame whose length byte matches its size: as far as can be told
// without the wand's own check, one it might take.
bool lengthMatches(std::span<const std::uint8_t> body) { return body.size() >= 4 && body.size() == body[1] + 4u; }

WandFrameCheck& wandFrameCheck() {
    static WandFrameCheck check = lengthMatches;
    return check;
}

}  // namespace

void setWandFrameCheck(WandFrameCheck check) { wandFrameCheck() = check ? std::move(check) : lengthMatches; }

void WandSide::opened(const std::string& device, Device kind) {
    if (device != device_) forget();
    device_ = device;
    kind_ = kind;
}

void WandSide::forget() {
    mayStand_.assign(1, Reading{});
    taken_.clear();
    writeEnds_.clear();
    closing_.clear();
}

void WandSide::took(std::string_view bytes) {
    if (bytes.empty()) return;
    taken_ += bytes;
    writeEnds_.push_back(taken_.size());
}

void WandSide::answered() {
    mayStand_.assign(1, Reading{});
    taken_.clear();
    writeEnds_.clear();
}

void WandSide::wentOut() { settle(taken_.size()); }

void WandSide::dropped(std::size_t held) {
    // A device that passes writes on whole cannot tell how much of them the
    // other side read before the flush: any number of whole writes.
    settleOwingClosing(kind_ == Device::CountsHeld ? taken_.size() - std::min(held, taken_.size()) : 0);
}

void WandSide::closed(std::size_t held) {
    // Closing flushes nothing of a pseudo-terminal's: all of it goes on.
    settleOwingClosing(kind_ == Device::CountsHeld ? taken_.size() - std::min(held, taken_.size()) : taken_.size());
}

void WandSide::failed() { settleOwingClosing(0); }

void WandSide::settle(std::size_t surelyRead) {
    if (taken_.empty()) return;
    mayStand_ = readingsAfter(surelyRead);
    taken_.clear();
    writeEnds_.clear();
}

void WandSide::settleOwingClosing(std::size_t surelyRead) {
    settle(surelyRead);
    // A closing still owed (not taken, or taken in part) is worked out anew
    // from where the wand may stand: it goes ahead of the next write all the same.
    closing_ = closingFor(mayStand_);
    if (closing_.empty()) mayStand_.assign(1, Reading{});
}

std::vector<WandSide::Reading> WandSide::readingsAfter(std::size_t surelyRead) const {
    std::vector<Reading> out;
    for (Reading reading : mayStand_) {
        if (surelyRead == 0) out.push_back(reading);
        auto end = writeEnds_.begin();
        for (std::size_t k = 0; k < taken_.size(); ++k) {
            const char b = taken_[k];
            if (reading.escaped || (b != kEscape && b != kFrameEnd)) {
                if (reading.body.size() < kLongestReading) reading.body += b;
                reading.escaped = false;
            } else if (b == kEscape) {
                reading.escaped = true;
            } else {
                reading.body.clear();
            }
            const std::size_t read = k + 1;
            const bool writeEnded = end != writeEnds_.end() && *end == read;
            if (writeEnded) ++end;
            if (read >= surelyRead && (kind_ == Device::CountsHeld || writeEnded)) out.push_back(reading);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::string WandSide::closingFor(const std::vector<Reading>& readings) {
    if (std::all_of(readings.begin(), readings.end(), [](const Reading& r) { return r == Reading{}; })) return {};
    const WandFrameCheck& sound = wandFrameCheck();
    // The closing's first byte is read as part of the frame whatever the
    // wand holds (after an escape too): the frame it ends must fail.
    const auto closes = [&](char last) {
        return std::none_of(readings.begin(), readings.end(), [&](const Reading& r) {
            const std::string ended = r.body.size() < kLongestReading ? r.body + last : r.body;
            return sound(bytesOf(ended));
        });
    };
    for (int byte = 0; byte < 0xFF; ++byte) {
        const char last = static_cast<char>(byte);
        if (last != kEscape && closes(last)) return std::string(1, last) + kFrameEnd;
    }
    // Each reading rules out one byte at most: only more readings than bytes could rule out all.
    return std::string(1, '\0') + kFrameEnd;
}
