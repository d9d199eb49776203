#pragma once
// A page of single-byte text lines on the system's default printer, each line
// starting at column 5. A printer that cannot be started is reported in the
// message box.
#include <functional>
#include <string>
#include <vector>

void printTextPage(const std::vector<std::string>& lines);

class QPagedPaintDevice;
// One page drawn by `paint` on the system's default printer; false when the
// printer cannot be started or `paint` fails.
bool printPageOnDefaultPrinter(const std::function<bool(QPagedPaintDevice& printer)>& paint);
