// Feeds arbitrary bytes, as an outside JPEG file, to the segment walk that
// reads the size and colour components of pictures placed in PDF documents.
#include <cstddef>
#include <cstdint>
#include <span>

#include "docwriters/jpeg_segments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto info = jpeg::ReadJpegSegments(std::span<const std::uint8_t>(data, size));
    (void)jpeg::JpegCheckMessage(info);
    return 0;
}
