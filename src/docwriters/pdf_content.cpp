// Page content of vqePDF: colours, line settings, lines and shapes, texts,
// cells and link areas. Every operation appends content-stream lines to the
// current page.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>

#include "docwriters/pdf_document.h"

using pdf::FormatDecimal;
using pdf::PdfError;

namespace {

// Dash multipliers by line style: solid, dashed, dash-dot, dash-dot-dot.
constexpr std::array<std::array<int, 6>, 4> kDashes{{
    {0, 0, 0, 0, 0, 0},
    {16, 8, 0, 0, 0, 0},
    {8, 7, 2, 7, 0, 0},
    {8, 4, 2, 4, 2, 4},
}};

// Cell alignments by number, and the side letters of border numbers 2 to 5.
constexpr std::array<std::string_view, 4> kAlignments{"C", "L", "R", "FJ"};
constexpr std::array<std::string_view, 6> kBorders{"0", "1", "T", "B", "L", "R"};

// Control-point factor of the quarter-ellipse curves.
constexpr double kBezier = 11.0 / 20.0;
// The value of pi that text rotation uses.
constexpr double kRotationPi = 3.1416;

constexpr double kWhite = 16777215;  // Windows colour number of white
// 255 * 65536: blue is the highest of the three bytes and red the lowest, as setColor takes them
// apart.
constexpr double kBlue = 16711680;   // Windows colour number of blue

// Matches either case; `upper` must be a capital letter, since the small one is computed from it.
bool containsLetter(std::string_view text, char upper) {
    return std::any_of(text.begin(), text.end(),
                       [upper](char c) { return c == upper || c == static_cast<char>(upper - 'A' + 'a'); });
}

// The default is black, which setColor relies on when a colour is unusable.
struct ColorTriple {
    int red = 0, green = 0, blue = 0;
};

// A "#RRGGBB" text (padded on the left with zeros to six digits); nullopt
// when the six characters are not all hexadecimal digits.
std::optional<ColorTriple> ParseHexColor(const std::string& text) {
    const std::string padded = "000000" + text;
    // For "#FF8000" the last six characters of the padded text are FF8000, so the leading # falls
    // away.
    const std::string six = padded.substr(padded.size() - 6);
    // Must precede the conversion, as std::stoi throws on text without a leading digit. The
    // parameter is unsigned because isxdigit is undefined for negative values.
    if (!std::all_of(six.begin(), six.end(), [](unsigned char c) { return std::isxdigit(c); })) {
        return std::nullopt;
    }
    const auto byte = [&](std::size_t i) { return static_cast<int>(std::stoi(six.substr(i, 2), nullptr, 16)); };
    return ColorTriple{byte(0), byte(2), byte(4)};
}

// Small letters set the fill colour and capitals the stroke colour in PDF, so texts and the draw
// colour fill while the line colour strokes. Components are scaled from 255 to 1: 128 becomes
// 0.502. An unknown kind gives an empty operator.
std::string ColorOperator(const ColorTriple& c, std::string_view kind) {
    std::string suffix;
    if (kind == "TEXT" || kind == "BORDER")
        suffix = " rg";
    else if (kind == "LINE")
        suffix = " RG";
    else
        return {};
    return FormatDecimal(c.red / 255.0, 3) + " " + FormatDecimal(c.green / 255.0, 3) + " " +
           FormatDecimal(c.blue / 255.0, 3) + suffix;
}

std::string describe(const pdf::ColorValue& color) {
    const auto& v = color.value();
    if (const auto* text = std::get_if<std::string>(&v)) return *text;
    if (const auto* number = std::get_if<double>(&v)) return pdf::formatGeneral(*number);
    std::string out = "(";
    for (double d : std::get<std::vector<double>>(v)) {
        // A length above 1 means that a number already follows the bracket, so a separator is due.
        if (out.size() > 1) out += ", ";
        out += pdf::formatGeneral(d);
    }
    return out + ")";
}

}  // namespace

// ---------------------------------------------------------------- colours

