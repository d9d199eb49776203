#pragma once
// vqePDF: the program's own PDF 1.3 writer. One object writes one file, page
// by page: settings and fonts first, then PDFBeginDoc, drawing operations for
// each page with PDFEndPage and PDFNewPage between two pages, PDFEndPage after
// the last page and PDFEndDoc.
//
// Callers place things in user units (point, millimetre or centimetre) from
// the page's top-left corner, y downwards; the file holds points from the
// bottom-left corner. Texts passed in are UTF-8 and are written in the Windows
// ANSI code page, which is the encoding of the fonts.
//
// The operations are spread over files by concern: document structure and
// settings (pdf_document.cpp), fonts and metrics (pdf_fonts.cpp), drawing,
// text, cells and links (pdf_content.cpp), bookmarks (pdf_outline.cpp).
#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "docwriters/pdf_fonts.h"

class FileReplacement;
enum class NewFileAccess : std::uint8_t;

namespace pdf {

// A failure passed to the caller: the output file cannot be written, a font
// metric file is missing, a bookmark level is out of order.
struct PdfError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One message box of the writer: its title, its text (lines joined by CR LF)
// and whether it carries the critical-error icon.
struct Message {
    std::string title;
    std::string text;
    bool critical = true;
};

// What the writer needs from the program around it. Every member may be left
// empty: messages are then dropped, the finished file is not shown and the
// creation date is the local time.
struct Host {
    std::function<void(const Message&)> message;
    // Shows a finished file in the desktop's default viewer.
    std::function<void(const std::string& path)> openFile;
    // Local date and time for the document's creation date.
    std::function<std::tm()> now;
};

// A colour in one of the three forms the colour setters accept: a Windows
// colour number 0x00BBGGRR, a text "#RRGGBB", or a list red, green, blue.
class ColorValue {
public:
    ColorValue(double number) : value_(number) {}
    ColorValue(int number) : value_(static_cast<double>(number)) {}
    ColorValue(const char* text) : value_(std::string(text)) {}
    ColorValue(std::string text) : value_(std::move(text)) {}
    ColorValue(std::initializer_list<double> rgb) : value_(std::vector<double>(rgb)) {}
    ColorValue(std::vector<double> rgb) : value_(std::move(rgb)) {}
    const std::variant<double, std::string, std::vector<double>>& value() const { return value_; }

private:
    std::variant<double, std::string, std::vector<double>> value_;
};

// Number formats of the file. FormatDecimal writes exactly `decimals`
// decimals with a point, at least one integer digit, no grouping; halves go to
// the even neighbour. formatGeneral writes up to 15 significant digits
// without trailing zeros (595.28, 842, 28.3464566929134).
std::string FormatDecimal(double value, int decimals);
std::string formatGeneral(double value);
// FormatDecimal(value, decimals) appended to `out`, without a string of its
// own: the form the page content uses for every number.
void AppendDecimal(std::string& out, double value, int decimals);

// A text placed between parentheses: "\" becomes "\\", then "(" and ")" get a
// backslash in front.
std::string escapeText(std::string_view text);

// UTF-8 to the Windows ANSI code page (1252); characters that it lacks become
// "?", and bytes that are not valid UTF-8 are taken as they are.
std::string toWinAnsi(std::string_view utf8);

// Rounds to a whole number, halves to the even neighbour; values beyond the
// range of int are held at its ends and NaN gives 0.
int roundHalfEven(double value);

// Rounds down to a whole number, held within the range of int.
int floorToInt(double value);

// One link area of a page, in points, y from the bottom of the page.
struct LinkEntry {
    double x = 0, y = 0, w = 0, h = 0;
    std::string target;
};

// A JPEG image placed in the document, embedded whole.
struct ImageRecord {
    std::optional<int> PixelWidth;
    std::optional<int> PixelHeight;
    std::string ColorSpace;  // DeviceGray, DeviceRGB or DeviceCMYK
    std::optional<int> BitsPerComponent;
    std::string Filter;  // DCTDecode
    std::string Data;    // the whole file
    std::string DensityUnit;
    long long FileSize = 0;
};

// One bookmark; the link fields are indexes into the bookmark list, filled
// when the document ends.
struct OutlineItem {
    std::string Title;
    int Level = 0;
    double Y = 0;
    int Page = 0;
    bool HasPrev = false, HasNext = false, HasFirst = false, HasLast = false;
    int First = 0, Next = 0, Prev = 0, Last = 0, Parent = 0;
};

}  // namespace pdf

