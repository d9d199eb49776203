#pragma once
// Implant data and device services as the other folders start them: lead
// impedance, the pacemaker's clock, patient and implant data in the
// pacemaker's memory, temporary programming and the battery longevity. Each
// show function creates its window modeless, owned by `owner`, and shows it.
// Minimal bodies until this folder implements them.
class QWidget;

// Measures the lead impedance (toolbar button 7, the Tools menu's "Impedance").
void measureImpedance();
// The impedance measurement's time-out: shows a hidden main window again.
void impedanceTimedOut();
// The temporary-programming window, starting from TempRate.
void showTemporaryProgramming(QWidget* owner);
// The longevity window, and its recomputation from the panel.
void showLongevity(QWidget* owner);
void recomputeLongevity();
// The open longevity window laid out again for another model.
void reloadLongevity();
// Patient and implant data kept in the pacemaker's memory.
void showImplantData(QWidget* owner);
// The pacemaker's clock.
void showPacemakerClock(QWidget* owner);
