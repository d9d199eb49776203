// Refreshes the panel for any model, any decoded image and any working and
// programmed sets (images are outside input): no lookup may leave its table,
// every refresh ends, and a second refresh of the same state stays silent.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdlib>

#include "model/model_catalogue.h"
#include "panel/panel_engine.h"

namespace {

void fill(ParamSet& set, const std::uint8_t*& data, std::size_t& size) {
    for (std::size_t i = 0; i < kParamFieldCount && size >= 2; ++i, data += 2, size -= 2)
        fieldRef(set, static_cast<ParamField>(i)) = static_cast<std::int16_t>(data[0] << 8 | data[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    RefreshFacts facts;
    facts.modelCode = static_cast<std::int16_t>(data[0] % 34);
    facts.pacerSerial = data[1] << 8 | data[2];
    facts.identified = facts.pacerSerial != 65535;
    facts.startupEriPacer = data[3] & 1;
    PanelRun run;
    run.rateHysOn = data[3] & 2;
    run.avHysOn = data[3] & 4;
    run.pacerStatus = data[4];
    run.battCode = static_cast<std::int16_t>(data[5] << 8 | data[6]);
    for (const char* box : {"butRR", "butAT", "butNight", "chkBiv", "chkRtDrp", "enatachy", "Hsrch", "chkNite"})
        run.view.at(box).checked = data[7] & (box[0] == 'b' ? 1 : 2);
    data += 8;
    size -= 8;
    const std::size_t imageBytes = size < 40 ? size : 40;
    std::memcpy(run.image.data() + 19, data, imageBytes);
    data += imageBytes;
    size -= imageBytes;
    fill(run.working, data, size);
    fill(run.programmed, data, size);

    refreshPanel(run, facts);
    // Every model of the catalogue names its mode, a placeholder at worst
    // (model code 1, "Unknown Model", keeps what the interrogation wrote).
    if (facts.modelCode != kUnknownModel && modelInfo(facts.modelCode) &&
        (!run.view.find("lmo") || run.view.find("lmo")->caption.empty()))
        std::abort();
    // The status reports belong to one image: the next refresh shows none
    // but the messages of an unknown model, which every refresh repeats.
    run.messages.clear();
    refreshPanel(run, facts);
    for (const std::string& m : run.messages)
        if (m == "Magnet Switch On" || m.find("Noise") != std::string::npos) std::abort();
    return 0;
}
