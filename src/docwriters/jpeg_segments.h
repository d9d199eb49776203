// Reads what a PDF image dictionary needs from an outside JPEG file: the
// pixel size and colour components from its frame header and the density
// unit of an APP0 segment, checking the start and end markers on the way.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace jpeg {

enum class JpegFileCheck {
    Ok,
    TooSmall,        // under 250 bytes (or unreadable)
    BadMarker,       // does not start with FF D8 or end with FF D9
    BadDensityUnit,  // APP0 unit other than 0, 1, 2
    NoFrame,         // no frame header before the scan, a component count other than 1, 3, 4, or a size of 0
};

inline constexpr std::size_t kMinJpegFileSize = 250;

struct JpegFileInfo {
    JpegFileCheck Check = JpegFileCheck::Ok;
    int PixelWidth = 0;
    int PixelHeight = 0;
    int Components = 0;
    std::string ColorSpace;   // DeviceGray, DeviceRGB or DeviceCMYK
    std::string DensityUnit;  // empty without an APP0 segment
    int BadUnit = 0;          // the unit byte refused
};

// Walks the segments from the start marker up to the start of scan; never
// reads past the end of the data.
JpegFileInfo ReadJpegSegments(std::span<const std::uint8_t> file);

// The message that tells why a file cannot be placed (empty when Ok).
std::string JpegCheckMessage(const JpegFileInfo& info);

}  // namespace jpeg
