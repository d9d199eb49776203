/*
 * Picks the longevity window's captions from the numbered texts and decides from model, mode and
 * bi-ventricular state which parameter rows it shows.
 */
#include "services/longevity_layout.h"

#include <initializer_list>

#include "model/model_catalogue.h"
#include "platform/text_table.h"

namespace longevity {

namespace {

bool isOneOf(std::string_view mode, std::initializer_list<std::string_view> set) {
    for (auto m : set)
        if (m == mode) return true;
    return false;
}

std::string text(int id) { return numberedText(static_cast<std::int16_t>(id)); }

}  // namespace

// The order must follow the fields of LongevityCaptions; all four are strings, so a swap would
// still compile.
LongevityCaptions longevityCaptions() {
    return {text(kTextLife) + " " + text(kTextCalculation), text(kTextParameter),
            text(kTextEstimated) + " " + text(kTextLife), text(kTextRemaining) + " " + text(kTextLife)};
}

LongevityRows longevityRows(std::int16_t modelCode, std::string_view mode, bool bivOn) {
    LongevityRows rows;
    // Single-chamber models leave with the defaults: first row shown, labelled "PW" and "AMP".
    if (!isDualChamber(modelCode)) return rows;
    rows.pwLabel = "A PW";
    rows.ampLabel = "A AMP";
    bool ventricle = false;
    bool atrium = false;
    if (isVdd(modelCode)) {
        // atrium stays false here, which hides the first row, just as averageCurrent leaves the
        // atrial current of VDD models at 0.
        ventricle = isOneOf(mode, {"VVI", "VOO", "VVT", "VDD"});
    } else if (isOlderDual(modelCode) && !hasLvChannel(modelCode)) {
        // the older dual-chamber models without rate response or LV lead
        ventricle = isOneOf(mode, {"VVI", "VOO", "VVT", "VDD", "DDD", "DOO", "DDI"});
        atrium = isOneOf(mode, {"AAI", "AOO", "AAT", "DDD", "DOO", "DDI"});
    } else {
        ventricle = isOneOf(mode, {"VVI", "VOO", "VVT", "VDD", "VVIR", "VOOR", "VVTR", "VDDR", "DDD", "DOO", "DDI",
                                   "DVI", "DDDR", "DOOR", "DDIR", "DVIR"});
        atrium = isOneOf(mode, {"AAI", "AOO", "AAT", "AAIR", "AOOR", "AATR", "DDD", "DOO", "DDI", "DVI", "DDDR", "DOOR",
                                "DDIR", "DVIR"});
    }
    // Replaces the default of true, so a mode in neither list, such as "ODO", hides both rows.
    rows.firstRow = atrium;
    rows.vRow = ventricle;
    rows.lvRow = hasLvChannel(modelCode) && bivOn;
    return rows;
}

}  // namespace longevity
