#pragma once
// Model-code groups the pickers branch on.
#include <cstdint>
#include <initializer_list>

inline bool isAnyOf(int value, std::initializer_list<int> values) {
    for (int v : values) {
        if (v == value) return true;
    }
    return false;
}

// Older single-chamber families: up to 4, 9 and 11.
inline bool isOlderSingle(std::int16_t m) { return m < 5 || m == 9 || m == 11; }
// Older dual-chamber, VDD and bi-ventricular family.
inline bool isOlderDual(std::int16_t m) { return isAnyOf(m, {5, 6, 7, 8, 10}); }
// Dual-chamber rate-responsive family.
inline bool isDualRate(std::int16_t m) { return m == 12 || m == 24; }
// Single-chamber rate-responsive family.
inline bool isSingleRate(std::int16_t m) { return isAnyOf(m, {13, 25, 27, 29, 30}); }
// Newer family.
inline bool isNewer(std::int16_t m) { return isAnyOf(m, {16, 19, 21, 28}); }
// Delays and periods as indexes on arithmetic scales.
inline bool isScaleFamily(std::int16_t m) { return isDualRate(m) || isNewer(m); }

// Mode indexes of the mode table.
namespace mode {
inline constexpr int VVI = 0, VOO = 1, VVT = 2, OVO = 3, AAI = 4, AOO = 5, AAT = 6, OAO = 7, DDD = 8,
                     VDD = 9, DOO = 10, DDI = 11, ODO = 12, DVI = 13, DDDR = 14, VDDR = 15, DOOR = 16,
                     DDIR = 17, DVIR = 18, VVIR = 19, VOOR = 20, VVTR = 21, AAIR = 22, AOOR = 23,
                     AATR = 24, OFF = 25;
}
