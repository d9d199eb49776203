#pragma once
// Which saved files the main window hands to the desktop's viewer: reports
// and pictures only, judged by how the name ends, so that a name such as
// "x.pdf.exe" is never opened.
#include <string_view>

constexpr bool endsWithNoCase(std::string_view s, std::string_view tail) {
    if (s.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char a = s[s.size() - tail.size() + i], b = tail[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

constexpr bool isViewableReportName(std::string_view name) {
    return endsWithNoCase(name, ".pdf") || endsWithNoCase(name, ".jpg");
}
