#pragma once
// Constant tables the other subsystems read: rate-response slope codes,
// pulse-width codes of the single-chamber rate-responsive family, lead
// impedance in ohms by raw measurement, and amplitudes in volts of the
// newer models.
#include <array>
#include <cstdint>

// Working slope field holds SlopeCodes[i]; the panel shows i + 1.
inline constexpr std::array<std::int16_t, 16> SlopeCodes = {7,  8,  10, 12, 14, 17, 21, 26,
                                                            31, 36, 44, 53, 64, 76, 92, 110};

// The image byte's low six bits are one of these; the index is the value.
inline constexpr std::array<std::int16_t, 20> PwCodes = {2,  3,  4,  5,  6,  7,  8,  10, 13, 16,
                                                         20, 23, 26, 29, 33, 36, 39, 42, 46, 49};

// Ohms for the raw impedance measurement 0 to 60. Entry 36 (484) lies below
// both neighbours; the table is kept as the measurement was calibrated.
inline constexpr std::array<std::int16_t, 61> ImpTable = {
    240, 250, 255, 259, 264, 268, 273, 277, 282, 286,   //
    291, 295, 300, 304, 311, 319, 326, 334, 341, 348,   //
    356, 363, 370, 378, 385, 393, 400, 410, 421, 431,   //
    441, 452, 462, 472, 483, 493, 484, 500, 520, 540,   //
    560, 580, 600, 625, 650, 675, 700, 733, 766, 800,   //
    833, 866, 900, 950, 1000, 1050, 1100, 1200, 1250, 1300,  //
    1500};

// Volts for amplitude code 0 to 31 of the newer models' panel.
inline constexpr std::array<double, 32> AmpTable = {0.2, 0.4, 0.6, 0.8, 1,   1.3, 1.6, 1.8, 2,   2.3, 2.4,
                                                    2.6, 2.9, 3.1, 3.3, 3.5, 3.8, 4.1, 4.4, 4.7, 5,   5.2,
                                                    5.4, 5.7, 6,   6.2, 6.5, 6.7, 7,   7.1, 7.3, 7.5};
