#pragma once
// Numbers of the texts the threshold test and its window show and log.
#include <cstdint>

namespace threshold {

inline constexpr std::int16_t kTextMode = 4;                 // "Mode"
inline constexpr std::int16_t kTextRate = 5;                 // "Rate"
inline constexpr std::int16_t kTextAmp = 6;                  // "Amp"
inline constexpr std::int16_t kTextPw = 7;                   // "PW"
inline constexpr std::int16_t kTextSens = 8;                 // "Sens"
inline constexpr std::int16_t kTextUpperRate = 13;           // "Upper Rate"
inline constexpr std::int16_t kTextStart = 86;               // "Start"
inline constexpr std::int16_t kTextEnd = 87;                 // "End"
inline constexpr std::int16_t kTextNext = 88;                // "Next"
inline constexpr std::int16_t kTextAutomatic = 89;           // "Automatic"
inline constexpr std::int16_t kTextOrderInProgress = 148;    // "Order in Progress >>>>"
inline constexpr std::int16_t kTextEndOk = 163;              // "Threshold End OK"
inline constexpr std::int16_t kTextStepOk = 164;             // "Threshold  OK" (two blanks)
inline constexpr std::int16_t kTextAutoMeasureOn = 172;      // "Please turn OFF Auto Measure for Threshold Test"
inline constexpr std::int16_t kTextSelectOption = 173;       // "Select an Option for Threshold"
inline constexpr std::int16_t kTextThresholdFound = 181;     // "Threshold Found"
inline constexpr std::int16_t kTextEndOfLimit = 182;         // "End of Limit"
inline constexpr std::int16_t kTextNotInterrogated = 193;    // "Pacemaker is not Interrogated, Interrogate?"
inline constexpr std::int16_t kTextCommunicationLost = 197;  // "Communication Lost"
inline constexpr std::int16_t kTextThresholdError = 206;     // "Threshold Error"
inline constexpr std::int16_t kTextInitialValuesError =
    207;  // "Initial values Programming Error, Please check parameters"

// No text of the table: a Text of this number is its fixed characters alone.
inline constexpr std::int16_t kNoText = 0;
// The entry of a restoring write (or end frame) the lost link cut off.
inline constexpr const char* kEndResultUnknown = "Threshold End Result Unknown:";
// The entry of a step accepted in one piece with another program's statuses:
// the tested pacemaker or the other one took it.
inline constexpr const char* kStepResultUnknown = "Threshold Result Unknown:";

// Fixed texts of the automatic test's End of Limit message.
inline constexpr const char* kSensThresholdFound = "  Sens Threshold Found";
inline constexpr const char* kNoResult = "NO";

// Command-log record types of the test's entries.
inline constexpr std::uint8_t kRecTypeGeneral = 0;
inline constexpr std::uint8_t kRecTypeThresholdStep = 8;

// The watchdog is re-armed this long after End of Limit and after the
// "Communication Lost" box.
inline constexpr int kWatchdogAfterTestMs = 10000;

}  // namespace threshold
