// Font metric files come from outside the program: the reader must survive
// any bytes and give widths only from the table's own range.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "docwriters/pdf_fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const pdf::WidthTable widths = pdf::parseAfmWidths(text);
    if (widths[0] != 0) __builtin_trap();  // code 0 never has a width
    return 0;
}
