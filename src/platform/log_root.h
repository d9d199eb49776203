#pragma once
// The log root of this run: PACER_LOG_ROOT, or $HOME/LogFiles.
#include <filesystem>

std::filesystem::path logRoot();
