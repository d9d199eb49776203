#pragma once
// The command log as the folders above it use it: one entry per event of the
// pacemaker in use (logCommandEvent), the listing in the main window's grid,
// the Log Browser menu and printing. Its own record is commandLog(); what it
// needs of the windows it asks through cmdlog::host() (cmdlog_host.h).
#include "cmdlog/cmdlog_appends.h"
#include "cmdlog/cmdlog_browser.h"
#include "cmdlog/cmdlog_host.h"
#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/cmdlog_path.h"
#include "cmdlog/cmdlog_printing.h"
#include "cmdlog/cmdlog_record.h"
#include "cmdlog/cmdlog_state.h"

// Record type of a general entry in both record layouts.
inline constexpr std::uint8_t kRecTypeGeneral = 0;
