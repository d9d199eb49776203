/*
 * Checks how a telemetry code and serial become a model code, and what the catalogue then tells
 * about that model: its menu place, family, traits, labels and log name parts. Telemetry codes and
 * model codes are separate numberings that overlap, so a number such as 46 is valid in one and has
 * no row in the other. Several answers depend on the serial as well as the code, and the cases sit
 * on both sides of those limits. The tests are tables of fixed expectations that share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "model/model_catalogue.h"

namespace {

// One code and serial with the model expected from each source, since the two sources differ on
// what they cannot resolve.
struct FromCodeCase {
    std::uint8_t code;
    std::uint16_t serial;
    std::int16_t fromInterrogation;
    std::int16_t fromLogHeader;
};

// Code 14 is split by serial into ranges whose limits belong to no model: 7999 is model 2, 8001 is
// model 9, and 8000 itself matches neither. For such a gap, or a code like 99, an interrogation
// gives 0 while a log header keeps the raw code. Code 46 differs too: with serial 12000 it is
// model 9 by interrogation but stays 46 from a log header.
TEST(ModelFromCode, MapsTelemetryCodeAndSerialBySource) {
    const FromCodeCase cases[] = {
        {6, 41500, 10, 10}, {6, 41000, 5, 5},    {6, 42000, 5, 5},   {6, 100, 5, 5},     {14, 50001, 1, 1},
        {14, 50000, 0, 14}, {14, 9999, 0, 14},   {14, 10000, 0, 14}, {14, 45000, 0, 14}, {14, 40000, 0, 14},
        {14, 8000, 0, 14},  {14, 7999, 2, 2},    {14, 8001, 9, 9},   {14, 12000, 2, 2},  {14, 25000, 3, 3},
        {14, 35000, 4, 4},  {46, 12000, 9, 46},  {46, 9999, 9, 9},   {9, 0, 11, 11},     {26, 5, 6, 6},
        {5, 1234, 0, 5},    {7, 1, 7, 7},        {8, 1, 8, 8},       {28, 1, 28, 28},    {16, 1, 16, 16},
        {99, 1, 0, 99},     {12, 65535, 12, 12}, {30, 0, 30, 30},
    };
    for (const auto& c : cases) {
        // The cast makes the code print as a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " serial " << c.serial);
        EXPECT_EQ(modelFromCode(c.code, c.serial, CodeSource::Interrogation), c.fromInterrogation);
        EXPECT_EQ(modelFromCode(c.code, c.serial, CodeSource::LogHeader), c.fromLogHeader);
    }
}

TEST(ModelCatalogue, RowsAgreeWithMenuAndFamilies) {
    // A row's menuIndex must equal the entry's position in the menu, so reordering the menu means
    // changing the catalogue with it.
    for (std::size_t i = 0; i < ModelMenu.size(); ++i) {
        const ModelInfo* row = modelInfo(ModelMenu[i].modelCode);
        // Stops the test here, because the next line reads through the pointer.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->menuIndex, static_cast<int>(i)) << ModelMenu[i].caption;
    }
    // 14, 26 and 46 are telemetry codes that map to models, but as model codes they have no row; a
    // telemetry code has to go through modelFromCode before a lookup.
    for (std::int16_t code : {0, 14, 15, 17, 18, 20, 22, 23, 26, 46}) {
        EXPECT_EQ(modelInfo(code), nullptr) << code;
    }
    EXPECT_EQ(modelFamily(1), ModelFamily::S);
    EXPECT_EQ(modelFamily(10), ModelFamily::D);
    EXPECT_EQ(modelFamily(24), ModelFamily::DR);
    EXPECT_EQ(modelFamily(27), ModelFamily::SR);
    EXPECT_EQ(modelFamily(21), ModelFamily::N);
    EXPECT_TRUE(isNewerFamily(16));
    EXPECT_FALSE(isNewerFamily(12));
    EXPECT_EQ(modelInfo(9)->telemetryCode, 46);
    EXPECT_EQ(modelInfo(6)->telemetryCode, 26);
    // Model 1 has a row but no place in the menu, which -1 marks.
    EXPECT_EQ(modelInfo(1)->menuIndex, -1);
    EXPECT_EQ(modelInfo(28)->statistics, StatisticsWindow::Newer);
    // Every model the catalogue maps to is reachable from a known telemetry code.
    for (const auto& row : ModelCatalogue) EXPECT_TRUE(isKnownTelemetryCode(row.telemetryCode));
    EXPECT_FALSE(isKnownTelemetryCode(15));
}

// Every model code with the names of the traits it has, in the order of
// kTraitChecks; codes without a row (0, -1, 14, 46 ...) included.
struct TraitRow {
    std::int16_t code;
    const char* traits;
};

// A plain function pointer, so a trait can be listed here only if it is decided by the model code
// alone; those that also need the serial are tested on their own below.
struct TraitCheck {
    const char* name;
    bool (*has)(std::int16_t);
};

// The order here is the order of names in the expected strings. A new check has to go into the
// rows of the models that have it, at the matching position.
constexpr TraitCheck kTraitChecks[] = {
    {"olderSingle", isOlderSingle},
    {"olderDual", isOlderDual},
    {"dualRate", isDualRate},
    {"singleRate", isSingleRate},
    {"newer", isNewerFamily},
    {"scale", isScaleFamily},
    {"dualChamber", isDualChamber},
    {"rateResponsive", isRateResponsive},
    {"vdd", isVdd},
    {"lv", hasLvChannel},
    {"firstDualGen", isFirstDualGeneration},
    {"amp35V", hasAmplitude35V},
    {"mri", hasMriMode},
    {"amOptions", hasAutoMeasureOptions},
    {"singleAm", isSingleWithAutoMeasure},
    {"newerSingle", isNewerSingleChamber},
    {"newerDual", isNewerDualChamber},
    {"newerBiv", isNewerBiventricular},
    {"singleRateSensor", isSingleRateWithSensor},
    {"dualRateAm", isDualRateWithAutoMeasure},
    {"trevM", usesTrevMLayout},
};

// Joins the names with single spaces and gives an empty string for a code with no trait, so
// comparing whole strings catches a trait gained as well as one lost.
std::string traitNames(std::int16_t code) {
    std::string names;
    for (const auto& t : kTraitChecks) {
        if (!t.has(code)) continue;
        if (!names.empty()) names += ' ';
        names += t.name;
    }
    return names;
}

// Having a trait does not mean having a catalogue row: 0 counts as an older single although
// modelInfo gives nothing for it, and so does -1. Codes such as 14 or 31 have no trait at all.
TEST(ModelTraits, EveryCodeHasItsFamilyAndCapabilities) {
    const TraitRow rows[] = {
        {-1, "olderSingle"},
        {0, "olderSingle"},
        {1, "olderSingle"},
        {2, "olderSingle"},
        {3, "olderSingle"},
        {4, "olderSingle"},
        {5, "olderDual dualChamber firstDualGen"},
        {6, "olderDual dualChamber lv"},
        {7, "olderDual dualChamber amp35V"},
        {8, "olderDual dualChamber vdd amp35V"},
        {9, "olderSingle singleAm"},
        {10, "olderDual dualChamber vdd firstDualGen"},
        {11, "olderSingle trevM"},
        {12, "dualRate scale dualChamber rateResponsive"},
        {13, "singleRate rateResponsive singleRateSensor"},
        {14, ""},
        {15, ""},
        {16, "newer scale amOptions newerSingle"},
        {17, ""},
        {18, ""},
        {19, "newer scale rateResponsive amOptions newerSingle"},
        {20, ""},
        {21, "newer scale dualChamber rateResponsive lv amOptions newerDual newerBiv"},
        {22, ""},
        {23, ""},
        {24, "dualRate scale dualChamber rateResponsive amOptions dualRateAm"},
        {25, "singleRate rateResponsive mri singleRateSensor"},
        {26, ""},
        {27, "singleRate mri"},
        {28, "newer scale dualChamber rateResponsive amOptions newerDual"},
        {29, "singleRate"},
        {30, "singleRate"},
        {31, ""},
        {46, ""},
    };
    for (const auto& row : rows) EXPECT_EQ(traitNames(row.code), row.traits) << "model " << row.code;
    // Every catalogue row is in the table above.
    for (const auto& info : ModelCatalogue) {
        // Makes a model newly added to the catalogue fail here until its traits are written into
        // the table.
        const bool listed =
            std::any_of(std::begin(rows), std::end(rows), [&](const TraitRow& r) { return r.code == info.code; });
        EXPECT_TRUE(listed) << info.code;
    }
}

// Model 9 has the auto polarity series from serial 9000 to 9050, both included, and the same
// serial on model 2 does not count. Model 25 is early below 3390, which takes in a serial of -1;
// the signed 64-bit type keeps that negative.
TEST(ModelTraits, SeriesOfOneModelAreToldApartBySerial) {
    struct Case {
        std::int16_t model;
        std::int64_t serial;
        bool autoPolarity;
        bool earlyModel25;
    } cases[] = {
        {9, 8999, false, false}, {9, 9000, true, false},    {9, 9050, true, false},   {9, 9051, false, false},
        {2, 9000, false, false}, {25, 3389, false, true},   {25, 3390, false, false}, {25, -1, false, true},
        {27, 100, false, false}, {25, 65535, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " serial " << c.serial);
        EXPECT_EQ(isAutoPolaritySeries(c.model, c.serial), c.autoPolarity);
        EXPECT_EQ(isEarlyModel25Series(c.model, c.serial), c.earlyModel25);
    }
}

struct LabelCase {
    std::int16_t code;
    std::uint32_t serial;
    const char* label;
    const char* caption;
};

// Both texts are compared exactly, with their doubled and trailing spaces. The serial can swap the
// names: model 2 is "Ysmer" at 12000 but "Trevane +" at 11999 and 20000, while model 11 becomes
// "Trevane +" at 15000.
TEST(ModelLabels, LabelAndCaptionByCodeAndSerial) {
    const LabelCase cases[] = {
        {2, 11999, "Trevane +", "Pacemaker Programmer for Trevane+ 4471+ / 4472+"},
        {2, 12000, "Ysmer", "Pacemaker Programmer for Ysmer"},
        {2, 20000, "Trevane +", "Pacemaker Programmer for Trevane+ 4471+ / 4472+"},
        {11, 15000, "Trevane +", "Pacemaker Programmer for Trevane+ 4471+ / 4472+"},
        {11, 14999, "Ysmer", "Pacemaker Programmer for Ysmer "},
        {8, 0, "Quelo", "Quelo 5276+ VDD Multi programable Pacemaker"},
        {10, 0, "Quelo", "Quelo 5276+ VDD Multi programmable Pacemaker"},
        {6, 0, "Parvex", "Parvex  Cardiac Resynchronisation Therapy "},
        {9, 0, "Trevane-AM", " Trevane-AM (Auto Threshold Measure) "},
        {0, 0, "Unknown Model", "Unknown Model"},
        {46, 0, "Unknown Model", "Unknown Model"},
        {5, 0, "Halvor", "Halvor 3587+ Dual Chamber Pacemaker"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(modelLabel(c.code, c.serial), c.label);
        EXPECT_EQ(modelWindowCaption(c.code, c.serial), c.caption);
    }
    // Model 1 is in the catalogue yet has neither text, unlike a code without a row, which gets
    // "Unknown Model". Callers must therefore check for an empty result.
    EXPECT_FALSE(modelLabel(1, 0).has_value());
    EXPECT_FALSE(modelWindowCaption(1, 0).has_value());
}

}  // namespace

namespace {
// Model 25 gains the "AM" suffix from serial 3390 on, the same limit that ends its early series,
// so 3389 and 3390 have different name parts.
TEST(ModelCatalogue, LogNamePartsByModel) {
    struct Case {
        std::int16_t code;
        std::uint32_t serial;
        const char* folder;
        const char* prefix;
        const char* suffix;
    };
    const Case cases[] = {
        {28, 1234, "Halvor", "C", ""},    {25, 65535, "TrevaneR", "", "AM"}, {25, 3389, "TrevaneR", "", ""},
        {25, 3390, "TrevaneR", "", "AM"}, {9, 1, "Trevane", "", ""},         {21, 1, "DaDeza", "T", ""},
        {13, 1, "SobraneR", "", "AM"},    {10, 1, "Quelo", "", ""},          {11, 1, "YSMER", "", ""},
    };
    for (const auto& c : cases) {
        const auto parts = logNameParts(c.code, c.serial);
        // The parts are read through the optional below, so an empty one must end the test first.
        ASSERT_TRUE(parts.has_value()) << c.code;
        EXPECT_EQ(parts->folder, c.folder);
        EXPECT_EQ(parts->prefix, c.prefix);
        EXPECT_EQ(parts->suffix, c.suffix);
    }
    // Codes without a catalogue row give no parts at all, not parts with empty texts, which are
    // valid values for the prefix and suffix.
    EXPECT_FALSE(logNameParts(0, 1).has_value());
    EXPECT_FALSE(logNameParts(14, 1).has_value());
    EXPECT_EQ(logEntryLength(19), 189u);
    EXPECT_EQ(logEntryLength(25), 149u);
}
}  // namespace
