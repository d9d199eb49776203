#pragma once
// Number texts of the panel's captions.
#include <string>

// A number as the computed captions write it: a blank before a value that is
// not negative ("-" before a negative one), no zero before the point of a
// value below 1, no trailing zeros, at most 15 significant digits.
// 70 -> " 70", 0.07 -> " .07", 1.5 -> " 1.5".
std::string panelNumberText(double value);

// The short form: no leading blank, a zero before the point, no trailing
// zeros ("2.51", "0.8", "3").
std::string shortNumber(double value);

// Rounded to a whole number, a value exactly halfway going to the even
// neighbour (62.5 -> 62, 187.5 -> 188).
double roundToEven(double value);
