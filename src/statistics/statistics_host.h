#pragma once
// What the statistics windows need from the windows above them. The shell
// fills these in at start-up (shell/wiring.cpp); tests put recorders in place
// of single members. An empty member is skipped.
#include <QImage>

#include <functional>

#include "statistics/stat_printing.h"

namespace statistics {

struct Host {
    // The main window's toolbar button "Statistics" shows pressed or raised.
    std::function<void(bool pressed)> showStatisticsButton;
    // Prints a statistics page (with the tab's picture on a graph tab) on the
    // system's printer; false when the printer could not be started. Empty:
    // the system's default printer.
    std::function<bool(const PageDocument& page, const QImage& picture)> printPage;
};

// The one set the statistics windows call.
Host& host();

}  // namespace statistics
