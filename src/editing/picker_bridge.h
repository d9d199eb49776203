#pragma once
// Showing a picker window that the picker dialogs do not provide yet: the
// refractory, upper-rate, upper-mode, beats, rate-drop, AV-delay, blanking
// and options pickers.
#include <QPoint>
#include <QString>
#include <optional>

#include "dialogs/picker_types.h"

class QWidget;

// What an opener hands to such a picker: its window name, the caption the
// opener writes (empty: the picker's own), the layout the opener wrote
// (none: the picker lays itself out, e.g. Fav's Set_PAVI) and where it goes
// in global pixels.
struct PendingPicker {
    QString window;
    QString caption;
    std::optional<PickerLayout> layout;
    QPoint at;
};

// Shows the picker modeless, owned by `owner`, and returns its window; the
// picker stores the choice and refreshes the panel. Until the picker dialogs
// provide these windows it closes the open picker, keeps the request for
// lastPendingPicker() and returns nullptr.
QWidget* openPendingPicker(const PendingPicker& request, QWidget* owner);

// The last request handed to openPendingPicker.
const std::optional<PendingPicker>& lastPendingPicker();
void clearPendingPicker();
