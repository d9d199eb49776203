/*
 * Builds the shared log and host on first use; resetting the log keeps references valid.
 */
#include "cmdlog/cmdlog_state.h"

#include "cmdlog/cmdlog_host.h"

CommandLog& commandLog() {
    static CommandLog log;
    return log;
}

void resetCommandLog() { commandLog() = CommandLog{}; }

namespace cmdlog {

Host& host() {
    static Host h;
    return h;
}

}  // namespace cmdlog
