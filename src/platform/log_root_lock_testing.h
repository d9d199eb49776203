#pragma once
// A switch of holdLogRoot for tests only: the program never sets it.
#include <functional>

namespace log_root_lock_testing {

// Called when a run has found another user's lock file free and holds its
// own, just before the two are exchanged: what another run may do in that
// moment (take the old file's lock). An empty function stops it.
void whenReplacing(std::function<void()> meanwhile);

}  // namespace log_root_lock_testing
