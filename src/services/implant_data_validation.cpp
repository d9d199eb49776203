/*
 * Judges the text of a number box after an edit: first its characters, then its size against the
 * box's row in one rule table. The verdict carries the message to show and the text to put in the
 * box; the caller does the showing and the replacing. Nothing is kept between calls.
 */
#include "services/implant_data_validation.h"

#include "dialogs/picker_text.h"
#include "platform/text_table.h"

namespace services {

namespace {

constexpr int kAgeLimit = 255;
constexpr int kThresholdLimit = 255;  // 25.5 V in tenths
constexpr int kWordLimit = 65535;
constexpr double kTenthsPerUnit = 10.0;

constexpr std::string_view kInvalidValue = "Invalid Value";
constexpr std::string_view kInvalidThreshold = "Invalid Threshold Value";

using B = ImplantBox;
constexpr std::array<ImplantBoxRule, kImplantBoxCount> kRules = {{
    {B::txtAge, "txtAge", false, kAgeLimit, kInvalidValue, " "},
    {B::athr, "athr", true, kThresholdLimit, kInvalidThreshold, ""},
    {B::vthr, "vthr", true, kThresholdLimit, kInvalidThreshold, ""},
    {B::lvthr, "lvthr", true, kThresholdLimit, kInvalidThreshold, ""},
    {B::aimp, "aimp", false, kWordLimit, kInvalidValue, ""},
    {B::vimp, "vimp", false, kWordLimit, kInvalidValue, ""},
    {B::lvimp, "lvimp", false, kWordLimit, kInvalidValue, ""},
    {B::txtAldno, "txtAldno", false, kWordLimit, kInvalidValue, ""},
    {B::txtVldno, "txtVldno", false, kWordLimit, kInvalidValue, ""},
    {B::txtLVldno, "txtLVldno", false, kWordLimit, kInvalidValue, ""},
}};

constexpr bool rulesInOrder() {
    for (std::size_t i = 0; i < kRules.size(); ++i)
        if (static_cast<std::size_t>(kRules[i].box) != i) return false;
    return true;
}
// A row out of place would give a box another box's name and limit, so the build stops instead.
static_assert(rulesInOrder(), "box rules follow the order of ImplantBox");

// Text that is empty or all blanks passes; a sign, a tab or a blank between digits does not.
bool onlyNumberCharacters(std::string_view text, bool decimal) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit && !(decimal && c == '.')) return false;
    }
    return true;
}

}  // namespace

const std::array<ImplantBoxRule, kImplantBoxCount>& implantBoxRules() { return kRules; }

// The box's value is the index; one beyond the table gets the first row, txtAge, instead of a read
// past the end.
const ImplantBoxRule& implantBoxRule(ImplantBox box) {
    const auto i = static_cast<std::size_t>(box);
    return kRules[i < kRules.size() ? i : 0];
}

EditVerdict judgeImplantEdit(ImplantBox box, std::string_view text) {
    const ImplantBoxRule& rule = implantBoxRule(box);
    EditVerdict v;
    if (!onlyNumberCharacters(text, rule.decimal)) {
        v.kind = EditVerdict::Kind::NumbersOnly;
        v.message = numberedText(kTextNumbersOnly);
        v.newText = std::string(kTextAfterNumbersOnly);
        return v;
    }
    // Threshold boxes compare in tenths: 25.5 gives 255 and passes, 25.6 gives 256 and is out of
    // range.
    const double number = leadingValue(text) * (rule.decimal ? kTenthsPerUnit : 1.0);
    if (number < 0 || number > rule.limit) {
        v.kind = EditVerdict::Kind::OutOfRange;
        v.message = std::string(rule.rangeMessage);
        v.newText = std::string(rule.textAfterRange);
    }
    return v;
}

}  // namespace services
