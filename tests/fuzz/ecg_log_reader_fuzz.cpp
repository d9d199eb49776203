// Saved ECG and threshold logs of any content, cut anywhere, as the log
// viewer reads, draws, scrolls and prints them; and the texts a user types
// into the viewer's and the recording's boxes. Nothing may read or write
// outside its buffers, and every loop must end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ecg/ecg_log_printing.h"
#include "ecg/ecg_log_reader.h"
#include "ecg/ecg_log_view.h"
#include "ecg/ecg_recording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const EcgLogLayout layout = data[0] & 1 ? EcgLogLayout::Threshold : EcgLogLayout::Ecg;
    const int width = 1 + data[1] * 4;   // 1 to 1021 pixels
    const int height = 1 + data[2] * 2;  // 1 to 511 pixels
    const int scroll = data[3] * 131;    // reaches past the largest scroll value
    const std::string content(reinterpret_cast<const char*>(data) + 4, size - 4);

    EcgLogReader reader(std::make_unique<std::istringstream>(content), layout);
    const ViewerGeometry g = viewerGeometry(width, height);
    const ScrollBarSetup bar = scrollBarSetup(reader.count(), g.W);
    const RecordWindow w = recordWindow(std::min(scroll, bar.max), reader.count(), g.W, {});
    std::vector<LogStripOp> ops;
    appendLogStripGrid(g, kViewerGridFirstX, ops);
    int prevY = g.base;
    int x = 0;
    for (std::int64_t k = w.first; k <= w.last; ++k) {
        const auto rec = reader.read(k);
        if (!rec) break;
        appendLogStripRecord(*rec, layout, x, g, kViewerStripStyle, prevY, ops);
        x += kPixelsPerRecord;
        if (x >= g.width) x = 0;
    }

    // The picture as the thermal printer packs it: every span's pixels inked.
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
    for (const LogStripOp& op : ops) {
        if (op.kind != LogStripOp::Kind::Span || op.x < 0 || op.x >= g.width) continue;
        for (int y = std::max(op.y0, 0); y <= std::min(op.y1, g.height - 1); ++y)
            ink[static_cast<std::size_t>(y) * g.width + op.x] = 1;
    }
    const InkPicture picture{g.width, g.height, ink};
    for (int s = 0; s < stripeCount(g.width); ++s) (void)stripeRequests(packStripe(picture, s, g.base, g.markY));

    // The typed answers, taken from the same bytes.
    const std::string_view typed(content.data(), std::min<std::size_t>(content.size(), 40));
    const PrintRange range = parsePrintRange(typed, reader.count(), w.first, g.width);
    if (range.kind == PrintRange::Kind::Records) {
        const PageLayout pages =
            layoutPages(range.first, range.last, reader.count(), g.width, 800, 1100, pageCount(reader.count(), g.W));
        (void)pages;
    }
    (void)parseRecordingSerial(typed);
    (void)viewerCaption(typed, layout);
    return 0;
}
