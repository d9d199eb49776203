#pragma once
// The log root of this run: PACER_LOG_ROOT, or $HOME/LogFiles.
#include <filesystem>

std::filesystem::path logRoot();
// Whether PACER_LOG_ROOT names the log root (set and not empty), rather than
// the default under the user's home.
bool logRootConfigured();
