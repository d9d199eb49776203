#pragma once
// The statistics charts of the PDF report, drawn through the report's canvas
// in millimetres: the older families' rate chart (statGraph), the newer
// families' atrial and ventricular rate histograms, AV-sequence histogram
// and monthly lead-impedance chart. Each chart gets its anchor point and
// reads the report's statistics snapshot; it keeps nothing between calls and
// leaves the writer's settings as its last calls set them.
//
// A chart whose total is 0 draws its whole frame with bars of height 0 and
// value labels of 0.
#include <string>

#include "reports/report_pdf_canvas.h"
#include "reports/report_stat_counts.h"

namespace report {

// The grey of the bars, RGB(150, 150, 150) as a Windows colour number.
inline constexpr int kBarGrey = 150 + 150 * 256 + 150 * 65536;

// Mode indexes (0 VVI ... 25 OFF) whose statistics the newer pages show: the
// atrial group (single-chamber atrial and all dual-chamber modes, 4 to 18 and
// 22 to 24) and the ventricular group (single-chamber ventricular and all
// dual-chamber modes, 0 to 3 and 8 to 21). OFF (25) is in neither.
bool isAtrialStatMode(int modeIndex);
bool isVentricularStatMode(int modeIndex);

// Number forms of the value labels. Plain: a blank (a minus sign for a
// negative value), then the shortest decimal form with at most two
// decimals and no zero before the point (" .25", " 62.5", " 0").
// Fixed: exactly two decimals ("100.00", "0.00").
std::string plainForm(double value);
std::string fixedForm(double value);

// Month names as the report writes them: "January" ... "December"; none
// (empty) for a number outside 1 to 12.
std::string monthName(int month);

// statGraph: the older families' rate chart. The dual-chamber models (5 to 8,
// 10, 12, 24) show atrial and ventricular paced and sensed shares, every
// other model paced, sensed and the five sensed rate bins.
void drawStatGraph(ReportCanvas& canvas, int modelCode, const StatSnapshot& stats, double tx, double ty);

// The newer families' charts; they draw nothing for another model code.
enum class Chamber { Atrial, Ventricular };
void drawRateHistogram(ReportCanvas& canvas, Chamber chamber, int modelCode, const StatSnapshot& stats, double tx,
                       double ty);
void drawAvHistogram(ReportCanvas& canvas, int modelCode, const StatSnapshot& stats, double tx, double ty);
void drawImpedanceChart(ReportCanvas& canvas, int modelCode, int modeIndex, const StatSnapshot& stats, double tx,
                        double ty);

}  // namespace report