// Stores the colour operator of `kind` in `field`; an unusable colour shows
// the setter's message and stores black.
bool vqePDF::setColor(const pdf::ColorValue& color, std::string& field, std::string_view kind, std::string_view topic,
                      std::string_view lead, std::string_view fallback) {
    std::optional<ColorTriple> triple;
    const auto& v = color.value();
    if (const auto* list = std::get_if<std::vector<double>>(&v)) {
        // A shorter list leaves the triple unset and so ends in the message below; values after
        // the third are ignored.
        if (list->size() >= 3) {
            triple = ColorTriple{pdf::roundHalfEven((*list)[0]), pdf::roundHalfEven((*list)[1]),
                                 pdf::roundHalfEven((*list)[2])};
        }
    } else if (const auto* text = std::get_if<std::string>(&v)) {
        if (!text->empty() && text->front() == '#') triple = ParseHexColor(*text);
    } else {
        const double n = std::floor(std::get<double>(v));
        // Numbers outside 0 to 0xFFFFFF are refused, and so is NaN, which fails both comparisons.
        if (n >= 0 && n <= 16777215) {
            const auto value = static_cast<long>(n);
            // Example: 16744448 / 65536 gives blue 255; the remaining 32768 / 256 gives green 128,
            // and red is 0.
            const long blue = value / 65536;
            const long green = (value - blue * 65536) / 256;
            const long red = value - blue * 65536 - green * 256;
            triple = ColorTriple{static_cast<int>(red), static_cast<int>(green), static_cast<int>(blue)};
        }
    }
    if (!triple) {
        settingMessage(topic, lead, describe(color), fallback);
        // The field is written in any case, so later content never carries the operator of the
        // previous colour by mistake.
        triple = ColorTriple{};
    }
    field = ColorOperator(*triple, kind);
    return true;
}

void vqePDF::PDFSetTextColor(const pdf::ColorValue& color) {
    setColor(color, TextColor, "TEXT", "Text Color ", "Invalid HTMl color set", "Set color to  black.");
}

void vqePDF::PDFSetLineColor(const pdf::ColorValue& color) {
    setColor(color, LineColor, "LINE", "Line Color - ", "Invalid line color set ", "Setting line color to black.");
}

// Kind BORDER yields a fill operator: this is the colour that shapes are filled with, while their
// outline takes LineColor.
void vqePDF::PDFSetDrawColor(const pdf::ColorValue& color) {
    setColor(color, DrawColor, "BORDER", "Draw Color - ", "Invalid Draw Color set ", "Using black.");
}

// ---------------------------------------------------------------- line settings

std::string vqePDF::DashPattern(std::int32_t style) const {
    // Style 0 and numbers outside the table both mean a solid line; the test also keeps the index
    // below in range.
    if (style < 1 || style >= static_cast<std::int32_t>(kDashes.size())) return "[] 0 d";
    std::string out = "[";
    bool firstNumber = true;
    for (int m : kDashes[static_cast<std::size_t>(style)]) {
        // A zero ends the row, as the styles have patterns of different lengths.
        if (m == 0) break;
        if (!firstNumber) out += " ";
        // Lengths grow with the user unit: with a ScaleFactor of 2, style 2 gives "[16 14 4 14 ] 0
        // d".
        out += std::to_string(pdf::floorToInt(m * ScaleFactor));
        firstNumber = false;
    }
    return out + " ] 0 d";
}

void vqePDF::PDFSetLineStyle(std::int32_t style) {
    if (style < 0 || style >= static_cast<std::int32_t>(kDashes.size())) {
        settingMessage("Line Style - ", "Line style set incorrectly : ", std::to_string(style),
                       "Line style set to solid.");
    }
    // Reached after the message as well, since DashPattern turns a wrong style into the solid one.
    LineStyle = DashPattern(style);
}

void vqePDF::PDFSetDrawMode(std::int32_t mode) {
    switch (mode) {
        // The shapes read DrawMode as follows: empty strokes the outline, D fills, and DB fills
        // and strokes.
        case 0:
            DrawMode.clear();
            break;
        case 1:
            DrawMode = "D";
            break;
        case 2:
            DrawMode = "DB";
            break;
        default:
            settingMessage("Object Rectangle - ", "Draw Mode set incorrectly : ", std::to_string(mode),
                           "Draw mode set to normal");
            DrawMode.clear();
    }
}

// ---------------------------------------------------------------- path pieces

std::string vqePDF::PathPoint(double x, double y) const {
    std::string out;
    appendPoint(out, x, y);
    return out;
}

