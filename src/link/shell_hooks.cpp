// Minimal bodies until the link's own implementations replace them.
#include "link/shell_hooks.h"

void Timer4_Timer() {}
void Timer6_Timer() {}
void Timer7_Timer() {}
void act_Click(int) {}
void ib_Click(int) {}
void iv_Click(int) {}
