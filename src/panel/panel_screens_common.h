#pragma once
// Steps that several families' screens share.
#include <string>
#include <string_view>

#include "panel/panel_rules.h"

namespace panel {

std::string res(int id);
// Text 131 "ON" or 132 "OFF".
std::string onOff(bool on);

// The amplitude, pulse-width, sensing and refractory frames captioned with
// their chamber ("A Amp", "V Amp" ...).
void chamberFrameCaptions(const Ctx& c);
// The hysteresis button and search box while rate hysteresis applies
// (stepBpm per code) or while AV hysteresis applies (10 ms per code).
void rateHysteresisStep(const Ctx& c, double stepBpm);
void avHysteresisStep(const Ctx& c);
// A-tachy therapy box and its three values ("--" and disabled while off).
void atachyValues(const Ctx& c);
// The rate-response values; the sensor rate starts at `upperBase`.
void rateResponseValues(const Ctx& c, double upperBase);
// "MRI Safe" shown and checked by the working flag; a difference from the
// programmed flag marks a pending change where the family does that.
void mriItem(const Ctx& c, bool marksChange);
// Night rate and automatic day rate of the newer family.
void nightRateStep(const Ctx& c);
// Automatic measurement caption, feature boxes, rate-drop frames and captions.
void featuresAndRateDrop(const Ctx& c);
// Sensitivities of the newer family (code 15 reads 6.4 and 16).
std::string newerAtrialSens(int i);
std::string newerVentricularSens(int i);
// "A Bi"/"A Uni", "<paceV> Bi"/"<paceV> Uni", "S Uni"/"S Bi".
void polarity(const Ctx& c, std::string_view paceV);

}  // namespace panel
