#pragma once
// The openers of the main window's parameter buttons that other windows
// call directly (the longevity and threshold windows). Each marks the
// control that has the focus, places its picker at the panel button with
// the last recorded click point and shows it as the one open pop-up.
void lam_Click();
void lvm_Click();
void Lv2a_Click();
void lp_Click();
void Lvp_Click();
void lv2pw_Click();
void Lstt_Click();
void Lstv_Click();
void lrbpm_Click();
void lurr_Click();
void lavi_Click();
void lav2_Click();

// Caption "Hide" and the detail frame shown while the toggle is pressed in,
// "Show" and the frame hidden otherwise: rate response, atrial tachy
// therapy and night rate.
void change_RR_But_State();
void change_AT_But_State();
void change_night_But_State();
