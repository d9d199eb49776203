/*
 * Pins entries of the value tables, where an entry joins a tag to a caption and a tooltip, and
 * checks the lookups that go by index, by tag or by the number in a text. A lookup that finds
 * nothing gives a null pointer or an empty optional, so callers have to test the result before
 * using it. Tags need not be unique within a table, which is why the tag search takes a direction
 * and can take an index range. The constant tables are sampled at chosen positions.
 */
#include <gtest/gtest.h>

#include "model/value_tables.h"

namespace {

using T = ValueTableId;

// One expected table entry. Both texts are compared exactly, blanks included: Frf_sf entry 13 has
// a single space as its tooltip, while Fp_pw entry 15 has an empty one.
struct EntryCase {
    T table;
    int index;
    int tag;  // kNoTag for none
    const char* caption;
    const char* tooltip;
};

TEST(ValueTables, EntriesHoldTagCaptionAndTooltip) {
    const EntryCase cases[] = {
        {T::Fam_sa, 0, 193, "0.2", "0.2"},
        {T::Fam_sa, 15, 192, "2.5", "2.5"},
        {T::Fam_sa, 16, 209, "2.7", "2.7"},
        {T::Fam_sa, 47, 224, "7.5", "7.5"},
        {T::Fp_pw, 0, 1, "0.07", "0.122"},
        {T::Fp_pw, 11, 22, "0.7", "1.464"},
        {T::Fp_pw, 15, 35, "1.1", ""},
        {T::Fsn_ss, 11, 32, "2.0", "3.4"},
        {T::Fsn_ss, 3, 32, "2.0", "3.4"},
        {T::Fav_sav, 22, 272, "350", "281"},
        {T::Fav_sav, 15, 178, "245", "188"},
        {T::Fbl_sbl, 3, 68, "68", "72"},
        {T::fhy_shp, 2, 10, "10 %", "12"},
        {T::fhy_shp, 20, 10, "82", "60"},
        {T::fmd_sm, 7, 8, "OAO", ""},
        {T::fmd_sm, 18, 56, "DVIR", ""},
        {T::fmd_sm, 25, 8, "OFF", ""},
        {T::Frf_sf, 0, 195, "203", "200"},
        {T::Frf_sf, 13, 398, "406", " "},
        {T::Frf_sf, 17, 305, "313", "375"},
        {T::Frt_sp, 0, 32, "32", "1875"},
        {T::Frt_sp, 64, 175, "175", "342"},
        {T::Frt_sp, 65, 104, "104", "578"},
        {T::Frt_sp, 98, 175, "175", "342"},
        {T::Frtms_spms, 0, 30, "2003", "2003"},
        {T::Frtms_spms, 46, 116, "116", "519"},
        {T::Frtms_spms, 50, 132, "456", "456"},
        {T::frdrt_RD, 32, 144, "144", ""},
        {T::Frmbeats_rdbeats, 7, 240, "8", "8"},
        {T::Frmbeats_rdbeats, 8, kNoTag, "9", "9"},
        {T::furs_surs, 27, 42, "183", ""},
        {T::Furd_surd, 33, 30, "123", "146"},
        {T::Furd_surd, 48, 30, "123", "176"},
        {T::Furd_surd, 50, 28, "132", "180"},
        {T::Futr_Sutr, 3, 2, "-", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << valueTable(c.table).name << "(" << c.index << ")");
        const ValueEntry* e = valueEntry(c.table, c.index);
        // Stops this test on a missing entry, since the lines below dereference the pointer.
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->tag, c.tag);
        EXPECT_EQ(e->caption, c.caption);
        EXPECT_EQ(e->tooltip, c.tooltip);
    }
}

