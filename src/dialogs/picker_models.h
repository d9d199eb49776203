#pragma once
// Helpers the pickers share; the model families and capabilities they branch
// on are traits of the model catalogue.
#include <cstdint>
#include <initializer_list>

#include "model/model_catalogue.h"

inline bool isAnyOf(int value, std::initializer_list<int> values) {
    for (int v : values) {
        if (v == value) return true;
    }
    return false;
}

// Mode indexes of the mode table.
namespace mode {
inline constexpr int VVI = 0, VOO = 1, VVT = 2, OVO = 3, AAI = 4, AOO = 5, AAT = 6, OAO = 7, DDD = 8, VDD = 9, DOO = 10,
                     DDI = 11, ODO = 12, DVI = 13, DDDR = 14, VDDR = 15, DOOR = 16, DDIR = 17, DVIR = 18, VVIR = 19,
                     VOOR = 20, VVTR = 21, AAIR = 22, AOOR = 23, AATR = 24, OFF = 25;
}
