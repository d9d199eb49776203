#pragma once
// Opening, clicking and closing the value pickers. One picker is open at a
// time: opening another closes the open one; opening the open one again lays
// it out anew from its design state.
#include <QPoint>
#include <QPointF>

#include "dialogs/picker_types.h"

class QWidget;
class PickerWindow;

// Opens picker `id`, editing what `selector` names (AmpSel, PwSel, SensSel,
// HysSel or RateSel; ignored by the mode picker), owned by `owner` (the main
// window, or the threshold or temporary-programming window), at `at` in
// global pixels, kept inside the available screen. Returns the window.
PickerWindow* openPicker(PickerId id, int selector, QWidget* owner, QPoint at);

// Where a picker opened by `button` goes: the point of the mouse-down inside
// the button (in twips) and 200 twips further down.
QPoint pickerPlacement(QWidget* button, QPointF clickTwips);

// Opens the options dialog for `selector` (OptionsSel: 0 lead monitor,
// 1 automatic measurement), as a picker is opened.
class frmOptions;
frmOptions* openOptions(int selector, QWidget* owner, QPoint at);

// The open picker, or nullptr.
PickerWindow* openPickerWindow();

// Closes the open picker or options dialog as its close box does: nothing stored.
void closePicker();

// The input of a layout or pick, gathered from the application state and
// the main window's panel.
PickerInput currentPickerInput(PickerId id);
