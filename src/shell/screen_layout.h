#pragma once
// The main window's layout for the screen it opens on: the parameter panel,
// the ECG strip, the command-log grid, the button row and the right column,
// the panel's frames on a grid of a column and a row unit, the controls
// inside the frames and their font sizes. Pure arithmetic; the window
// applies the result.
#include <map>
#include <string>

struct LayoutRect {
    double left = 0, top = 0, width = 0, height = 0;
    double right() const { return left + width; }
    double bottom() const { return top + height; }
};

struct LayoutInput {
    double clientWidth = 0, clientHeight = 0;        // pixels
    double toolbarTop = 0, toolbarHeight = 0;        // pixels
    double statusBarTop = 0;                         // pixels
    double buttonRowTop = 40, buttonRowHeight = 25;  // `tbLvint`, pixels
    double screenWidthTwips = 0, screenHeightTwips = 0;
    double workAreaHeightTwips = 0;
    double twipsPerPixel = 15;  // the screen's actual horizontal setting
};

// Window-level lefts read or written after the layout count the client
// area's left edge as this x.
inline constexpr int kOriginShiftPx = 6;
// Initial twip values of the window's definition become pixels at this rate.
inline constexpr double kDesignTwipsPerPixel = 15.0;

struct LayoutResult {
    double ColUnit = 0, RowUnit = 0;
    int PanelGapX = 0, PanelGapY = 0;
    double BtnWidth = 0, BtnHeight = 0;  // twips
    double BtnFontSize = 0;              // points
    int BtnTop = 0;                      // twips
    double list1Column0Twips = 0;
    // Controls placed directly on the window, in pixels from the client
    // area's left edge (not shifted): fpar, Picture1, ecgSize, list1,
    // tbLvint, tbLvprg, tbLvcancel, Frcount, frmMrk, Frecg.
    std::map<std::string, LayoutRect> window;
    // Frames inside the panel, in pixels of the panel.
    std::map<std::string, LayoutRect> frames;
    // Controls inside the frames, in twips of their frame.
    std::map<std::string, LayoutRect> contents;
    // Font sizes in points, frames' captions included.
    std::map<std::string, double> fonts;
    // False when a step met a negative size: the layout stopped there and
    // what it had not reached keeps its initial geometry.
    bool complete = true;
};

// The button font size for a full screen of this size in twips.
double buttonFontSize(double screenWidthTwips, double screenHeightTwips);

LayoutResult layOutScreen(const LayoutInput& in);
