// Receive buffers from the wand as the threshold step of the strip reads
// them: the threshold decoder must never read outside the buffer, for every
// model group and any decoder state.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "threshold/threshold_on_ecg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static const std::int16_t kModels[] = {2, 5, 9, 11, 12, 13, 16, 19, 21, 24, 25, 28, 30};
    threshold::ThrStripInputs in;
    in.decode.modelCode = kModels[data[0] % (sizeof kModels / sizeof kModels[0])];
    in.decode.biv = data[1] & 1;
    in.decode.programmedMode = static_cast<std::int16_t>(data[1] / 2 % 26);
    static const char* const kModes[] = {"VVI", "AAI", "DDD", "OAO", "ODO", "VDD", ""};
    in.decode.modeCaption = kModes[data[2] % 7];
    in.decode.rateMsCaption = "857 ms";
    in.decode.chamber = data[2] / 7 % 4 - 1;
    in.counting = data[2] & 0x80;
    in.workingMode = static_cast<std::int16_t>(data[1] % 26);
    // The rest is the buffer, copied so that reads past its end are caught;
    // half of the inputs get an ECG frame start in front, so that the
    // marker frame's bytes are reached.
    std::vector<std::uint8_t> rx;
    if (data[0] & 0x40) rx = {6, 0x22};
    rx.insert(rx.end(), data + 3, data + size);
    MarkerState state;
    ThrLogRec rec;
    threshold::StripShare share;
    share.startMark = data[0] & 0x80;
    share.autoMode = true;
    for (int pass = 0; pass < 3; ++pass) {
        (void)threshold::thresholdStripStep(state, rec, share, in, rx);
        (void)toBytes(rec);
    }
    return 0;
}
