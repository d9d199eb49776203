#pragma once
// What start-pacer could not take from the clinic's settings file, said in
// the program's first box: a menu start shows nobody its error output.
// start-pacer hands it over in the environment: PACER_SETTINGS_FILE names
// the file, PACER_SETTINGS_LEFT_OUT holds the lines left out as no setting
// ("line N: text", one a line), PACER_SETTINGS_UNREADABLE is set when the
// file stands and this user may not read it.
#include <QString>

inline constexpr const char* kSettingsFileVariable = "PACER_SETTINGS_FILE";
inline constexpr const char* kSettingsLeftOutVariable = "PACER_SETTINGS_LEFT_OUT";
inline constexpr const char* kSettingsUnreadableVariable = "PACER_SETTINGS_UNREADABLE";

// Says what start-pacer handed over, once; false when the settings file
// could not be read, and the program does not start (without its settings
// it would keep the logs where the clinic does not look for them).
bool tellWhatTheSettingsFileLeftOut();
