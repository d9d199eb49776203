#pragma once
// The interface's own short commands (ECG gain down and up, its battery and
// its version), which leave the link watchdog running, and the activity read
// of the pacemaker, which follows the pacemaker commands' pattern. ib_Click,
// iv_Click and act_Click are declared with the main window's other calls into
// the link (shell_hooks.h).
#include "link/shell_hooks.h"

// ECG gain one step down or up; shows the new gain in `Lgnval`.
void gndn_Click();
void gnup_Click();

// Longest wait for the busy window to close after marker telemetry was
// switched off for the activity read.
constexpr int kMarkerOffWaitMs = 15000;
