#pragma once
// The selection mark of the parameter buttons, the one open pop-up, and the
// parameter buttons and switches of the main window.
class QWidget;
class auto1;

// Moves the selection mark to `act` when it is a flat button (the control
// that has the focus when a click is handled); a picture box, a list or the
// grid only removes it. With clearSelOnly set the call only removes the
// mark (clicks on some frames, the status bar and the toolbar). Acts only
// while the main window is maximised.
void chk_active_ctrl(QWidget* act, bool clearSelOnly = false);
// Registers `act` as the one open pop-up, closing the pop-up registered
// before when it is another visible window. Acts only while the main window
// is maximised; the busy, splash, main, message and threshold windows are
// never registered.
void set_active_frm(QWidget* act);
// Unloads the registered pop-up (the main window does this each time it
// becomes active, and the cancel of pending edits does it too).
void unloadActiveFrm();
// The button carrying the selection mark and the registered pop-up.
QWidget* activeCtrl();
QWidget* activeFrm();
// Back to the start: the mode button marked, nothing registered.
void resetSelection();

// Connects the parameter buttons, check boxes and toggles of the main window
// to their handlers.
void attachParameterEditing(auto1* window);

// The "AF COUNTS" entry of the Tools menu.
void AFCNT_Click();
