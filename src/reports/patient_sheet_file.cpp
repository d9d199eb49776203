/*
 * Converts a patient sheet to and from its fixed-length scrambled record, and keeps that record in
 * a file named after the pacemaker's model code and serial. Loading derives the path, reads the
 * file and decodes the bytes; saving derives the same path, encodes the sheet and replaces the
 * file. Both stop before touching the disk when the model code yields no name. Failures come back
 * as a status or flag with an error text, and no state is kept between calls.
 */
#include "reports/patient_sheet_file.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "cmdlog/cmdlog_record.h"
#include "platform/file_writes.h"

namespace report {

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kPad = ' ';

bool isBlank(char c) { return c == ' '; }

// The second loop stops at b, so a text of blanks alone gives an empty string. Tabs and other
// white space stay.
std::string trimBlanks(std::string s) {
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

}  // namespace

PatientRecord encodePatientRecord(const PatientSheet& sheet) {
    PatientRecord record;
    record.fill(kPad);
    for (std::size_t i = 0; i < kPatientFieldCount; ++i) {
        const PatientFieldSlot slot = kPatientFieldSlots[i];
        // Scrambling comes before the text is placed in its slot, so the padding around it stays
        // plain blanks, which is what decodePatientField strips. Field 1, for example, takes bytes
        // 15 to 29.
        storeTextField(std::span(record).subspan(slot.offset, slot.width), scrambleText(sheet.fields[i]));
    }
    return record;
}

std::string decodePatientField(std::span<const std::uint8_t> field) {
    // The padding was stored unscrambled, so it must come off the raw bytes; after the XOR it
    // would no longer be blanks. A field of padding alone ends at 0 and gives an empty text.
    std::size_t end = field.size();
    while (end > 0 && field[end - 1] == kPad) --end;
    std::string text;
    text.reserve(end);
    for (std::size_t i = 0; i < end; ++i) text.push_back(static_cast<char>(field[i] ^ kLogTextKey));
    return trimBlanks(std::move(text));
}

std::optional<PatientSheet> decodePatientRecord(std::span<const std::uint8_t> fileBytes) {
    if (fileBytes.empty()) return std::nullopt;
    PatientRecord record;
    record.fill(kPad);
    // A file of 100 bytes fills the fields up to offset 95 whole and gives the field there its
    // first 5 bytes; the blanks already in the record make the later fields empty.
    const std::size_t n = std::min(fileBytes.size(), record.size());
    std::copy_n(fileBytes.begin(), n, record.begin());
    PatientSheet sheet;
    for (std::size_t i = 0; i < kPatientFieldCount; ++i) {
        const PatientFieldSlot slot = kPatientFieldSlots[i];
        sheet.fields[i] = decodePatientField(std::span(record).subspan(slot.offset, slot.width));
    }
    return sheet;
}

std::optional<fs::path> patientSheetPath(const fs::path& root, int modelCode, std::uint16_t serial) {
    const auto name = logNameFor(modelCode, serial);
    if (!name) return std::nullopt;
    return withExtension(logFileBase(root, *name), kExtPatientSheet);
}

fs::path defaultReportName(const fs::path& root, int modelCode, std::uint16_t serial, std::string_view ext) {
    const auto name = logNameFor(modelCode, serial);
    // Here the missing name is not an error: the caller gets the folder to start from, without a
    // file name or extension.
    if (!name) return root;
    return withExtension(logFileBase(root, *name), ext);
}

PatientSheetRead readPatientSheetFile(const fs::path& path) {
    PatientSheetRead out;
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return out;  // no file yet
    if (!fs::is_regular_file(status)) {
        out.status = PatientSheetRead::Status::Failed;
        out.error = "not a file: " + path.string();
        return out;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        out.status = PatientSheetRead::Status::Failed;
        out.error = "cannot open " + path.string();
        return out;
    }
    PatientRecord buffer{};
    in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    // A file shorter than the record sets the end-of-file and fail bits but not the bad bit, so it
    // is no error here; gcount then tells how much arrived.
    if (in.bad()) {
        out.status = PatientSheetRead::Status::Failed;
        out.error = "cannot read " + path.string();
        return out;
    }
    const auto got = static_cast<std::size_t>(in.gcount());
    // Only the bytes read are passed on. The buffer starts as zeros, not blanks, so handing over
    // all of it would turn the missing tail of a short file into text instead of padding, and an
    // empty file into a sheet.
    const auto sheet = decodePatientRecord(std::span(buffer).first(got));
    if (!sheet) return out;  // an empty file holds no sheet
    out.status = PatientSheetRead::Status::Read;
    out.sheet = *sheet;
    return out;
}

PatientSheetWrite writePatientSheetFile(const fs::path& path, const PatientSheet& sheet) {
    PatientSheetWrite out;
    const PatientRecord record = encodePatientRecord(sheet);
    FileReplacement file;
    if (!file.open(path, NewFileAccess::OwnerOnly)) {
        out.error = "cannot create " + path.string() + ": " + file.reason();
        return out;
    }
    // The commit runs only when the whole write succeeded, so a failed write does not get as far
    // as replacing the file at the path.
    if (!file.write(std::span(reinterpret_cast<const char*>(record.data()), record.size())) || !file.commit()) {
        out.error = "cannot write " + path.string() + ": " + file.reason();
        return out;
    }
    out.ok = true;
    return out;
}

PatientSheetLoad loadPatientSheet(const fs::path& root, int modelCode, std::uint16_t serial) {
    PatientSheetLoad out;
    const auto path = patientSheetPath(root, modelCode, serial);
    if (!path) {
        out.status = PatientSheetLoad::Status::Unidentified;
        return out;
    }
    PatientSheetRead read = readPatientSheetFile(*path);
    // In the cases other than Read the returned sheet stays as default-constructed, so the caller
    // must look at the status before using it.
    switch (read.status) {
        case PatientSheetRead::Status::Read:
            out.status = PatientSheetLoad::Status::Read;
            out.sheet = std::move(read.sheet);
            break;
        case PatientSheetRead::Status::NoFile:
            out.status = PatientSheetLoad::Status::NoFile;
            break;
        case PatientSheetRead::Status::Failed:
            out.status = PatientSheetLoad::Status::Failed;
            out.error = std::move(read.error);
            break;
    }
    return out;
}

PatientSheetSave savePatientSheet(const fs::path& root, int modelCode, std::uint16_t serial,
                                  const PatientSheet& sheet) {
    PatientSheetSave out;
    const auto path = patientSheetPath(root, modelCode, serial);
    if (!path) {
        out.status = PatientSheetSave::Status::Unidentified;
        return out;
    }
    // Set before the write, so a failed save still names the file it was meant for; for an
    // unidentified pacemaker the path stays empty.
    out.path = *path;
    const PatientSheetWrite write = writePatientSheetFile(*path, sheet);
    out.status = write.ok ? PatientSheetSave::Status::Saved : PatientSheetSave::Status::Failed;
    out.error = write.error;
    return out;
}

}  // namespace report
