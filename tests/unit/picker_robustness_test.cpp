#include <gtest/gtest.h>

#include <array>

#include "dialogs/options_dialog.h"
#include "picker_test_support.h"

namespace {
// Every picker, model and selector over working and programmed sets whose
// fields all hold one extreme value, with captions that read as nothing or
// as tiny or huge numbers: no layout or pick reads outside a table, divides
// by zero or stores into a button that is not there.
TEST(PickerRobustness, ExtremeFieldsAndCaptionsStayInsideTheTables) {
    constexpr std::array<std::int16_t, 5> kValues = {0, -1, -32768, 32767, 99};
    constexpr std::array<std::int16_t, 24> kModels = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                      12, 13, 16, 19, 21, 24, 25, 27, 28, 29, 30, 46};
    const std::array<std::string, 4> kCaptions = {"", "BPM", "0.0000000000000000001 ms", "99999999999999 ms"};
    for (std::size_t p = 0; p < kPickerCount; ++p) {
        const auto id = static_cast<PickerId>(p);
        const int buttons = pickerProfile(id).buttonCount;
        for (std::int16_t value : kValues) {
            for (std::size_t c = 0; c < kCaptions.size(); ++c) {
                PickerInput in;
                for (const auto& f : kParamFields) {
                    in.working.*f.member = value;
                    in.programmed.*f.member = value;
                }
                in.rateHysOn = in.avHysOn = kTrue;
                in.chkNite = in.enatachy = true;
                PanelCaptions& cap = in.captions;
                for (std::string* s :
                     {&cap.lam, &cap.lvm, &cap.Lv2a, &cap.lp, &cap.lvp, &cap.lv2pw, &cap.lurr, &cap.lrpp, &cap.lrvp,
                      &cap.lpvarp, &cap.lrms, &cap.lbp, &cap.lmo, &cap.sno, &cap.lur1, &cap.avi0}) {
                    *s = kCaptions[c];
                }
                for (std::int16_t model : kModels) {
                    in.modelCode = model;
                    for (int selector = -1; selector <= 30; ++selector) {
                        in.selector = selector;
                        const PickerLayout l = layoutPicker(id, in);
                        ASSERT_EQ(static_cast<int>(l.buttons.size()), buttons);
                        for (int index : {0, 1, buttons - 1, buttons, -1}) {
                            const PickOutcome out = pickValue(id, in, index);
                            if (index < 0 || index >= buttons) {
                                EXPECT_EQ(out.working, in.working);
                            }
                        }
                        if (selector <= 1) {
                            layoutOptions(selector, model, in.working);
                            confirmOptions(selector, model, in.working, true, false);
                        }
                    }
                }
            }
        }
    }
}
}  // namespace
