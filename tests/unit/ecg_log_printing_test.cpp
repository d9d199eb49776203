// Printing a saved ECG log: thermal stripes and their frames, the print job's
// steps with and without acknowledgements, the page printer's range answer
// and its page layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ecg/ecg_log_printing.h"
#include "link/link_frame.h"

namespace {

std::string hex(const std::string& bytes) {
    std::string out;
    char cell[4];
    for (unsigned char b : bytes) {
        std::snprintf(cell, sizeof cell, "%s%02X", out.empty() ? "" : " ", b);
        out += cell;
    }
    return out;
}

// A picture whose pixel (x, y) is inked when (x + 2y) mod 5 is 0.
struct PatternPicture {
    int width, height;
    std::vector<std::uint8_t> ink;
    PatternPicture(int w, int h) : width(w), height(h), ink(static_cast<std::size_t>(w) * h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ink[static_cast<std::size_t>(y) * w + x] = (x + 2 * y) % 5 == 0;
    }
    InkPicture view() const { return InkPicture{width, height, ink}; }
};

}  // namespace

TEST(ThermalStripes, PackingRowsAndBits) {
    const PatternPicture pic(800, 300);
    const int base = 225, M = 85;
    const Stripe s = packStripe(pic.view(), 3, base, M);
    // Byte 0 is the trace band's bottom row, byte 69 the marker band's.
    const int rows[] = {base + 34, base - 34, M + 49, M - 47};
    const std::size_t at[] = {0, 68, 69, 165};
    for (int k = 0; k < 4; ++k) {
        std::uint8_t expected = 0;
        for (int bit = 0; bit < 8; ++bit)
            if ((24 + bit + 2 * rows[k]) % 5 == 0) expected |= static_cast<std::uint8_t>(1 << bit);
        EXPECT_EQ(s[at[k]], expected) << "row " << rows[k];
    }
    // Pixels outside the picture are white.
    const Stripe edge = packStripe(InkPicture{4, 4, std::vector<std::uint8_t>(16, 1)}, 0, 2, 2);
    EXPECT_EQ(edge[34], 0x0F);  // row base: only x 0 to 3 exist
    EXPECT_EQ(edge[0], 0x00);
}

TEST(ThermalStripes, ASyntheticPictureIsFourHundredFramesThenTheEndFrame) {
    const PatternPicture pic(800, 300);
    ASSERT_EQ(stripeCount(800), 100);
    EXPECT_EQ(stripeCount(995), 124);
    std::vector<std::string> wire;
    ThermalPrintJob job(stripeCount(pic.width));
    for (auto step = job.start(); step.kind != ThermalPrintJob::Step::Kind::Finished;) {
        if (step.kind == ThermalPrintJob::Step::Kind::SendFrame) {
            const auto frames = stripeRequests(packStripe(pic.view(), step.stripe, 225, 85));
            const telemetry::Request& r = frames[static_cast<std::size_t>(step.frame - 1)];
            ASSERT_EQ(r.frame[0], 0xF6);
            ASSERT_EQ(r.frame[1], kStripeFrameSizes[static_cast<std::size_t>(step.frame - 1)]);
            wire.push_back(telemetry::wireForm(r.frame));
            step = job.acknowledged();
        } else {
            ASSERT_EQ(step.kind, ThermalPrintJob::Step::Kind::SendEnd);
            wire.push_back(telemetry::wireForm(printEndRequest().frame));
            step = job.endSent();
        }
    }
    ASSERT_EQ(wire.size(), 401u);
    EXPECT_EQ(hex(wire.back()), "F7 01 01 4E 89 FF");
    // Each stripe's four frames carry its 166 bytes in order.
    const Stripe s = packStripe(pic.view(), 7, 225, 85);
    const auto frames = stripeRequests(s);
    std::vector<std::uint8_t> joined;
    for (const auto& f : frames) joined.insert(joined.end(), f.frame.begin() + 2, f.frame.end());
    EXPECT_EQ(joined, std::vector<std::uint8_t>(s.begin(), s.end()));
    EXPECT_EQ(telemetry::wireForm(frames[0].frame), wire[28]);
}

TEST(ThermalPrintJob, AFrameLeftUnansweredEndsThePrintout) {
    using K = ThermalPrintJob::Step::Kind;
    for (int unanswered : {1, 2, 3, 4}) {
        SCOPED_TRACE(unanswered);
        ThermalPrintJob job(5);
        auto step = job.start();
        EXPECT_FALSE(step.pauseFirst);
        int sent = 0;
        // Stripe 0 is acknowledged; on stripe 1 frame `unanswered` is not.
        while (step.kind == K::SendFrame) {
            ++sent;
            if (step.stripe == 1 && step.frame == unanswered) {
                step = job.notAcknowledged();
                break;
            }
            step = job.acknowledged();
            EXPECT_TRUE(step.pauseFirst);
        }
        EXPECT_EQ(sent, 4 + unanswered);
        ASSERT_EQ(step.kind, K::ShowNoReply);
        EXPECT_EQ(step.text, "No Reply " + std::to_string(unanswered));
        step = job.noticeClosed();
        EXPECT_EQ(step.kind, K::SendEnd);
        EXPECT_EQ(job.endSent().kind, K::Finished);
    }
    ThermalPrintJob nothing(0);
    EXPECT_EQ(nothing.start().kind, K::SendEnd);
}

