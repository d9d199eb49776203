#include "cmdlog/cmdlog_open.h"
#include "model/model_catalogue.h"

#include <algorithm>
#include <limits>

namespace {

// Bytes loaded back from a parameter entry: the older layout holds 16, the
// decoder of the newer families reads 25.
constexpr std::size_t kOlderParaBytes = kLogParaLen;
constexpr std::size_t kNewerParaBytes = 25;

// Battery byte the older dual-chamber models are given before their default set.
constexpr std::uint8_t kFirstGenerationBatteryPreset = 128;
constexpr std::uint8_t kDualBatteryPreset = 52;

// The model code of a header code as the catalogue takes it; none outside
// the range of model codes.
std::optional<std::int16_t> asModelCode(int code) {
    if (code < std::numeric_limits<std::int16_t>::min() || code > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(code);
}

// A model of the newer family, or none.
std::optional<std::int16_t> newerModel(int code) {
    const auto model = asModelCode(code);
    if (!model || !isNewerFamily(*model)) return std::nullopt;
    return model;
}

std::vector<std::uint8_t> firstBytes(std::span<const std::uint8_t> field, std::size_t n) {
    return {field.begin(), field.begin() + static_cast<std::ptrdiff_t>(std::min(n, field.size()))};
}

}  // namespace

std::optional<int> newerModelMenuIdx(int modelCode) {
    const auto model = newerModel(modelCode);
    if (!model) return std::nullopt;
    return modelMenuIndex(*model);
}

LogOpenPlan planLogOpen(const CmdLogHeader& header, std::optional<std::span<const std::uint8_t>> firstEntry,
                        int mappedModel) {
    LogOpenPlan plan;
    plan.modelCode = header.Code;
    if (isNewerFamily(header.Code)) {
        if (firstEntry) {
            const auto rec = CmdLogRecN::fromBytes(*firstEntry);
            if (isParameterEntry(rec.RecType)) {
                plan.para = firstBytes(rec.Data, kNewerParaBytes);
                return plan;
            }
        }
        plan.modelMenuIdx = newerModelMenuIdx(header.Code);
        plan.loadDefaults = true;
        return plan;
    }
    if (firstEntry) {
        const auto rec = CmdLogRec::fromBytes(*firstEntry);
        if (isParameterEntry(rec.RecType)) {
            plan.modelCode = mappedModel;
            if (mappedModel == kUnknownModel) {
                plan.unknownModel = true;
                return plan;
            }
            plan.para = firstBytes(rec.Para, kOlderParaBytes);
            return plan;
        }
    }
    // Power-on defaults of the older families: every model with a default
    // set of its own (the newer family returned above).
    const ModelInfo* row = modelInfo(header.Code);
    if (row && row->defaults != DefaultRoutine::None) {
        plan.loadDefaults = true;
        if (isFirstDualGeneration(header.Code))
            plan.paraImage30 = kFirstGenerationBatteryPreset;
        else if (isOlderDual(header.Code))
            plan.paraImage30 = kDualBatteryPreset;
        plan.clearRateHys = isSingleRate(header.Code);
    }
    return plan;
}

RowLoadPlan planRowLoad(std::uint8_t headerCode, std::optional<std::span<const std::uint8_t>> entry) {
    RowLoadPlan plan;
    if (!entry) return plan;
    if (isNewerFamily(headerCode)) {
        const auto rec = CmdLogRecN::fromBytes(*entry);
        if (isParameterEntry(rec.RecType)) {
            plan.kind = RowLoadPlan::Kind::Params;
            plan.para = firstBytes(rec.Data, kNewerParaBytes);
        } else if (isStatisticsPage(rec.RecType)) {
            plan.kind = RowLoadPlan::Kind::NewerStatistics;
        }
        return plan;
    }
    const auto rec = CmdLogRec::fromBytes(*entry);
    if (isParameterEntry(rec.RecType)) {
        plan.kind = RowLoadPlan::Kind::Params;
        plan.para = firstBytes(rec.Para, kOlderParaBytes);
    } else if (rec.RecType == LogRecType::Statistics) {
        plan.kind = RowLoadPlan::Kind::OlderStatistics;
    }
    return plan;
}

std::string serialLabelFor(int code, int serial) {
    // The newer family's serial letter is the prefix of its log names.
    std::string prefix;
    if (const auto model = newerModel(code))
        if (const auto parts = logNameParts(*model, 0)) prefix = parts->prefix;
    return prefix + " " + std::to_string(serial);
}

std::string logNameOfPath(const std::string& path) {
    const auto sep = path.find_last_of("/\\");
    const std::string file = sep == std::string::npos ? path : path.substr(sep + 1);
    const auto dot = file.find_last_of('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

std::string logBaseOfPath(const std::string& path) {
    const auto sep = path.find_last_of("/\\");
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return path;
    return path.substr(0, dot);
}
