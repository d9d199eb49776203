#pragma once
// What opening a saved command log and double-clicking one of its rows do to
// the model, the serial number and the parameters, worked out from the log's
// header and entries alone. The windows apply the result.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cmdlog/cmdlog_record.h"

// Result of opening a saved command log.
struct LogOpenPlan {
    int modelCode = 0;          // ModelCode afterwards
    bool unknownModel = false;  // the "Unknown Model" case: nothing decoded, no refresh
    // Parameter entry first: these bytes go to ParaImage[19...], then they are
    // decoded and become the programmed set.
    std::vector<std::uint8_t> para;
    // Otherwise the power-on defaults of `modelCode` are loaded, when it has any.
    bool loadDefaults = false;
    std::optional<std::uint8_t> paraImage30;  // set into ParaImage[30] before the defaults
    bool clearRateHys = false;                // RateHysOn cleared before the defaults
    std::optional<int> modelMenuIdx;          // newer families: the Models menu index
};

// `firstEntry` is record 2 of the log (none when the log holds only its
// header); `mappedModel` is the model code that the log-header lookup of the
// model catalogue gives for the header's code and serial number.
LogOpenPlan planLogOpen(const CmdLogHeader& header, std::optional<std::span<const std::uint8_t>> firstEntry,
                        int mappedModel);

// The Models menu index of a newer-family model code (28: 14, 21: 17,
// 19: 18, 16: 19); none for other codes.
std::optional<int> newerModelMenuIdx(int modelCode);

// Result of double-clicking a row of the listed log.
struct RowLoadPlan {
    enum class Kind { Params, OlderStatistics, NewerStatistics, NoData };
    Kind kind = Kind::NoData;
    std::vector<std::uint8_t> para;  // for Params: bytes for ParaImage[19...]
};

// `headerCode` is the log's header code (it decides the layout), `entry` the
// entry the row shows (none when the row has no stored entry).
RowLoadPlan planRowLoad(std::uint8_t headerCode, std::optional<std::span<const std::uint8_t>> entry);

// The serial label after a double-click: the prefix letter of the newer
// families ("C", "T", "R", "P" for 28, 21, 19, 16), then a blank and the serial.
std::string serialLabelFor(int code, int serial);

// The file name part of a path: after its last separator, up to its last ".".
std::string logNameOfPath(const std::string& path);
// The path up to, not including, its last "." (the whole path when the file
// name has none).
std::string logBaseOfPath(const std::string& path);
