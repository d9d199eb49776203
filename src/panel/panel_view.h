#pragma once
// What the panel shows, as plain data: one record per control (frame,
// button, check box, label or menu item) keyed by its object name. The
// refresh works on this picture of the panel; the window side reads its
// widgets into it before and applies what changed afterwards.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "model/param_codec_types.h"

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kBlue{0, 0, 255};
inline constexpr Rgb kRed{255, 0, 0};
inline constexpr Rgb kGreen{0, 128, 0};

struct ControlState {
    bool visible = true;
    bool enabled = true;
    std::string caption;
    Rgb colour = kBlack;
    bool checked = false;                          // check boxes, push-button boxes, checkable menu items
    bool marked = false;                           // the flat button's Marked state
    int left = 0, top = 0, width = 0, height = 0;  // pixels inside the parent
    bool wordWrap = false;                         // the model label
};

class PanelView {
public:
    // The control of that name; created with default state when missing.
    ControlState& at(std::string_view name);
    // The control of that name, or nullptr.
    const ControlState* find(std::string_view name) const;
    const std::map<std::string, ControlState, std::less<>>& all() const { return controls_; }

private:
    std::map<std::string, ControlState, std::less<>> controls_;
};
