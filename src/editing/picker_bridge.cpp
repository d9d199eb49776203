#include "editing/picker_bridge.h"

#include "dialogs/pickers.h"

namespace {
std::optional<PendingPicker>& last() {
    static std::optional<PendingPicker> request;
    return request;
}
}  // namespace

QWidget* openPendingPicker(const PendingPicker& request, QWidget*) {
    // One pop-up at a time: the one open gives way to the new one.
    closePicker();
    last() = request;
    return nullptr;
}

const std::optional<PendingPicker>& lastPendingPicker() { return last(); }

void clearPendingPicker() { last().reset(); }
