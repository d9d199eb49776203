#include "link/link_state.h"

#include "link/link_loss.h"

WandLink& wandLink() {
    static WandLink link;
    return link;
}

void resetWandLink() {
    wandLink() = WandLink{};
    forgetLinkLoss();
}
