#include "cmdlog/cmdlog_open.h"
#include "model/model_catalogue.h"

#include <algorithm>

namespace {

// Bytes loaded back from a parameter entry: the older layout holds 16, the
// decoder of the newer families reads 25.
constexpr std::size_t kOlderParaBytes = kLogParaLen;
constexpr std::size_t kNewerParaBytes = 25;

// Power-on defaults of the older families, keyed by model code, with what
// is set before they load.
struct DefaultsRule {
    int modelCode;
    std::optional<std::uint8_t> paraImage30;
    bool clearRateHys;
};
constexpr DefaultsRule kDefaultsRules[] = {
    {2, {}, false}, {3, {}, false}, {4, {}, false},   {5, 128, false}, {6, 52, false},  {7, 52, false},
    {8, 52, false}, {9, {}, false}, {10, 128, false}, {11, {}, false}, {12, {}, false}, {24, {}, false},
    {13, {}, true}, {25, {}, true}, {27, {}, true},   {29, {}, true},  {30, {}, true},
};

constexpr struct {
    int modelCode;
    int menuIdx;
    const char* prefix;
} kNewerModels[] = {{28, 14, "C"}, {21, 17, "T"}, {19, 18, "R"}, {16, 19, "P"}};

constexpr int kUnknownModel = 1;

std::vector<std::uint8_t> firstBytes(std::span<const std::uint8_t> field, std::size_t n) {
    return {field.begin(), field.begin() + static_cast<std::ptrdiff_t>(std::min(n, field.size()))};
}

}  // namespace

std::optional<int> newerModelMenuIdx(int modelCode) {
    for (const auto& m : kNewerModels)
        if (m.modelCode == modelCode) return m.menuIdx;
    return std::nullopt;
}

LogOpenPlan planLogOpen(const CmdLogHeader& header, std::optional<std::span<const std::uint8_t>> firstEntry,
                        int mappedModel) {
    LogOpenPlan plan;
    plan.modelCode = header.Code;
    if (isNewFamily(header.Code)) {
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
    for (const auto& rule : kDefaultsRules) {
        if (rule.modelCode != header.Code) continue;
        plan.loadDefaults = true;
        plan.paraImage30 = rule.paraImage30;
        plan.clearRateHys = rule.clearRateHys;
    }
    return plan;
}

RowLoadPlan planRowLoad(std::uint8_t headerCode, std::optional<std::span<const std::uint8_t>> entry) {
    RowLoadPlan plan;
    if (!entry) return plan;
    if (isNewFamily(headerCode)) {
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
    std::string prefix;
    for (const auto& m : kNewerModels)
        if (m.modelCode == code) prefix = m.prefix;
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
