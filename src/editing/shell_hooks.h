#pragma once
// The selection mark of the parameter buttons and the open picker.
class QWidget;

// Clears the mark of the remembered parameter button; with clearSelOnly
// false, marks `act` when it is a parameter button.
void chk_active_ctrl(QWidget* act, bool clearSelOnly);
// Unloads the picker or chooser currently open (ActiveFrm), if any.
void unloadActiveFrm();
void AFCNT_Click();