TEST(ValueTables, SizesAndBoundsChecks) {
    const std::pair<T, std::size_t> sizes[] = {
        {T::Fam_sa, 48},    {T::Fp_pw, 20},      {T::Fsn_ss, 16},   {T::Fav_sav, 23},
        {T::Fbl_sbl, 4},    {T::fhy_shp, 21},    {T::fmd_sm, 26},   {T::Frf_sf, 21},
        {T::Frt_sp, 99},    {T::Frtms_spms, 51}, {T::frdrt_RD, 33}, {T::Frmbeats_rdbeats, 30},
        {T::furs_surs, 28}, {T::Furd_surd, 51},  {T::Futr_Sutr, 4},
    };
    for (auto [table, size] : sizes) {
        EXPECT_EQ(valueTable(table).entries.size(), size) << valueTable(table).name;
        // The valid range is 0 to size - 1, so the first index past the end must fail like a
        // negative one.
        EXPECT_EQ(valueEntry(table, -1), nullptr);
        EXPECT_EQ(valueEntry(table, static_cast<int>(size)), nullptr);
        EXPECT_FALSE(entryTag(table, static_cast<int>(size)).has_value());
    }
    // Entry 9 lies inside the 30 entries of this table, so the empty result means an entry without
    // a tag, not a bad index.
    EXPECT_FALSE(entryTag(T::Frmbeats_rdbeats, 9).has_value());
    EXPECT_FALSE(entryTooltipNumber(T::Frf_sf, 14).has_value());  // a blank tooltip is no number
    EXPECT_EQ(entryCaptionNumber(T::fhy_shp, 3), 15.0);           // "15 %"
}

TEST(ValueTables, TagSearchFirstAndLast) {
    // Tag 30 stands at both 33 and 48 with different tooltips, 146 and 176, so the direction
    // decides which text a caller ends up with.
    EXPECT_EQ(findTag(T::Furd_surd, 30, Match::First), 33);
    EXPECT_EQ(findTag(T::Furd_surd, 30, Match::Last), 48);
    EXPECT_EQ(findTag(T::Fsn_ss, 32, Match::First, 0, 7), 3);
    EXPECT_EQ(findTag(T::Fp_pw, 35, Match::Last), 15);
    EXPECT_FALSE(findTag(T::Fp_pw, 8, Match::Last).has_value());
    // kNoTag marks entries without a tag and is not a searchable value: entry 8 of this table
    // carries it, yet the search finds nothing.
    EXPECT_FALSE(findTag(T::Frmbeats_rdbeats, kNoTag, Match::First).has_value());
}

TEST(ValueTables, ConstantTables) {
    EXPECT_EQ(AmpTable[9], 2.3);
    EXPECT_EQ(AmpTable[10], 2.4);
    EXPECT_EQ(AmpTable[28], 7.0);
    EXPECT_EQ(AmpTable[29], 7.1);
    EXPECT_EQ(PwCodes[19], 49);
    EXPECT_EQ(SlopeCodes[15], 110);
    EXPECT_EQ(ModeNames[kModeOff], "OFF");
    EXPECT_EQ(ImpTable[0], 240);
    EXPECT_EQ(ImpTable[35], 493);
    // The values dip here, 493, 484, 500, so the table is not sorted and a binary search over it
    // would be unreliable.
    EXPECT_EQ(ImpTable[36], 484);
    EXPECT_EQ(ImpTable[37], 500);
    EXPECT_EQ(ImpTable[60], 1500);
    // A rate-responsive mode is its pair's byte with bit 7 added.
    const std::pair<int, int> pairs[] = {{0, 19}, {1, 20}, {2, 21},  {4, 22},  {5, 23}, {6, 24},
                                         {8, 14}, {9, 15}, {10, 16}, {11, 17}, {13, 18}};
    // The rate-responsive index is no fixed offset from the plain one: 0 pairs with 19, but 8
    // pairs with 14.
    for (auto [plain, rate] : pairs) EXPECT_EQ(ModeByteTable[plain] | 0x80, ModeByteTable[rate]) << ModeNames[rate];
}

}  // namespace
