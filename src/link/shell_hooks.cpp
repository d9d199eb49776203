// Minimal bodies until the link's own implementations replace them.
#include "link/shell_hooks.h"