// The point (x, y) in points from the bottom-left corner: x * k and PH - y * k
// with two decimals.
void vqePDF::appendPoint(std::string& out, double x, double y) const {
    pdf::AppendDecimal(out, x * ScaleFactor, 2);
    out += ' ';
    // User coordinates run down from the top and PDF ones up from the bottom: with a factor of 2
    // and a page height of 800, the point (10, 50) becomes 20 and 700.
    pdf::AppendDecimal(out, pageHeight() - y * ScaleFactor, 2);
}

// Unlike PathPoint this takes coordinates already in points and flipped, so callers convert them
// first. The first two points are the controls and the third is the end of the curve.
std::string vqePDF::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) const {
    return FormatDecimal(x1, 2) + " " + FormatDecimal(y1, 2) + " " + FormatDecimal(x2, 2) + " " + FormatDecimal(y2, 2) +
           " " + FormatDecimal(x3, 2) + " " + FormatDecimal(y3, 2) + " c";
}

// The line width in points followed by " w".
std::string vqePDF::widthLine() const { return FormatDecimal(LineWidth * ScaleFactor, 2) + " w"; }

// Colour lines that a closed shape writes for the draw mode.
std::string vqePDF::colorLines() const {
    std::string out;
    if (DrawMode.empty()) {
        // Without a fill only the stroke colour matters; a fill needs DrawColor, and DB needs
        // both.
        AppendLine(out, LineColor);
    } else {
        AppendLine(out, DrawColor);
        if (DrawMode == "DB") AppendLine(out, LineColor);
    }
    return out;
}

// ---------------------------------------------------------------- lines and shapes

void vqePDF::PDFDrawLine(double x1, double y1, double x2, double y2) {
    AppendLine(PageContent, "%DEBUT_LN/%");
    AppendLine(PageContent, LineStyle);
    AppendLine(PageContent, PathPoint(x1, y1) + " m");
    AppendLine(PageContent, PathPoint(x2, y2) + " l");
    AppendLine(PageContent, LineColor);
    AppendLine(PageContent, widthLine() + " S");
    AppendLine(PageContent, "%FIN_LN/%");
    // The position becomes the larger of each coordinate, not the end point: a line from (50, 20)
    // to (10, 80) leaves it at (50, 80).
    CurrentX = std::max(x1, x2);
    CurrentY = std::max(y1, y2);
}

namespace {
// The fill form of a stroke colour operator ("RG" to "rg", "G" to "g").
std::string fillFormOf(std::string stroke) {
    // Works on its own copy, so LineColor stays a stroke operator. The second branch covers a
    // one-letter operator such as G.
    if (stroke.size() >= 2 && stroke.compare(stroke.size() - 2, 2, "RG") == 0) {
        stroke.replace(stroke.size() - 2, 2, "rg");
    } else if (!stroke.empty()) {
        stroke.back() = 'g';
    }
    return stroke;
}
}  // namespace

void vqePDF::PDFDrawLineHor(double x, double y, double w) {
    // Replaces the draw colour for good: shapes filled later take the line's colour until
    // PDFSetDrawColor is called again.
    DrawColor = fillFormOf(LineColor);
    AppendLine(PageContent, "%DEBUT_LNH/%");
    AppendLine(PageContent, LineStyle);
    AppendLine(PageContent, PathPoint(x, y) + " m");
    AppendLine(PageContent, PathPoint(x + w, y) + " l");
    AppendLine(PageContent, LineColor);
    AppendLine(PageContent, widthLine() + " S");
    AppendLine(PageContent, "%FIN_LNH/%");
    // Unlike PDFDrawLine, this leaves the position at the end of the line, x + w, even when w is
    // negative.
    CurrentX = x + w;
    CurrentY = y;
}

void vqePDF::PDFDrawLineVer(double x, double y, double h) {
    // Changes the draw colour lastingly, just as the horizontal line does.
    DrawColor = fillFormOf(LineColor);
    AppendLine(PageContent, "%DEBUT_LNV/%");
    AppendLine(PageContent, LineStyle);
    AppendLine(PageContent, PathPoint(x, y) + " m");
    AppendLine(PageContent, PathPoint(x, y + h) + " l");
    AppendLine(PageContent, LineColor);
    AppendLine(PageContent, widthLine() + " S");
    AppendLine(PageContent, "%FIN_LNV/%");
    CurrentX = x;
    CurrentY = y + h;
}

