/*
 * Sends a pick's warning to a replaceable handler, or to spmsgbox when none is set; the longevity
 * and threshold calls do nothing here.
 */
#include "dialogs/picker_hooks.h"

#include "shell/message_box.h"

namespace {
// The static is created on first use, so a handler can be set at any point during start-up.
std::function<int(const QString&, const QString&)>& messageHandler() {
    static std::function<int(const QString&, const QString&)> handler;
    return handler;
}
}  // namespace

void Flong_Command1_Click() {}

bool Fthr_visible() { return false; }

void Fthr_updategrid() {}

void setPickerMessageHandler(std::function<int(const QString&, const QString&)> handler) {
    messageHandler() = std::move(handler);
}

int pickerMessage(const QString& text, const QString& icon) {
    if (messageHandler()) return messageHandler()(text, icon);
    return spmsgbox(text, QStringLiteral("OK"), QString(), icon);
}
