#pragma once
// The JPEG export of the report window (Save As JPG), its parts without the
// window: the free-name rule that never replaces an existing picture, and the
// encoding of a captured bitmap into a JPEG file by the program's encoder,
// with the encoder's and the file's results checked.
#include <functional>
#include <optional>
#include <string>

#include "docwriters/dib_image.h"
#include "platform/file_writes.h"

namespace report {

inline constexpr const char* kJpegExportTitle = "Save As JPG";
inline constexpr const char* kJpegNotWrittenText = "The JPEG picture could not be written:";
// The most numbered names tried before the export gives up.
inline constexpr int kMaxJpegNameNumber = 255;

// The name the picture is written under: the chosen name when no file has it;
// otherwise an underscore and the first free number go in place of its
// ".jpg" (found in any letter case; a name without it gets the number at its
// end), or in place of the number after the last underscore:
// report.jpg -> report_1.jpg -> report_2.jpg, a_b.jpg -> a_b_1.jpg. Only the
// file's own name changes, never its folder. None when 255 numbered names are
// taken. `exists` tells whether a file of that name exists.
std::optional<std::string> freeJpegName(const std::string& chosen,
                                        const std::function<bool(const std::string&)>& exists);

struct JpegWriteResult {
    bool ok = false;
    std::string error;  // why not, for the user
};
// Encodes the whole bitmap with the encoder's default quality and sampling
// and writes it as a new file at `path` (an existing file is not replaced),
// whole or not at all; `access` as for FileReplacement.
JpegWriteResult writeJpegFile(const dib::cImage& picture, const std::string& path,
                              NewFileAccess access = NewFileAccess::Default);

}  // namespace report
