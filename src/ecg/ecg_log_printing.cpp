/*
 * Turns a saved log into print work in two separate ways, without driving a printer itself. For
 * the thermal printer, packStripe and stripeRequests turn picture columns into frames, while
 * ThermalPrintJob names the next step and must be told its outcome by the matching call. For the
 * page printer, parsePrintRange turns the typed answer into a record range, which layoutPages
 * trims to the log and places on pages.
 */
#include "ecg/ecg_log_printing.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "ecg/ecg_recording.h"

namespace {

constexpr int kPrintWindowMargin = 60;  // the printout's band is the printer width less this
constexpr int kBandEndMargin = 22;      // a band ends once x reaches the picture's width less this
constexpr int kBandGap = 60;
constexpr int kFooterAboveBottom = 100;

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads b for as long as a lasts.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// A number as the printer writes it: a blank (or the sign) before it.
std::string printedNumber(long long v) { return (v < 0 ? "" : " ") + std::to_string(v); }

// A record number from a time in seconds, kept within reach of the log so
// that a huge answer cannot overflow.
std::int64_t recordAt(double seconds, std::int64_t N) {
    // Clamped while still a double, since converting an out-of-range double to an integer is
    // undefined. With N = 600 a huge time gives 601, which layoutPages cuts back to 600.
    const double record = std::clamp(seconds * kRecordsPerSecond, -1.0, static_cast<double>(N) + 1.0);
    return static_cast<std::int64_t>(std::floor(record));
}

}  // namespace

// ---- Thermal printer

bool InkPicture::inked(int x, int y) const {
    // packStripe relies on this, as its bands may reach above or below the picture.
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    return at < ink.size() && ink[at] != 0;
}

// Columns left over on the right are not printed: a width of 100 gives 12 stripes, or 96 columns.
int stripeCount(int width) { return std::max(width, 0) / kStripeWidth; }

Stripe packStripe(const InkPicture& picture, int stripe, int base, int markY) {
    Stripe out{};
    std::size_t n = 0;
    auto packRow = [&](int y) {
        std::uint8_t byte = 0;
        for (int bit = 0; bit < kStripeWidth; ++bit)
            if (picture.inked(kStripeWidth * stripe + bit, y)) byte |= static_cast<std::uint8_t>(1u << bit);
        out[n++] = byte;
    };
    // The bands have 34 + 1 + 34 = 69 and 49 + 1 + 47 = 97 rows, filling the 166 bytes exactly.
    // Larger bands without a larger kStripeBytes would write past the array.
    for (int y = base + kTraceBandAbove; y >= base - kTraceBandAbove; --y) packRow(y);
    for (int y = markY + kMarkerBandBelow; y >= markY - kMarkerBandAbove; --y) packRow(y);
    return out;
}

std::array<telemetry::Request, 4> stripeRequests(const Stripe& stripe) {
    std::array<telemetry::Request, 4> out;
    std::size_t at = 0;
    // The frame sizes must add up to kStripeBytes. Frames ignore the band border: frame 2 holds
    // the last 24 trace rows and the first 21 marker rows.
    for (std::size_t k = 0; k < kStripeFrameSizes.size(); ++k) {
        out[k] = telemetry::makeRequest(telemetry::Command::PrinterGraph,
                                        std::span<const std::uint8_t>(stripe.data() + at, kStripeFrameSizes[k]));
        at += kStripeFrameSizes[k];
    }
    return out;
}

telemetry::Request printEndRequest() { return telemetry::fixedRequest(telemetry::Command::PrinterEnd); }

std::string stripeNoReplyText(int frame) { return "No Reply " + std::to_string(frame); }

ThermalPrintJob::Step ThermalPrintJob::frameStep(bool pause) const {
    Step s;
    s.kind = Step::Kind::SendFrame;
    s.stripe = stripe_;
    s.frame = frame_;
    s.pauseFirst = pause;
    return s;
}

ThermalPrintJob::Step ThermalPrintJob::endStep() {
    expect_ = Expect::End;
    Step s;
    s.kind = Step::Kind::SendEnd;
    return s;
}

ThermalPrintJob::Step ThermalPrintJob::start() {
    stripe_ = 0;
    frame_ = 1;
    if (stripes_ <= 0) return endStep();
    expect_ = Expect::Ack;
    return frameStep(false);
}

ThermalPrintJob::Step ThermalPrintJob::acknowledged() {
    if (expect_ != Expect::Ack) return endStep();
    // Frames count from 1, stripes from 0. With 2 stripes the eighth acknowledgement makes stripe_
    // 2, which leads to the end frame.
    if (++frame_ > static_cast<int>(kStripeFrameSizes.size())) {
        frame_ = 1;
        ++stripe_;
    }
    if (stripe_ >= stripes_) {
        Step s = endStep();
        s.pauseFirst = true;
        return s;
    }
    return frameStep(true);
}

