#include <gtest/gtest.h>

#include "program_state.h"
#include "model/model_state.h"
#include "model/app_state.h"

namespace {

class ModelStateTest : public ::testing::Test {
protected:
    void SetUp() override { resetProgramState(); }
    void TearDown() override { resetProgramState(); }
};

TEST_F(ModelStateTest, SelectDecodeProgramAndCancel) {
    AppState& s = appState();
    // Model 25 as at start-up.
    applyModelSelection(s, *selectModel(11, s.WorkingParams, s.ParaImage));
    EXPECT_EQ(s.ModelCode, 25);
    EXPECT_EQ(s.PacerType, 25);
    EXPECT_EQ(s.PacerTypeByte, 25);
    EXPECT_EQ(s.ModelMenuIdx, 11);
    EXPECT_EQ(s.BattVolts, 0.0);

    // A pacemaker image with a battery byte and a status byte.
    s.ParaImage[30] = 144;
    s.ParaImage[31] = 0x04;
    const StateDecode d = decodeIntoState(s, 4321);
    ASSERT_TRUE(d.decoded);
    ASSERT_TRUE(d.battLabel.has_value());
    EXPECT_EQ(d.battLabel->caption, "2.81 V ERI");
    EXPECT_EQ(s.BattCode, 144);
    EXPECT_DOUBLE_EQ(s.BattVolts, 2.81);
    saveParaState(s);
    EXPECT_EQ(s.ProgrammedParams.chkarc, 1);

    // An edit that does not fit is refused and leaves the state as it was.
    const ParamImage before = s.ParaImage;
    s.WorkingParams.lam = 40;
    const EncodeResult refused = encodeFromState(s, 4321, false);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.badField, ParamField::lam);
    EXPECT_EQ(s.ParaImage, before);

    // Cancel restores the programmed values in their working form.
    EXPECT_FALSE(cancelEditsState(s));
    EXPECT_EQ(s.WorkingParams.lam, s.ProgrammedParams.lam);
    EXPECT_EQ(s.WorkingParams.chkarc, kTrue);

    s.WorkingParams.lrbpm = 20;
    ASSERT_TRUE(encodeFromState(s, 4321, false).ok);
    EXPECT_EQ(s.ParaImage[25], 20);
    EXPECT_EQ(s.ParaImage[30], 144);  // battery code written back
}

TEST_F(ModelStateTest, InvalidModeOfNewerFamilyIsCarriedToProgramming) {
    AppState& s = appState();
    applyModelSelection(s, *selectModel(14, s.WorkingParams, s.ParaImage));  // model 28
    ASSERT_EQ(s.ModelCode, 28);
    s.ParaImage[19] = 0x08;
    const StateDecode d = decodeIntoState(s, 1234);
    EXPECT_TRUE(d.invalidMode);
    EXPECT_EQ(s.WorkingParams.lmo, 8);
    ASSERT_EQ(s.Undecoded.size(), 1u);
    ASSERT_TRUE(encodeFromState(s, 1234, false).ok);
    EXPECT_EQ(s.ParaImage[19], 0x08);

    loadPowerOnDefaultsState(s, DefaultRoutine::POR_NEW_MODELS);
    EXPECT_TRUE(s.Undecoded.empty());
    EXPECT_EQ(s.ParaImage[19], 0x7C);
}

}  // namespace
