#pragma once
// The refresh of the parameter panel that every change ends with.
void update_screen();
