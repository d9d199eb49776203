#pragma once
// The patient sheet file (.imd) beside each pacemaker's command log: one
// record of 235 bytes holding the 17 texts of the patient sheet, each
// scrambled with the log texts' key and padded with blanks to its field's
// width. Also the report's file names: the patient file and the default
// names of the PDF and JPEG exports share the command log's folder and base
// name.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cmdlog/cmdlog_path.h"
#include "reports/report_sheet.h"

namespace report {

// ---- The record
using PatientRecord = std::array<std::uint8_t, kPatientSheetRecLen>;

struct PatientFieldSlot {
    std::size_t offset;
    std::size_t width;
};
// Where each field lies in the record, indexed by PatientField.
inline constexpr std::array<PatientFieldSlot, kPatientFieldCount> kPatientFieldSlots = {{
    {0, 15},    // pname
    {15, 15},   // drname
    {30, 25},   // hname
    {55, 20},   // ldsrno
    {75, 20},   // Vldsrno
    {95, 20},   // LVldsrno
    {115, 6},   // thrimpl
    {121, 6},   // Vthrimpl
    {127, 6},   // LVthrimpl
    {133, 6},   // thr3mnth
    {139, 6},   // Vthr3mnth
    {145, 6},   // LVthr3mnth
    {151, 12},  // impldt
    {163, 8},   // aimp
    {171, 8},   // vimp
    {179, 6},   // lvimp
    {185, 50},  // txtRemark
}};

// Each text trimmed and scrambled, left-aligned in its field, padded with
// blanks or cut at the field's width. Texts are single-byte (Latin-1).
PatientRecord encodePatientRecord(const PatientSheet& sheet);

// One field read back: only the padding blanks on the right are removed
// before unscrambling (so a first character whose scrambled form is a blank
// survives), then the text is trimmed.
std::string decodePatientField(std::span<const std::uint8_t> field);

// The sheet a file's bytes hold; none for an empty file. A file cut short
// reads its missing bytes as padding; bytes after the record are ignored.
std::optional<PatientSheet> decodePatientRecord(std::span<const std::uint8_t> fileBytes);

// ---- File names
// The patient file of a pacemaker: <root>/<family folder>/<letter><serial><"AM">.imd.
// None for a model code the naming rule does not list (no model identified,
// or a code no model has): such a pacemaker has no patient file of its own.
std::optional<std::filesystem::path> patientSheetPath(const std::filesystem::path& root, int modelCode,
                                                      std::uint16_t serial);
// The default name of a report export: the pacemaker's base name with `ext`
// (".PDF", ".jpg"); the bare log root for a model code the rule does not list.
std::filesystem::path defaultReportName(const std::filesystem::path& root, int modelCode, std::uint16_t serial,
                                        std::string_view ext);

// ---- Reading and writing the file
struct PatientSheetRead {
    enum class Status : std::uint8_t {
        Read,    // the sheet holds the file's texts
        NoFile,  // no patient file yet (or an empty one): nothing to show
        Failed,  // the file exists but could not be read (see error)
    };
    Status status = Status::NoFile;
    PatientSheet sheet;
    std::string error;
};
PatientSheetRead readPatientSheetFile(const std::filesystem::path& path);

struct PatientSheetWrite {
    bool ok = false;
    std::string error;
};
// Writes the record as the whole file. The record goes to a temporary file
// beside it first, which then replaces the old file, so a failed or killed
// write never leaves a half-written sheet behind. A new file is readable by
// its owner only. The folder must exist.
PatientSheetWrite writePatientSheetFile(const std::filesystem::path& path, const PatientSheet& sheet);

// ---- The patient sheet of a pacemaker
// Told instead of reading or saving when the pacemaker is not identified
// (its model code has no file name), so nothing lands in another
// pacemaker's file.
inline constexpr std::string_view kUnidentifiedSheetText =
    "The pacemaker is not identified: its patient sheet cannot be read or saved.";

struct PatientSheetLoad {
    enum class Status : std::uint8_t {
        Read,          // `sheet` holds the file's texts
        NoFile,        // no patient file yet: the sheet keeps its design texts
        Unidentified,  // no file name for this model code: tell kUnidentifiedSheetText
        Failed,        // the file could not be read: tell `error`
    };
    Status status = Status::NoFile;
    PatientSheet sheet;
    std::string error;
};
// The patient sheet of the pacemaker `modelCode`/`serial` under `root`.
PatientSheetLoad loadPatientSheet(const std::filesystem::path& root, int modelCode, std::uint16_t serial);

struct PatientSheetSave {
    enum class Status : std::uint8_t { Saved, Unidentified, Failed };
    Status status = Status::Failed;
    std::filesystem::path path;  // the file written
    std::string error;           // Failed: what went wrong
};
// Stores the sheet as the patient file of the pacemaker `modelCode`/`serial`;
// nothing is written for an unidentified pacemaker.
PatientSheetSave savePatientSheet(const std::filesystem::path& root, int modelCode, std::uint16_t serial,
                                  const PatientSheet& sheet);

}  // namespace report
