// File names of the per-pacemaker logs by model code and serial number.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cmdlog/cmdlog_path.h"

namespace fs = std::filesystem;

namespace {

TEST(CmdLogPath, NameByModelAndSerial) {
    struct Case {
        int model;
        int serial;
        std::string folder;
        std::string name;
    };
    const std::vector<Case> cases = {
        {28, 1234, "Halvor", "C1234"},  {25, 65535, "TrevaneR", "65535AM"},
        {25, 3389, "TrevaneR", "3389"}, {25, 3390, "TrevaneR", "3390AM"},
        {21, 77, "DaDeza", "T77"},      {16, 77, "Trevane", "P77"},
        {19, 0, "TrevaneR", "R0"},      {1, 5, "Trevane", "5"},
        {2, 5, "Trevane", "5"},         {3, 5, "Trevane", "5"},
        {9, 5, "Trevane", "5"},         {4, 5, "Miroka", "5"},
        {5, 5, "Halvor", "5"},          {7, 5, "Halvor", "5"},
        {12, 5, "Halvor", "5"},         {24, 5, "Halvor", "5"},
        {6, 5, "DaDeza", "5"},          {8, 5, "Quelo", "5"},
        {10, 5, "Quelo", "5"},          {11, 5, "YSMER", "5"},
        {13, 5, "SobraneR", "5AM"},     {27, 5, "Trevane", "5AM"},
        {29, 5, "Miroka", "5AM"},       {30, 65535, "YSMER", "65535AM"},
    };
    for (const auto& c : cases) {
        const auto name = logNameFor(c.model, static_cast<std::uint16_t>(c.serial));
        ASSERT_TRUE(name.has_value()) << c.model;
        EXPECT_EQ(name->folder, c.folder) << c.model << "/" << c.serial;
        EXPECT_EQ(name->name, c.name) << c.model << "/" << c.serial;
    }
    for (int none : {0, 14, 15, 17, 18, 20, 22, 23, 26, 31, 46, -1})
        EXPECT_FALSE(logNameFor(none, 1234).has_value()) << none;
}

TEST(CmdLogPath, FullPathsUnderTheRoot) {
    const fs::path root = "/data/LogFiles";
    const auto base = logFileBase(root, *logNameFor(28, 1234));
    EXPECT_EQ(withExtension(base, kExtCmdLog), fs::path("/data/LogFiles/Halvor/C1234.iex"));
    EXPECT_EQ(withExtension(base, kExtEcgLog), fs::path("/data/LogFiles/Halvor/C1234.mex"));
    EXPECT_EQ(withExtension(fs::path("/x/my.old.log"), kExtThrLog), fs::path("/x/my.old.log.thx"));
}

}  // namespace