void vqePDF::PDFDrawRectangle(double x, double y, double w, double h, const std::string& link) {
    if (!link.empty()) requireUsableFont();  // the link writes a text
    // The operators are s to close and stroke, f to fill, and B to fill and stroke.
    const std::string op = DrawMode.empty() ? "s" : DrawMode == "D" ? "f" : "B";
    AppendLine(PageContent, "%DEBUT_RECT/%");
    PageContent += colorLines();
    AppendLine(PageContent, LineStyle);
    // y is the top edge, whereas PDF rectangles grow upwards from their corner, so the height is
    // negated to reach down the page.
    AppendLine(PageContent, PathPoint(x, y) + " " + FormatDecimal(w * ScaleFactor, 2) + " " +
                                FormatDecimal(-h * ScaleFactor, 2) + " re " + op);
    AppendLine(PageContent, widthLine() + " S");
    // The text colour stays white after the call, so it has to be set again before visible text is
    // written on a white page.
    PDFSetTextColor(kWhite);
    LinkText = "LINK";
    LinkKind = "RECTANGLE";
    // link() takes the width of the area from here for a rectangle, so this and LinkKind must be
    // set before ObjectLink.
    LinkRectWidth = pdf::roundHalfEven(w);
    ObjectLink(pdf::toWinAnsi(link), "RECTANGLE", pdf::floorToInt(x + 5), pdf::floorToInt(y + h / 2));
    AppendLine(PageContent, "%FIN_RECT/%");
    // link() clears the kind too, but it does not run when there is no target; a kind left over
    // would make the next plain link show no text.
    LinkKind.clear();
    CurrentX = x;
    CurrentY = y + h;
}

void vqePDF::PDFDrawEllipse(double x, double y, double rx, double ry, const std::string& link) {
    if (!link.empty()) requireUsableFont();  // the link writes a text
    // A height of 0 means a circle.
    if (ry == 0) ry = rx;
    // rx and ry are used as the full width and height, with (x, y) as the top-left corner of the
    // box: x 10 and rx 40 give the half-axis 20 and the centre 30.
    const double a = rx / 2, b = ry / 2;
    const double cx = x + a, cy = y + b;
    const double k = ScaleFactor, ph = pageHeight();
    const auto X = [k](double v) { return v * k; };
    const auto Y = [k, ph](double v) { return ph - v * k; };
    const std::string op = DrawMode.empty() ? "s" : DrawMode == "D" ? "h f" : "B";

    PageContent += colorLines();
    AppendLine(PageContent, LineStyle);
    // The outline starts at the middle of the left side and runs through top, right and bottom
    // back to it, one curve for each quarter. Each curve must begin where the one before ended.
    AppendLine(PageContent, PathPoint(x, cy) + " m");
    // The control points lie 0.55 of the half-axis from the centre lines: for a half-axis of 20
    // that is 11.
    AppendLine(PageContent, CurveTo(X(x), Y(cy - b * kBezier), X(cx - a * kBezier), Y(y), X(cx), Y(y)));
    AppendLine(PageContent, CurveTo(X(cx + a * kBezier), Y(y), X(x + rx), Y(cy - b * kBezier), X(x + rx), Y(cy)));
    AppendLine(PageContent, CurveTo(X(x + rx), Y(cy + b * kBezier), X(cx + a * kBezier), Y(y + ry), X(cx), Y(y + ry)));
    AppendLine(PageContent, CurveTo(X(cx - a * kBezier), Y(y + ry), X(x), Y(cy + b * kBezier), X(x), Y(cy)));
    AppendLine(PageContent, widthLine() + " " + op);
    PDFSetTextColor(kWhite);
    LinkText = "LINK";
    LinkKind = "ELLIPSE";
    ObjectLink(pdf::toWinAnsi(link), "ELLIPSE", pdf::floorToInt(x - a), pdf::floorToInt(cy - b * kBezier));
    LinkKind.clear();
    CurrentX = x;
    // The position ends at the left edge at half height, not below the shape as after a rectangle.
    CurrentY = cy;
}

