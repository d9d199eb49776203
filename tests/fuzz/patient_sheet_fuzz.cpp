// Any bytes as a saved patient sheet (.imd): the reader must never read past
// a buffer or crash, every field it gives fits its slot, and a sheet read
// back can be saved again. The fields then go through the report
// sheet and its thermal printout, as a clinician's next opening would.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "reports/patient_sheet_file.h"
#include "reports/report_design.h"
#include "reports/report_printing.h"

namespace {

const std::filesystem::path& scratchFile() {
    static const std::filesystem::path p =
        std::filesystem::temp_directory_path() / ("patient_sheet_fuzz_" + std::to_string(::getpid()) + ".imd");
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace report;
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const PatientSheetRead read = readPatientSheetFile(scratchFile());
    const auto direct = decodePatientRecord(std::span<const std::uint8_t>(data, size));
    if (direct.has_value() != (read.status == PatientSheetRead::Status::Read)) __builtin_trap();
    if (!direct) return 0;
    if (read.sheet != *direct) __builtin_trap();
    for (std::size_t i = 0; i < kPatientFieldCount; ++i)
        if (direct->fields[i].size() > kPatientFieldSlots[i].width) __builtin_trap();

    // Saving the sheet again gives a record that reads back.
    if (!decodePatientRecord(encodePatientRecord(*direct))) __builtin_trap();

    static const ReportSheet design = designReportSheet("01/01/24");
    ReportSheet sheet = design;
    sheet.setPatient(*direct);
    for (const ThermalGroup& group : thermalReportGroups(sheet))
        if (!thermalGroupRequest(group.text).valid()) __builtin_trap();
    return 0;
}
