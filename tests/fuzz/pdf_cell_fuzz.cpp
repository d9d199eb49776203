// Texts, sizes and settings from anywhere go through the cell layout, texts,
// links and bookmarks: every input must end in a complete document without
// reading or writing out of bounds or looping forever.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "docwriters/pdf_document.h"

namespace {

std::string fontFolder;

// A metric file whose widths vary with the code, so that lines break.
void writeMetrics() {
    fontFolder = (std::filesystem::temp_directory_path() / ("pacer_pdf_fuzz_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(fontFolder);
    std::ofstream afm(fontFolder + "/Helvetica.afm", std::ios::binary);
    afm << "StartFontMetrics 2.0\r\nStartCharMetrics 255\r\n";
    for (int c = 1; c <= 255; ++c) afm << "C " << c << " ; WX " << (c * 37) % 1000 << " ; N x ;\r\n";
    afm << "EndCharMetrics\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    writeMetrics();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(fontFolder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<int>(data[i]); };
    vqePDF w;
    w.PDFLoadAfm(fontFolder);
    w.PDFFileName("/dev/null");
    w.PDFSetUnit(byte(0) % 3);
    w.PDFSetFont(0, byte(1) - 20, 0);  // sizes -20 to 235, 0 included
    w.PDFSetAlignement(byte(2) % 5);
    w.PDFSetBorder(byte(3) * 17);
    w.PDFSetFill(byte(4) & 1);
    w.PDFSetCellMargin(byte(4) >> 4);
    const double width = (byte(5) - 10) * 3.5;
    const double height = byte(6) / 7.0;
    const std::string text(reinterpret_cast<const char*>(data + 8), size - 8);
    w.PDFBeginDoc();
    w.PDFSetBookmark(text, 0);
    w.PDFCell(text, 10, 10, width, height);
    w.PDFSetRotation(byte(7));
    w.PDFTextOut(text, 0, 0);
    w.PDFLink(5, 5, text, (byte(7) & 1) ? text : std::string());
    w.PDFDrawRectangle(1, 2, width, height, (byte(7) & 2) ? text : std::string());
    w.PDFEndPage();
    w.PDFEndDoc();
    return 0;
}
