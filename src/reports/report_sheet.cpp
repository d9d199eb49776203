/*
 * Converts twips and looks up the sheet's controls by name. The accessors go through find(), a
 * linear search for the first exact match, so a missing control reads as empty and hidden instead
 * of failing.
 */
#include "reports/report_sheet.h"

#include <algorithm>
#include <utility>

namespace report {

double twipsToMillimetres(int twips) { return twips * kMillimetresPerInch / kTwipsPerInch; }

// 20 twips make a point: 1440 give 72.
double twipsToPoints(int twips) {
    constexpr double kPointsPerInch = 72.0;
    return twips * kPointsPerInch / kTwipsPerInch;
}

std::string arrayName(std::string_view array, int index) {
    return std::string(array) + "(" + std::to_string(index) + ")";
}

const SheetControl* ReportSheet::find(std::string_view name) const {
    const auto it =
        std::find_if(controls.begin(), controls.end(), [&](const SheetControl& c) { return c.name == name; });
    return it == controls.end() ? nullptr : &*it;
}

SheetControl* ReportSheet::find(std::string_view name) {
    // as_const selects the const overload; without it this would call itself. The cast is sound
    // because the sheet is not const here.
    return const_cast<SheetControl*>(std::as_const(*this).find(name));
}

std::string ReportSheet::textOf(std::string_view name) const {
    const SheetControl* c = find(name);
    return c ? c->text : std::string();
}

bool ReportSheet::isVisible(std::string_view name) const {
    const SheetControl* c = find(name);
    return c && c->visible;
}

PatientSheet ReportSheet::patient() const {
    PatientSheet sheet;
    for (std::size_t i = 0; i < kPatientFieldCount; ++i) sheet.fields[i] = textOf(kPatientFieldNames[i]);
    return sheet;
}

void ReportSheet::setPatient(const PatientSheet& sheet) {
    // A field whose box is missing is skipped.
    for (std::size_t i = 0; i < kPatientFieldCount; ++i)
        if (SheetControl* c = find(kPatientFieldNames[i])) c->text = sheet.fields[i];
}

}  // namespace report
