#pragma once
// The calls the PDF report makes on its writer, as one small interface: the
// report's pages, tables and charts draw through it, the document uses the
// PDF writer behind it (PdfCanvas), and tests record the calls to check what
// a chart or a table draws. Units, positions and styles are those of the
// writer (vqePDF): the current unit (0 points, 1 millimetres) from the page's
// top-left corner, y downwards; colours as Windows colour numbers.
#include <cstdint>
#include <string>

class vqePDF;

namespace report {

// Units and settings by the numbers the writer takes.
inline constexpr int kUnitPoints = 0;
inline constexpr int kUnitMillimetres = 1;
inline constexpr int kFontHelvetica = 0;
inline constexpr int kStyleRegular = 0;
inline constexpr int kStyleBold = 2;
inline constexpr int kStyleUnderlinedBold = 32;
inline constexpr int kColourBlack = 0;
inline constexpr int kDrawFilled = 1;  // rectangles filled with the draw colour, no outline
inline constexpr int kAlignCentred = 0;
inline constexpr int kAlignLeft = 1;
inline constexpr int kBorderNone = 0;
inline constexpr int kBorderFrame = 1;

class ReportCanvas {
public:
    virtual ~ReportCanvas() = default;

    virtual void setUnit(int unit) = 0;
    virtual void setFont(int font, int size, int style) = 0;
    virtual void setTextColor(int colour) = 0;
    virtual void setDrawColor(int colour) = 0;
    virtual void setDrawMode(int mode) = 0;
    virtual void setLineWidth(double width) = 0;
    virtual void setAlignment(int alignment) = 0;
    virtual void setBorder(int border) = 0;

    virtual void textOut(const std::string& text, double x, double y) = 0;
    virtual void cell(const std::string& text, double x, double y, double w, double h) = 0;
    virtual void drawLine(double x1, double y1, double x2, double y2) = 0;
    virtual void drawRectangle(double x, double y, double w, double h) = 0;
    // Places a JPEG file; the writer keeps its bytes, so the file may go afterwards.
    virtual void image(const std::string& jpegFile, double x, double y, double w, double h) = 0;

    virtual int pageNumber() const = 0;
    virtual double pageWidth() const = 0;  // points
    virtual double pageHeight() const = 0;
    virtual void endPage() = 0;
    virtual void newPage() = 0;
};

// The canvas of a document being written: every call goes to the writer.
// The writer's failures (pdf::PdfError) pass through to the caller.
class PdfCanvas : public ReportCanvas {
public:
    explicit PdfCanvas(vqePDF& pdf) : pdf_(pdf) {}

    void setUnit(int unit) override;
    void setFont(int font, int size, int style) override;
    void setTextColor(int colour) override;
    void setDrawColor(int colour) override;
    void setDrawMode(int mode) override;
    void setLineWidth(double width) override;
    void setAlignment(int alignment) override;
    void setBorder(int border) override;
    void textOut(const std::string& text, double x, double y) override;
    void cell(const std::string& text, double x, double y, double w, double h) override;
    void drawLine(double x1, double y1, double x2, double y2) override;
    void drawRectangle(double x, double y, double w, double h) override;
    void image(const std::string& jpegFile, double x, double y, double w, double h) override;
    int pageNumber() const override;
    double pageWidth() const override;
    double pageHeight() const override;
    void endPage() override;
    void newPage() override;

private:
    vqePDF& pdf_;
};

}  // namespace report
