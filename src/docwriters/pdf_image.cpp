// JPEG images of the PDF writer: the checks of a file to place, the reading
// of its header segments and the operators that show it on the page. The
// image objects themselves are written when the document ends.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "docwriters/jpeg_segments.h"
#include "docwriters/pdf_document.h"

using pdf::FormatDecimal;

namespace {

constexpr std::string_view kImageTopic = "Image File - ";
constexpr std::string_view kFileImageTopic = "File Image - ";
constexpr int kMaxImages = 32767;

bool endsWith(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// The name must have an extension, and that must be jpg or jpeg in lower case.
bool vqePDF::imageNameAccepted(const std::string& fileName) {
    if (fileName.find('.') == std::string::npos) {
        showMessage(kImageTopic, "File " + fileName + " does not have an extension\r\nInvalid filename specified.",
                    true);
        return false;
    }
    if (!endsWith(fileName, "jpg") && !endsWith(fileName, "jpeg")) {
        showMessage(kImageTopic,
                    "Image format not supported.\r\nOnly JPEG images are supported.\r\n"
                    "Impossible to include image in PDF file.",
                    true);
        return false;
    }
    return true;
}

// Reads the file into the image record after the last placed one; false
// (with its message) when the file cannot be used.
bool vqePDF::ReadJpegFile(const std::string& fileName) {
    const auto slot = static_cast<std::size_t>(ImageCount) + 1;
    if (Images.size() < slot + 1) Images.resize(slot + 1);
    pdf::ImageRecord& record = Images[slot];
    record = {};

    std::vector<std::uint8_t> bytes;
    std::ifstream in(fileName, std::ios::binary);
    const bool opened = in.is_open();
    if (opened) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    jpeg::JpegFileInfo info;
    if (opened) {
        info = jpeg::ReadJpegSegments(bytes);
    } else {
        info.Check = jpeg::JpegFileCheck::TooSmall;  // refused like a file too small
    }
    if (info.Check != jpeg::JpegFileCheck::Ok) {
        showMessage(kFileImageTopic, jpeg::JpegCheckMessage(info), true);
        return false;
    }
    record.PixelWidth = info.PixelWidth;
    record.PixelHeight = info.PixelHeight;
    record.ColorSpace = info.ColorSpace;
    record.BitsPerComponent = 8;
    record.Filter = "DCTDecode";
    record.Data.assign(bytes.begin(), bytes.end());
    record.DensityUnit = info.DensityUnit;
    record.FileSize = static_cast<long long>(bytes.size());
    return true;
}

double vqePDF::PDFImageWidth(const std::string& fileName) {
    if (!imageNameAccepted(fileName) || !ReadJpegFile(fileName)) return 0;
    return Images[static_cast<std::size_t>(ImageCount) + 1].PixelWidth.value_or(0);
}

double vqePDF::PDFImageHeight(const std::string& fileName) {
    if (!imageNameAccepted(fileName) || !ReadJpegFile(fileName)) return 0;
    return Images[static_cast<std::size_t>(ImageCount) + 1].PixelHeight.value_or(0);
}

void vqePDF::PDFImage(const std::string& fileName, double x, double y, double w, double h, const std::string& urlLink) {
    if (!imageNameAccepted(fileName)) return;
    if (ImageCount >= kMaxImages) throw pdf::PdfError("more than 32767 images in one document");
    if (!ReadJpegFile(fileName)) return;
    const pdf::ImageRecord& image = Images[static_cast<std::size_t>(ImageCount) + 1];
    const double pixelWidth = image.PixelWidth.value_or(0), pixelHeight = image.PixelHeight.value_or(0);

    if (w == 0 && h == 0) {
        w = pixelWidth / ScaleFactor;
        h = pixelHeight / ScaleFactor;
    }
    if (w == 0) w = pixelWidth * h / pixelHeight;
    if (h == 0) h = pixelHeight * w / pixelWidth;

    const int n = ++ImageCount;
    AppendLine(PageContent, "q");
    AppendLine(PageContent, FormatDecimal(w * ScaleFactor, 2) + " 0 0 " + FormatDecimal(h * ScaleFactor, 2) + " " +
                                FormatDecimal(x * ScaleFactor, 2) + " " +
                                FormatDecimal(pageHeight() - (y + h) * ScaleFactor, 2) + " cm /ImgJPEG" +
                                std::to_string(n) + " Do Q");

    LinkAreaWidth = w;
    LinkAreaHeight = h;
    ObjectLink(pdf::toWinAnsi(urlLink), "IMAGE", x, y);

    CurrentX = x + w;
    CurrentY = y + h;
}
