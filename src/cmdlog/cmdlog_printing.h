#pragma once
// "Print Command Log": the rows of the grid, headed by the model, serial
// number and battery labels of the main window, on the interface's thermal
// printer (a range of rows) or on the system's printer (all rows).
#include <string>
#include <vector>

class QTableWidget;

// The menu item "Print Command Log" is prtlog_Click, declared with the main
// window's calls into the link; it prints the main window's grid.
#include "link/shell_hooks.h"

// Prints the rows of `list1` after asking for the printer.
void printCommandLog(QTableWidget* list1);

// Sends one line to the thermal printer of the interface; true when the
// interface acknowledged it. The sender itself belongs to the thermal
// printer lines of the link; until it is attached (cmdLogServices), no line
// is acknowledged.
bool snd_prn_line(const std::string& PrnLine);

// Prints lines on the system's default printer, each starting at column 5.
void printLogPage(const std::vector<std::string>& lines);
