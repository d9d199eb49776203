/*
 * Keeps the one shared Host, built with empty members on first use.
 */
#include "link/link_host.h"

namespace telemetry {

Host& host() {
    static Host h;
    return h;
}

}  // namespace telemetry
