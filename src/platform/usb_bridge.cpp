/*
 * Picks the serial device to talk to: the environment variable decides first, and the ports
 * present are searched only without it.
 */
#include "platform/usb_bridge.h"

#include <QSerialPortInfo>
#include <QtGlobal>

namespace UsbBridge {

std::optional<QString> overridePort() {
    const QString override = qEnvironmentVariable(kPortOverrideVariable);
    // A variable set to an empty text counts as not set.
    if (override.isEmpty()) return std::nullopt;
    return override;
}

std::optional<QString> portForDescription(const QString& description) {
    // Returned as given, without checking that such a device is present.
    if (auto override = overridePort()) return override;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        // With several bridges of the same description, the first one listed wins.
        if (info.description() == description) return info.systemLocation();
    }
    return std::nullopt;
}

}  // namespace UsbBridge
