#pragma once
// What the main window starts in the telemetry link: the timers it owns whose
// ticks belong to discovery and the watchdog, the pacemaker and interface
// commands of its menus and toolbar, and the command log of the pacemaker
// shown at start-up.

void Timer4_Timer();  // interface discovery, 100 ms after the first activation
void Timer6_Timer();  // the link watchdog and link-loss handling
void Timer7_Timer();  // link loss reported during a threshold test

void tbLvint_Click();
void tbLvprg_Click();
void ugp_Click(int index);
void rst_Click(int index);
void act_Click(int index);
void ib_Click(int index);
void iv_Click(int index);
void openlog_Click(int index);
void prtlog_Click(int index);
void eclog_Click(int index);
void thrlog_Click(int index);

// Opens the command log of the current pacemaker at start-up: writes the
// header into an empty file, otherwise lists its entries in `list1`.
void open_startup_log();
