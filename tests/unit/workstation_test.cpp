// A workstation's host name as part of a file name: nothing of it can name
// another folder or a file elsewhere (no separator, no dot, no byte a file
// system refuses), its length is bounded, and distinct host names stay
// distinct, also where a file system does not tell upper from lower case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "platform/workstation.h"

namespace {

std::string folded(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

TEST(Workstation, AHostNameBecomesASafeFileNameOfItsOwn) {
    const struct {
        const char* name;
        std::string host;
        std::string fileName;
    } cases[] = {
        {"plain", "ws1", "ws1"},
        {"hyphen and digits", "ws-10", "ws-10"},
        {"upper case", "WS1", "_57_531"},
        {"domain", "ws1.clinic", "ws1_2Eclinic"},
        {"parent folder", "..", "_2E_2E"},
        {"separator", "a/b", "a_2Fb"},
        {"what a separator becomes", "a_2Fb", "a_5F2_46b"},
        {"backslash and space", "a\\b c", "a_5Cb_20c"},
        {"control and high bytes", std::string("a\0\n\xff", 4), "a_00_0A_FF"},
        {"empty", "", "_"},
    };
    std::set<std::string> seen;
    std::set<std::string> seenFolded;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = workstationFileName(c.host);
        EXPECT_EQ(name, c.fileName);
        EXPECT_FALSE(name.empty());
        EXPECT_LE(name.size(), kWorkstationFileNameMax);
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-_ABCDEF~"), std::string::npos) << name;
        EXPECT_TRUE(seen.insert(name).second) << "given twice: " << name;
        EXPECT_TRUE(seenFolded.insert(folded(name)).second) << "given twice but for case: " << name;
    }
    // As long as the system keeps one, each byte written out: kept whole.
    std::string longestName;
    for (int k = 0; k < 64; ++k) longestName += "_57";
    EXPECT_EQ(workstationFileName(std::string(64, 'W')), longestName);
    EXPECT_LE(longestName.size(), kWorkstationFileNameMax);

    // Longer than any the system keeps: cut, and told apart by a digest of
    // the whole, also when they differ only at the end.
    const std::string longer(100, 'W');
    const std::string a = workstationFileName(longer + "a");
    const std::string b = workstationFileName(longer + "b");
    EXPECT_LE(a.size(), kWorkstationFileNameMax);
    EXPECT_NE(a.find('~'), std::string::npos);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.substr(0, a.find('~')).size() % 3, 0u) << "cut inside a byte's writing: " << a;
}