// A closed polygon through the points (x1, y1, x2, y2, ...). A value without
// a partner is ignored; without any point nothing is drawn.
void vqePDF::PDFDrawPolygon(const std::vector<double>& values) {
    const std::size_t pairs = values.size() / 2;
    // Returns before the first marker line, so the page content stays unchanged.
    if (pairs == 0) return;
    const std::string op = DrawMode.empty() ? "s" : DrawMode == "D" ? "h f" : "B";
    PageContent += colorLines();
    AppendLine(PageContent, "%DEBUT_POLY/%");
    AppendLine(PageContent, LineStyle);
    AppendLine(PageContent, PathPoint(values[0], values[1]) + " m");
    for (std::size_t i = 1; i < pairs; ++i) {
        AppendLine(PageContent, PathPoint(values[2 * i], values[2 * i + 1]) + " l");
    }
    // The line back to the start is written out because B does not close a path, whereas s and h
    // do.
    AppendLine(PageContent, PathPoint(values[0], values[1]) + " l");
    AppendLine(PageContent, widthLine() + " " + op);
    AppendLine(PageContent, "%FIN_POLY/%");
}

// ---------------------------------------------------------------- text settings

void vqePDF::PDFSetAlignement(std::int32_t alignment) {
    if (alignment >= 0 && alignment < static_cast<std::int32_t>(kAlignments.size())) {
        Alignment = kAlignments[static_cast<std::size_t>(alignment)];
        return;
    }
    settingMessage("Alignment - ", "Invalid alignment set. : ", std::to_string(alignment), "Using left alignment.");
    Alignment = "L";
}

std::string vqePDF::PDFGetAlignement() const {
    if (Alignment == "C") return "Center";
    if (Alignment == "R") return "Right";
    // Covers L, FJ and an alignment that has not been set.
    return "Left";
}

void vqePDF::PDFSetBorder(std::int32_t border) {
    if (border >= 0 && border < static_cast<std::int32_t>(kBorders.size())) {
        Border = kBorders[static_cast<std::size_t>(border)];
        return;
    }
    // Other numbers are read digit by digit, each digit naming a side: 42 and 24 both give LT.
    // Digits without a side are ignored, so 60 leaves the border empty.
    const std::string digits = std::to_string(border);
    Border.clear();
    // The order of the entries fixes the order of the letters: 2345 gives LRTB, the exact text
    // that PDFCell compares with to recognise a full frame.
    constexpr std::array<std::pair<char, char>, 4> kSideDigits{{{'4', 'L'}, {'5', 'R'}, {'2', 'T'}, {'3', 'B'}}};
    for (const auto& [digit, side] : kSideDigits) {
        if (digits.find(digit) != std::string::npos) Border += side;
    }
}

// ---------------------------------------------------------------- texts

void vqePDF::PDFTextOut(const std::string& text, double x, double y) { textOut(pdf::toWinAnsi(text), x, y); }

// Writes a text with its baseline starting at (x, y); 0 for x or y means the
// current position. Returns the position used.
vqePDF::TextPlacement vqePDF::textOut(std::string_view text, double x, double y) {
    // Comes before the content lines, since the font name is needed for the width and the size may
    // be set here.
    const std::string font = requireUsableFont();
    const std::string escaped = pdf::escapeText(text);
    if (x == 0) x = CurrentX;
    if (y == 0) y = CurrentY;
    const int fontNumber = fontResourceNumber();
    if (FontSize == 0) FontSize = 10;
    // Paired with the Q below, so the text colour does not carry over into later content.
    AppendLine(PageContent, "q " + TextColor + " ");
    std::string bar;
    // Built here but written after ET, because path operators are not allowed inside a text
    // object.
    if (Underline) bar = UnderlineBar(false, text, x * ScaleFactor, y * ScaleFactor);
    AppendLine(PageContent, "%DEBUT_TEXT/%");
    AppendLine(PageContent, "BT");
    if (Rotation != 0) {
        // Degrees to radians. With -s in second place and s in third, a positive angle turns the
        // text clockwise.
        const double r = Rotation * kRotationPi / 180;
        const double c = std::cos(r), s = std::sin(r);
        AppendLine(PageContent, FormatDecimal(c, 5) + " " + FormatDecimal(-s, 5) + " " + FormatDecimal(s, 5) + " " +
                                    FormatDecimal(c, 5) + " " + PathPoint(x, y) + " Tm");
        // A rotation holds for one text only.
        Rotation = 0;
    } else {
        // The left margin shifts the text drawn, while CurrentX and the position returned are
        // without it.
        AppendLine(PageContent, FormatDecimal((LeftMargin + x) * ScaleFactor, 2) + " " + pointY(y) + " Td");
    }
    AppendLine(PageContent, "/F" + std::to_string(fontNumber) + " " + FormatDecimal(FontSize, 2) + " Tf");
    AppendLine(PageContent, "(" + escaped + ") Tj");
    AppendLine(PageContent, "ET");
    if (Underline) AppendLine(PageContent, bar);
    AppendLine(PageContent, "Q");
    AppendLine(PageContent, "%FIN_TEXT/%");
    // Underlining also holds for one text and has to be requested again for the next.
    Underline = false;
    CurrentX = x + stringWidth(text, font, FontSize);
    CurrentY = y + FontSize;
    // Returned because a 0 may have been replaced by the current position, and link() must lay its
    // area where the text really went.
    return {x, y};
}

