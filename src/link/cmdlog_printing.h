#pragma once
// "Print Command Log": the rows of the grid, headed by the model, serial
// number and battery labels of the main window, on the interface's thermal
// printer (a range of rows) or on the system's printer (all rows).
#include <string>
#include <vector>

class QTableWidget;

void prtlog_Click(QTableWidget* list1);

// Sends one line to the thermal printer of the interface; true when the
// interface acknowledged it. The sender itself belongs to the thermal
// printer lines of the link; until it is attached (cmdLogServices), no line
// is acknowledged.
bool snd_prn_line(const std::string& PrnLine);

// Prints lines on the system's default printer, each starting at column 5.
void printLogPage(const std::vector<std::string>& lines);
