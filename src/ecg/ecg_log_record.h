#pragma once
// The ECG log (.mex, 45-byte records) and the threshold log (.thx, 51-byte
// records) that the live strip writes, one record per frame, numbered from 1.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "ecg/ecg_frame.h"

inline constexpr std::size_t kEcgLogRecLen = 45;
inline constexpr std::size_t kThrLogRecLen = 51;
inline constexpr std::size_t kTxtLen = 4;
inline constexpr std::size_t kThrValLen = 6;
inline constexpr const char* kEcgLogExt = ".mex";
inline constexpr const char* kThrLogExt = ".thx";

// Offsets of the fields inside a record.
inline constexpr std::size_t kOffAEvent = 33;
inline constexpr std::size_t kOffAPos = 34;
inline constexpr std::size_t kOffVEvent = 35;
inline constexpr std::size_t kOffVPos = 36;
inline constexpr std::size_t kOffTxtA = 37;
inline constexpr std::size_t kOffTxtV = 41;
inline constexpr std::size_t kOffThrVal = 45;

struct EcgLogRec {
    std::array<std::uint8_t, kEcgSamples> Samples{};
    std::uint8_t AEvent = 0;
    std::uint8_t APos = 0;
    std::uint8_t VEvent = 0;
    std::uint8_t VPos = 0;
    std::array<char, kTxtLen> TxtA{' ', ' ', ' ', ' '};
    std::array<char, kTxtLen> TxtV{' ', ' ', ' ', ' '};
};

struct ThrLogRec {
    EcgLogRec Ecg;
    std::array<char, kThrValLen> ThrVal{' ', ' ', ' ', ' ', ' ', ' '};
};

// Puts text into a fixed-length field: cut when longer, space padded when shorter.
template <std::size_t N>
void setTextField(std::array<char, N>& field, std::string_view text) {
    for (std::size_t k = 0; k < N; ++k) field[k] = k < text.size() ? text[k] : ' ';
}

std::array<std::uint8_t, kEcgLogRecLen> toBytes(const EcgLogRec& rec);
std::array<std::uint8_t, kThrLogRecLen> toBytes(const ThrLogRec& rec);
// Reads a record back; a short span reads as zero bytes where it ends.
EcgLogRec ecgLogRecFromBytes(std::span<const std::uint8_t> bytes);
ThrLogRec thrLogRecFromBytes(std::span<const std::uint8_t> bytes);

// Event bytes of a record from the marker state: with bi-ventricular pacing
// and a ventricular event the code carries 0x80 (and 0x40 LV first, 0x20 LV
// only) and the position keeps the A-LV delay index in its high nibble; an
// index beyond four bits is masked so the frame is still written.
struct EventBytes {
    std::uint8_t AEvent = 0, APos = 0, VEvent = 0, VPos = 0;
};
struct BivSettings {
    bool biv = false;      // WorkingParams.lbiv
    int lalvi = 0;         // WorkingParams.lalvi
    bool lvFirst = false;  // ProgrammedParams.chkLvFst = 1
    bool lvOnly = false;   // ProgrammedParams.chkLVOnly = 1
};
// `vEvent` and `vPos` are updated as the strip will draw them (code And 31,
// position And 15 with bi-ventricular pacing).
EventBytes eventBytes(int aEvent, long long aPos, int& vEvent, long long& vPos, const BivSettings& biv);
