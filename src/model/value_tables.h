#pragma once
// The value tables of the parameters: for each value index the code sent to
// the pacemaker (tag), the value shown (caption) and a second shown value
// (tooltip). The picker dialogs build their buttons from them; the codec,
// the panel and the reports read the same data. Every lookup is bounds-checked.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

inline constexpr std::int16_t kNoTag = -1;

struct ValueEntry {
    std::int16_t tag;  // kNoTag when the entry has none
    std::string_view caption;
    std::string_view tooltip;  // empty when the entry has none
};

enum class ValueTableId : std::uint8_t {
    Fam_sa,            // amplitude
    Fp_pw,             // pulse width
    Fsn_ss,            // sensitivity
    Fav_sav,           // AV delay of the older dual-chamber family
    Fbl_sbl,           // V blanking
    fhy_shp,           // rate hysteresis of the single-chamber family
    fmd_sm,            // pacing mode
    Frf_sf,            // refractory period
    Frt_sp,            // basic rate of the single-chamber family
    Frtms_spms,        // basic rate of the older dual-chamber family
    frdrt_RD,          // rate drop intervention rate
    Frmbeats_rdbeats,  // beats
    furs_surs,         // upper rate of the single-chamber family
    Furd_surd,         // rate limits of the dynamic AV delay
    Futr_Sutr,         // upper-rate behaviour
};
inline constexpr std::size_t kValueTableCount = 15;

struct ValueTable {
    std::string_view name;           // dialog.array, e.g. "Fam.sa"
    std::string_view dialogCaption;  // empty where the dialog sets its own
    std::span<const ValueEntry> entries;
};

const ValueTable& valueTable(ValueTableId id);

// The entry at `index`, or nullptr outside the table.
const ValueEntry* valueEntry(ValueTableId id, int index);

// The tag at `index`; none outside the table or for an entry without a tag.
std::optional<int> entryTag(ValueTableId id, int index);
// The caption or tooltip at `index` read as a number; none outside the table
// or when the text is empty, blank or not a number ("0 %" reads as 0).
std::optional<double> entryCaptionNumber(ValueTableId id, int index);
std::optional<double> entryTooltipNumber(ValueTableId id, int index);

// The index of an entry whose tag equals `code`: the first or the last such
// entry among indexes `from` to `to` (clamped to the table).
enum class Match : std::uint8_t { First, Last };
std::optional<int> findTag(ValueTableId id, int code, Match match, int from = 0, int to = 1 << 14);

// Volt values of the amplitude codes 0 to 31 of the newer family.
inline constexpr std::array<double, 32> AmpTable = {0.2, 0.4, 0.6, 0.8, 1,   1.3, 1.6, 1.8, 2,   2.3, 2.4,
                                                    2.6, 2.9, 3.1, 3.3, 3.5, 3.8, 4.1, 4.4, 4.7, 5,   5.2,
                                                    5.4, 5.7, 6,   6.2, 6.5, 6.7, 7,   7.1, 7.3, 7.5};

// Pulse-width codes of the single-chamber rate-responsive family, by index.
inline constexpr std::array<std::uint8_t, 20> PwCodes = {2,  3,  4,  5,  6,  7,  8,  10, 13, 16,
                                                         20, 23, 26, 29, 33, 36, 39, 42, 46, 49};

// Rate-response slope codes of model codes 13 and 25; the panel shows index + 1.
inline constexpr std::array<std::uint8_t, 16> SlopeCodes = {7,  8,  10, 12, 14, 17, 21, 26,
                                                            31, 36, 44, 53, 64, 76, 92, 110};

inline constexpr std::size_t kModeCount = 26;
inline constexpr std::int16_t kModeOff = 25;

// The pacing modes by mode index (the mode picker's captions).
inline constexpr std::array<std::string_view, kModeCount> ModeNames = {
    "VVI", "VOO",  "VVT",  "OVO",  "AAI",  "AOO",  "AAT",  "OAO",  "DDD",  "VDD",  "DOO",  "DDI",  "ODO",
    "DVI", "DDDR", "VDDR", "DOOR", "DDIR", "DVIR", "VVIR", "VOOR", "VVTR", "AAIR", "AOOR", "AATR", "OFF"};

// Mode byte (bits 7-2) of the newer and the dual-chamber rate-responsive
// families by mode index; a rate-responsive mode adds bit 7 to its pair.
inline constexpr std::array<std::uint8_t, kModeCount> ModeByteTable = {
    0x54, 0x44, 0x5C, 0x50, 0x14, 0x04, 0x1C, 0x10, 0x7C, 0x78, 0x64, 0x74, 0x30,
    0x34, 0xFC, 0xF8, 0xE4, 0xF4, 0xB4, 0xD4, 0xC4, 0xDC, 0x94, 0x84, 0x9C, 0x00};

// Lead impedance in ohms by raw reading 0 to 60 of the impedance command.
// Entry 36 (484) lies below both neighbours; the readings rely on it as is.
inline constexpr std::array<std::int16_t, 61> ImpTable = {240, 250, 255, 259, 264,  268,  273,  277,  282,  286,   //
                                                          291, 295, 300, 304, 311,  319,  326,  334,  341,  348,   //
                                                          356, 363, 370, 378, 385,  393,  400,  410,  421,  431,   //
                                                          441, 452, 462, 472, 483,  493,  484,  500,  520,  540,   //
                                                          560, 580, 600, 625, 650,  675,  700,  733,  766,  800,   //
                                                          833, 866, 900, 950, 1000, 1050, 1100, 1200, 1250, 1300,  //
                                                          1500};
