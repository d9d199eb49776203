#pragma once
// "Interface not Found" as the clinician reads it where PACER_WAND_PORT
// names the wand's device: the device and what became of it, then that
// Retry tries it again.
#include <QString>

inline const QString kInterfaceNotFound = QStringLiteral("Interface not Found");

// `what` is what became of `device`: "which is not there", "from which no
// ECG came", "which stopped answering during the search", "which cannot be
// opened".
inline QString interfaceNotFoundAt(const QString& device, const QString& what) {
    return kInterfaceNotFound + QStringLiteral("\nPACER_WAND_PORT names ") + device + QStringLiteral(", ") + what +
           QStringLiteral(
               ".\nRetry tries the same device: a PACER_WAND_PORT corrected in pacer.env counts from the program's "
               "next start");
}
