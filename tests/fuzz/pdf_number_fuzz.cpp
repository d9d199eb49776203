// Any double and any count of decimals: the PDF writer's number formats
// must write exactly what printf writes, which they replaced.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "docwriters/pdf_document.h"

namespace {

// Gives the expected text for FormatDecimal and AppendDecimal. A value that is not finite counts
// as 0 and a negative count of decimals as 0. The first snprintf call only measures, and the 1
// added makes room for the terminator.
std::string printfDecimal(double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    if (decimals < 0) decimals = 0;
    std::vector<char> buf(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.*f", decimals, value)) + 1);
    std::snprintf(buf.data(), buf.size(), "%.*f", decimals, value);
    std::string out(buf.data());
    // A value that rounds to zero loses its minus sign: -0.004 at two decimals prints as "-0.00"
    // and is returned as "0.00".
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

std::string printfGeneral(double value) {
    if (!std::isfinite(value)) value = 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", value);
    std::string out(buf);
    if (out.find('e') == std::string::npos) return out;
    // Exponents are not kept: 1e-7 prints as "1e-07", is printed again as "0.0000001000" and
    // trimmed to "0.0000001". The ten decimals guarantee a point, so trimming zeros cannot reach
    // the whole part.
    out = printfDecimal(value, 10);
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 9) return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    const int decimals = static_cast<int>(data[8] % 48) - 2;  // -2 to 45
    if (pdf::FormatDecimal(value, decimals) != printfDecimal(value, decimals)) std::abort();
    if (pdf::formatGeneral(value) != printfGeneral(value)) std::abort();
    std::string appended = "x";
    pdf::AppendDecimal(appended, value, decimals);
    if (appended != "x" + printfDecimal(value, decimals)) std::abort();
    return 0;
}
