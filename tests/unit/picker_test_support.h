/*
 * Builds picker inputs and reduces a layout to plain index and caption lists, so that a test can
 * compare a whole range of buttons in one expectation. The helpers read the layout and change
 * nothing.
 */
#pragma once
// Small views of a laid-out picker for the picker tests.
#include <string>
#include <vector>

#include "dialogs/picker_engine.h"

// Fields other than model and selector keep their defaults, so a test sets what it depends on.
inline PickerInput pickerInput(std::int16_t model, int selector) {
    PickerInput in;
    in.modelCode = model;
    in.selector = selector;
    return in;
}

// Indexes of the visible buttons.
inline std::vector<int> visibleIndexes(const PickerLayout& layout) {
    std::vector<int> out;
    for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
        if (layout.buttons[i].visible) out.push_back(static_cast<int>(i));
    }
    return out;
}

// Captions of buttons `from` to `to`.
inline std::vector<std::string> captions(const PickerLayout& layout, int from, int to) {
    // Nothing clips the range here: `to` must be below the button count, or the read goes past the
    // end.
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back(layout.buttons[static_cast<std::size_t>(i)].caption);
    return out;
}

// Indexes among `from` to `to` whose caption is red.
inline std::vector<int> redIndexes(const PickerLayout& layout, int from = 0, int to = 1 << 14) {
    // Clipped to the button count, so the large default means all buttons. Hidden buttons are
    // counted too when red.
    std::vector<int> out;
    for (int i = from; i <= to && i < static_cast<int>(layout.buttons.size()); ++i) {
        if (layout.buttons[static_cast<std::size_t>(i)].colour == CaptionColour::Red) out.push_back(i);
    }
    return out;
}

// Both ends are included; a `to` below `from` gives an empty list.
inline std::vector<int> range(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
}

// Gives the first pressed button, or -1 for none; a second pressed button would go unnoticed.
inline int pressedIndex(const PickerLayout& layout) {
    for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
        if (layout.buttons[i].pressed) return static_cast<int>(i);
    }
    return -1;
}

inline int markedIndex(const PickerLayout& layout) {
    for (std::size_t i = 0; i < layout.buttons.size(); ++i) {
        if (layout.buttons[i].marked) return static_cast<int>(i);
    }
    return -1;
}
