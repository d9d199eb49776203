/*
 * Turns the three environment variables into at most one message box and tells the caller whether
 * to go on; an unreadable file takes precedence over left-out lines.
 */
#include "shell/start_settings.h"

#include <unistd.h>

#include "platform/file_owner.h"
#include "platform/user_dialogs.h"

bool tellWhatTheSettingsFileLeftOut() {
    const QString file = qEnvironmentVariable(kSettingsFileVariable);
    const QString leftOut = qEnvironmentVariable(kSettingsLeftOutVariable);
    // Only presence counts here: a variable set to an empty value still means unreadable.
    const bool unreadable = qEnvironmentVariableIsSet(kSettingsUnreadableVariable);
    // Said once: nothing of it passes on to what this program starts.
    qunsetenv(kSettingsFileVariable);
    qunsetenv(kSettingsLeftOutVariable);
    qunsetenv(kSettingsUnreadableVariable);
    if (unreadable) {
        // The effective user is named because file access is checked against that identity.
        const QString user = QString::fromStdString(userName(::geteuid()));
        showMessage(QStringLiteral("The clinic's settings file %1 cannot be read by user %2: this program does not "
                                   "start. Have the clinic's administrator let every clinician read it "
                                   "(chmod 0644), then start the program again")
                        .arg(file, user),
                    QStringLiteral("OK"), QString(), QStringLiteral("crit"));
        return false;
    }
    // An unset variable reads as empty, so no box appears. Both texts are filled in by one arg
    // call, so a "%1" inside a left-out line stays as written.
    if (!leftOut.isEmpty())
        showMessage(QStringLiteral("These lines of the clinic's settings file %1 are no setting (NAME=value) and were "
                                   "left out: the program starts without them. Correct them, then start the program "
                                   "again:\n%2")
                        .arg(file, leftOut),
                    QStringLiteral("OK"), QString(), QStringLiteral("excl"));
    return true;
}
