// What opening a saved log and double-clicking a row load, by header code,
// first entry and row entry.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <vector>

#include "cmdlog/cmdlog_open.h"
#include "cmdlog/cmdlog_record.h"

namespace {

std::vector<std::uint8_t> olderEntry(std::uint8_t type) {
    CmdLogRec rec;
    for (std::size_t i = 0; i < rec.Para.size(); ++i) rec.Para[i] = static_cast<std::uint8_t>(0x30 + i);
    rec.RecType = type;
    const auto b = rec.bytes();
    return {b.begin(), b.end()};
}

std::vector<std::uint8_t> newerEntry(std::uint8_t type) {
    CmdLogRecN rec;
    for (std::size_t i = 0; i < rec.Data.size(); ++i) rec.Data[i] = static_cast<std::uint8_t>(0x80 + i);
    rec.RecType = type;
    const auto b = rec.bytes();
    return {b.begin(), b.end()};
}

std::vector<std::uint8_t> seq(std::uint8_t from, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(from + i);
    return out;
}

TEST(CmdLogOpen, NewerLogs) {
    const auto interrog = newerEntry(1);
    auto plan = planLogOpen({28, 4, 210}, std::span<const std::uint8_t>(interrog), 28);
    EXPECT_EQ(plan.modelCode, 28);
    EXPECT_FALSE(plan.loadDefaults);
    EXPECT_EQ(plan.para, seq(0x80, 25));

    const auto error = newerEntry(0);
    const struct {
        std::uint8_t code;
        int menu;
    } cases[] = {{28, 14}, {21, 17}, {19, 18}, {16, 19}};
    for (const auto& c : cases) {
        plan = planLogOpen({c.code, 0, 1}, std::span<const std::uint8_t>(error), c.code);
        EXPECT_EQ(plan.modelCode, c.code);
        EXPECT_TRUE(plan.loadDefaults);
        EXPECT_EQ(plan.modelMenuIdx, c.menu);
        EXPECT_TRUE(plan.para.empty());
    }
    // A log holding only its header loads the defaults too.
    plan = planLogOpen({21, 0, 1}, std::nullopt, 21);
    EXPECT_TRUE(plan.loadDefaults);
    EXPECT_EQ(plan.modelMenuIdx, 17);
}

TEST(CmdLogOpen, OlderLogWithParameterEntryTakesTheMappedModel) {
    // mapped: what the log-header lookup gives for code 14 and the serial.
    const struct {
        std::uint8_t type;
        int mapped;
        int model;
        bool unknown;
        bool params;
    } cases[] = {
        {1, 2, 2, false, true},    // code 14, serial 12345
        {2, 1, 1, true, false},    // code 14, serial 55000: Unknown Model
        {8, 14, 14, false, true},  // code 14, serial 45000: no model, still decoded
    };
    for (const auto& c : cases) {
        const auto first = olderEntry(c.type);
        const auto plan = planLogOpen({14, 0x30, 0x39}, std::span<const std::uint8_t>(first), c.mapped);
        EXPECT_EQ(plan.modelCode, c.model);
        EXPECT_EQ(plan.unknownModel, c.unknown);
        EXPECT_EQ(!plan.para.empty(), c.params);
        EXPECT_FALSE(plan.loadDefaults);
        if (c.params) {
            EXPECT_EQ(plan.para, seq(0x30, 16));
        }
    }
}

TEST(CmdLogOpen, OlderLogWithOtherFirstEntryLoadsDefaultsOfTheHeaderCode) {
    const auto first = olderEntry(0);
    const struct {
        std::uint8_t code;
        bool defaults;
        std::optional<std::uint8_t> image30;
        bool clearHys;
    } cases[] = {
        {2, true, {}, false},   {3, true, {}, false},    {4, true, {}, false},  {5, true, 128, false},
        {6, true, 52, false},   {7, true, 52, false},    {8, true, 52, false},  {9, true, {}, false},
        {10, true, 128, false}, {11, true, {}, false},   {12, true, {}, false}, {24, true, {}, false},
        {13, true, {}, true},   {25, true, {}, true},    {27, true, {}, true},  {29, true, {}, true},
        {30, true, {}, true},   {0, false, {}, false},   {1, false, {}, false}, {14, false, {}, false},
        {46, false, {}, false}, {200, false, {}, false},
    };
    for (const auto& c : cases) {
        // The mapped model must not matter here: the code is a model code.
        const auto plan = planLogOpen({c.code, 255, 255}, std::span<const std::uint8_t>(first), 77);
        EXPECT_EQ(plan.modelCode, c.code);
        EXPECT_EQ(plan.loadDefaults, c.defaults) << int(c.code);
        EXPECT_EQ(plan.paraImage30, c.image30) << int(c.code);
        EXPECT_EQ(plan.clearRateHys, c.clearHys) << int(c.code);
        EXPECT_TRUE(plan.para.empty());
        EXPECT_FALSE(plan.modelMenuIdx.has_value());
    }
}

TEST(CmdLogOpen, RowDoubleClick) {
    using K = RowLoadPlan::Kind;
    const struct {
        std::uint8_t headerCode;
        std::vector<std::uint8_t> entry;
        K kind;
        std::vector<std::uint8_t> para;
    } cases[] = {
        {28, newerEntry(1), K::Params, seq(0x80, 25)},
        {16, newerEntry(8), K::Params, seq(0x80, 25)},
        {21, newerEntry(61), K::NewerStatistics, {}},
        {19, newerEntry(66), K::NewerStatistics, {}},
        {28, newerEntry(5), K::NoData, {}},
        {28, newerEntry(9), K::NoData, {}},
        {25, olderEntry(2), K::Params, seq(0x30, 16)},
        {6, olderEntry(9), K::OlderStatistics, {}},
        {6, olderEntry(61), K::NoData, {}},
        {25, olderEntry(0), K::NoData, {}},
    };
    for (const auto& c : cases) {
        const auto plan = planRowLoad(c.headerCode, std::span<const std::uint8_t>(c.entry));
        EXPECT_EQ(plan.kind, c.kind) << int(c.headerCode);
        EXPECT_EQ(plan.para, c.para);
    }
    EXPECT_EQ(planRowLoad(28, std::nullopt).kind, K::NoData);
}

TEST(CmdLogOpen, SerialLabelsAndChosenPaths) {
    EXPECT_EQ(serialLabelFor(28, 1234), "C 1234");
    EXPECT_EQ(serialLabelFor(21, 77), "T 77");
    EXPECT_EQ(serialLabelFor(19, 5), "R 5");
    EXPECT_EQ(serialLabelFor(16, 0), "P 0");
    EXPECT_EQ(serialLabelFor(25, 65535), " 65535");

    const struct {
        std::string path, name, base;
    } cases[] = {
        {"/r/Halvor/C1234.iex", "C1234", "/r/Halvor/C1234"},
        {"/r/my.logs/x.y.mex", "x.y", "/r/my.logs/x.y"},
        {"/r/my.logs/plain", "plain", "/r/my.logs/plain"},
        {"C:\\LogFiles\\Trevane\\P77.thx", "P77", "C:\\LogFiles\\Trevane\\P77"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logNameOfPath(c.path), c.name);
        EXPECT_EQ(logBaseOfPath(c.path), c.base);
    }
}

}  // namespace
