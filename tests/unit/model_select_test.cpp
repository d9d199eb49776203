/*
 * Drives selectModel from menu indexes and checks the selection it returns: model and telemetry
 * codes, the working and programmed sets, and the image with its preset bytes. One test walks a
 * table of indexes from a starting state the models do not share; the other follows two flags
 * through the load, save and cancel steps. An index with no model gives an empty result, so the
 * table loop tests each result before it reads any field.
 */
#include <gtest/gtest.h>

#include "model/model_catalogue.h"
#include "model/model_select.h"

namespace {

TEST(ModelSelect, EveryMenuItemLoadsItsModel) {
    struct Case {
        int index;
        std::int16_t model;
        std::uint8_t telemetry;
        std::int16_t mode;
        std::optional<std::uint8_t> byte30;  // preset battery byte of the dual-chamber models
        bool clearsRateHys;
    };
    const Case cases[] = {
        {0, 11, 9, 0, std::nullopt, false},
        {1, 2, 14, 0, std::nullopt, false},
        {4, 5, 6, 8, 128, false},
        {5, 7, 7, 8, 52, false},
        {6, 10, 6, 9, 128, false},
        {7, 6, 26, 8, 52, false},
        {8, 9, 46, 0, 0x1E, false},
        {9, 8, 8, 9, 52, false},
        {10, 12, 12, 8, std::nullopt, false},
        {11, 25, 25, 0, 0x90, true},
        {12, 13, 13, 0, 0x90, true},
        {14, 28, 28, 8, std::nullopt, false},
        {17, 21, 21, 8, std::nullopt, false},
        {18, 19, 19, 0, std::nullopt, false},
        {19, 16, 16, 0, std::nullopt, false},
        {20, 24, 24, 8, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        ParamImage img;
        img.fill(0xEE);
        ParamSet w;
        // No row expects mode 5, and none expects 0xEE in byte 30, so a match below shows that the
        // selection wrote the value.
        w.lmo = 5;
        const auto s = selectModel(c.index, w, img);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->modelCode, c.model);
        EXPECT_EQ(s->telemetryCode, c.telemetry);
        EXPECT_EQ(s->working.lmo, c.mode);
        if (c.byte30) {
            EXPECT_EQ(s->image[30], *c.byte30);
        }
        EXPECT_EQ(s->clearRateHysOn, c.clearsRateHys);
        // A fresh selection must not look edited, even though a flag that is on reads -1 in the
        // working set and 1 in the programmed set.
        EXPECT_FALSE(changesPending(s->working, s->programmed));
        EXPECT_EQ(s->logEntryLength, isNewerFamily(c.model) ? 189u : 149u);
    }
    // Model 10's default image stops at byte 28, so byte 29 keeps its value.
    ParamImage img;
    img.fill(0xEE);
    EXPECT_EQ(selectModel(6, ParamSet{}, img)->image[29], 0xEE);
    EXPECT_EQ(selectModel(18, ParamSet{}, img)->image[19], 0x54);
    EXPECT_EQ(selectModel(14, ParamSet{}, img)->image[19], 0x7C);
    // Index 20 is the highest one loaded above, so 21 and -1 probe just past either end.
    EXPECT_FALSE(selectModel(21, ParamSet{}, img).has_value());
    EXPECT_FALSE(selectModel(-1, ParamSet{}, img).has_value());
}

TEST(ModelSelect, CancelAfterDefaultsRestoresTheProgrammedForms) {
    ParamSet w;
    w.btAM = kTrue;                                   // left from a model with automatic measurement
    const auto s = selectModel(11, w, ParamImage{});  // model 25
    ASSERT_TRUE(s.has_value());
    // The default routine clears btAM after saving; the cancel brings the saved value back.
    EXPECT_EQ(s->working.btAM, kTrue);
    EXPECT_EQ(s->working.chkarc, kTrue);
    EXPECT_EQ(s->programmed.chkarc, 1);
    EXPECT_FALSE(s->mriChecked);
}

}  // namespace
