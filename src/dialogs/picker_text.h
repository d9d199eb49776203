#pragma once
// How the pickers read numbers from captions and write numbers as captions.
#include <string>
#include <string_view>

// The leading number of `text`: leading blanks skipped, the number ending at
// the first character that cannot continue it; 0 when none starts the text.
// `maxChars` limits the reading to the first characters of the text.
double leadingValue(std::string_view text, std::size_t maxChars = std::string_view::npos);

// A value as a caption shows a number: one leading blank before a
// non-negative value, no zero before the point of a value below 1, the
// shortest decimal form (0.5 gives " .5", 16 gives " 16").
std::string numberText(double value);

// A whole number after one leading blank (" 70").
std::string blankNumber(int value);

// Nearest whole number, halves to the even neighbour.
int roundEven(double value);

// The rate hysteresis of `percent` on an interval of `intervalMs` as the
// pacemaker stores it (six bits of 7.8-ms steps and a two-bit fine step),
// turned back into milliseconds.
int storedHysteresisMs(double percent, double intervalMs);

// A value as the button shows a plain number: no blank, a zero before the
// point, no trailing zeros (0.4, 1, 2.2).
std::string plainNumber(double value);

// The leading number of the first `maxChars` characters of a panel caption
// with its leading and trailing blanks removed.
double trimmedLeadingValue(std::string_view caption, std::size_t maxChars);

// An amplitude (V) and a pulse width (ms) whose product reaches 7.6 are
// unsafe; the product is formed in this order, as the panel always has.
bool unsafeAmplitudeDuration(double amplitude, double width);
