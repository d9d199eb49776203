#pragma once
// Printing a saved ECG log: on the interface's thermal printer as 8-pixel
// stripes of the viewer's picture (four graphic frames a stripe, each
// acknowledged), or on a page printer as a chosen range of records drawn
// again in bands, three bands to a page. Pure logic: the prompts and their
// answers, the stripes and frames, the print job's steps, the page layout.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecg/ecg_log_view.h"
#include "link/request_catalogue.h"

// ---- Thermal printer

inline constexpr int kStripeWidth = 8;  // pixels across one stripe, bit 0 the leftmost
inline constexpr std::size_t kStripeBytes = 166;
inline constexpr int kTraceBandAbove = 34;   // trace band: rows base + 34 up to base - 34
inline constexpr int kMarkerBandBelow = 49;  // marker band: rows M + 49 up to M - 47
inline constexpr int kMarkerBandAbove = 47;
inline constexpr std::array<std::size_t, 4> kStripeFrameSizes = {45, 45, 45, 31};

// Added to the viewer's caption while a thermal printout is being sent.
inline constexpr std::string_view kThermalSendingCaption = "   ***Please wait(approx 20Sec),Sending data***";

using Stripe = std::array<std::uint8_t, kStripeBytes>;

// The viewer's picture as the printer sees it: one byte per pixel, row by
// row, not 0 where the pixel is not white.
struct InkPicture {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> ink;  // width x height bytes
    bool inked(int x, int y) const;     // outside the picture: white
};

// The stripes a picture `width` pixels wide prints: Int(width / 8).
int stripeCount(int width);
// Stripe k (columns 8k to 8k + 7): first the trace band from its bottom row
// up, then the marker band from its bottom row up; bit j of a byte is pixel
// 8k + j of that row.
Stripe packStripe(const InkPicture& picture, int stripe, int base, int markY);
// The four graphic frames (cmd_prn_graph) of one stripe.
std::array<telemetry::Request, 4> stripeRequests(const Stripe& stripe);
// The frame that ends a print job (cmd_prn_end, F7 01 01).
telemetry::Request printEndRequest();
// "No Reply 1" to "No Reply 4" for the frame of a stripe that went unanswered.
std::string stripeNoReplyText(int frame);

// One thermal printout as a step machine: every frame waits for its
// acknowledgement; the first one that stays unanswered ends the printout
// with its "No Reply" notice; every printout ends with the end frame.
class ThermalPrintJob {
public:
    struct Step {
        enum class Kind : std::uint8_t {
            SendFrame,    // send frame `frame` (1 to 4) of stripe `stripe`; then acknowledged() or not
            ShowNoReply,  // message box with `text` and "OK"; then noticeClosed()
            SendEnd,      // send the end frame (no answer awaited); then endSent()
            Finished      // re-arm the watchdog at 6 s and restore the caption
        };
        Kind kind = Kind::Finished;
        int stripe = 0;
        int frame = 0;
        bool pauseFirst = false;  // a short pause before this frame, after an acknowledged one
        std::string text;
    };

    explicit ThermalPrintJob(int stripes) : stripes_(stripes) {}
    Step start();
    Step acknowledged();
    Step notAcknowledged();
    Step noticeClosed();
    Step endSent();

private:
    Step frameStep(bool pause) const;
    Step endStep();

    int stripes_;
    int stripe_ = 0;
    int frame_ = 1;
    enum class Expect : std::uint8_t { Nothing, Ack, Notice, End } expect_ = Expect::Nothing;
};

// ---- Page printer

// The question for the page printer's range and its answer.
inline constexpr std::string_view kPrintRangeTitle = "Marker-Ecg Print";
inline constexpr std::string_view kPrintRangeDefault = "ALL";
std::string printRangePrompt(std::int64_t pages, std::int64_t seconds);

inline constexpr int kTextEnterTimeAboveZero = 169;  // "Please Enter time > 0", icon "info"
inline constexpr int kTextTimeOutOfRange = 204;      // "Please check Entered Time, Time is out of range", "crit"
inline constexpr int kTextCheckTime = 205;           // "Please check Entered Time", "crit"

struct PrintRange {
    enum class Kind : std::uint8_t {
        Nothing,  // empty answer or Cancel: nothing is printed
        Records,  // print records first to last (the printout stops at the log's end)
        Refused   // the numbered text with "OK" and its icon; nothing is printed
    };
    Kind kind = Kind::Nothing;
    std::int64_t first = 0;
    std::int64_t last = 0;
    int textId = 0;
    std::string_view icon;
};

// The records a "C" answer prints: the window's first record and this many after it.
int currentPageRecords(int viewerWidth);

// Reads the answer: "ALL" (either case) the whole log; "C" (either case) the
// window's first record and R after it; "a-b" seconds a to b, records 10a to
// 10b; a number n, records 1 to 10n.
PrintRange parsePrintRange(std::optional<std::string_view> answer, std::int64_t N, std::int64_t firstShown,
                           int viewerWidth);

// Where everything of a page printout goes, in the printer's pixels.
struct PrintedRecord {
    std::int64_t record = 0;
    int x = 0;  // where it is drawn in the band's picture (the viewer's size)
};
struct PrintBand {
    double y = 0;  // top of the band on its page
    std::vector<PrintedRecord> records;
};
struct PrintPage {
    int number = 1;
    std::vector<PrintBand> bands;
    std::string footer;  // "Page  n of P "
};
struct PageLayout {
    int captionX = 150;
    int captionY = 90;
    int captionPointSize = 10;
    int bandLeft = 150;
    int bandWidth = 0;      // printer width - 60: the band picture stretched to it
    double bandHeight = 0;  // printer height / 4
    double footerX = 0;     // half the printer width
    double footerY = 0;     // printer height - 100
    std::vector<PrintPage> pages;
};

inline constexpr int kBandsPerPage = 3;

// Lays out records first to last (stopping at N) for a printer of
// printerWidth x printerHeight pixels and a viewer picture viewerWidth wide:
// records go left to right into a band until x reaches the picture's width
// less 22, then the next band starts 60 pixels under this one; the fourth
// band opens a new page. Every page carries the caption and its footer with
// P pages announced.
PageLayout layoutPages(std::int64_t first, std::int64_t last, std::int64_t N, int viewerWidth, int printerWidth,
                       int printerHeight, std::int64_t P);

// "Page ", the page number, "of" and P, each number as the printer writes it
// (a blank before and after it).
std::string pageFooter(int page, std::int64_t P);