// ---------------------------------------------------------------- cells

void vqePDF::PDFCell(const std::string& utf8Text, double x, double y, double w, double h,
                     const std::string& /*link: cells carry no link*/) {
    const std::string text = pdf::toWinAnsi(utf8Text);
    const std::string font = requireUsableFont();  // also gives a size of 0 the size 10
    const double limit = (w - 2.0 * CellMargin) * 10 / FontSize;
    const pdf::WidthTable& widths = widthTable(font);

    // Kept because CellLine resets Border to 0 after each line, while the sides of later lines
    // depend on the original value.
    const std::string b0 = Border;
    const bool frame = b0 == "1" || b0 == "LRTB";
    std::string rest, first;
    if (frame) {
        // The text may wrap, so a frame is put together from sides: the first line has the top,
        // the following ones only left and right, and the last adds the bottom.
        first = "LRT";
        rest = "LR";
    } else {
        if (containsLetter(b0, 'L')) rest += "L";
        if (containsLetter(b0, 'R')) rest += "R";
        first = rest + (containsLetter(b0, 'T') ? "T" : "");
    }

    AppendLine(PageContent, "%DEBUT_CELL/%");
    std::size_t i = 0, j = 0;        // next character, start of the current line
    std::optional<std::size_t> sep;  // last blank seen on the line
    // Running width of the line, rounded after every character: at size 10 two characters of width
    // 556 give 5.56, kept as 6, then 11.56, kept as 12.
    int l = 0;
    double lineY = y;
    std::string current = first;
    while (i < text.size()) {
        const char c = text[i];
        // Noted before the width test, so a blank that is itself too wide for the line still
        // serves as the break.
        if (c == ' ') sep = i;
        // The width of the single character, as stringWidth gives it.
        l = pdf::roundHalfEven(l + static_cast<double>(widths[static_cast<unsigned char>(c)]) * FontSize / 1000);
        if (l <= limit) {
            ++i;
            continue;
        }
        std::string_view line;
        double lineX;
        if (!sep) {
            // Without this step a character wider than the cell would never be passed and the loop
            // would not end.
            if (i == j) ++i;  // a line holds at least one character
            line = std::string_view(text).substr(j, i - j);
            lineX = x;
        } else {
            line = std::string_view(text).substr(j, *sep - j);
            lineX = x - CellMargin;
            // Goes back to just after the blank: if "ab cd" overflows at d, the line is "ab" and
            // measuring starts again at c. That is why the width and the break are reset below.
            i = *sep + 1;  // the blank is dropped
        }
        // Must be set anew before each CellLine, which uses it up.
        Border = current;
        CellLine(line, lineX, lineY, w, h, "");
        // CellLine leaves CurrentY at its lower edge, so h is the height of one line and the cell
        // grows with the number of lines.
        lineY = CurrentY;
        j = i;
        sep.reset();
        l = 0;
        current = rest;
    }
    // If the text never wrapped, `current` is still the first line's set, and a framed cell
    // becomes LRTB; after a wrap the last line gets LRB.
    if (frame || containsLetter(b0, 'B')) Border = current + "B";
    // Runs for an empty text too, so an empty cell still gets its borders and fill.
    CellLine(std::string_view(text).substr(j, i - j), x - CellMargin, lineY, w, h, "");

    Underline = false;
    if (Alignment == "FJ") {
        // The word spacing is written outside the q and Q of a line and would otherwise stretch
        // the texts that follow.
        AppendLine(PageContent, "0 Tw");
        WordSpacing = 0;
    }
    AppendLine(PageContent, "%FIN_CELL/%");
}