ThermalPrintJob::Step ThermalPrintJob::notAcknowledged() {
    if (expect_ != Expect::Ack) return endStep();
    // The position stays where it is and the frame is not sent again; closing the notice leads to
    // the end frame.
    expect_ = Expect::Notice;
    Step s;
    s.kind = Step::Kind::ShowNoReply;
    s.stripe = stripe_;
    s.frame = frame_;
    s.text = stripeNoReplyText(frame_);
    return s;
}

ThermalPrintJob::Step ThermalPrintJob::noticeClosed() { return endStep(); }

ThermalPrintJob::Step ThermalPrintJob::endSent() {
    expect_ = Expect::Nothing;
    return Step{};
}

// ---- Page printer

std::string printRangePrompt(std::int64_t pages, std::int64_t seconds) {
    return "Total Pages = " + printedNumber(pages) + " (" + printedNumber(seconds) + " Sec). " +
           "Press OK to print ALL or enter time in Seconds or Press 'C' for current page";
}

int currentPageRecords(int viewerWidth) { return (viewerWidth - kPrintWindowMargin) / kPixelsPerRecord; }

PrintRange parsePrintRange(std::optional<std::string_view> answer, std::int64_t N, std::int64_t firstShown,
                           int viewerWidth) {
    PrintRange out;
    if (!answer || answer->empty()) return out;
    const std::string_view text = *answer;
    const std::string_view trimmed = trimBlanks(text);
    if (equalsIgnoreCase(trimmed, kPrintRangeDefault)) {
        out.kind = PrintRange::Kind::Records;
        out.first = 1;
        out.last = N;
        return out;
    }
    if (equalsIgnoreCase(trimmed, "C")) {
        out.kind = PrintRange::Kind::Records;
        out.first = firstShown;
        out.last = firstShown + currentPageRecords(viewerWidth);
        return out;
    }
    const auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        const double a = leadingValue(trimBlanks(text.substr(0, dash)));
        // At most four characters after the dash are read, blanks included.
        const double b = leadingValue(trimBlanks(text.substr(dash + 1, 4)));
        auto refuse = [&](int textId, std::string_view icon) {
            out.kind = PrintRange::Kind::Refused;
            out.textId = textId;
            out.icon = icon;
            return out;
        };
        if (a == 0) return refuse(kTextEnterTimeAboveZero, "info");
        // The start needs no check of its own against the log's end: in a 60 s log "70-80" is
        // refused here and "70-50" by the next test.
        if (b > static_cast<double>(logSeconds(N))) return refuse(kTextTimeOutOfRange, "crit");
        if (a > b) return refuse(kTextCheckTime, "crit");
        out.kind = PrintRange::Kind::Records;
        // Both ends are included, so "5-8" gives records 50 to 80, which is 31 records.
        out.first = recordAt(a, N);
        out.last = recordAt(b, N);
        return out;
    }
    out.kind = PrintRange::Kind::Records;
    out.first = 1;
    out.last = recordAt(leadingValue(text), N);
    return out;
}

std::string pageFooter(int page, std::int64_t P) {
    return "Page " + printedNumber(page) + " of" + printedNumber(P) + " ";
}

PageLayout layoutPages(std::int64_t first, std::int64_t last, std::int64_t N, int viewerWidth, int printerWidth,
                       int printerHeight, std::int64_t P) {
    PageLayout L;
    L.bandWidth = printerWidth - kPrintWindowMargin;
    L.bandHeight = printerHeight / 4.0;
    L.footerX = printerWidth / 2.0;
    L.footerY = printerHeight - kFooterAboveBottom;
    const double top = static_cast<int>(printerHeight / 10.0);

    int band = 1;
    double y = top;
    // The loop writes to the last band of the last page, so one of each must exist beforehand.
    L.pages.push_back(PrintPage{1, {PrintBand{y, {}}}, {}});
    int x = 0;
    const std::int64_t end = std::min(last, N);
    for (std::int64_t k = std::max<std::int64_t>(first, 1); k <= end; ++k) {
        L.pages.back().bands.back().records.push_back(PrintedRecord{k, x});
        x += kPixelsPerRecord;
        // The test follows the step to the right, so even a very narrow picture gets one record a
        // band. A width of 720 ends a band at x = 704, after 64 records.
        if (x < viewerWidth - kBandEndMargin) continue;
        x = 0;
        y += L.bandHeight + kBandGap;
        ++band;
        // The band count runs on across pages: band 4 exceeds 1 x 3 and opens page 2, band 7
        // exceeds 2 x 3 and opens page 3.
        if (band > L.pages.back().number * kBandsPerPage) {
            L.pages.push_back(PrintPage{L.pages.back().number + 1, {}, {}});
            y = top;
        }
        L.pages.back().bands.push_back(PrintBand{y, {}});
    }
    for (PrintPage& page : L.pages) {
        // A new band is opened as soon as one is full, so the last may have no records. Only the
        // band is dropped; its page stays, and an empty range still yields page 1.
        std::erase_if(page.bands, [](const PrintBand& b) { return b.records.empty(); });
        page.footer = pageFooter(page.number, P);
    }
    return L;
}
