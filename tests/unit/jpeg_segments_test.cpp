/*
 * Checks what is read from a JPEG file's marker segments before the file goes into a PDF: size,
 * colour space, density unit and the verdict with its message. The input is either a picture coded
 * by our own encoder or a file put together byte by byte, so that one field at a time can be
 * wrong. Each file goes through ReadJpegSegments, and the result then through JpegCheckMessage,
 * whose text is compared to the letter and is empty for an accepted file.
 */
#include <gtest/gtest.h>

#include "docwriters/jpeg_encoder.h"
#include "docwriters/jpeg_segments.h"
#include "jpeg_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ourFile(int width, int height, bool grey) {
    const auto image = jpegtest::MakePicture(width, height, jpegtest::SmoothColour);
    jpeg::cJpeg encoder;
    // Zero factors for the second and third components select a grey picture. This must come
    // before sampling, since a change of factors discards the coefficients.
    if (grey) encoder.SetSamplingFrequencies(1, 1, 0, 0, 0, 0);
    EXPECT_EQ(encoder.SampleHDC(image, width, height, 0, 0), 0);
    return encoder.EncodeToMemory();
}

// A file with an APP0 segment of the given unit, a frame header of the given
// component count, a scan and padding to `size` bytes before the end marker.
Bytes madeFile(int unit, int components, std::size_t size = 300, bool fillBytes = false) {
    Bytes f = {0xFF, 0xD8};
    // A negative unit leaves the APP0 segment out altogether.
    if (unit >= 0) {
        // The length 16 counts its own two bytes but not the marker, so the segment takes 18
        // bytes.
        const Bytes app0 = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, static_cast<std::uint8_t>(unit),
                            0,    72,   0, 72, 0,   0};
        f.insert(f.end(), app0.begin(), app0.end());
    }
    // The standard allows any number of 0xFF bytes before a marker, so the walk has to pass over
    // them to find the frame header.
    if (fillBytes) f.insert(f.end(), {0xFF, 0xFF, 0xFF});
    // The length is 8 plus 3 for each component, 17 for three. The height comes before the width:
    // 0x012C is 300 and 0x0258 is 600. The code 0xC2 is a progressive frame, where our own files
    // have 0xC0.
    Bytes sof = {0xFF, 0xC2, 0,    static_cast<std::uint8_t>(8 + 3 * components), 8, 0x01,
                 0x2C, 0x02, 0x58, static_cast<std::uint8_t>(components)};
    for (int c = 0; c < components; ++c) sof.insert(sof.end(), {static_cast<std::uint8_t>(c + 1), 0x11, 0});
    f.insert(f.end(), sof.begin(), sof.end());
    f.insert(f.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0});
    while (f.size() + 2 < size) f.push_back(0xC0);  // coded data that looks like a frame marker code
    // The padding stopped two bytes short of the size, so with the end marker the file has exactly
    // that many bytes.
    f.insert(f.end(), {0xFF, 0xD9});
    return f;
}

TEST(JpegSegments, ReadsOurOwnFiles) {
    struct Case {
        int width, height;
        bool grey;
        const char* space;
    };
    // The 1x1 picture matters for the lower size limit: even the file of a single pixel must be
    // long enough to be accepted.
    for (const auto& c :
         {Case{600, 150, false, "DeviceRGB"}, Case{120, 90, true, "DeviceGray"}, Case{1, 1, false, "DeviceRGB"}}) {
        const Bytes file = ourFile(c.width, c.height, c.grey);
        const auto info = jpeg::ReadJpegSegments(file);
        EXPECT_EQ(info.Check, jpeg::JpegFileCheck::Ok) << c.width;
        EXPECT_EQ(info.PixelWidth, c.width);
        EXPECT_EQ(info.PixelHeight, c.height);
        EXPECT_EQ(info.ColorSpace, c.space);
        EXPECT_EQ(info.DensityUnit, "");  // no APP0 segment
        EXPECT_EQ(jpeg::JpegCheckMessage(info), "");
    }
}

