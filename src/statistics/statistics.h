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
#include "statistics/stat_commands.h"
#include "statistics/stat_flows.h"
#include "statistics/stat_graphs.h"
#include "statistics/stat_numbers.h"
#include "statistics/stat_pages.h"
#include "statistics/stat_pages_read.h"
#include "statistics/stat_printing.h"
#include "statistics/statistics_host.h"
#include "statistics/statistics_state.h"

class QWidget;

// Opens the statistics window of the current model's family (`Fstat`, or
// `fStat_N` when `newerFamily`), modeless, owned by `owner`, in front: a
// window already open for the pacemaker in use only comes to the front; a
// new one loads the readings of the pacemaker's command log. Read, Reset and
// Print run the statistics commands and printouts; closing the window gives
// the commands back (the pacemaker commands only when the listed log is the
// pacemaker's own) and raises the toolbar button.
void showStatistics(QWidget* owner, bool newerFamily);
