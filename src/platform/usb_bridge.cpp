#include "platform/usb_bridge.h"

#include <QSerialPortInfo>
#include <QtGlobal>

namespace UsbBridge {

std::optional<QString> portForDescription(const QString& description) {
    const QString override = qEnvironmentVariable(kPortOverrideVariable);
    if (!override.isEmpty()) return override;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        if (info.description() == description) return info.systemLocation();
    }
    return std::nullopt;
}

}  // namespace UsbBridge
