#pragma once
// Finds the serial device of the programming interface's USB bridge by its
// product description. PACER_WAND_PORT, when set, names the device to use
// instead (the simulator's pseudo-terminal, or a bridge whose description
// cannot be read).
#include <QString>
#include <optional>

namespace UsbBridge {

constexpr const char* kPortOverrideVariable = "PACER_WAND_PORT";

// The device PACER_WAND_PORT names, when it is set.
std::optional<QString> overridePort();

// The serial device whose USB product description equals `description`
// exactly, or the override device; nothing when neither exists.
std::optional<QString> portForDescription(const QString& description);

}  // namespace UsbBridge
