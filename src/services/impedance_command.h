#pragma once
// The lead impedance measurement as the main window starts it, and the
// result texts it leaves for the report.
#include <QString>

// The last result per lead channel of this run: "NA", "<<250", ">>1500" or
// the value in ohms with its leading blank (" 475"); empty before any
// measurement. A channel a measurement did not report keeps its text.
struct LeadImpedanceResults {
    QString a, v, lv;
};
const LeadImpedanceResults& leadImpedanceResults();
// Back to empty texts; for tests.
void resetLeadImpedanceResults();
