#pragma once
// The start-up's boxes about the log root, as the clinician reads them; %1
// is the log root as PACER_LOG_ROOT names it.
#include <QString>

inline const QString kNotThere = QStringLiteral("The log folder %1 is not there: connect or mount it, then press Retry");
inline const QString kCreate = QStringLiteral(
    "Create the log folder %1 on this computer? Yes only when the patients' logs are to be kept here from now on; "
    "No: this program does not start");
inline const QString kFirstStart = QStringLiteral(
    "The log folder %1 is not there yet: create it on this computer for the patients' logs? Where the clinic keeps "
    "them in a shared folder, answer No and name that folder in PACER_LOG_ROOT; No: this program does not start");
inline const QString kNotAFullPath = QStringLiteral(
    "The log folder %1 is not a full path: set PACER_LOG_ROOT to its full path, starting with /, then start the "
    "program again");
