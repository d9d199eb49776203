#pragma once
// Calls the pickers make into windows other subsystems own. The longevity
// and threshold calls have minimal bodies here until those windows exist.
#include <QString>
#include <cstdint>
#include <functional>

// Recomputes the battery longevity from the panel (the longevity window's
// Command1_Click).
void Flong_Command1_Click();

// Whether the threshold-test window is open and visible, and its strip refresh.
bool Fthr_visible();
void Fthr_updategrid();

// The message box a pick shows its warning in (spmsgbox with the single
// button "OK" and the named icon); returns 1 for OK, 0 when closed otherwise.
// Tests may put their own answer in its place (an empty function restores
// the box).
int pickerMessage(const QString& text, const QString& icon);
void setPickerMessageHandler(std::function<int(const QString& text, const QString& icon)> handler);
