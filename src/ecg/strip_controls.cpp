/*
 * Arithmetic behind the strip's controls: slider moves become a list of gain commands or a new
 * beat threshold, and the size choice becomes pixel positions, with no widget or stored state
 * touched here.
 */
#include "ecg/strip_controls.h"

#include <algorithm>
#include <cstdlib>

#include "ecg/ecg_frame.h"

namespace {

constexpr int kStripGap = 3;  // pixels between the strip and its neighbours

}  // namespace

std::vector<telemetry::Command> gainSliderCommands(int last, int position) {
    const auto command = position > last ? telemetry::Command::GainUp : telemetry::Command::GainDown;
    // The slider moves at most from one end to the other.
    const int steps = std::min(std::abs(position - last), kGainSliderMax);
    return std::vector<telemetry::Command>(static_cast<std::size_t>(steps), command);
}

int sensitivityStep(int gain) {
    switch (gain) {
        case 0:
            return 2;
        case 1:
            return 4;
        case 2:
            return 6;
        default:
            return 0;
    }
}

int sensitivityAfterSlider(int sens, int gain, int last, int position) {
    // At gain 1 a move from 3 to 5 takes 8 off the threshold. Moving back restores it only if the
    // gain is still the same.
    return sens - sensitivityStep(gain) * (position - last);
}

StripPlacement stripPlacement(bool large, int panelTop, int panelHeight, int statusBarTop, int pictureWidth) {
    StripPlacement p;
    p.top = large ? panelTop + static_cast<int>(roundHalfEven(panelHeight / 2.0)) : panelTop + panelHeight + kStripGap;
    p.height = statusBarTop - p.top - kStripGap;
    p.sizeButtonLeft = pictureWidth - kStripGap;
    p.sizeButtonTop = p.top;
    return p;
}
