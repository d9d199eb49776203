#include "services/longevity_layout.h"

#include <initializer_list>

#include "model/model_catalogue.h"
#include "platform/text_table.h"

namespace longevity {

namespace {

// Model groups the layout tells apart. They stand for the catalogue's named
// traits until those are available to every subsystem.
bool isDualChamberModel(std::int16_t m) {
    const auto f = modelFamily(m);
    return f == ModelFamily::D || f == ModelFamily::DR || m == 21 || m == 28;
}
bool isOlderDualModel(std::int16_t m) { return modelFamily(m) == ModelFamily::D; }
bool isVddModel(std::int16_t m) { return m == 8 || m == 10; }
bool hasLvChannelModel(std::int16_t m) { return m == 6 || m == 21; }

bool isOneOf(std::string_view mode, std::initializer_list<std::string_view> set) {
    for (auto m : set)
        if (m == mode) return true;
    return false;
}

std::string text(int id) { return numberedText(static_cast<std::int16_t>(id)); }

}  // namespace

LongevityCaptions longevityCaptions() {
    return {text(kTextLife) + " " + text(kTextCalculation), text(kTextParameter),
            text(kTextEstimated) + " " + text(kTextLife), text(kTextRemaining) + " " + text(kTextLife)};
}

LongevityRows longevityRows(std::int16_t modelCode, std::string_view mode, bool bivOn) {
    LongevityRows rows;
    if (!isDualChamberModel(modelCode)) return rows;
    rows.pwLabel = "A PW";
    rows.ampLabel = "A AMP";
    bool ventricle = false;
    bool atrium = false;
    if (isVddModel(modelCode)) {
        ventricle = isOneOf(mode, {"VVI", "VOO", "VVT", "VDD"});
    } else if (isOlderDualModel(modelCode) && !hasLvChannelModel(modelCode)) {
        // the older dual-chamber models without rate response or LV lead
        ventricle = isOneOf(mode, {"VVI", "VOO", "VVT", "VDD", "DDD", "DOO", "DDI"});
        atrium = isOneOf(mode, {"AAI", "AOO", "AAT", "DDD", "DOO", "DDI"});
    } else {
        ventricle = isOneOf(mode, {"VVI", "VOO", "VVT", "VDD", "VVIR", "VOOR", "VVTR", "VDDR", "DDD", "DOO", "DDI",
                                   "DVI", "DDDR", "DOOR", "DDIR", "DVIR"});
        atrium = isOneOf(mode, {"AAI", "AOO", "AAT", "AAIR", "AOOR", "AATR", "DDD", "DOO", "DDI", "DVI", "DDDR", "DOOR",
                                "DDIR", "DVIR"});
    }
    rows.firstRow = atrium;
    rows.vRow = ventricle;
    rows.lvRow = hasLvChannelModel(modelCode) && bivOn;
    return rows;
}

}  // namespace longevity