TEST(PagePrinter, RangeAnswers) {
    using K = PrintRange::Kind;
    const std::int64_t N = 2000;  // 200 s
    const std::int64_t firstShown = 91;
    const int width = 995;  // a "C" prints Int(935 / 11) = 85 records after the first
    const struct {
        std::optional<std::string_view> answer;
        K kind;
        std::int64_t first, last;
        int text;
        const char* icon;
    } cases[] = {
        {"1-3", K::Records, 10, 30, 0, ""},
        {" 2 - 4 ", K::Records, 20, 40, 0, ""},
        {"5", K::Records, 1, 50, 0, ""},
        {"ALL", K::Records, 1, 2000, 0, ""},
        {"all", K::Records, 1, 2000, 0, ""},
        {"All", K::Records, 1, 2000, 0, ""},
        {"C", K::Records, 91, 176, 0, ""},
        {"c", K::Records, 91, 176, 0, ""},
        {"xyz", K::Records, 1, 0, 0, ""},  // a text without a number: no record
        {"0-3", K::Refused, 0, 0, 169, "info"},
        {"3-1", K::Refused, 0, 0, 205, "crit"},
        {"1-300", K::Refused, 0, 0, 204, "crit"},
        {"2-12345", K::Refused, 0, 0, 204, "crit"},  // only four characters after the dash count
        {"", K::Nothing, 0, 0, 0, ""},
        {std::nullopt, K::Nothing, 0, 0, 0, ""},
        {"99999999999999999999999", K::Records, 1, 2001, 0, ""},  // stops at the log's end anyway
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.answer.value_or("(cancel)")));
        const PrintRange r = parsePrintRange(c.answer, N, firstShown, width);
        EXPECT_EQ(r.kind, c.kind);
        if (c.kind == K::Records) {
            EXPECT_EQ(r.first, c.first);
            EXPECT_EQ(r.last, c.last);
        }
        EXPECT_EQ(r.textId, c.text);
        EXPECT_EQ(r.icon, c.icon);
    }
    EXPECT_EQ(printRangePrompt(8, 200),
              "Total Pages =  8 ( 200 Sec). Press OK to print ALL or enter time in Seconds or Press 'C' for current "
              "page");
}

TEST(PagePrinter, ThreeBandsAPageAndTheFooter) {
    // A viewer 995 pixels wide puts 89 records in a band (x 0 to 968).
    const PageLayout L = layoutPages(1, 300, 2000, 995, 4800, 6600, 8);
    EXPECT_EQ(L.bandWidth, 4740);
    EXPECT_DOUBLE_EQ(L.bandHeight, 1650);
    ASSERT_EQ(L.pages.size(), 2u);
    ASSERT_EQ(L.pages[0].bands.size(), 3u);
    EXPECT_DOUBLE_EQ(L.pages[0].bands[0].y, 660);
    EXPECT_DOUBLE_EQ(L.pages[0].bands[1].y, 2370);
    EXPECT_DOUBLE_EQ(L.pages[0].bands[2].y, 4080);
    EXPECT_EQ(L.pages[0].bands[0].records.size(), 89u);
    EXPECT_EQ(L.pages[0].bands[0].records.back().x, 968);
    EXPECT_EQ(L.pages[0].bands[1].records.front().record, 90);
    EXPECT_EQ(L.pages[0].bands[1].records.front().x, 0);
    ASSERT_EQ(L.pages[1].bands.size(), 1u);
    EXPECT_DOUBLE_EQ(L.pages[1].bands[0].y, 660);
    EXPECT_EQ(L.pages[1].bands[0].records.size(), 33u);
    EXPECT_EQ(L.pages[1].bands[0].records.back().record, 300);
    EXPECT_EQ(L.pages[0].footer, "Page  1 of 8 ");
    EXPECT_EQ(L.pages[1].footer, "Page  2 of 8 ");

    // A range past the log's end stops there; an empty range prints the
    // caption and the footer only; three full bands open a page of their own.
    EXPECT_EQ(layoutPages(1990, 2100, 2000, 995, 4800, 6600, 8).pages[0].bands[0].records.size(), 11u);
    const PageLayout none = layoutPages(1, 0, 2000, 995, 4800, 6600, 8);
    ASSERT_EQ(none.pages.size(), 1u);
    EXPECT_TRUE(none.pages[0].bands.empty());
    const PageLayout full = layoutPages(1, 267, 2000, 995, 4800, 6600, 8);
    ASSERT_EQ(full.pages.size(), 2u);
    EXPECT_TRUE(full.pages[1].bands.empty());
}
