#pragma once
// The statistics subsystem's own record: the nine counters of the older
// families as the last reading left them (a read assigns only the counters
// of its shape and logs all nine), and whether a command of a statistics
// window is running.
#include "statistics/older_statistics.h"

struct StatisticsRecord {
    statistics::OlderCounters counters;  // StatC1 to StatC9
    bool commandRunning = false;         // a read, reset or thermal print of a statistics window
};

StatisticsRecord& statisticsRecord();

// Back to the values at start; for tests.
void resetStatisticsRecord();
