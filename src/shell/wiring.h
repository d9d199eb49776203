#pragma once
// The one place that wires the program together: every interface a lower
// folder declares for what it needs from above (its Host) is filled in here,
// once, at start-up, before the main window exists. Each function installed
// finds the main window when it is called, so the wiring holds with or
// without one (tests wire the program, then replace single members).
void wireProgram();