void vqePDF::CellLine(std::string_view text, double x, double y, double w, double h, std::string_view link) {
    const int fontNumber = fontResourceNumber();
    if (FontSize == 0) FontSize = 10;
    const double k = ScaleFactor;
    std::string& out = PageContent;

    // The line colour without blanks around it, and the draw colour.
    const std::string_view lineColor = [&] {
        // The result is a view into LineColor, so the member must not change while the view is in
        // use. A colour of blanks alone gives an empty view.
        std::string_view c = LineColor;
        const auto first = c.find_first_not_of(' ');
        if (first == std::string_view::npos) return std::string_view{};
        c.remove_prefix(first);
        return c.substr(0, c.find_last_not_of(' ') + 1);
    }();
    AppendLine(out, lineColor);
    AppendLine(out, DrawColor);

    // The frame, the fill and the sides are held back and written after the
    // width and word-spacing lines, as one line.
    std::string held;
    if (Border == "1" || Fill) {
        appendPoint(held, x, y);
        held += ' ';
        pdf::AppendDecimal(held, w * k, 2);
        held += ' ';
        pdf::AppendDecimal(held, -h * k, 2);
        held += " re ";
        // Combines frame and fill in one painting operator: B for both, f for the fill alone, S
        // for the frame alone. With single sides the fill comes first and the sides are drawn over
        // it.
        held += Fill ? (Border == "1" ? "B" : "f") : "S";
        // The pieces are joined by carriage returns, since they are later appended as one line.
        held += '\r';
    }
    // An empty border comes here as well; it writes the line width but no side.
    if (Border != "0" && Border != "1") {
        AppendLine(out, widthLine());
        const auto side = [&](double x1, double y1, double x2, double y2, std::string_view end) {
            appendPoint(held, x1, y1);
            held += " m ";
            appendPoint(held, x2, y2);
            held += end;
        };
        if (containsLetter(Border, 'L')) side(x, y, x, y + h, " l S\r");
        if (containsLetter(Border, 'T')) side(x, y, x + w, y, " l S \r");
        if (containsLetter(Border, 'R')) side(x + w, y, x + w, y + h, " l S \r");
        if (containsLetter(Border, 'B')) side(x, y + h, x + w, y + h, " l S \r");
    }
    // A border holds for one line; PDFCell sets it again for the next.
    Border = "0";
    if (Alignment.empty()) Alignment = "L";

    const double textWidth = stringWidth(text, "", FontSize);
    const int tw = pdf::roundHalfEven(textWidth);
    // The offset of the text from the left edge for left and justified lines; the branches below
    // replace it for the others.
    double dx = 2.0 * CellMargin;
    if (Alignment == "R") {
        dx = pdf::roundHalfEven(k * w - CellMargin - tw);
    } else if (Alignment == "C") {
        // For a cell 200 points wide and a text of 60 the offset is (200 - 60) / 2 = 70.
        dx = pdf::roundHalfEven((k * w - tw) / 2);
    } else if (Alignment == "FJ") {
        const auto blanks = std::count(text.begin(), text.end(), ' ');
        // Shares the room left among the blanks: with k * w = 200, a text of 150, four blanks and
        // a margin of 2 it is (200 - 10 - 150) / 4 = 10. A line without blanks divides by 1
        // instead of 0.
        WordSpacing = (k * w - static_cast<double>(blanks + 1) * CellMargin - textWidth) /
                      static_cast<double>(blanks == 0 ? 1 : blanks);
        pdf::AppendDecimal(out, k * WordSpacing, 3);
        AppendLine(out, " Tw");
    }
    if (!held.empty()) AppendLine(out, held);

    const double baseX = dx + x * k;
    // The baseline lies below the middle of the line by 0.3 of the font size. With a page of 800,
    // k = 2, y = 50, h = 10 and size 10 it is 800 - (10 + 100 + 3) = 687.
    const double baseY = pageHeight() - (0.5 * h * k + y * k + 0.3 * FontSize);
    std::string bar;
    if (Underline) bar = UnderlineBar(true, text, baseX, baseY);
    out += "q ";
    out += TextColor;
    AppendLine(out, " ");
    // Written after q and the text colour, so that the bar is drawn in that state, and before BT,
    // as it may not stand inside the text object.
    if (Underline) AppendLine(out, bar);
    LinkAreaX = x;
    LinkAreaY = y;
    AppendLine(out, "BT");
    out += "/F";
    out += std::to_string(fontNumber);
    out += ' ';
    out += std::to_string(FontSize);
    AppendLine(out, " Tf");
    pdf::AppendDecimal(out, baseX, 2);
    out += ' ';
    pdf::AppendDecimal(out, baseY, 2);
    AppendLine(out, " Td");
    out += '(';
    out += pdf::escapeText(text);
    AppendLine(out, ") Tj");
    AppendLine(out, "ET");
    AppendLine(out, "Q");

    // link() measures this text to find the width of a cell's area, so it must be set before
    // ObjectLink.
    LinkText = std::string(text);
    LinkKind = "CELL";
    ObjectLink(link, "CELL", LinkAreaX, LinkAreaY);
    LinkKind.clear();
    // The position moves to the lower right corner, which lets PDFCell put the next line
    // underneath.
    CurrentX = x + w;
    CurrentY = y + h;
}

