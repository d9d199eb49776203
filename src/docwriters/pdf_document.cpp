// Document structure of vqePDF: defaults, the output file, the page cycle,
// every object of the document core, the cross-reference table, the page and
// document settings and the shared number and text formats.
#include "docwriters/pdf_document.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/file_writes.h"

namespace pdf {

namespace {

constexpr std::string_view kCrLf = "\r\n";
// These marker lines start with %, which makes them PDF comments that a reader skips. They still
// take up bytes, so endObject adds the length of the first one when it records an offset.
constexpr std::string_view kObjectStart = "%DEBUT_OBJ/%";
constexpr std::string_view kObjectEnd = "%FIN_OBJ/%";
constexpr std::string_view kMessageTitleEnd = "vqePDF 1.0";

// Page formats in points, by format number.
struct PageFormat {
    double width, height;
};
// Sides are stored in portrait order, width first. The position in the table is the format number
// given to PDFFormatPage, so 3 picks 612 by 792 points. Reordering the rows changes what callers
// get.
constexpr std::array<PageFormat, 5> kPageFormats{{
    {595.28, 841.89},   // A4
    {841.89, 1190.55},  // A3
    {420.94, 595.28},   // A5
    {612, 11 * 72},     // Letter
    {612, 1008},        // Legal
}};

// Points per user unit, by unit number: point, millimetre, centimetre.
constexpr std::array<double, 3> kUnitScale{1, 72 / 25.4, 72 / 2.54};
constexpr std::array<std::string_view, 3> kUnitNames{"pt", "mm", "cm"};
constexpr double kCentimetre = 72 / 2.54;

// Viewer-preference digits and the catalogue line each adds, in the order
// they are tested.
struct ViewerPreference {
    char digit;
    std::string_view line;
};
// Each digit is looked up in the decimal text of ViewerPreferences, so 125 turns on three lines.
// They come out in table order (2, 1, 5), not in the order of the digits.
constexpr std::array<ViewerPreference, 6> kViewerPreferences{{
    {'2', "/HideMenubar true"},
    {'1', "/HideToolbar true"},
    {'3', "/HideWindowUI true"},
    {'6', "/DisplayDocTitle true"},
    {'5', "/CenterWindow true"},
    {'4', "/FitWindow true"},
}};

constexpr std::array<std::string_view, 3> kPageLayouts{"/PageLayout /SinglePage", "/PageLayout /OneColumn",
                                                       "/PageLayout /TwoColumnLeft"};

// Windows code page 1252 characters 0x80 to 0x9F as Unicode; 0 where the
// code page leaves the position unused.
constexpr std::array<char32_t, 32> kAnsiHigh{0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                             0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Code page 1252 equals Unicode below 0x80 and from 0xA0 to 0xFF, so those values pass straight
// through. Others are searched in kAnsiHigh, where the index plus 0x80 is the byte: U+2019 sits at
// index 18 and gives 0x92. Without a match the result is a question mark.
char ansiFor(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (std::size_t i = 0; i < kAnsiHigh.size(); ++i) {
        // The test for 0 keeps the unused positions of the table from ever counting as a match.
        if (kAnsiHigh[i] != 0 && kAnsiHigh[i] == c) return static_cast<char>(0x80 + i);
    }
    return '?';
}

// Gives 14 digits, year to second, for the /CreationDate entry. The host's clock is used when one
// is supplied, otherwise the system's local time.
std::string localTimeStamp(const Host& host) {
    std::tm t{};
    if (host.now) {
        t = host.now();
    } else {
        std::time_t now = std::time(nullptr);
        localtime_r(&now, &t);
    }
    char buf[32];
    // std::tm counts years from 1900 and months from 0, hence the two additions: tm_year 100 with
    // tm_mon 0 is written as 200001.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return buf;
}

}  // namespace

namespace {

// Room for any double in fixed notation with up to kShortDecimals decimals:
// a sign, 309 integer digits, the point and the decimals.
constexpr int kShortDecimals = 16;
// The sum is 327 characters. No room is kept for a terminating null, because std::to_chars writes
// none and callers work from the returned end.
constexpr std::size_t kFixedRoom = 1 + 309 + 1 + kShortDecimals;

// Writes value in fixed notation with `decimals` decimals at first, as printf
// "%.*f" does (both round the exact binary value, halves to even), without a
// sign when it rounds to zero. Returns the end, or null when it does not fit.
char* writeFixed(char* first, char* last, double value, int decimals) {
    const auto [end, ec] = std::to_chars(first, last, value, std::chars_format::fixed, decimals);
    if (ec != std::errc{}) return nullptr;
    // A value that rounds to zero is written without a sign.
    if (*first == '-' && std::all_of(first + 1, end, [](char c) { return c == '0' || c == '.'; })) {
        std::memmove(first, first + 1, static_cast<std::size_t>(end - first - 1));
        return end - 1;
    }
    return end;
}

}  // namespace

// Appends to the caller's string, so numbers can be added to a longer text without a temporary.
// NaN and infinities are written as zero, since they have no form as a PDF number, and a negative
// count of decimals is taken as 0.
void AppendDecimal(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    if (decimals < 0) decimals = 0;
    // Up to 16 decimals fit the fixed stack buffer whatever the value. Larger counts go through a
    // heap string widened by the number of decimals.
    if (decimals <= kShortDecimals) {
        char buf[kFixedRoom];
        const char* end = writeFixed(buf, buf + sizeof buf, value, decimals);
        out.append(buf, end ? static_cast<std::size_t>(end - buf) : 0);
        return;
    }
    std::string wide(kFixedRoom + static_cast<std::size_t>(decimals), '\0');
    const char* end = writeFixed(wide.data(), wide.data() + wide.size(), value, decimals);
    out.append(wide.data(), end ? static_cast<std::size_t>(end - wide.data()) : 0);
}

std::string FormatDecimal(double value, int decimals) {
    std::string out;
    AppendDecimal(out, value, decimals);
    return out;
}

// Gives the shortest form for sizes and rectangles, so 595.28 stays "595.28" and 612 gets no
// point. PDF number syntax has no exponent, which is why an 'e' in the first result sends the
// value down the second path.
std::string formatGeneral(double value) {
    if (!std::isfinite(value)) value = 0;
    // Up to 15 significant digits as printf "%.15g" writes them; a value that
    // would need an exponent is written with 10 decimals instead.
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
    if (ec == std::errc{} && std::find(buf, end, 'e') == end) return std::string(buf, end);
    // For 0.00001 the general form is 1e-05, so this gives "0.0000100000", which is then trimmed
    // to "0.00001". The ten decimals guarantee a point, and trimming stops there, so the zeros of
    // a large whole number such as 1e16 survive.
    std::string out = FormatDecimal(value, 10);
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

// PDF literal strings are delimited by parentheses and use the backslash as escape character, so
// these three get a backslash in front: a(b) becomes a\(b\). Text goes through here before it is
// placed between the parentheses of an entry.
std::string escapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        if (c == '\\' || c == '(' || c == ')') out += '\\';
        out += c;
    }
    return out;
}

// Decodes UTF-8 by hand and maps each character to one byte through ansiFor. Bytes that do not
// form a valid sequence are copied one at a time, so malformed input neither fails nor swallows
// the characters after it.
std::string toWinAnsi(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto b = static_cast<unsigned char>(utf8[i]);
        // The leading bits give the sequence length: 110 means 2 bytes, 1110 means 3 and 11110
        // means 4. A stray continuation byte gets 0, which marks it invalid, as does a sequence
        // cut off by the end of the text.
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
        bool valid = len > 0 && i + len <= utf8.size();
        // Only the payload bits of the lead byte are kept, and each continuation byte adds six
        // more. For C3 A9 the start value is 3, then 3 * 64 + 0x29 gives 0xE9.
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; valid && k < len; ++k) {
            auto cont = static_cast<unsigned char>(utf8[i + k]);
            if ((cont & 0xC0) != 0x80) valid = false;
            c = (c << 6) | (cont & 0x3F);
        }
        if (valid && len > 1 && c < 0x80) valid = false;  // overlong form
        if (!valid) {
            out += static_cast<char>(b);  // not UTF-8: the byte as it is
            ++i;
            continue;
        }
        out += ansiFor(c);
        i += len;
    }
    return out;
}

