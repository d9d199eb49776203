// Fonts of vqePDF: the choice of the current font among the standard Type 1
// fonts, the list of metric files, text widths, the underline bar and the
// font objects.
#include "docwriters/pdf_fonts.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "docwriters/pdf_document.h"

namespace pdf {

namespace {

// Family names by font number, and the names of the styled faces for the
// families that use "-Oblique" and for Times.
constexpr std::array<std::string_view, 5> kFamilies{"Helvetica", "Courier", "Times", "Symbol", "ZapfDingbats"};
constexpr std::array<std::string_view, 4> kObliqueSuffixes{"", "-Oblique", "-Bold", "-BoldOblique"};
constexpr std::array<std::string_view, 4> kTimesSuffixes{"-Roman", "-Italic", "-Bold", "-BoldItalic"};
constexpr int kTimesFamily = 2;

std::string_view trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// The second blank-separated word of a field, empty when there is none.
std::string_view secondWord(std::string_view field) {
    field = trim(field);
    const auto gap = field.find_first_of(" \t");
    if (gap == std::string_view::npos) return {};
    std::string_view rest = trim(field.substr(gap));
    const auto end = rest.find_first_of(" \t");
    return end == std::string_view::npos ? rest : rest.substr(0, end);
}

// A whole decimal number (an optional sign and digits, a fraction after a
// point ignored); nullopt for anything else.
std::optional<long> parseNumber(std::string_view word) {
    if (word.empty() || word.size() > 20) return std::nullopt;
    std::string s(word);
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || *end != '\0' || errno != 0 || !std::isfinite(v)) return std::nullopt;
    if (v > 1e9 || v < -1e9) return std::nullopt;
    return static_cast<long>(std::trunc(v));
}

}  // namespace

WidthTable parseAfmWidths(std::string_view afm) {
    WidthTable widths{};
    bool inMetrics = false;
    bool stopped = false;
    int first = 0, last = 0, previous = 0;
    bool haveFirst = false;
    std::size_t pos = 0;
    while (pos < afm.size() && !stopped) {
        std::size_t eol = afm.find('\n', pos);
        if (eol == std::string_view::npos) eol = afm.size();
        std::string_view line = afm.substr(pos, eol - pos);
        pos = eol + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (!inMetrics) {
            if (line.find("StartCharMetrics") != std::string_view::npos) inMetrics = true;
            continue;
        }
        if (line.find("EndCharMetrics") != std::string_view::npos || line.find("-1 ;") != std::string_view::npos) {
            last = previous;
            stopped = true;
            break;
        }
        if (trim(line).empty()) continue;

        const auto semi1 = line.find(';');
        if (semi1 == std::string_view::npos) continue;
        const auto semi2 = line.find(';', semi1 + 1);
        const std::string_view codeField = line.substr(0, semi1);
        const std::string_view widthField =
            line.substr(semi1 + 1, semi2 == std::string_view::npos ? std::string_view::npos : semi2 - semi1 - 1);
        const auto code = parseNumber(secondWord(codeField));
        const auto width = parseNumber(secondWord(widthField));
        if (!code || !width || *code < 1 || *code > 255) continue;
        widths[static_cast<std::size_t>(*code)] = static_cast<int>(*width);
        if (!haveFirst) {
            first = static_cast<int>(*code);
            haveFirst = true;
        }
        previous = static_cast<int>(*code);
    }
    if (!stopped) last = 0;
    for (int c = 0; c < 256; ++c) {
        if (c < first || c > last) widths[static_cast<std::size_t>(c)] = 0;
    }
    return widths;
}

std::string baseFontName(int fontNumber, bool italic, bool bold) {
    if (fontNumber < 0 || fontNumber >= static_cast<int>(kFamilies.size())) return {};
    const std::size_t style = (italic ? 1U : 0U) + (bold ? 2U : 0U);
    const auto& suffixes = fontNumber == kTimesFamily ? kTimesSuffixes : kObliqueSuffixes;
    return std::string(kFamilies[static_cast<std::size_t>(fontNumber)]) + std::string(suffixes[style]);
}

}  // namespace pdf

using pdf::FormatDecimal;
using pdf::PdfError;

void vqePDF::PDFSetFont(std::int32_t font, int size, std::int32_t style) {
    Italic = false;
    Bold = false;
    std::string name = pdf::baseFontName(font, false, false);
    if (name.empty()) {
        settingMessage("Font name - ", "Font name set incorrectly : ", std::to_string(font),
                       "Font set to Times New Roman.");
        name = "Times-Roman";
    } else {
        const std::string digits = std::to_string(style);
        if (digits.find('1') != std::string::npos) Italic = true;
        if (digits.find('2') != std::string::npos) Bold = true;
        if (digits.find('3') != std::string::npos) Underline = true;
        name = pdf::baseFontName(font, Italic, Bold);
    }
    FontName = name;
    FontSize = size;
}

