#pragma once
// Reply frames as they stand in RxBuf after extraction, and the wire form of
// requests, for the statistics tests.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "link/link_frame.h"
#include "link/request_catalogue.h"
#include "statistics/stat_flow.h"

namespace stattest {

using Bytes = std::vector<std::uint8_t>;

// status, n, echo and data, CRC low, CRC high, end byte.
inline Bytes frame(std::uint8_t status, std::uint8_t echo, const Bytes& data) {
    Bytes f = {status, static_cast<std::uint8_t>(data.size() + 1), echo};
    f.insert(f.end(), data.begin(), data.end());
    const std::uint16_t crc = telemetry::crc16(f);
    f.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    f.push_back(static_cast<std::uint8_t>(crc >> 8));
    f.push_back(0xFF);
    return f;
}

inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The extracted replies as an exchange hands them on.
inline statistics::ExchangeReply replyOf(const Bytes& extracted) {
    statistics::ExchangeReply r;
    for (std::size_t i = 0; i < extracted.size() && i < r.rx.size(); ++i) r.rx[i] = extracted[i];
    r.extracted = static_cast<int>(std::min(extracted.size(), r.rx.size()));
    return r;
}

inline std::string hex(const std::string& bytes) {
    std::string out;
    char buf[4];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", b);
        out += buf;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

inline std::string wireHex(const telemetry::Request& r) { return hex(telemetry::wireForm(r.frame)); }

inline Bytes repeat(std::uint8_t b, std::size_t n) { return Bytes(n, b); }

inline constexpr telemetry::PacerAddress kPacer{0x21, 0x01, 0x2C};

}  // namespace stattest