// ---------------------------------------------------------------- links

void vqePDF::PDFLink(double x, double y, const std::string& text, const std::string& target) {
    link(x, y, pdf::toWinAnsi(text), pdf::toWinAnsi(target));
}

// Writes the text underlined at (x, y) (nothing shown when the link belongs
// to an image, shape or cell) and records a link area over it.
void vqePDF::link(double x, double y, std::string_view text, std::string_view target) {
    // Must precede the reading of FontSize below, since it replaces a size of 0.
    requireUsableFont();
    AppendLine(PageContent, "%DEBUT_LINK/%");
    Underline = true;
    int w = 0, h = FontSize;
    std::string shown;
    // Set by ObjectLink for images only: the area then takes the size kept in LinkAreaWidth and
    // LinkAreaHeight instead of one measured from a text.
    if (LinkPending) {
        PDFSetTextColor(kBlue);
        w = pdf::floorToInt(LinkAreaWidth);
        h = pdf::floorToInt(LinkAreaHeight);
    } else if (LinkKind == "ELLIPSE" || LinkKind == "CELL") {
        // The object's own text gives the width, and `shown` stays empty because that text is
        // already on the page.
        w = pdf::floorToInt(stringWidth(LinkText, "", FontSize));
    } else if (LinkKind == "RECTANGLE") {
        w = LinkRectWidth;
    } else {
        w = pdf::floorToInt(stringWidth(text, "", FontSize));
        shown = std::string(text);
    }
    // Called even with nothing to show, as it also turns an x or y of 0 into the current position
    // for the area.
    const TextPlacement at = textOut(shown, x, y);
    LinkPending = false;
    Underline = false;
    // Cleared so that the next link is measured and shown as a plain text again.
    LinkKind.clear();
    // Without a separate target the text itself is the target; ObjectLink relies on this and
    // passes its target as the text.
    AddLinkArea(at.x, at.y, w, h, text, target.empty() ? text : target);
    AppendLine(PageContent, "%FIN_LINK/%");
}

void vqePDF::ObjectLink(std::string_view target, std::string_view kind, double x, double y) {
    // Must be set before link(), which chooses the size of the area by it. With an empty target
    // nothing is written, but the link state is reset all the same.
    LinkPending = kind == "IMAGE";
    if (!target.empty()) link(x, y, target, "");
    LinkText.clear();
    LinkPending = false;
}

// Records one link area of the current page; x and y are its top-left corner
// in user units, w and h its size.
void vqePDF::AddLinkArea(double x, double y, int w, int h, std::string_view text, std::string_view target) {
    // Counts the link even when there is no page to record it on.
    ++LinkCount;
    if (PageNumber < 0) return;
    const auto page = static_cast<std::size_t>(PageNumber);
    // Links is indexed by page number; pages passed over get empty lists.
    if (Links.size() <= page) Links.resize(page + 1);
    pdf::LinkEntry entry;
    entry.x = x * ScaleFactor;
    // The top edge measured from the bottom of the page, so the area extends downwards from here
    // by entry.h.
    entry.y = pageHeight() - y * ScaleFactor;
    entry.w = w * ScaleFactor;
    entry.h = h * ScaleFactor;
    entry.target = std::string(target.empty() ? text : target);
    Links[page].push_back(std::move(entry));
}
