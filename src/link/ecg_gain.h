#pragma once
// The interface's ECG gain, one step down or up. The gain it reports is shown
// and sets the strip's beat threshold; the link watchdog keeps running.
// Neither starts while a command holds the link.
void lowerEcgGain();
void raiseEcgGain();
// One step down as part of a run that holds the link already (the search
// for the interface); false when the port failed under it.
bool lowerEcgGainInRun();
