#pragma once
// A switch of restrictLogFolders for tests only: the program never sets it.
#include <filesystem>
#include <functional>

namespace log_folders_testing {

// Asked before a folder's access is restricted: an error number makes the
// restriction fail with it, as for a folder of another owner (which a test
// running as root cannot make); 0 lets it go on. An empty function stops it.
void refuseRestricting(std::function<int(const std::filesystem::path&)> refuse);

}  // namespace log_folders_testing
