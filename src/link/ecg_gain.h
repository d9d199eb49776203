#pragma once
// The interface's ECG gain, one step down or up. The gain it reports is shown
// and sets the strip's beat threshold; the link watchdog keeps running.
void lowerEcgGain();
void raiseEcgGain();
