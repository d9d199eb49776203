#pragma once
// The entries of the command log in use added since a mark: runs that share
// one log root (a test binary, a soak) count only their own.
#include <string>
#include <vector>

#include "../gui/command_test_support.h"

class CommandLogMark {
public:
    CommandLogMark() : mark_(commandtest::logEntries().size()) {}

    // Texts of the entries added since the mark, oldest first.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        const auto all = commandtest::logEntries();
        for (std::size_t i = std::min(mark_, all.size()); i < all.size(); ++i)
            out.push_back(commandtest::entryText(all[i]));
        return out;
    }
    int count(const std::string& text) const {
        int n = 0;
        for (const std::string& t : texts()) n += t == text ? 1 : 0;
        return n;
    }

private:
    std::size_t mark_;
};
