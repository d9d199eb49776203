// The start-up prompt's answer is typed by the user: any text must give a
// serial between 1 and 65535.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/startup_code.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::int32_t code = parseCodeNumber(text);
    if (code < 1 || code > 65535) std::abort();
    return 0;
}
