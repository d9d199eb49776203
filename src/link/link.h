#pragma once
// The live link to the wand, as the folders above it use it: the one
// exchange (exchange.h), the link's record (wandLink()), the mode its
// holders set (link_mode.h), the watchdog, the search for the interface,
// the handling of a lost link, the receive event, the ECG gain steps, the
// interface's own readings and the thermal printer's lines. What the link
// needs of the windows it asks through telemetry::host() (link_host.h).
#include "link/discovery.h"
#include "link/ecg_gain.h"
#include "link/exchange.h"
#include "link/interface_queries.h"
#include "link/link_host.h"
#include "link/link_loss.h"
#include "link/link_mode.h"
#include "link/link_state.h"
#include "link/link_watchdog.h"
#include "link/receive_handler.h"
#include "link/request_catalogue.h"
#include "link/running_statuses.h"
#include "link/thermal_printer.h"
