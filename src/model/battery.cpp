/*
 * Converts battery codes to volts by dividing a constant by a fixed limit less the code, so volts
 * rise with the code, and builds a coloured label from volts and state.
 */
#include "model/battery.h"

#include <cmath>
#include <cstdio>

double roundToHundredths(double value) { return std::nearbyint(value * 100.0) / 100.0; }

std::string voltsText(double volts) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", roundToHundredths(volts));
    std::string text(buf);
    while (!text.empty() && text.back() == '0') text.pop_back();
    // Two decimals are printed, so zero stripping stops at the point at the latest: "2.80" becomes
    // "2.8", "3.00" becomes "3." and then "3".
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    return text;
}

BatteryLabel batteryLabel(double volts, BatteryState state) {
    static constexpr const char* kStateText[] = {"OK", "ERI", "EOL"};
    static constexpr Rgb kStateColour[] = {kBatteryOkColour, kBatteryEriColour, kBatteryEolColour};
    const auto i = static_cast<std::size_t>(state);
    return BatteryLabel{voltsText(volts) + " V " + kStateText[i], kStateColour[i], state};
}

double singleChamberBattVolts(int code, double numerator) {
    // Keeps the divisor at 4 or more, so it can't reach zero.
    if (code >= 164) code = 160;
    return roundToHundredths(numerator / (164 - code));
}

BatteryState singleChamberBattState(double volts) {
    BatteryState state = BatteryState::OK;
    if (volts >= 2.32 && volts < 2.51) state = BatteryState::ERI;
    if (volts < 2.32) state = BatteryState::EOL;
    return state;
}

double rateResponsiveBattVolts(int code) {
    if (code >= 255) code = 254;
    return roundToHundredths(312.32 / (255 - code));
}
