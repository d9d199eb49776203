#pragma once
// Parameter editing as the other folders use it: the parameter buttons and
// switches of the main window, the choosers they open at the button, the
// selection mark and the one open pop-up.
#include <cstdint>

#include "dialogs/picker_window.h"

class QWidget;

// The editing subsystem's own record: the last mouse-down inside a parameter
// button and whether the next selection call only removes the mark.
struct EditingState {
    double ClickX = 0, ClickY = 0;  // twips from the button's corner
    std::int16_t ClearSelOnly = 0;  // -1: the next markSelectedControl only removes the mark
};
EditingState& editingState();

// Moves the selection mark to `act` when it is a flat button (the control
// that has the focus when a click is handled); a picture box, a list or the
// grid only removes it. With clearSelOnly set the call only removes the
// mark (clicks on some frames, the status bar and the toolbar). Acts only
// while the main window is maximised.
void markSelectedControl(QWidget* act, bool clearSelOnly = false);
// Registers `act` as the one open pop-up, closing the pop-up registered
// before when it is another visible window. Acts only while the main window
// is maximised; the busy, splash, main, message and threshold windows are
// never registered.
void registerOpenPopup(QWidget* act);
// Closes the registered pop-up (the main window does this each time it
// becomes active, and the cancel of pending edits does it too).
void closeOpenPopup();
// The button carrying the selection mark and the registered pop-up.
QWidget* selectedControl();
QWidget* openPopup();
// Back to the start: the mode button marked, nothing registered.
void resetSelection();

// Connects the parameter buttons, check boxes and toggles of the main window
// to their handlers.
void attachParameterEditing(QWidget* window);

// The "AF COUNTS" entry of the Tools menu.
void toggleAfCounts();

// The opener of a panel button ("lam", "lvm", "Lv2a", "lp", "lvp", "lv2pw",
// "lstt", "lstv", "lrbpm", "lurr", "lavi", "lav2", ...) as other windows call
// it (the longevity and threshold windows): the control that has the focus
// takes the mark, the picker opens at the panel button with the last recorded
// click point, as the one open pop-up, opened from `origin`.
void openParameterPicker(const char* control, PickerOrigin origin = PickerOrigin::Panel);

// Caption "Hide" and the detail frame shown while the toggle is pressed in,
// "Show" and the frame hidden otherwise: rate response, atrial tachy
// therapy and night rate.
void showRateResponseDetails();
void showAtrialTachyDetails();
void showNightRateDetails();
