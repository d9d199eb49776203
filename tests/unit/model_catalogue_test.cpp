#include <gtest/gtest.h>

#include "model/model_catalogue.h"

namespace {

struct FromCodeCase {
    std::uint8_t code;
    std::uint16_t serial;
    std::int16_t fromInterrogation;
    std::int16_t fromLogHeader;
};

TEST(ModelFromCode, MapsTelemetryCodeAndSerialBySource) {
    const FromCodeCase cases[] = {
        {6, 41500, 10, 10}, {6, 41000, 5, 5},   {6, 42000, 5, 5},   {6, 100, 5, 5},
        {14, 50001, 1, 1},  {14, 50000, 0, 14}, {14, 9999, 0, 14},  {14, 10000, 0, 14},
        {14, 45000, 0, 14}, {14, 40000, 0, 14}, {14, 8000, 0, 14},  {14, 7999, 2, 2},
        {14, 8001, 9, 9},   {14, 12000, 2, 2},  {14, 25000, 3, 3},  {14, 35000, 4, 4},
        {46, 12000, 9, 46}, {46, 9999, 9, 9},   {9, 0, 11, 11},     {26, 5, 6, 6},
        {5, 1234, 0, 5},    {7, 1, 7, 7},       {8, 1, 8, 8},       {28, 1, 28, 28},
        {16, 1, 16, 16},    {99, 1, 0, 99},     {12, 65535, 12, 12}, {30, 0, 30, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " serial " << c.serial);
        EXPECT_EQ(model_from_code(c.code, c.serial, CodeSource::Interrogation), c.fromInterrogation);
        EXPECT_EQ(model_from_code(c.code, c.serial, CodeSource::LogHeader), c.fromLogHeader);
    }
}

TEST(ModelCatalogue, RowsAgreeWithMenuAndFamilies) {
    for (std::size_t i = 0; i < ModelMenu.size(); ++i) {
        const ModelInfo* row = modelInfo(ModelMenu[i].modelCode);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->menuIndex, static_cast<int>(i)) << ModelMenu[i].caption;
    }
    for (std::int16_t code : {0, 14, 15, 17, 18, 20, 22, 23, 26, 46}) {
        EXPECT_EQ(modelInfo(code), nullptr) << code;
    }
    EXPECT_EQ(modelFamily(1), ModelFamily::S);
    EXPECT_EQ(modelFamily(10), ModelFamily::D);
    EXPECT_EQ(modelFamily(24), ModelFamily::DR);
    EXPECT_EQ(modelFamily(27), ModelFamily::SR);
    EXPECT_EQ(modelFamily(21), ModelFamily::N);
    EXPECT_TRUE(isNewFamily(16));
    EXPECT_FALSE(isNewFamily(12));
    EXPECT_EQ(modelInfo(9)->telemetryCode, 46);
    EXPECT_EQ(modelInfo(6)->telemetryCode, 26);
    EXPECT_EQ(modelInfo(1)->menuIndex, -1);
    EXPECT_EQ(modelInfo(28)->statistics, StatisticsWindow::fStat_N);
    // Every model the catalogue maps to is reachable from a known telemetry code.
    for (const auto& row : ModelCatalogue) EXPECT_TRUE(isKnownTelemetryCode(row.telemetryCode));
    EXPECT_FALSE(isKnownTelemetryCode(15));
}

struct LabelCase {
    std::int16_t code;
    std::uint32_t serial;
    const char* label;
    const char* caption;
};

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
    EXPECT_FALSE(modelLabel(1, 0).has_value());
    EXPECT_FALSE(modelWindowCaption(1, 0).has_value());
}

}  // namespace

namespace {
TEST(ModelCatalogue, LogNamePartsByModel) {
    struct Case {
        std::int16_t code;
        std::uint32_t serial;
        const char* folder;
        const char* prefix;
        const char* suffix;
    };
    const Case cases[] = {
        {28, 1234, "Halvor", "C", ""},   {25, 65535, "TrevaneR", "", "AM"}, {25, 3389, "TrevaneR", "", ""},
        {25, 3390, "TrevaneR", "", "AM"}, {9, 1, "Trevane", "", ""},        {21, 1, "DaDeza", "T", ""},
        {13, 1, "SobraneR", "", "AM"},   {10, 1, "Quelo", "", ""},          {11, 1, "YSMER", "", ""},
    };
    for (const auto& c : cases) {
        const auto parts = logNameParts(c.code, c.serial);
        ASSERT_TRUE(parts.has_value()) << c.code;
        EXPECT_EQ(parts->folder, c.folder);
        EXPECT_EQ(parts->prefix, c.prefix);
        EXPECT_EQ(parts->suffix, c.suffix);
    }
    EXPECT_FALSE(logNameParts(0, 1).has_value());
    EXPECT_FALSE(logNameParts(14, 1).has_value());
    EXPECT_EQ(logEntryLength(19), 189u);
    EXPECT_EQ(logEntryLength(25), 149u);
}
}  // namespace