bool vqePDF::PDFLoadAfm(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) throw PdfError("cannot read font folder " + folder + ": " + ec.message());
    for (const fs::directory_entry& entry : it) {
        std::error_code fileEc;
        if (!entry.is_regular_file(fileEc)) continue;
        const std::string name = entry.path().filename().string();
        if (name.size() <= 4) continue;
        std::string ext = name.substr(name.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ext == ".afm") found.push_back(name.substr(0, name.size() - 4));
    }
    if (found.empty()) return false;
    std::sort(found.begin(), found.end());
    FontFiles = std::move(found);
    MetricsFolder = folder;
    metricCache_.clear();
    return true;
}

// The widths of a font, read from its metric file once and kept.
const pdf::WidthTable& vqePDF::widthTable(const std::string& fontName) {
    std::string name = fontName.empty() ? FontName : fontName;
    if (name.empty() && !FontFiles.empty()) name = FontFiles.front();
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..") {
        throw PdfError("no font metric file for font \"" + name + "\"");
    }
    auto cached = metricCache_.find(name);
    if (cached != metricCache_.end()) return cached->second;
    const std::string path = (std::filesystem::path(MetricsFolder) / (name + ".afm")).string();
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PdfError("cannot read font metrics " + path + ": " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    return metricCache_.emplace(name, pdf::parseAfmWidths(text.str())).first->second;
}

double vqePDF::stringWidth(std::string_view ansiText, const std::string& fontName, int size) {
    const pdf::WidthTable& widths = widthTable(fontName);
    long long sum = 0;
    for (char c : ansiText) sum += widths[static_cast<unsigned char>(c)];
    return static_cast<double>(sum) * size / 1000;
}

double vqePDF::PDFGetStringWidth(const std::string& text, const std::string& fontName, int size) {
    return stringWidth(pdf::toWinAnsi(text), fontName, size);
}

// The size of the current font in user units.
double vqePDF::PDFTextHeight() const { return FontSize / ScaleFactor; }

// Font resource /F<n> of the current font: 1 without a font chosen, 0 when
// the font has no metric file.
int vqePDF::fontResourceNumber() const {
    if (FontName.empty()) return 1;
    const auto it = std::find(FontFiles.begin(), FontFiles.end(), FontName);
    return it == FontFiles.end() ? 0 : static_cast<int>(it - FontFiles.begin()) + 1;
}

// Text needs a font that the document lists; checked before anything is
// written so that a missing metric file never leaves half a text object.
std::string vqePDF::requireUsableFont() {
    if (FontFiles.empty()) {
        throw PdfError("no font metric files (.afm) in " + MetricsFolder);
    }
    if (fontResourceNumber() == 0) throw PdfError("no font metric file for " + FontName);
    if (FontSize == 0) FontSize = 10;
    widthTable("");
    return FontName.empty() ? FontFiles.front() : FontName;
}

// The content line of a filled bar under a text (cellMode false, x and y in
// points from the top-left corner) or under a cell line (cellMode true, x and
// y of the baseline in points from the bottom-left corner).
std::string vqePDF::UnderlineBar(bool cellMode, std::string_view text, double x, double y) {
    const double a = pdf::roundHalfEven(stringWidth("up", "", FontSize));
    const auto blanks = static_cast<double>(std::count(text.begin(), text.end(), ' '));
    double width = blanks * stringWidth(" ", "", FontSize) + stringWidth(text, "", FontSize) + blanks * WordSpacing;
    if (WordSpacing != 0) width -= (blanks + 1) * CellMargin;
    const double h = width * -2 / 1000;
    double bx, by, bw;
    if (!cellMode) {
        bx = pdf::roundHalfEven(LeftMargin * ScaleFactor + x);
        by = pageHeight() - (y - a / 1000 * FontSize) - 2;
        bw = width;
    } else {
        bx = x;
        by = y - 3;
        bw = width - CellMargin;
    }
    return FormatDecimal(bx, 2) + " " + FormatDecimal(by, 2) + " " + FormatDecimal(bw, 2) + " " + FormatDecimal(h, 2) +
           " re f";
}

// One Type 1 font object per listed metric file, in list order.
void vqePDF::WriteFontObjects() {
    for (const std::string& name : FontFiles) {
        ++FontCount;
        const int n = beginObject();
        if (FontObjects.size() <= static_cast<std::size_t>(FontCount)) FontObjects.resize(FontCount + 1, 0);
        FontObjects[FontCount] = n;
        AppendLine(ObjectText, "<< /Type /Font");
        AppendLine(ObjectText, "/Subtype /Type1");
        AppendLine(ObjectText, "/Name /F" + std::to_string(FontCount));
        AppendLine(ObjectText, "/BaseFont /" + name);
        AppendLine(ObjectText, "/Encoding /WinAnsiEncoding");
        AppendLine(ObjectText, ">>");
        endObject(n);
    }
}
