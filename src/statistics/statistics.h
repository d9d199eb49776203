#pragma once
// The statistics subsystem's public face: reading, resetting, logging,
// replaying, charting and printing the pacemaker's statistics counters, for
// the older families (nine counters) and the newer ones (statistics pages).
#include "statistics/newer_stat_grids.h"
#include "statistics/newer_stat_log.h"
#include "statistics/newer_stat_print.h"
#include "statistics/older_stat_chart.h"
#include "statistics/older_stat_log.h"
#include "statistics/older_stat_print.h"
#include "statistics/older_statistics.h"
#include "statistics/stat_flow.h"
#include "statistics/stat_flows.h"
#include "statistics/stat_graphs.h"
#include "statistics/stat_numbers.h"
#include "statistics/stat_pages.h"
#include "statistics/stat_pages_read.h"
#include "statistics/stat_printing.h"

class QWidget;

// Opens the statistics window of the current model's family (`Fstat`, or
// `fStat_N` when `newerFamily`), modeless, owned by `owner`, in front.
// Minimal body until this folder opens its windows from here.
void showStatistics(QWidget* owner, bool newerFamily);
