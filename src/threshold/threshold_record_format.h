#pragma once
// The record of threshold tests whose end is owed, as it is kept on disk
// beside the record of a temporary program: a test's step puts values in
// force in the pacemaker that only the test's end takes back (the end frame,
// or the Dual group's write of its programmed values), so the record is
// written before the first step's frame goes and stands until the end is
// acknowledged. A program that stops meanwhile (a crash, a kill, the end of
// its display) finds it at its next start, tells the clinician and sends
// the test's end once that pacemaker is identified under the wand.
//
// The file is lines of ASCII text, one for each test whose end is owed, the
// last one a CRC-16 of the lines before it, so that a record cut short or
// damaged is told from a sound one:
//
//     THRESHOLD TEST 1
//     owed 28 28 23807 amplitude 1 -
//     owed 6 26 1234 sensing 0 0A1B2C3D4E5F60718293A4
//     check 5A3C
//
// Each owed test: its model code, the pacemaker's telemetry code and serial,
// the parameter tested, the chamber (-1: none chosen), and, for the Dual
// group, the bytes its end writes back (parameter bytes 19 to 29), "-" for
// the other groups, whose end is a fixed frame.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/request_catalogue.h"
#include "threshold/threshold_rules.h"

namespace threshold {

struct OwedThresholdEnd {
    std::int16_t modelCode = 0;
    telemetry::PacerAddress pacer;
    Tested tested = Tested::Amplitude;
    int chamber = kNoChamber;
    std::vector<std::uint8_t> restore;  // the Dual group's: kDualWriteCount bytes; empty for the others
    // The Dual group's: the bytes (kDualWriteCount each) of the step writes
    // the pacemaker may hold, at most kOwedStepsMax; empty for the others.
    std::vector<std::vector<std::uint8_t>> steps;
    bool operator==(const OwedThresholdEnd&) const = default;
};

// Most tests a record holds; a longer one is damaged.
inline constexpr std::size_t kOwedThresholdEndsMax = 16;
// Most step writes a test's line names.
inline constexpr std::size_t kOwedStepsMax = 8;
// Longest record file read.
inline constexpr std::size_t kThresholdRecordMaxBytes = 4096;

// The file's bytes for the tests whose end is owed.
std::string encodeOwedThresholdEnds(std::span<const OwedThresholdEnd> ends);

// The record read back, or why the bytes are none.
struct OwedThresholdEndsRead {
    std::optional<std::vector<OwedThresholdEnd>> ends;
    std::string damage;  // empty when it is sound
};
OwedThresholdEndsRead decodeOwedThresholdEnds(std::span<const std::uint8_t> bytes);

// Why the bytes a Dual group's end writes back (`restore`, parameter bytes
// 19 to 29 of pacemaker `serial` of model `modelCode`) are no set the program
// would send: a field whose bits name no value, a mode it does not know, or a
// rule of the family's validation that they break; none when they are one.
std::optional<std::string> restoreFault(std::int16_t modelCode, std::uint16_t serial,
                                        std::span<const std::uint8_t> restore);

// The record of workstation `hostName` in the log root:
// "ThresholdTest.<the host name as a file name>.rec".
std::string thresholdRecordFileName(std::string_view hostName);

}  // namespace threshold
