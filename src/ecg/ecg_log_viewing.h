#pragma once
// The ECG log viewer as the program opens it from the log browser, and its
// printouts: on the interface's thermal printer, stripe by stripe with an
// acknowledgement for every frame, or on a page printer for a range of
// records the user chooses.
class EcgLogViewer;
class QPrinter;

// The viewer shown now; none when it is closed.
EcgLogViewer* shownEcgLogViewer();

// The Print button: asks for the printer, then prints the viewer's log on it.
void printEcgLog(EcgLogViewer& viewer);
// The viewer's picture on the thermal printer: every stripe's four frames,
// each acknowledged; the first frame left unanswered ends the printout with
// its "No Reply" notice; the end frame closes every printout.
void printEcgLogOnThermalPrinter(EcgLogViewer& viewer);
// Asks for the range of records and prints it on `printer`.
void printEcgLogOnPages(EcgLogViewer& viewer, QPrinter& printer);
