#include "platform/wand_side.h"

#include <algorithm>
#include <set>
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
    // A device that says nothing may have kept any part of what it took
    // through the flush: the wand may have read none of it, or up to any byte.
    settleOwingClosing(kind_ == Device::CountsHeld ? taken_.size() - std::min(held, taken_.size()) : 0);
}

void WandSide::closed(std::size_t held) {
    // Closing flushes nothing of a pseudo-terminal's: all of it goes on.
    settleOwingClosing(kind_ == Device::CountsHeld ? taken_.size() - std::min(held, taken_.size()) : taken_.size());
}

void WandSide::failed() { settleOwingClosing(0); }

void WandSide::settle(std::size_t surelyRead) {
    if (taken_.empty()) return;
    // A terminal's close drops nothing: what it took goes on to its end.
    const bool anyByte = kind_ == Device::CountsHeld || surelyRead < taken_.size();
    mayStand_ = readingsAfter(surelyRead, taken_, writeEnds_, anyByte);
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

std::vector<WandSide::Reading> WandSide::readingsAfter(std::size_t surelyRead, const std::string& taken,
                                                     const std::vector<std::size_t>& writeEnds, bool anyByte) const {
    std::set<Reading> out;
    for (Reading reading : mayStand_) {
        if (surelyRead == 0) out.insert(reading);
        auto end = writeEnds.begin();
        for (std::size_t k = 0; k < taken.size(); ++k) {
            const char b = taken[k];
            if (reading.escaped || (b != kEscape && b != kFrameEnd)) {
                if (reading.body.size() < kLongestReading) {
                    reading.body += b;
                    // At its longest a body is never sound, whatever it
                    // holds: all such are one reading until the next end byte.
                    if (reading.body.size() == kLongestReading) reading.body.assign(kLongestReading, '\0');
                }
                reading.escaped = false;
            } else if (b == kEscape) {
                reading.escaped = true;
            } else {
                reading.body.clear();
            }
            const std::size_t read = k + 1;
            const bool writeEnded = end != writeEnds.end() && *end == read;
            if (writeEnded) ++end;
            if (read >= surelyRead && (anyByte || writeEnded)) out.insert(reading);
        }
    }
    return {out.begin(), out.end()};
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// One reading after another, separated by ',': '-' (or 'E' when its last
// byte was an escape), then its body in hexadecimal.
std::string WandSide::record(std::string_view pending) const {
    const std::string taken = taken_ + std::string(pending);
    const std::vector<Reading> readings = taken.empty() ? mayStand_ : readingsAfter(0, taken, {}, true);
    if (std::all_of(readings.begin(), readings.end(), [](const Reading& r) { return r == Reading{}; })) return {};
    std::string text;
    for (const Reading& r : readings) {
        if (!text.empty()) text += ',';
        text += r.escaped ? 'E' : '-';
        for (const char b : r.body) {
            const auto v = static_cast<unsigned char>(b);
            text += {kHexDigits[v >> 4], kHexDigits[v & 0xF]};
        }
    }
    return text;
}

bool WandSide::restore(std::string_view record) {
    std::vector<Reading> readings;
    while (!record.empty()) {
        const std::size_t comma = record.find(',');
        const std::string_view item = record.substr(0, comma);
        record = comma == std::string_view::npos ? std::string_view() : record.substr(comma + 1);
        if (item.empty() || (item[0] != '-' && item[0] != 'E') || item.size() % 2 == 0 ||
            (item.size() - 1) / 2 > kLongestReading)
            return false;
        Reading r;
        r.escaped = item[0] == 'E';
        for (std::size_t k = 1; k < item.size(); k += 2) {
            const int high = hexValue(item[k]);
            const int low = hexValue(item[k + 1]);
            if (high < 0 || low < 0) return false;
            r.body += static_cast<char>(high * 16 + low);
        }
        readings.push_back(std::move(r));
    }
    if (readings.empty()) return false;
    std::sort(readings.begin(), readings.end());
    readings.erase(std::unique(readings.begin(), readings.end()), readings.end());
    mayStand_ = std::move(readings);
    taken_.clear();
    writeEnds_.clear();
    closing_ = closingFor(mayStand_);
    if (closing_.empty()) mayStand_.assign(1, Reading{});
    return true;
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
