// The PDF writer's number formats against the C library's printf, which
// wrote them before: every value the page content can hold, exact halves in
// binary included, must come out character for character the same.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "docwriters/pdf_document.h"

namespace {

// printf "%.*f", without the sign of a value that rounds to zero.
std::string printfDecimal(double value, int decimals) {
    // Both helpers turn infinities and NaN into 0 first, so the reference for INFINITY at two
    // decimals is "0.00", not "inf". The clamp below is needed because printf takes a negative
    // precision as no precision and would print six decimals.
    if (!std::isfinite(value)) value = 0;
    if (decimals < 0) decimals = 0;
    // The first call only measures; the extra byte is for the terminating null. A fixed buffer
    // would have to be large: DBL_MAX to 60 decimals takes 309 + 1 + 60 = 370 characters.
    std::vector<char> buf(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.*f", decimals, value)) + 1);
    std::snprintf(buf.data(), buf.size(), "%.*f", decimals, value);
    std::string out(buf.data());
    // The sign goes only when no digit other than 0 is left: -0.001 to two decimals gives "-0.00"
    // and becomes "0.00", while "-0.01" keeps its sign.
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

// printf "%.15g", or 10 decimals without trailing zeros where that would
// take an exponent.
std::string printfGeneral(double value) {
    if (!std::isfinite(value)) value = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string out(buf);
    // %.15g takes an exponent below 0.0001 and from 1e15 upwards. So 1e15 + 0.5 comes back with an
    // 'e' and is written again below as "1000000000000000.5".
    if (out.find('e') == std::string::npos) return out;
    // Ten decimals guarantee a point in the text, which stops the stripping before it reaches the
    // zeros of the whole part: 1e22 keeps all of its zeros. 5e-324 goes from "0.0000000000"
    // through "0." to "0".
    out = printfDecimal(value, 10);
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

TEST(PdfNumbers, DecimalsOfChosenValuesAreThoseOfPrintf) {
    // 0.125 and 0.375 are exact halves at two decimals, whereas 2.675 and 1.005 are stored
    // slightly below the half they seem to be. 9007199254740993 is 2^53 + 1, which a double cannot
    // hold, so the literal is already rounded.
    const double values[] = {0.0,
                             -0.0,
                             0.125,
                             0.375,
                             -0.125,
                             2.675,
                             1.005,
                             1.015,
                             -0.001,
                             -0.005,
                             -0.0049999,
                             0.5,
                             1.5,
                             2.5,
                             -2.5,
                             1e15 + 0.5,
                             4503599627370495.5,
                             9007199254740993.0,
                             1e22,
                             1e300,
                             -1e308,
                             DBL_MAX,
                             DBL_MIN,
                             5e-324,
                             841.89 - 0.1 * 72 / 2.54,
                             72 / 25.4,
                             1234567.891,
                             INFINITY,
                             -INFINITY,
                             NAN};
    for (const double v : values) {
        // -1 must act as 0. From 17 decimals on, the digits asked for can go past those that
        // identify a double.
        for (const int decimals : {-1, 0, 1, 2, 3, 5, 10, 16, 17, 25, 60}) {
            EXPECT_EQ(pdf::FormatDecimal(v, decimals), printfDecimal(v, decimals)) << v << " to " << decimals;
        }
        EXPECT_EQ(pdf::formatGeneral(v), printfGeneral(v)) << v;
    }
}

TEST(PdfNumbers, DecimalsOfManyValuesAreThoseOfPrintf) {
    // The fixed seed repeats the same values on each run with the same standard library, so a
    // failure can be reproduced.
    std::mt19937_64 random(32);
    std::uniform_real_distribution<double> page(-2000.0, 2000.0);
    std::uniform_int_distribution<int> hundredths(-300000, 300000);
    std::uniform_int_distribution<int> power(-30, 30);
    int mismatches = 0;
    // The limit is tested once per round, so the round that reaches ten mismatches still finishes
    // its six candidates.
    for (int i = 0; i < 10000 && mismatches < 10; ++i) {
        std::uint64_t bits = random();
        double anyValue;
        // Copying the bytes keeps the bit pattern, where a cast would convert the number.
        // Subnormals, infinities and NaN can therefore turn up.
        std::memcpy(&anyValue, &bits, sizeof anyValue);
        const double candidates[] = {
            page(random),                                  // coordinates on a page
            hundredths(random) / 100.0 + 0.005,            // near a half at two decimals
            hundredths(random) / 1000.0,                   // near a half at two decimals
            hundredths(random) / 256.0,                    // exact binary halves
            page(random) * std::pow(10.0, power(random)),  // every magnitude
            anyValue,                                      // any bit pattern
        };
        for (const double v : candidates) {
            for (const int decimals : {0, 2, 3, 5, 10}) {
                const std::string ours = pdf::FormatDecimal(v, decimals);
                const std::string reference = printfDecimal(v, decimals);
                if (ours != reference) {
                    ++mismatches;
                    // Hexfloat shows the value exactly; the default six digits could not tell
                    // neighbouring doubles apart.
                    ADD_FAILURE() << std::hexfloat << v << " to " << decimals << ": " << ours << " instead of "
                                  << reference;
                }
            }
            if (pdf::formatGeneral(v) != printfGeneral(v)) {
                ++mismatches;
                ADD_FAILURE() << std::hexfloat << v << " general: " << pdf::formatGeneral(v) << " instead of "
                              << printfGeneral(v);
            }
        }
    }
}

TEST(PdfNumbers, AppendingAddsTheSameTextAfterWhatIsThere) {
    std::string line = "x ";
    pdf::AppendDecimal(line, 12.345, 2);
    line += ' ';
    pdf::AppendDecimal(line, -0.004, 2);
    line += ' ';
    // This text is 301 + 1 + 40 = 342 characters long, so the append must cope with far more than
    // a page coordinate needs.
    pdf::AppendDecimal(line, 1e300, 40);
    EXPECT_EQ(line, "x " + printfDecimal(12.345, 2) + " 0.00 " + printfDecimal(1e300, 40));
}

}  // namespace
