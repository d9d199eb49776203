#pragma once
// The interface's own readings: its battery and its version, shown in the
// message box and logged. They leave the link watchdog running.
void readInterfaceBattery();
void readInterfaceVersion();
