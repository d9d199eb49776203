#pragma once
// Printing the report: the printer prompt's answer, the report as twenty
// groups of short lines for the interface's thermal printer (each group one
// text frame, each frame acknowledged) with the print job as a step machine,
// and what the page printer prints (every visible caption and text at its
// place in the window).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/request_catalogue.h"
#include "reports/report_sheet.h"

namespace report {

// ---- Thermal printer

inline constexpr std::size_t kThermalGroupCount = 20;

// One group of lines: its text (lines ending in LF, the last group's text
// also in CR), whether it is sent, and what a missing acknowledgement does.
struct ThermalGroup {
    int number = 0;  // 1 to 20
    std::string text;
    bool send = false;          // groups 14, 15 and 20 go out even when empty
    std::string noReply;        // "No Reply ..." shown when the group is not acknowledged
    bool stopOnNoReply = true;  // false: the job goes on with the next group (16 to 19)
};

// The twenty groups of a sheet, in the order they are sent.
std::array<ThermalGroup, kThermalGroupCount> thermalReportGroups(const ReportSheet& sheet);

// The text frame of a group (0xF5); a text longer than a frame holds is cut
// to fit. An empty text gives the empty frame F5 00.
telemetry::Request thermalGroupRequest(std::string_view text);
// The frame that ends the print job (F7 01 01).
telemetry::Request thermalEndRequest();

// Shown instead of printing when the interface's port is not open.
inline constexpr std::string_view kThermalNotConnectedText =
    "The interface is not connected: the report was not printed.";

// The thermal print job. The caller stops the link watchdog, calls start()
// and answers each step:
//   SendGroup    send `request`, wait (bounded) for the acknowledgement, then
//                acknowledged() or notAcknowledged(); portClosed() when the
//                port closed meanwhile
//   ShowNotice   a message box with `text` and "OK", then noticeClosed()
//   SendEnd      send `request` (no answer awaited), then endSent()
//   Finished     re-arm the watchdog at kWatchdogAfterPrintMs; the job is over
class ThermalReportJob {
public:
    struct Step {
        enum class Kind : std::uint8_t { SendGroup, ShowNotice, SendEnd, Finished };
        Kind kind = Kind::Finished;
        int group = 0;  // SendGroup, and the group a ShowNotice is about (0: not connected)
        telemetry::Request request;
        std::string text;        // SendGroup: the text the frame carries; ShowNotice: the notice
        bool completed = false;  // Finished: every group went out and the end frame followed
    };

    explicit ThermalReportJob(const ReportSheet& sheet);

    Step start(bool portOpen);
    Step acknowledged();
    Step notAcknowledged();
    Step portClosed();
    Step noticeClosed();
    Step endSent();

    const std::array<ThermalGroup, kThermalGroupCount>& groups() const { return groups_; }

private:
    Step nextGroupFrom(std::size_t index);
    Step finished(bool completed);

    std::array<ThermalGroup, kThermalGroupCount> groups_;
    std::size_t current_ = 0;
    enum class Expect : std::uint8_t { Nothing, Ack, Notice, End } expect_ = Expect::Nothing;
    bool stopAfterNotice_ = false;
};

// ---- Page printer

// One caption or text as the page printer prints it: at the control's
// place (twips in the window's client area) in the control's font name and
// size (weight and style are not copied).
struct PagePrintItem {
    std::string name;
    std::string text;
    int left = 0, top = 0;
    std::string fontName;
    double fontSize = 0;
    bool operator==(const PagePrintItem&) const = default;
};

// Every visible label and text box of the sheet, in the window's control order.
std::vector<PagePrintItem> pagePrintItems(const ReportSheet& sheet);

}  // namespace report
