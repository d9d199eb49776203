/*
 * Builds caption numbers in two layers, with shortNumber printing the digits and panelNumberText
 * reshaping them, while roundToEven relies on the default floating-point rounding mode being in
 * force.
 */
#include "panel/panel_text.h"

#include <cmath>
#include <cstdio>

std::string shortNumber(double value) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string text(buf);
    if (text == "-0") text = "0";
    return text;
}

std::string panelNumberText(double value) {
    std::string digits = shortNumber(std::fabs(value));
    if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.') digits.erase(0, 1);
    return (value < 0 && digits != "0" ? "-" : " ") + digits;
}

double roundToEven(double value) { return std::nearbyint(value); }
