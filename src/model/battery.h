#pragma once
// Battery voltage and the battery label of the families whose decoder reads
// the battery (single-chamber and single-chamber rate-responsive).
#include <cstdint>
#include <string>

#include "model/param_codec_types.h"

// `value` rounded to two decimals, halves to even.
double roundToHundredths(double value);

// The shortest decimal text of a number rounded to two decimals ("2.8", "3").
std::string voltsText(double volts);

// The label `bats`: the voltage text, " V " and the state text, in the
// state's colour.
BatteryLabel batteryLabel(double volts, BatteryState state);

// Single-chamber battery: code 0 to 63 (a code of 164 or more taken as 160).
// `numerator` is 312.34 for models 1 to 4 and 9, 314.34 for model 11.
double singleChamberBattVolts(int code, double numerator);
BatteryState singleChamberBattState(double volts);  // ERI 2.32 <= V < 2.51, EOL V < 2.32

// Single-chamber rate-responsive battery: code 0 to 255, 255 taken as 254.
double rateResponsiveBattVolts(int code);
