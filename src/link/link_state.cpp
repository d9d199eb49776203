/*
 * Holds the program's single link record and clears it, in part when the port closes, wholly on a
 * reset.
 */
#include "link/link_state.h"

#include "link/link_loss.h"
#include "link/running_statuses.h"
#include "platform/serial_port.h"

WandLink& wandLink() {
    static WandLink link;
    return link;
}

void closeWandPort() {
    WandLink& link = wandLink();
    if (link.port && link.port->isOpen()) link.port->close();
    link.carry.clear();
    link.heldEvents.clear();
    // Must precede the reset below, which empties the value tested here.
    if (link.identifiedUnderWand) link.namingOwedSinceReturn = true;
    link.identifiedUnderWand.reset();
    telemetry::forgetRunningStatuses();
}

void resetWandLink() {
    wandLink() = WandLink{};
    forgetLinkLoss();
}