class vqePDF {
public:
    // `applicationFolder` is where metric files are looked for first.
    explicit vqePDF(std::string applicationFolder = {}, pdf::Host host = {});
    ~vqePDF();
    vqePDF(const vqePDF&) = delete;
    vqePDF& operator=(const vqePDF&) = delete;

    // ---- Document structure and output ----
    void PDFInit();
    // Names the output file and starts it. The document is written to a
    // temporary file beside it, which takes the name (replacing an existing
    // file) only once PDFEndDoc has written it whole; a document that fails
    // or is never ended leaves an existing file as it was. An empty name does
    // nothing; a file that cannot be created throws PdfError
    // "cannot write <file>: <reason>". With `access` (see FileReplacement)
    // the file is made as a file of patient data, or as the process makes
    // files there.
    void PDFFileName(const std::string& name);
    void PDFFileName(const std::string& name, NewFileAccess access);
    std::string PDFGetFileName() const { return FileName; }
    void PDFConfirm(bool boConfirm) { ShowConfirmation = boConfirm; }
    void PDFView(bool boView) { OpenInViewer = boView; }
    void PDFBeginDoc();
    void PDFEndPage();
    void PDFNewPage();
    void PDFEndDoc();

    // ---- Page and document settings ----
    void PDFSetUnit(std::int32_t unit);
    std::string PDFGetUnit() const;
    void PDFFormatPage(std::int32_t format);
    void PDFFormatPage(double width, double height);
    void PDFOrientation(std::int32_t orientation);
    void PDFPageWidth(double points);
    double PDFGetPageWidth() const;
    void PDFPageHeight(double points);
    double PDFGetPageHeight() const;
    void PDFSetLeftMargin(double v) { LeftMargin = pdf::roundHalfEven(v); }
    double PDFGetLeftMargin() const { return LeftMargin; }
    void PDFSetRightMargin(double v) { RightMargin = pdf::roundHalfEven(v); }
    double PDFGetRightMargin() const { return RightMargin; }
    void PDFSetTopMargin(double v) { TopMargin = pdf::roundHalfEven(v); }
    double PDFGetTopMargin() const { return TopMargin; }
    void PDFSetBottomMargin(double v) { BottomMargin = pdf::roundHalfEven(v); }
    double PDFGetBottomMargin() const { return BottomMargin; }
    void PDFSetCellMargin(double v) { CellMargin = pdf::roundHalfEven(v); }
    double PDFGetCellMargin() const { return CellMargin; }
    void PDFSetMargins(int left, int top, int right = -1, int bottom = -1);
    int PDFGetX() const { return pdf::roundHalfEven(CurrentX); }
    int PDFGetY() const { return pdf::roundHalfEven(CurrentY); }
    void PDFSetLayoutMode(std::int32_t mode);
    std::optional<std::int32_t> PDFGetLayoutMode() const { return LayoutMode; }
    void PDFSetZoomMode(std::int32_t zoom) { ZoomMode = zoom; }
    std::optional<std::int32_t> PDFGetZoomMode() const { return ZoomMode; }
    void PDFSetViewerPreferences(std::int32_t digits);
    void PDFUseThumbs(bool on) { UseThumbs = on; }
    void PDFUseOutlines(bool on) { UseOutlines = on; }
    void PDFTitle(const std::string& v) { Title = pdf::toWinAnsi(v); }
    void PDFAuthor(const std::string& v) { Author = pdf::toWinAnsi(v); }
    void PDFCreator(const std::string& v) { Creator = pdf::toWinAnsi(v); }
    void PDFKeywords(const std::string& v) { Keywords = pdf::toWinAnsi(v); }
    void PDFSubject(const std::string& v) { Subject = pdf::toWinAnsi(v); }
    void PDFProducer(const std::string& v) { Producer = pdf::toWinAnsi(v); }
    void PDFPathConfiguration(const std::string& folder) {
        MetricsFolder = folder;
        metricCache_.clear();
    }
    void PDFWatermark(const std::string& text);
    int PDFPageNumber() const { return PageNumber; }
    int PDFNbPage() const;

