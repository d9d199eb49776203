#pragma once
// The parameter value dialogs as the other folders use them: opening,
// clicking and closing the value pickers and the options dialog. One picker
// is open at a time: opening another closes the open one; opening the open
// one again lays it out anew from its design state. What the pickers need of
// the windows above them they ask through dialogs::host() (dialogs_host.h).
#include <QPoint>
#include <QPointF>

#include "dialogs/dialogs_host.h"
#include "dialogs/picker_types.h"
#include "dialogs/picker_window.h"

class QWidget;

// Opens picker `id`, editing what `selector` names (AmpSel, PwSel, SensSel,
// HysSel, RefSel, AviSel or RateSel of its kind; ignored by the mode and
// blanking pickers), owned by `owner` (the main window, or the threshold or
// temporary-programming window), at `at` in global pixels, kept inside the
// available screen, opened from `origin`. Returns the window.
PickerWindow* openPicker(PickerId id, int selector, QWidget* owner, QPoint at,
                         PickerOrigin origin = PickerOrigin::Panel);

// Where a picker opened by `button` goes: the point of the mouse-down inside
// the button (in twips) and 200 twips further down.
QPoint pickerPlacement(QWidget* button, QPointF clickTwips);

// Opens the options dialog for `selector` (OptionsSel: 0 lead monitor,
// 1 automatic measurement), as a picker is opened.
class OptionsWindow;
OptionsWindow* openOptions(int selector, QWidget* owner, QPoint at);

// The open picker, or nullptr.
PickerWindow* openPickerWindow();

// Closes the open picker or options dialog as its close box does: nothing stored.
void closePicker();

// The input of a layout or pick of the open picker `window`, gathered from
// the application state, the window's selector and the main window's panel.
PickerInput currentPickerInput(const PickerWindow& window);