int roundHalfEven(double value) {
    if (std::isnan(value)) return 0;
    double r = std::nearbyint(value);
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

// Rounds towards minus infinity, so -0.5 gives -1 where a plain cast would give 0. NaN and
// out-of-range values are handled as in roundHalfEven.
int floorToInt(double value) {
    if (std::isnan(value)) return 0;
    double r = std::floor(value);
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

}  // namespace pdf

using pdf::FormatDecimal;
using pdf::PdfError;

vqePDF::vqePDF(std::string applicationFolder, pdf::Host host)
    : host_(std::move(host)), applicationFolder_(std::move(applicationFolder)) {
    PDFInit();
}

vqePDF::~vqePDF() = default;

// ---------------------------------------------------------------- helpers

void vqePDF::AppendLine(std::string& target, std::string_view line) {
    target += line;
    target += pdf::kCrLf;
}

// Without a message callback in the host the text is dropped silently. The settings that report
// through here still apply their fallback value, so they do not depend on anyone reading it.
void vqePDF::showMessage(std::string_view topic, std::string text, bool critical) {
    if (!host_.message) return;
    pdf::Message m;
    m.title = std::string(topic) + std::string(pdf::kMessageTitleEnd);
    m.text = std::move(text);
    m.critical = critical;
    host_.message(m);
}

// The message of a setter that received an invalid value: the lead text, the
// value, ".", a line break and what is used instead.
void vqePDF::settingMessage(std::string_view topic, std::string_view lead, std::string_view value,
                            std::string_view fallback) {
    std::string text;
    text.append(lead).append(value).append(".").append(pdf::kCrLf).append(fallback);
    showMessage(topic, std::move(text), true);
}

// Converts user units to points: with centimetres, 2 becomes "56.69".
std::string vqePDF::pointX(double x) const { return FormatDecimal(x * ScaleFactor, 2); }

// User coordinates run down from the top of the page while PDF's run up from the bottom, so y is
// subtracted from the height. On a page 841.89 points high, 2 cm gives 841.89 - 56.693, written as
// "785.20".
std::string vqePDF::pointY(double y) const { return FormatDecimal(pageHeight() - y * ScaleFactor, 2); }

// Keeps the three lists long enough for index SizeIndex; entry 0 is unused because pages count
// from 1. New widths and heights start at 0, which PDFEndPage reads as "not set yet".
void vqePDF::resizePageLists() {
    const auto n = static_cast<std::size_t>(SizeIndex) + 1;
    PageWidths.resize(n, 0);
    PageHeights.resize(n, 0);
    PageOrientations.resize(n);
}

// ---------------------------------------------------------------- defaults

void vqePDF::PDFInit() {
    // A metrics folder that is already set wins over the application folder. The error_code form
    // of is_directory keeps a missing or unreadable path from throwing here; PDFBeginDoc is where
    // an empty FontFiles stops the work.
    if (MetricsFolder.empty()) MetricsFolder = applicationFolder_;
    std::error_code ec;
    if (!MetricsFolder.empty() && std::filesystem::is_directory(MetricsFolder, ec)) {
        PDFLoadAfm(MetricsFolder);
    }
    Offsets.clear();
    ContentObjects.clear();
    Links.clear();
    FontObjects.clear();
    SizeIndex = 1;
    LinkCount = 0;
    Underline = Bold = Italic = false;
    ScaleFactor = pdf::kCentimetre;
    // Margins are whole numbers. 28.346 / 28.35 rounds to 1, and the cell margin below becomes 3,
    // from 0.1 * 28.346 = 2.83.
    DefaultMargin = pdf::roundHalfEven(ScaleFactor / 28.35);
    PDFSetMargins(DefaultMargin, DefaultMargin, -1, -1);
    CellMargin = pdf::roundHalfEven(DefaultMargin / 10.0 * ScaleFactor);
    CurrentX = LeftMargin;
    CurrentY = TopMargin;
    LineWidth = 0.567;
    ObjectText.clear();
    ImageBuffer.clear();
    PageContent.clear();
    LineColor = "0 G";
    DrawColor = "0 g";
    TextColor = "0 g";
    // SizeIndex was set to 1 above, so the lists now have two entries and the three assignments
    // that follow stay in range.
    resizePageLists();
    PageWidths[SizeIndex] = pdf::kPageFormats[0].width;
    PageHeights[SizeIndex] = pdf::kPageFormats[0].height;
    PageOrientations[SizeIndex] = "p";
    Producer.clear();
    Author.clear();
    Creator.clear();
    Keywords.clear();
    Subject.clear();
}

// ---------------------------------------------------------------- output file

void vqePDF::PDFFileName(const std::string& name) { PDFFileName(name, NewFileAccess::Default); }

// Opens the output under a normalised path through FileReplacement; PDFEndDoc commits it. An empty
// name is only stored and leaves the current output file in place. When opening fails, OutputFile
// stays null, so a later write throws as well.
void vqePDF::PDFFileName(const std::string& name, NewFileAccess access) {
    FileName = name;
    if (name.empty()) return;
    // The earlier output is released before the new one is opened, so that both are not held at
    // once, which matters when they have the same path.
    OutputFile.reset();
    OutputPath = std::filesystem::path(name).lexically_normal().string();
    auto file = std::make_unique<FileReplacement>();
    if (!file->open(OutputPath, access)) throw PdfError("cannot write " + name + ": " + file->reason());
    OutputFile = std::move(file);
}

// Output has to go through here, because ByteOffset is the source of the cross-reference offsets.
// It moves on only after a successful write; bytes written by another route would shift every
// later offset.
void vqePDF::writeRaw(std::string_view bytes) {
    if (!OutputFile) throw PdfError("cannot write PDF: no output file");
    if (!OutputFile->write(bytes)) throw PdfError("cannot write " + FileName + ": " + OutputFile->reason());
    ByteOffset += static_cast<long long>(bytes.size());
}

void vqePDF::requireOpenDocument() const {
    if (!documentOpen_) throw PdfError("PDF document not begun");
}

// Starts the next object: its opening comment and "n 0 obj" line.
int vqePDF::beginObject() {
    const int n = ++ObjectNumber;
    ObjectText.clear();
    AppendLine(ObjectText, pdf::kObjectStart);
    AppendLine(ObjectText, std::to_string(n) + " 0 obj");
    return n;
}

// Ends the object held in ObjectText and writes it with one empty line after
// it; its offset is that of the "n 0 obj" line.
void vqePDF::endObject(int number) {
    AppendLine(ObjectText, "endobj");
    AppendLine(ObjectText, pdf::kObjectEnd);
    // Offsets is indexed by object number and grows as needed, with 0 in any gaps.
    if (Offsets.size() <= static_cast<std::size_t>(number)) Offsets.resize(number + 1, 0);
    // ByteOffset still points at the marker line, so its 12 characters and the CR LF are added.
    // Object 1 follows the 10-byte header and gets offset 10 + 14 = 24. This has to happen before
    // writeRaw moves ByteOffset.
    Offsets[number] = ByteOffset + static_cast<long long>(pdf::kObjectStart.size() + 2);
    ObjectText += pdf::kCrLf;
    writeRaw(ObjectText);
    ObjectText.clear();
}

// ---------------------------------------------------------------- page cycle

void vqePDF::beginContentStream() {
    contentObject_ = beginObject();
    // The length is not known yet, so it is given as a reference to the object numbered one
    // higher. closeContentStream must therefore write the length object directly after this one.
    AppendLine(ObjectText, "<< /Length " + std::to_string(contentObject_ + 1) + " 0 R");
    AppendLine(ObjectText, " >>");
    AppendLine(ObjectText, "stream");
    PageContent.clear();
}

// Writes the open page's content stream and the object holding its length.
void vqePDF::closeContentStream() {
    // Taken before PageContent is moved out and cleared. It counts exactly the bytes between the
    // stream and endstream lines.
    const std::size_t length = PageContent.size();
    ObjectText += PageContent;
    PageContent.clear();
    AppendLine(ObjectText, "endstream");
    endObject(contentObject_);
    const int n = beginObject();
    AppendLine(ObjectText, std::to_string(length));
    endObject(n);
}

// Resets the numbering and the lists, then writes the header, the information object and the start
// of page 1. Page sizes are left alone, so settings made beforehand apply to the first page.
// Producer, Title and the other texts must be set before this call, as they are written at once.
void vqePDF::PDFBeginDoc() {
    if (documentOpen_) throw PdfError("PDF document already begun");
    if (FontFiles.empty()) {
        throw PdfError("no font metric files (.afm) in " +
                       (MetricsFolder.empty() ? std::string("the program folder") : MetricsFolder));
    }
    PageNumber = 1;
    ImageCount = 0;
    ObjectNumber = 0;
    ByteOffset = 0;
    FontCount = 0;
    // Entry 0 is a filler in all of these lists, since objects, pages, fonts and images count from
    // 1.
    Offsets.assign(1, 0);
    ContentObjects.assign(2, 0);
    Links.assign(2, {});
    FontObjects.assign(1, 0);
    Images.assign(1, {});
    ObjectText.clear();
    ImageBuffer.clear();
    outlinesWritten_ = false;

    writeRaw("%PDF-1.3\r\n");

    // This must be object 1: the trailer refers to it by that fixed number, and the page contents
    // are expected from object 2 on.
    const int info = beginObject();
    AppendLine(ObjectText, "<<");
    AppendLine(ObjectText, "/Producer (" + pdf::escapeText(Producer) + ")");
    AppendLine(ObjectText, "/Author (" + pdf::escapeText(Author) + ")");
    AppendLine(ObjectText, "/CreationDate (D:" + pdf::localTimeStamp(host_) + ")");
    AppendLine(ObjectText, "/Creator (" + pdf::escapeText(Creator) + ")");
    AppendLine(ObjectText, "/Keywords (" + pdf::escapeText(Keywords) + ")");
    AppendLine(ObjectText, "/Subject (" + pdf::escapeText(Subject) + ")");
    AppendLine(ObjectText, "/Title (" + pdf::escapeText(Title) + ")");
    AppendLine(ObjectText, "/ModDate ()");
    AppendLine(ObjectText, ">>");
    endObject(info);

    // Set only after the header and information object are written, so a failure up to here leaves
    // the document not begun and PDFBeginDoc can be called again.
    documentOpen_ = true;
    beginContentStream();
}

// Prepares the size entry for the next page and writes nothing to the file; PDFNewPage is what
// closes the content stream. Settings made between the two calls therefore change the coming page.
void vqePDF::PDFEndPage() {
    ++SizeIndex;
    resizePageLists();
    // Zero marks a fresh entry, which inherits size and orientation from the page before it.
    if (PageWidths[SizeIndex] == 0) {
        PageWidths[SizeIndex] = PageWidths[SizeIndex - 1];
        PageHeights[SizeIndex] = PageHeights[SizeIndex - 1];
        PageOrientations[SizeIndex] = PageOrientations[SizeIndex - 1];
    }
    if (WatermarkSet) DrawWatermark();
}

// Moves the cursor to the top left margin, finishes the current content stream with its length
// object and opens the next pair. The page count rises here, not in PDFEndPage.
void vqePDF::PDFNewPage() {
    requireOpenDocument();
    CurrentX = LeftMargin;
    CurrentY = TopMargin;
    LinkCount = 0;
    ++PageNumber;
    closeContentStream();
    beginContentStream();
    if (WatermarkSet) DrawWatermark();
}

// The order is fixed. Fonts come before the resources that list their object numbers; page tree,
// resources, images and pages must follow one another without a gap, because the tree and the
// resources predict those numbers. The catalogue uses the results of the pages and outlines, and
// the cross-reference table needs every offset.
void vqePDF::PDFEndDoc() {
    requireOpenDocument();
    if (WatermarkSet) DrawWatermark();
    closeContentStream();
    documentOpen_ = false;
    WriteFontObjects();
    writePageTree();
    writeResources();
    for (int i = 1; i <= ImageCount; ++i) WriteImageObject(i);
    writePageObjects();
    WriteOutlines();
    writeCatalog();
    writeXrefAndTrailer();
    writeRaw("%%EOF\r\n");
    // The whole document takes the file's name now, and only now.
    const std::unique_ptr<FileReplacement> file = std::move(OutputFile);
    if (!file->commit()) throw PdfError("cannot write " + FileName + ": " + file->reason());

    if (ShowConfirmation) showMessage("Generated PDF file - ", "PDF file generated.", false);
    if (OpenInViewer && host_.openFile) host_.openFile(OutputPath);
}

// ---------------------------------------------------------------- objects

void vqePDF::writePageTree() {
    PagesObject = beginObject();
    AppendLine(ObjectText, "<< /Type /Pages");
    AppendLine(ObjectText, "/Kids [");
    for (int k = 1; k <= PageNumber; ++k) {
        // The pages do not exist yet, so their numbers are computed: after this object come one
        // resource object and the images. With the tree at 10 and two images, resources are 11,
        // images 12 and 13, and page 1 is 14.
        AppendLine(ObjectText, std::to_string(PagesObject + 1 + ImageCount + k) + " 0 R");
    }
    AppendLine(ObjectText, "]");
    AppendLine(ObjectText, "/Count " + std::to_string(PageNumber));
    AppendLine(ObjectText, ">>");
    endObject(PagesObject);
    ContentObjects.assign(PageNumber + 1, 0);
    // Each page used two objects, content then length, starting after the information object. Page
    // 1 has content 2 and length 3, page 2 has content 4 and length 5. An extra object written
    // between pages would break this rule.
    for (int k = 1; k <= PageNumber; ++k) ContentObjects[k] = 2 * k;
    // Gives pages without links an empty list, so that writePageObjects can index by page number.
    Links.resize(PageNumber + 1);
}

// The one resource dictionary that every page shares.
void vqePDF::writeResources() {
    ResourcesObject = beginObject();
    AppendLine(ObjectText, "<< /ProcSet [ /PDF /Text /ImageC]");
    AppendLine(ObjectText, "/XObject << ");
    for (int i = 1; i <= ImageCount; ++i) {
        AppendLine(ObjectText, "/ImgJPEG" + std::to_string(i) + " " + std::to_string(ResourcesObject + i) + " 0 R");
    }
    AppendLine(ObjectText, ">>");
    AppendLine(ObjectText, "/Font << ");
    for (int k = 1; k <= FontCount; ++k) {
        AppendLine(ObjectText, "/F" + std::to_string(k) + " " + std::to_string(FontObjects[k]) + " 0 R ");
    }
    AppendLine(ObjectText, ">>");
    AppendLine(ObjectText, ">>");
    endObject(ResourcesObject);
}

// Image n as an XObject holding the JPEG file unchanged.
void vqePDF::WriteImageObject(int n) {
    // at() throws if ImageCount and the Images list disagree, instead of reading past the end.
    const pdf::ImageRecord& image = Images.at(n);
    const int number = beginObject();
    ImageBuffer.clear();
    AppendLine(ImageBuffer, "<</Type /XObject");
    AppendLine(ImageBuffer, "/Subtype /Image");
    AppendLine(ImageBuffer, "/Filter [/DCTDecode ]");
    AppendLine(ImageBuffer, "/Width " + std::to_string(image.PixelWidth.value_or(0)));
    AppendLine(ImageBuffer, "/Height " + std::to_string(image.PixelHeight.value_or(0)));
    AppendLine(ImageBuffer, "/ColorSpace /" + image.ColorSpace);
    AppendLine(ImageBuffer, "/BitsPerComponent " + std::to_string(image.BitsPerComponent.value_or(8)));
    AppendLine(ImageBuffer, "/Length " + std::to_string(image.Data.size()));
    AppendLine(ImageBuffer, "/Name /ImgJPEG" + std::to_string(n) + ">>");
    AppendLine(ImageBuffer, "stream");
    // The CR LF added after the data is not part of /Length, which counts the image bytes alone.
    AppendLine(ImageBuffer, image.Data);
    AppendLine(ImageBuffer, "endstream");
    ObjectText += ImageBuffer;
    ImageBuffer.clear();
    endObject(number);
}

// Records each object number in PageObjects, because the catalogue needs that of page 1 for its
// opening action.
void vqePDF::writePageObjects() {
    PageObjects.assign(PageNumber + 1, 0);
    for (int k = 1; k <= PageNumber; ++k) {
        const int number = beginObject();
        PageObjects[k] = number;
        // A page begun without PDFEndPage before it has no size entry of its
        // own; it takes the last one.
        const auto size =
            static_cast<std::size_t>(std::min<std::size_t>(static_cast<std::size_t>(k), PageWidths.size() - 1));
        AppendLine(ObjectText, "<< /Type /Page");
        AppendLine(ObjectText, "/Parent " + std::to_string(PagesObject) + " 0 R");
        AppendLine(ObjectText, "/MediaBox [ 0 0 " + pdf::formatGeneral(PageWidths[size]) + " " +
                                   pdf::formatGeneral(PageHeights[size]) + "]");
        AppendLine(ObjectText, "/Resources " + std::to_string(ResourcesObject) + " 0 R");
        if (!Links[k].empty()) {
            std::string annots = "/Annots [";
            // A rectangle runs from (x, y) to (x + w, y - h), so y is the upper edge: 100, 700,
            // 50, 12 gives 100 700 150 688. Nothing is scaled here, so the entries must already be
            // in points. An entry with no target becomes an annotation without an action.
            for (const pdf::LinkEntry& l : Links[k]) {
                annots += "<</Type /Annot /Subtype /Link /Rect [" + pdf::formatGeneral(l.x) + " " +
                          pdf::formatGeneral(l.y) + " " + pdf::formatGeneral(l.x + l.w) + " " +
                          pdf::formatGeneral(l.y - l.h) + "] /Border [0 0 0] ";
                if (l.target.empty()) {
                    annots += ">>";
                } else {
                    annots += "/A <</S /URI /URI (" + pdf::escapeText(l.target) + ")>>>>";
                }
                annots += pdf::kCrLf;
            }
            annots += "]";
            AppendLine(ObjectText, annots);
        }
        AppendLine(ObjectText, "/Contents " + std::to_string(ContentObjects[k]) + " 0 R");
        AppendLine(ObjectText, ">>");
        endObject(number);
    }
}

void vqePDF::writeCatalog() {
    CatalogObject = beginObject();
    AppendLine(ObjectText, "<<");
    AppendLine(ObjectText, "/Type /Catalog");
    AppendLine(ObjectText, "/Pages " + std::to_string(PagesObject) + " 0 R");

    const std::string first = std::to_string(PageObjects.at(1));
    // Values 0, 1 and 2 are fixed views, with 0 also standing for an unset mode. Other numbers are
    // percentages: 150 is written as a zoom of 1.50.
    const std::int32_t zoom = ZoomMode.value_or(0);
    std::string view;
    switch (zoom) {
        case 0:
            view = "/Fit";
            break;
        case 1:
            view = "/FitH null";
            break;
        case 2:
            view = "/XYZ null null 1";
            break;
        default:
            view = "/XYZ null null " + FormatDecimal(zoom / 100.0, 2);
            break;
    }
    AppendLine(ObjectText, "/OpenAction [" + first + " 0 R " + view + "]");

    const std::int32_t layout = LayoutMode.value_or(0);
    // The range test protects the table lookup. Mode 3, which PDFSetLayoutMode accepts, lies past
    // the table and adds no /PageLayout line.
    if (layout >= 0 && layout < static_cast<std::int32_t>(pdf::kPageLayouts.size())) {
        AppendLine(ObjectText, pdf::kPageLayouts[layout]);
    }
    if (UseThumbs) AppendLine(ObjectText, "/PageMode /UseThumbs");
    if (UseOutlines) {
        if (outlinesWritten_) AppendLine(ObjectText, "/Outlines " + std::to_string(OutlineCount) + " 0 R");
        AppendLine(ObjectText, "/PageMode /UseOutlines");
    }
    if (ViewerPreferencesSet) {
        AppendLine(ObjectText, "/ViewerPreferences<<");
        const std::string digits = std::to_string(ViewerPreferences.value_or(0));
        for (const auto& pref : pdf::kViewerPreferences) {
            if (digits.find(pref.digit) != std::string::npos) AppendLine(ObjectText, pref.line);
        }
        AppendLine(ObjectText, ">>");
    }
    AppendLine(ObjectText, ">>");
    endObject(CatalogObject);
}

void vqePDF::writeXrefAndTrailer() {
    // Saved before the table is written, because startxref must give the position of the word xref
    // and writeRaw moves ByteOffset on.
    const long long xrefOffset = ByteOffset;
    const int count = ObjectNumber;
    std::string text;
    text.reserve(static_cast<std::size_t>(count + 1) * 20 + 128);
    AppendLine(text, "xref");
    // The count is one higher than the last object number, since the free entry 0 belongs to the
    // table too. /Size in the trailer follows the same count.
    AppendLine(text, "0 " + std::to_string(count + 1));
    AppendLine(text, "0000000000 65535 f");
    char entry[32];
    for (int n = 1; n <= count; ++n) {
        const long long offset = static_cast<std::size_t>(n) < Offsets.size() ? Offsets[n] : 0;
        // The format requires entries of exactly 20 bytes: ten digits, a space, five digits, a
        // space and the letter make 18, and CR LF supplies the last two. Readers find an entry by
        // its position, so the width must not change.
        std::snprintf(entry, sizeof entry, "%010lld 00000 n", offset);
        AppendLine(text, entry);
    }
    AppendLine(text, "trailer");
    AppendLine(text, "<< /Size " + std::to_string(count + 1));
    AppendLine(text, "/Root " + std::to_string(CatalogObject) + " 0 R");
    AppendLine(text, "/Info 1 0 R");
    AppendLine(text, ">>");
    AppendLine(text, "startxref");
    AppendLine(text, std::to_string(xrefOffset));
    text += pdf::kCrLf;
    writeRaw(text);
}

// The watermark text, turned 45 degrees, in pink Helvetica-Bold 50 points.
void vqePDF::DrawWatermark() {
    PDFSetFont(0, 50, 2);
    PDFSetTextColor({255, 192, 203});
    const double w = stringWidth(Watermark, "", 50);
    const double y = (std::sin(45.0) * w + PDFGetPageHeight()) / 2.15;
    const double x = (PDFGetPageWidth() - std::cos(45.0) * w) / 2.75;
    PDFSetRotation(45);
    textOut(Watermark, x, y);
    // Rotation is kept as a setting, so it goes back to 0 and the 45 degrees do not carry over to
    // text drawn later.
    PDFSetRotation(0);
}

// ---------------------------------------------------------------- settings

void vqePDF::PDFSetUnit(std::int32_t unit) {
    if (unit >= 0 && unit < static_cast<std::int32_t>(pdf::kUnitScale.size())) {
        ScaleFactor = pdf::kUnitScale[unit];
        return;
    }
    settingMessage("Error in measurement unit - ", "Incorrect Unit of Measure : ", std::to_string(unit),
                   "Using centimeter ");
    ScaleFactor = pdf::kCentimetre;
}

// Exact comparison of doubles works here because PDFInit and PDFSetUnit store results of the same
// constant expressions. Any other factor gives an empty string.
std::string vqePDF::PDFGetUnit() const {
    for (std::size_t i = 0; i < pdf::kUnitScale.size(); ++i) {
        if (ScaleFactor == pdf::kUnitScale[i]) return std::string(pdf::kUnitNames[i]);
    }
    return {};
}

// Overwrites both sides of the current entry with the portrait size. PDFOrientation works on the
// sides stored at that moment, so the format has to be chosen before the orientation.
void vqePDF::PDFFormatPage(std::int32_t format) {
    resizePageLists();
    pdf::PageFormat size = pdf::kPageFormats[0];
    if (format >= 0 && format < static_cast<std::int32_t>(pdf::kPageFormats.size())) {
        size = pdf::kPageFormats[format];
    } else {
        settingMessage("Format Page - ", "Format page set incorrectly : ", std::to_string(format),
                       "Format page set to A4.");
    }
    PageWidths[SizeIndex] = size.width;
    PageHeights[SizeIndex] = size.height;
}

void vqePDF::PDFFormatPage(double width, double height) {
    resizePageLists();
    PageWidths[SizeIndex] = width;
    PageHeights[SizeIndex] = height;
}

void vqePDF::PDFOrientation(std::int32_t orientation) {
    resizePageLists();
    // Sides become whole points here, in portrait as well: A4 turns from 595.28 by 841.89 into 595
    // by 842, and landscape stores 842 by 595.
    const double w = pdf::roundHalfEven(PageWidths[SizeIndex]);
    const double h = pdf::roundHalfEven(PageHeights[SizeIndex]);
    if (orientation == 0) {
        PageWidths[SizeIndex] = h;
        PageHeights[SizeIndex] = w;
        PageOrientations[SizeIndex] = "l";
        return;
    }
    if (orientation != 1) {
        settingMessage("Error in orientation - ", "Orientation set incorrectly: ", std::to_string(orientation),
                       "Orientation set to portrait.");
    }
    PageWidths[SizeIndex] = w;
    PageHeights[SizeIndex] = h;
    PageOrientations[SizeIndex] = "p";
}

// The value is in points whatever unit is set; ScaleFactor is not applied.
void vqePDF::PDFPageWidth(double points) {
    resizePageLists();
    PageWidths[SizeIndex] = points;
}

double vqePDF::PDFGetPageWidth() const { return PageWidths[SizeIndex]; }

void vqePDF::PDFPageHeight(double points) {
    resizePageLists();
    PageHeights[SizeIndex] = points;
}

double vqePDF::PDFGetPageHeight() const { return PageHeights[SizeIndex]; }

// A right or bottom margin of -1 copies its opposite side: 2, 3, -1, 5 gives a right margin of 2
// and a bottom margin of 5.
void vqePDF::PDFSetMargins(int left, int top, int right, int bottom) {
    LeftMargin = left;
    TopMargin = top;
    RightMargin = right == -1 ? left : right;
    BottomMargin = bottom == -1 ? top : bottom;
}

void vqePDF::PDFSetLayoutMode(std::int32_t mode) {
    if (mode >= 0 && mode <= 3) {
        LayoutMode = mode;
        return;
    }
    settingMessage("Layout Mode - ", "Layout incorrect : ", std::to_string(mode),
                   "Layout will be set to simple single page.");
    LayoutMode = 0;
}

// The number is a set of digits, not a quantity; writeCatalog tests which digits occur in it. The
// separate flag makes the catalogue write the dictionary even when no digit matches.
void vqePDF::PDFSetViewerPreferences(std::int32_t digits) {
    ViewerPreferences = digits;
    ViewerPreferencesSet = true;
}

// The text is converted once, here, so DrawWatermark measures and draws the same single-byte
// string. There is no test for empty text: the flag is set in any case.
void vqePDF::PDFWatermark(const std::string& text) {
    Watermark = pdf::toWinAnsi(text);
    WatermarkSet = true;
}

// Entry 0 is not a page, hence the subtraction. The list has two entries after PDFBeginDoc, giving
// 1, and PageNumber + 1 entries once writePageTree has run.
int vqePDF::PDFNbPage() const { return static_cast<int>(ContentObjects.size()) - 1; }