    // ---- Fonts and text metrics ----
    void PDFSetFont(std::int32_t font, int size, std::int32_t style);
    // Rebuilds the font list from the folder's .afm files (sorted by name);
    // keeps the previous list when the folder holds none. Returns whether it
    // found any. A folder that cannot be read throws PdfError.
    bool PDFLoadAfm(const std::string& folder);
    // Width of a text in points; an empty font name means the current font.
    double PDFGetStringWidth(const std::string& text, const std::string& fontName, int size);
    double PDFTextHeight() const;
    const std::vector<std::string>& fontFiles() const { return FontFiles; }
    std::string currentFontName() const { return FontName; }
    int currentFontSize() const { return FontSize; }

    // ---- Drawing ----
    void PDFSetTextColor(const pdf::ColorValue& color);
    std::string PDFGetTextColor() const { return TextColor; }
    void PDFSetLineColor(const pdf::ColorValue& color);
    std::string PDFGetLineColor() const { return LineColor; }
    void PDFSetDrawColor(const pdf::ColorValue& color);
    std::string PDFGetDrawColor() const { return DrawColor; }
    void PDFSetLineStyle(std::int32_t style);
    void PDFSetLineWidth(double width) { LineWidth = width; }
    void PDFSetDrawMode(std::int32_t mode);
    void PDFDrawLine(double x1, double y1, double x2, double y2);
    void PDFDrawLineHor(double x, double y, double w);
    void PDFDrawLineVer(double x, double y, double h);
    void PDFDrawRectangle(double x, double y, double w, double h, const std::string& link = {});
    void PDFDrawEllipse(double x, double y, double rx, double ry, const std::string& link = {});
    void PDFDrawPolygon(const std::vector<double>& values);

    // ---- Text, cells and links ----
    void PDFSetAlignement(std::int32_t alignment);
    std::string PDFGetAlignement() const;
    void PDFSetBorder(std::int32_t border);
    void PDFSetFill(bool fill) { Fill = fill; }
    void PDFSetRotation(double degrees) { Rotation = -degrees; }
    void PDFTextOut(const std::string& text, double x = 0, double y = 0);
    void PDFCell(const std::string& text, double x, double y, double w, double h, const std::string& link = {});
    void PDFLink(double x, double y, const std::string& text, const std::string& link = {});

    // ---- JPEG images (pdf_image.cpp) ----
    // Places a JPEG file at (x, y) with width w and height h in user units;
    // both 0 take one point per pixel, one 0 keeps the aspect ratio. The file
    // is embedded whole when the document ends.
    void PDFImage(const std::string& fileName, double x, double y, double w, double h, const std::string& urlLink = {});
    // The file's width and height in pixels, 0 when it cannot be used.
    double PDFImageWidth(const std::string& fileName);
    double PDFImageHeight(const std::string& fileName);

    // ---- Bookmarks ----
    // Adds a bookmark on the current page; y -1 means the current position.
    // A level that is negative or more than one below the previous bookmark
    // (the first must be 0) throws PdfError and adds nothing.
    void PDFSetBookmark(const std::string& title, int level, double y = -1);

private:
    // Shared helpers.
    static void AppendLine(std::string& target, std::string_view line);
    void settingMessage(std::string_view topic, std::string_view lead, std::string_view value,
                        std::string_view fallback);
    void showMessage(std::string_view topic, std::string text, bool critical);
    double pageHeight() const { return PageHeights[SizeIndex]; }
    std::string pointX(double x) const;  // x * k, two decimals
    std::string pointY(double y) const;  // PH - y * k, two decimals
    void resizePageLists();

    // Object output.
    void writeRaw(std::string_view bytes);
    int beginObject();
    void endObject(int number);
    void requireOpenDocument() const;
    void beginContentStream();
    void closeContentStream();
    void writePageTree();
    void writeResources();
    void WriteImageObject(int n);
    void writePageObjects();
    void writeCatalog();
    void writeXrefAndTrailer();
    void DrawWatermark();

    // Fonts.
    const pdf::WidthTable& widthTable(const std::string& fontName);
    double stringWidth(std::string_view ansiText, const std::string& fontName, int size);
    int fontResourceNumber() const;
    std::string requireUsableFont();
    std::string UnderlineBar(bool cellMode, std::string_view text, double x, double y);
    void WriteFontObjects();

