/*
 * Finds an unused name for a JPEG picture and writes a bitmap under it without replacing a file.
 * The name search only asks its callback and creates nothing, so the name it returns is not
 * reserved, and the writing step still handles a file that has appeared there meanwhile. Callers
 * must check the empty optional and the `ok` flag.
 */
#include "reports/report_jpeg_export.h"

#include <algorithm>
#include <cctype>

#include "docwriters/jpeg_encoder.h"

namespace report {

namespace {

constexpr std::string_view kJpegExtension = ".jpg";

// Removes blanks only, not tabs; a text of nothing but blanks gives an empty string.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

// Where ".jpg" (any letter case) first stands in the file name after `from`.
std::size_t findExtension(const std::string& path, std::size_t from) {
    // The search runs on a lower-case copy of the same length, so the position found also fits the
    // original path.
    std::string lower = path;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(kJpegExtension, from);
}

}  // namespace

std::optional<std::string> freeJpegName(const std::string& chosen,
                                        const std::function<bool(const std::string&)>& exists) {
    std::string path = trimmed(chosen);
    for (int n = 0; exists(path); ++n) {
        if (n >= kMaxJpegNameNumber) return std::nullopt;
        const std::size_t slash = path.find_last_of('/');
        const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
        // Round 0 cuts at the extension, since an underscore may belong to the chosen name. Later
        // rounds cut at the underscore added before: with n = 1, report_1.jpg is cut to report and
        // becomes report_2.jpg.
        std::size_t cut = n == 0 ? findExtension(path, nameStart) : path.rfind('_');
        if (cut == std::string::npos || cut < nameStart) cut = path.size();
        path = trimmed(trimmed(path.substr(0, cut)) + "_" + std::to_string(n + 1) + std::string(kJpegExtension));
    }
    return path;
}

JpegWriteResult writeJpegFile(const dib::cImage& picture, const std::string& path, NewFileAccess access) {
    JpegWriteResult r;
    if (!picture.HasBitmap()) {
        r.error = "there is no picture";
        return r;
    }
    jpeg::cJpeg encoder;
    if (encoder.SampleHDC(picture, picture.Width(), picture.Height(), 0, 0) != 0) {
        r.error = "the picture could not be encoded";
        return r;
    }
    switch (encoder.SaveFile(path, access)) {
        case jpeg::cJpeg::kSaved:
            r.ok = true;
            break;
        case jpeg::cJpeg::kEmptyName:
            r.error = "no file name was given";
            break;
        // Reached when the file appeared after the name was found free.
        case jpeg::cJpeg::kFileExists:
            r.error = path + " exists already";
            break;
        default:
            r.error = encoder.LastError().Description.empty() ? "the file could not be written"
                                                              : encoder.LastError().Description;
            break;
    }
    return r;
}

}  // namespace report
