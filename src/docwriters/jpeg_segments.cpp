/*
 * Checks the size and the outer markers of a JPEG, then steps from segment to segment by their
 * length words and picks out the density unit and the frame header. Running out of data ends the
 * walk without an error of its own; the test after the loop then decides from what was found
 * whether the picture is usable. JpegCheckMessage turns the resulting Check into the text for the
 * user.
 */
#include "docwriters/jpeg_segments.h"

namespace jpeg {

namespace {

bool isFrameHeader(std::uint8_t code) {
    switch (code) {
        // 0xC4 is left out although it lies in this range, because it announces Huffman tables.
        // Codes from 0xC8 up are not accepted either, so a file with only such a frame header ends
        // as NoFrame.
        case 0xC0:
        case 0xC1:
        case 0xC2:
        case 0xC3:
        case 0xC5:
        case 0xC6:
        case 0xC7:
            return true;
        default:
            return false;
    }
}

}  // namespace

JpegFileInfo ReadJpegSegments(std::span<const std::uint8_t> file) {
    JpegFileInfo info;
    const std::size_t size = file.size();
    // Must come first: with fewer than two bytes, size - 2 below would wrap around.
    if (size < kMinJpegFileSize) {
        info.Check = JpegFileCheck::TooSmall;
        return info;
    }
    if (file[0] != 0xFF || file[1] != 0xD8 || file[size - 2] != 0xFF || file[size - 1] != 0xD9) {
        info.Check = JpegFileCheck::BadMarker;
        return info;
    }
    // Words are stored high byte first: 0x01 0x2C gives 256 + 44 = 300.
    const auto wordAt = [&](std::size_t p) { return 256u * file[p] + file[p + 1]; };

    std::size_t p = 2;
    while (p + 2 < size) {
        // Fill bytes: stand on the last 0xFF before the marker code.
        if (file[p] == 0xFF && file[p + 1] == 0xFF) {
            while (p + 1 < size && file[p + 1] == 0xFF) ++p;
        }
        // Skipping fill bytes may have moved p, so the room for the length word at p + 2 and p + 3
        // is tested again.
        if (p + 3 >= size) break;
        const std::uint8_t prefix = file[p], code = file[p + 1];
        const std::size_t length = wordAt(p + 2);
        if (prefix == 0xFF && code == 0xDA) break;  // compressed data follows

        if (prefix == 0xFF && code == 0xE0) {
            // The unit byte follows the marker (2 bytes), length (2), identifier (5) and version
            // (2), hence offset 11.
            if (p + 11 >= size) break;
            const std::uint8_t unit = file[p + 11];
            switch (unit) {
                case 0:
                    info.DensityUnit = "Dots";
                    break;
                case 1:
                    info.DensityUnit = "Dots/inch (DPI)";
                    break;
                case 2:
                    info.DensityUnit = "Dots/cm";
                    break;
                default:
                    info.Check = JpegFileCheck::BadDensityUnit;
                    info.BadUnit = unit;
                    return info;
            }
        } else if (prefix == 0xFF && isFrameHeader(code)) {
            if (p + 9 >= size) break;
            // Marker, length and the precision byte take five bytes; the height comes before the
            // width.
            info.PixelHeight = static_cast<int>(wordAt(p + 5));
            info.PixelWidth = static_cast<int>(wordAt(p + 7));
            info.Components = file[p + 9];
            switch (info.Components) {
                case 1:
                    info.ColorSpace = "DeviceGray";
                    break;
                case 3:
                    info.ColorSpace = "DeviceRGB";
                    break;
                case 4:
                    info.ColorSpace = "DeviceCMYK";
                    break;
                default:
                    // An empty colour space is what makes the final test report NoFrame, even if
                    // an earlier frame header had set one.
                    info.ColorSpace.clear();
                    break;
            }
        }
        // The length counts its own two bytes but not the marker: a length of 16 moves p by 18.
        // Even a length of 0 moves it by 2, so the loop ends.
        p += length + 2;
    }
    // Without a frame header, a usable component count and a size, the
    // picture cannot be described to a PDF reader.
    if (info.ColorSpace.empty() || info.PixelWidth == 0 || info.PixelHeight == 0) info.Check = JpegFileCheck::NoFrame;
    return info;
}

std::string JpegCheckMessage(const JpegFileInfo& info) {
    switch (info.Check) {
        case JpegFileCheck::Ok:
            return {};
        case JpegFileCheck::TooSmall:
        case JpegFileCheck::NoFrame:
            return "File Image is non JPEG\r\nCannot add image to PDF file.";
        case JpegFileCheck::BadMarker:
            return "Invalid JPEG marker\r\nCannot add iamge to PDF file.";
        case JpegFileCheck::BadDensityUnit:
            return "Invalid image resolution" + std::to_string(info.BadUnit) +
                   "Valid resolution is: 0, 1, 2.\r\nCannot add image to PDF file.";
    }
    return {};
}

}  // namespace jpeg