    // Drawing and text.
    std::string colorLines() const;
    std::string DashPattern(std::int32_t style) const;
    std::string widthLine() const;
    std::string PathPoint(double x, double y) const;
    void appendPoint(std::string& out, double x, double y) const;
    std::string CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) const;
    bool setColor(const pdf::ColorValue& color, std::string& field, std::string_view kind, std::string_view topic,
                  std::string_view lead, std::string_view fallback);
    struct TextPlacement {
        double x, y;
    };
    TextPlacement textOut(std::string_view ansiText, double x, double y);
    void CellLine(std::string_view ansiText, double x, double y, double w, double h, std::string_view link);
    void link(double x, double y, std::string_view ansiText, std::string_view ansiLink);
    void ObjectLink(std::string_view ansiLink, std::string_view kind, double x, double y);
    void AddLinkArea(double x, double y, int w, int h, std::string_view text, std::string_view target);

    // Bookmarks.
    void WriteOutlines();

    // JPEG images.
    bool imageNameAccepted(const std::string& fileName);
    bool ReadJpegFile(const std::string& fileName);

private:
    pdf::Host host_;
    std::string applicationFolder_;

    std::string MetricsFolder;
    std::vector<pdf::OutlineItem> Outlines;
    int OutlineCount = 0;
    std::vector<int> PageObjects;  // from 1
    std::unique_ptr<FileReplacement> OutputFile;
    std::string OutputPath;
    std::vector<std::string> FontFiles;                   // from 0
    std::map<std::string, pdf::WidthTable> metricCache_;  // by font name, for MetricsFolder
    double ScaleFactor = 72 / 2.54;
    int SizeIndex = 1;
    double WordSpacing = 0;
    double CurrentX = 0, CurrentY = 0;
    double LinkAreaWidth = 0, LinkAreaHeight = 0, LinkAreaX = 0, LinkAreaY = 0;
    std::string LinkText;
    std::string LinkKind;
    int LinkRectWidth = 0;
    std::string TextColor = "0 g";
    std::string LineColor = "0 G";
    std::string DrawColor = "0 g";
    std::string Alignment;
    std::string Border;
    bool Fill = false;
    std::string LineStyle;
    double LineWidth = 0.567;
    std::string DrawMode;
    std::optional<std::int32_t> ZoomMode;
    std::optional<std::int32_t> LayoutMode;
    std::optional<std::int32_t> ViewerPreferences;
    bool ViewerPreferencesSet = false;
    bool WatermarkSet = false;
    std::string Watermark;
    double Rotation = 0;
    std::string FontName;
    int FontSize = 0;
    bool Underline = false, Italic = false, Bold = false;
    bool ShowConfirmation = false;
    bool OpenInViewer = false;
    bool UseThumbs = false, UseOutlines = false;
    bool LinkPending = false;
    int LeftMargin = 1, TopMargin = 1, RightMargin = 1, BottomMargin = 1;
    int CellMargin = 3;
    int DefaultMargin = 1;
    std::string FileName;
    std::string Title, Author, Creator, Keywords, Subject, Producer;
    int PageNumber = 0;
    int LinkCount = 0;
    int PagesObject = 0, ResourcesObject = 0, CatalogObject = 0;
    int FontCount = 0;
    // Lists from 1: entry 0 is unused.
    std::vector<double> PageWidths{0, 595.28};
    std::vector<double> PageHeights{0, 841.89};
    std::vector<std::string> PageOrientations{"", "p"};
    int ObjectNumber = 0;
    long long ByteOffset = 0;
    std::vector<long long> Offsets;                  // by object number
    std::vector<int> ContentObjects;                 // by page, from 1
    std::vector<std::vector<pdf::LinkEntry>> Links;  // by page number
    std::vector<int> FontObjects;                    // from 1
    std::string ObjectText;
    std::string PageContent;
    int contentObject_ = 0;         // object number of the open content stream
    bool documentOpen_ = false;     // between PDFBeginDoc and PDFEndDoc
    bool outlinesWritten_ = false;  // the outline root exists

    // JPEG images placed: image n is Images[n] (entry 0 unused) and is named
    // /ImgJPEGn in the page content and the resource dictionary. PDFEndDoc
    // writes each with WriteImageObject right after the resource dictionary.
    // The image operations are members too: they place an image with
    // AppendLine(PageContent, ...), pointX/pointY and FormatDecimal, hand its
    // link to ObjectLink and report through showMessage.
    int ImageCount = 0;
    std::vector<pdf::ImageRecord> Images;
    std::string ImageBuffer;
};
