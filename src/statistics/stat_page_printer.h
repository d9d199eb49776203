#pragma once
// Prints a statistics page (text at character columns, font changes, a
// picture) on a paint device of the platform's printer: one page, columns
// counted in average character widths of the current font, column 1 at the
// left edge of the printable area.
#include <QImage>

#include "statistics/stat_printing.h"

class QPagedPaintDevice;

// False when painting on the device could not start (no printer, a failed file).
bool printStatisticsPage(const statistics::PageDocument& page, QPagedPaintDevice& device,
                         const QImage& picture = QImage());
