#include "link/link_state.h"

WandLink& wandLink() {
    static WandLink link;
    return link;
}

void resetWandLink() { wandLink() = WandLink{}; }
