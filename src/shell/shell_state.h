#pragma once
// The shell's own record: a close of the main window postponed until an
// exchange had finished (marker telemetry off, temporary programming ended),
// which the busy window's close repeats.
struct ShellState {
    bool RepeatClose = false;
};

ShellState& shellState();

// Back to the values at start; for tests.
void resetShellState();
