#pragma once
// The device-service commands and windows the main window opens. Each
// show function creates the window modeless, owned by `owner`, and shows it.
class QWidget;

void tbimpd_Click(int index);
void Timer2_Timer();  // impedance time-out; shows a hidden main window again
void show_tfrm(QWidget* owner);      // temporary programming, starting from TempRate
void show_Flong(QWidget* owner);     // longevity
void show_frmPinfo(QWidget* owner);  // patient and implant data in the pacemaker
void show_frmDTTM(QWidget* owner);   // the pacemaker's clock