TEST(JpegSegments, FrameHeadersDensityUnitsAndComponents) {
    struct Case {
        const char* name;
        Bytes file;
        jpeg::JpegFileCheck check;
        std::string unit, space;
        std::string message;
    };
    // The unit bytes 0, 1 and 2 are accepted and 3 is refused with the number in the message. A
    // file without APP0 is accepted with an empty unit. Two components match no colour space and
    // count as no frame. The size limit lies between 249 and 250 bytes.
    const Case cases[] = {
        {"dpi", madeFile(1, 3), jpeg::JpegFileCheck::Ok, "Dots/inch (DPI)", "DeviceRGB", ""},
        {"dots", madeFile(0, 1), jpeg::JpegFileCheck::Ok, "Dots", "DeviceGray", ""},
        {"per cm", madeFile(2, 4), jpeg::JpegFileCheck::Ok, "Dots/cm", "DeviceCMYK", ""},
        {"fill bytes", madeFile(1, 3, 300, true), jpeg::JpegFileCheck::Ok, "Dots/inch (DPI)", "DeviceRGB", ""},
        {"bad unit", madeFile(3, 3), jpeg::JpegFileCheck::BadDensityUnit, "", "",
         "Invalid image resolution3Valid resolution is: 0, 1, 2.\r\nCannot add image to PDF file."},
        {"two components", madeFile(-1, 2), jpeg::JpegFileCheck::NoFrame, "", "",
         "File Image is non JPEG\r\nCannot add image to PDF file."},
        {"249 bytes", madeFile(-1, 3, 249), jpeg::JpegFileCheck::TooSmall, "", "",
         "File Image is non JPEG\r\nCannot add image to PDF file."},
        {"250 bytes", madeFile(-1, 3, 250), jpeg::JpegFileCheck::Ok, "", "DeviceRGB", ""},
    };
    for (const auto& c : cases) {
        const auto info = jpeg::ReadJpegSegments(c.file);
        EXPECT_EQ(info.Check, c.check) << c.name;
        EXPECT_EQ(info.DensityUnit, c.unit) << c.name;
        EXPECT_EQ(info.ColorSpace, c.space) << c.name;
        EXPECT_EQ(jpeg::JpegCheckMessage(info), c.message) << c.name;
        if (c.check == jpeg::JpegFileCheck::Ok) {
            EXPECT_EQ(info.PixelWidth, 600) << c.name;
            EXPECT_EQ(info.PixelHeight, 300) << c.name;
        }
    }
}

TEST(JpegSegments, StartAndEndMarkers) {
    const std::string message = "Invalid JPEG marker\r\nCannot add iamge to PDF file.";
    // One byte after the end marker is enough for a refusal, as the marker must be the last two
    // bytes.
    Bytes trailing = madeFile(1, 3);
    trailing.push_back(0x00);
    Bytes noStart = madeFile(1, 3);
    // Turns the start marker into an end marker, with the rest of the file left whole.
    noStart[1] = 0xD9;
    for (const Bytes& file : {trailing, noStart}) {
        const auto info = jpeg::ReadJpegSegments(file);
        EXPECT_EQ(info.Check, jpeg::JpegFileCheck::BadMarker);
        EXPECT_EQ(jpeg::JpegCheckMessage(info), message);
    }
}

TEST(JpegSegments, SegmentsReachingPastTheEndStopTheWalk) {
    // A segment whose fields would lie beyond the data: the walk ends
    // without reading them, and without a frame the file is refused.
    Bytes file(260, 0x00);
    // With 260 bytes and correct start and end markers the file passes the size and marker checks,
    // so the verdict depends on the walk alone.
    file[0] = 0xFF;
    file[1] = 0xD8;
    file[2] = 0xFF;
    file[3] = 0xE1;
    file[4] = 0x00;
    file[5] = 0xF8;  // ends 2 bytes before the end marker
    file[254] = 0xFF;
    file[255] = 0xC0;  // a frame header cut short by the end of the file
    file[256] = 0x00;
    // The length 0x0011 is 17, counted from byte 256, so this header would reach byte 273 of a
    // file of 260.
    file[257] = 0x11;
    file[258] = 0xFF;
    file[259] = 0xD9;
    const Bytes view(file.begin(), file.end());
    const auto info = jpeg::ReadJpegSegments(std::span<const std::uint8_t>(view));
    EXPECT_EQ(info.Check, jpeg::JpegFileCheck::NoFrame);
}

}  // namespace
