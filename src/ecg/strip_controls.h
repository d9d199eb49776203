#pragma once
// The controls around the live strip: the gain slider, which turns a move
// into gain commands of the interface, the sensitivity slider, which moves
// the strip's beat threshold, and the strip's two sizes.
#include <vector>

#include "link/request_catalogue.h"

// Positions of the gain slider (ecgGain) and of the sensitivity slider (ecgSldr).
inline constexpr int kGainSliderMax = 2;
inline constexpr int kSensitivitySliderMax = 12;

// The gain commands a move of the gain slider from `last` to `position`
// sends, in order: one gain-up (or gain-down) per step.
std::vector<telemetry::Command> gainSliderCommands(int last, int position);

// Beat-threshold units per sensitivity-slider step at the gain the interface
// reported last: 2, 4 or 6 for gain 0, 1 or 2; 0 for any other gain (none
// reported yet).
int sensitivityStep(int gain);
// The beat threshold (EcgSens) after the sensitivity slider moved from `last`
// to `position`: moving right lowers it.
int sensitivityAfterSlider(int sens, int gain, int last, int position);

// Where the strip's picture and its size button go, in the main window's
// pixels: the large strip covers the lower half of the parameter panel, the
// small one stands below it; both reach down to the status bar.
struct StripPlacement {
    int top = 0;
    int height = 0;
    int sizeButtonLeft = 0;
    int sizeButtonTop = 0;
};
StripPlacement stripPlacement(bool large, int panelTop, int panelHeight, int statusBarTop, int pictureWidth);
