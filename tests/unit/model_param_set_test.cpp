#include <gtest/gtest.h>

#include "model/param_set.h"

namespace {

TEST(ParamSet, FieldTableNamesEveryFieldInOrder) {
    EXPECT_EQ(paramFieldName(ParamField::lmo), "lmo");
    EXPECT_EQ(paramFieldName(ParamField::btAMV), "btAMV");
    EXPECT_EQ(paramFieldName(ParamField::rsv41), "rsv41");
    // Writing through the table reaches the named member and no other.
    for (std::size_t i = 0; i < kParamFieldCount; ++i) {
        ParamSet set;
        fieldRef(set, static_cast<ParamField>(i)) = 7;
        int nonZero = 0;
        for (std::size_t j = 0; j < kParamFieldCount; ++j) nonZero += fieldValue(set, static_cast<ParamField>(j)) != 0;
        EXPECT_EQ(nonZero, 1) << kParamFields[i].name;
    }
}

TEST(ParamSet, SaveAndCancelConvertTheThreeFlags) {
    struct Case {
        std::int16_t working;      // value in the working set
        std::int16_t programmed;   // after programmedFormOf
        std::int16_t restored;     // after cancel (ldyavi, chkarc)
        std::int16_t mriRestored;  // after cancel (MRI)
    };
    const Case cases[] = {{-1, 1, -1, -1}, {0, 0, 0, 0}, {1, 0, 0, 0}};
    for (const auto& c : cases) {
        ParamSet w;
        w.ldyavi = w.chkarc = w.MRI = c.working;
        w.lbiv = w.btAM = c.working;
        w.lmo = 14;
        const ParamSet p = programmedFormOf(w);
        EXPECT_EQ(p.ldyavi, c.programmed);
        EXPECT_EQ(p.chkarc, c.programmed);
        EXPECT_EQ(p.MRI, c.programmed);
        EXPECT_EQ(p.lbiv, c.working);  // Booleans in both sets
        EXPECT_EQ(p.btAM, c.working);
        EXPECT_EQ(p.lmo, 14);
        const ParamSet back = cancelEdits(p);
        EXPECT_EQ(back.ldyavi, c.restored);
        EXPECT_EQ(back.chkarc, c.restored);
        EXPECT_EQ(back.MRI, c.mriRestored);
        EXPECT_FALSE(changesPending(back, p));
    }
    // A programmed MRI other than 0 or 1 still reads as on after cancel.
    ParamSet p;
    p.MRI = 5;
    p.chkarc = 5;
    EXPECT_EQ(cancelEdits(p).MRI, -1);
    EXPECT_EQ(cancelEdits(p).chkarc, 0);
}

TEST(ParamSet, ChangesPendingIgnoresUncomparedFields) {
    const ParamSet base;
    const ParamSet programmed = programmedFormOf(base);
    ParamSet reserved = base;
    reserved.rsv41 = 1;
    EXPECT_FALSE(changesPending(reserved, programmed));
    // The options dialog's switches are changes the user makes.
    for (ParamField f : {ParamField::lmo, ParamField::ldyavi, ParamField::btAM, ParamField::chkLVOnly,
                         ParamField::butLdMon, ParamField::btAMA, ParamField::btAMV}) {
        ParamSet w = base;
        fieldRef(w, f) = -1;
        EXPECT_TRUE(changesPending(w, programmed)) << paramFieldName(f);
        EXPECT_TRUE(fieldChanged(w, programmed, f));
    }
}

}  // namespace
