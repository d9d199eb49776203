#pragma once
// The two command groups that setCommandState switches together: the commands that
// need an identified pacemaker, and Interrogate with the parameter panel.
// Controls that belong to neither keep whatever state they have.
#include <array>
#include <string_view>

struct CommandGroup {
    std::array<int, 8> toolbarButtons;          // positions of Tb1; 0 ends the list
    std::array<std::string_view, 2> controls;   // main-window controls; "" ends the list
    std::array<std::string_view, 7> menuItems;  // menu items; "" ends the list
};

// bEna: toolbar 3 to 9 and 11 (10 excluded), Program, seven Tools items.
inline constexpr CommandGroup kPacemakerCommands = {
    {3, 5, 6, 7, 8, 9, 11, 4},
    {"tbLvprg", ""},
    {"tbprog", "tbimpd", "tbmark", "tbstat", "tbtemp", "tbthresh", "act"},
};

// bInt: the parameter panel, Interrogate and toolbar button 2.
inline constexpr CommandGroup kInterrogationAndPanel = {
    {2, 0, 0, 0, 0, 0, 0, 0},
    {"fpar", "tbLvint"},
    {"TBint", "", "", "", "", "", ""},
};
