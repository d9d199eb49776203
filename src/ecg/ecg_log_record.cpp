/*
 * Converts log records to and from their bytes on disk and works out a record's event bytes. Each
 * field is placed by its offset, so the file does not depend on how the compiler lays out the
 * structs. A threshold record is an ECG record with its value added behind, so both directions
 * reuse the ECG conversion.
 */
#include "ecg/ecg_log_record.h"

#include <algorithm>

namespace {

template <std::size_t N>
void putText(std::uint8_t* out, const std::array<char, N>& text) {
    for (std::size_t k = 0; k < N; ++k) out[k] = static_cast<std::uint8_t>(text[k]);
}

template <std::size_t N>
void getText(std::array<char, N>& text, std::span<const std::uint8_t> bytes, std::size_t at) {
    // Missing bytes become '\0' here, not the blanks a new record starts with.
    for (std::size_t k = 0; k < N; ++k) text[k] = at + k < bytes.size() ? static_cast<char>(bytes[at + k]) : '\0';
}

std::uint8_t byteAt(std::span<const std::uint8_t> bytes, std::size_t at) { return at < bytes.size() ? bytes[at] : 0; }

// A plain cast would wrap 300 to 44; this gives 255, and 0 for a negative value.
std::uint8_t clampByte(long long v) { return static_cast<std::uint8_t>(std::clamp<long long>(v, 0, 255)); }

}  // namespace

std::array<std::uint8_t, kEcgLogRecLen> toBytes(const EcgLogRec& rec) {
    std::array<std::uint8_t, kEcgLogRecLen> out{};
    std::copy(rec.Samples.begin(), rec.Samples.end(), out.begin());
    out[kOffAEvent] = rec.AEvent;
    out[kOffAPos] = rec.APos;
    out[kOffVEvent] = rec.VEvent;
    out[kOffVPos] = rec.VPos;
    putText(out.data() + kOffTxtA, rec.TxtA);
    putText(out.data() + kOffTxtV, rec.TxtV);
    return out;
}

std::array<std::uint8_t, kThrLogRecLen> toBytes(const ThrLogRec& rec) {
    std::array<std::uint8_t, kThrLogRecLen> out{};
    const auto head = toBytes(rec.Ecg);
    std::copy(head.begin(), head.end(), out.begin());
    putText(out.data() + kOffThrVal, rec.ThrVal);
    return out;
}

EcgLogRec ecgLogRecFromBytes(std::span<const std::uint8_t> bytes) {
    EcgLogRec rec;
    for (std::size_t k = 0; k < kEcgSamples; ++k) rec.Samples[k] = byteAt(bytes, k);
    rec.AEvent = byteAt(bytes, kOffAEvent);
    rec.APos = byteAt(bytes, kOffAPos);
    rec.VEvent = byteAt(bytes, kOffVEvent);
    rec.VPos = byteAt(bytes, kOffVPos);
    getText(rec.TxtA, bytes, kOffTxtA);
    getText(rec.TxtV, bytes, kOffTxtV);
    return rec;
}

ThrLogRec thrLogRecFromBytes(std::span<const std::uint8_t> bytes) {
    ThrLogRec rec;
    rec.Ecg = ecgLogRecFromBytes(bytes);
    getText(rec.ThrVal, bytes, kOffThrVal);
    return rec;
}

EventBytes eventBytes(int aEvent, long long aPos, int& vEvent, long long& vPos, const BivSettings& biv) {
    EventBytes out;
    out.AEvent = clampByte(aEvent);
    out.APos = clampByte(aPos);
    if (vEvent > 0 && biv.biv) {
        // The masks keep the code clear of the flag bits and the position out of the high nibble.
        // With vEvent 3, vPos 20, lalvi 5 and lvFirst alone set, the bytes are 0xC3 and 0x54, and
        // the caller's vPos becomes 4.
        vEvent &= 31;
        vPos &= 15;
        int code = vEvent | 0x80;
        if (biv.lvFirst) code |= 0x40;
        if (biv.lvOnly) code |= 0x20;
        out.VEvent = static_cast<std::uint8_t>(code);
        out.VPos = static_cast<std::uint8_t>(vPos | ((biv.lalvi & 15) << 4));
    } else {
        // Only the stored bytes are limited here; the caller's vEvent and vPos stay as they were.
        out.VEvent = clampByte(vEvent);
        out.VPos = clampByte(vPos);
    }
    return out;
}
