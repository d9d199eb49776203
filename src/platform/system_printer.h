#pragma once
// A page of single-byte text lines on the system's default printer, each line
// starting at column 5. A printer that cannot be started is reported in the
// message box.
#include <string>
#include <vector>

void printTextPage(const std::vector<std::string>& lines);
