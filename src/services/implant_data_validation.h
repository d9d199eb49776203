#pragma once
// The checks of the Implant Data window's number boxes: which characters a
// box takes and up to which number. They judge what the user typed or pasted
// (an edit of the text), never a move of the focus.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace services {

// The validated boxes, by their control names.
enum class ImplantBox : std::uint8_t {
    txtAge,     // age
    athr,       // A threshold, volts
    vthr,       // V threshold, volts
    lvthr,      // LV threshold, volts
    aimp,       // A impedance, ohms
    vimp,       // V impedance, ohms
    lvimp,      // LV impedance, ohms
    txtAldno,   // A lead serial number
    txtVldno,   // V lead serial number
    txtLVldno,  // LV lead serial number
};
inline constexpr std::size_t kImplantBoxCount = 10;

struct ImplantBoxRule {
    ImplantBox box;
    std::string_view name;          // object name
    bool decimal;                   // takes a decimal point; the number counts in tenths
    int limit;                      // largest number (in tenths for decimal boxes)
    std::string_view rangeMessage;  // shown in a plain message box
    std::string_view textAfterRange;
};
const std::array<ImplantBoxRule, kImplantBoxCount>& implantBoxRules();
const ImplantBoxRule& implantBoxRule(ImplantBox box);

// The message of a box that was given something else than a number.
inline constexpr int kTextNumbersOnly = 168;  // "Please enter numbers only"
// What a box holds after it was refused characters.
inline constexpr std::string_view kTextAfterNumbersOnly = " ";

struct EditVerdict {
    enum class Kind : std::uint8_t {
        Fine,
        NumbersOnly,  // the system's message box, text 168 with "OK" and icon "info"
        OutOfRange    // a plain message box with the box's range message
    };
    Kind kind = Kind::Fine;
    std::string message;
    std::string newText;  // the box's text after the message
};

// Judges the text of a box after an edit. Blanks around the number are
// allowed (a box starts with one blank); inside it, only digits, and in a
// threshold box one decimal point, are.
EditVerdict judgeImplantEdit(ImplantBox box, std::string_view text);

}  // namespace services
