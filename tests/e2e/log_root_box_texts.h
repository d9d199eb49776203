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
// A root behind a folder this user may not enter: %1 the root, %2 that
// folder, %3 the user, %4 the folder's owner, %5 its group, %6 its mode.
inline const QString kNotEntered = QStringLiteral(
    "The log folder %1 cannot be reached: %2 is there, but this user (%3) may not enter it (it is user %4's, group "
    "%5, mode %6). Have the clinic's administrator let user %3 enter %2, then press Retry; Cancel: this program does "
    "not start");
// What start-pacer could not take from the clinic's settings file: %1 the
// file, %2 the lines left out; %1 the file, %2 the user.
inline const QString kSettingsLeftOut = QStringLiteral(
    "These lines of the clinic's settings file %1 are no setting (NAME=value) and were left out: the program starts "
    "without them. Correct them, then start the program again:\n%2");
inline const QString kSettingsUnreadable = QStringLiteral(
    "The clinic's settings file %1 cannot be read by user %2: this program does not start. Have the clinic's "
    "administrator let every clinician read it (chmod 0644), then start the program again");
