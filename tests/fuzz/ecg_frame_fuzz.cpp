// Receive buffers from the wand, as the strip reads them: the frame finder
// and the marker decoder must never read outside the buffer, for every
// model row and any decoder state.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ecg/ecg_frame.h"
#include "ecg/ecg_log_record.h"
#include "ecg/marker_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    MarkerParams params;
    params.modelCode = data[0] % 32;
    params.workingMode = data[1] % 26;
    params.programmedMode = data[1] / 10 % 26;
    params.biv = data[2] & 1;
    params.image19 = data[2];
    params.image24 = data[3];
    // The rest is the buffer, copied so that reads past its end are caught.
    const std::vector<std::uint8_t> rx(data + 4, data + size);
    MarkerState state;
    for (int pass = 0; pass < 3; ++pass) {
        const auto frame = firstEcgFrame(rx);
        if (!frame) break;
        if (frame->markerFits) decodeMarkerFrame(state, params, *frame);
        int vEvent = state.MarkVEvent;
        long long vPos = state.MarkVPos;
        const EventBytes ev =
            eventBytes(state.MarkAEvent, state.MarkAPos, vEvent, vPos, BivSettings{params.biv, data[3], true, false});
        EcgLogRec rec = ecgLogRecFromBytes(rx);
        rec.AEvent = ev.AEvent;
        setTextField(rec.TxtA, state.Laprd);
        setTextField(rec.TxtV, state.Lvprd);
        (void)toBytes(rec);
    }
    return 0;
}
