/*
 * Turns a telemetry code and serial number into an internal model code, then answers questions
 * about that code from constant tables. modelFromCode supplies the key. modelInfo finds the
 * catalogue row for it, and the family, trait, layout and menu queries all rest on that one
 * search. Labels, captions and log names come from two separate tables, where the serial can
 * change the answer within one model. The tables are never modified, so the queries depend on no
 * earlier call. A new model therefore needs a row in several tables as well as a rule in
 * modelFromCode.
 */
#include "model/model_catalogue.h"

#include <algorithm>

#include "platform/text_table.h"

namespace {
using F = ModelFamily;
using R = DefaultRoutine;
using Dec = Decoder;
using Enc = Encoder;
using P = PanelRoutine;
using St = StatisticsWindow;

// Short names of the trait bits for the catalogue rows.
constexpr ModelTraits kDual = kTraitDualChamber;
constexpr ModelTraits kRate = kTraitRateResponsive;
constexpr ModelTraits kVdd = kTraitVdd;
constexpr ModelTraits kLv = kTraitLvChannel;
constexpr ModelTraits kFirstGen = kTraitFirstDualGeneration;
constexpr ModelTraits k35V = kTraitAmplitude35V;
constexpr ModelTraits kMri = kTraitMriMode;
constexpr ModelTraits kAmOpt = kTraitAutoMeasureOptions;
constexpr ModelTraits kAmSingle = kTraitSingleAutoMeasure;

// Text number used when kLabels has no row for a model. It has nothing to do with the equal number
// in logEntryLength, which is a byte count.
constexpr std::int16_t kUnknownModelText = 189;
constexpr std::int16_t kProgrammerForText = 29;

// Label and caption of a model; a row with a serial range applies only to
// serials inside it and comes before the model's general row.
struct LabelRow {
    std::int16_t code;
    std::uint32_t serialFrom;  // both bounds included; 0..65535 for every serial
    std::uint32_t serialTo;
    std::string_view label;
    bool captionAfterProgrammerFor;  // caption = text 29 followed by `caption`
    std::string_view caption;
};

// The largest 32-bit value, so the upper-bound test in labelRow passes for whatever serial the
// parameter can hold.
constexpr std::uint32_t kAnySerialTo = 0xFFFFFFFFu;

// The search takes the first fit, so the order of rows with the same code matters. Model 2 with
// serial 15000 stops at the "Ysmer" row, while serial 20000 misses that range and falls to
// "Trevane +". With the general row first, the ranged one would never be reached. Captions flagged
// true begin with a space because they are joined directly to text 29.
constexpr LabelRow kLabels[] = {
    {2, 12000, 19999, "Ysmer", true, " Ysmer"},
    {2, 0, kAnySerialTo, "Trevane +", true, " Trevane+ 4471+ / 4472+"},
    {3, 0, kAnySerialTo, "Trevane V+", true, " Trevane V+ 4171+ / 4172+ "},
    {4, 0, kAnySerialTo, "Miroka /Trv-T/ Sobrane+", true, " Miroka/Trv-T/Sobrane+"},
    {5, 0, kAnySerialTo, "Halvor", false, "Halvor 3587+ Dual Chamber Pacemaker"},
    {6, 0, kAnySerialTo, "Parvex", false, "Parvex  Cardiac Resynchronisation Therapy "},
    {7, 0, kAnySerialTo, "Halvor", false, "Halvor 3587+ Dual Chamber Pacemaker"},
    {8, 0, kAnySerialTo, "Quelo", false, "Quelo 5276+ VDD Multi programable Pacemaker"},
    {9, 0, kAnySerialTo, "Trevane-AM", false, " Trevane-AM (Auto Threshold Measure) "},
    {10, 0, kAnySerialTo, "Quelo", false, "Quelo 5276+ VDD Multi programmable Pacemaker"},
    {11, 15000, 19999, "Trevane +", true, " Trevane+ 4471+ / 4472+"},
    {11, 0, kAnySerialTo, "Ysmer", true, " Ysmer "},
    {12, 0, kAnySerialTo, "Halvor-DR", false, "Halvor-DR Dual Chamber Rate Responsive Pacemaker"},
    {13, 0, kAnySerialTo, "Sobrane-R", false, "Sobrane-R Single Chamber Pacemaker"},
    {16, 0, kAnySerialTo, "Trevane+", false, "Trevane+ Single Chamber Pacemaker"},
    {19, 0, kAnySerialTo, "Trevane-R+", false, "Trevane-R+ Single Chamber Rate Responsive Pacemaker"},
    {21, 0, kAnySerialTo, "Parvex+", false, "Parvex+  Cardiac Resynchronisation Therapy "},
    {24, 0, kAnySerialTo, "Halvor-DR", false, "Halvor-DR Dual Chamber Rate Responsive Pacemaker"},
    {25, 0, kAnySerialTo, "Trevane-R", false, "Trevane-R Single Chamber Rate Responsive Pacemaker"},
    {27, 0, kAnySerialTo, "Trevane 4472", false, "Trevane 4472 Single Chamber Pacemaker"},
    {28, 0, kAnySerialTo, "Halvor-DR+", false, "Halvor-DR+ Dual Chamber Rate Responsive Pacemaker"},
    {29, 0, kAnySerialTo, "Miroka", false, "Miroka Single Chamber Pacemaker"},
    {30, 0, kAnySerialTo, "Ysmer", false, "Ysmer Single Chamber Pacemaker"},
};

// Returns a pointer into the constant table, so the caller neither owns nor frees it. The result
// is nullptr for a code without a row, such as 0.
const LabelRow* labelRow(std::int16_t code, std::uint32_t serial) {
    for (const auto& row : kLabels) {
        if (row.code == code && serial >= row.serialFrom && serial <= row.serialTo) return &row;
    }
    return nullptr;
}
}  // namespace

// Telemetry codes are not unique here: models 1 to 4 share 14, and models 5 and 10 share 6, which
// is why modelFromCode also needs the serial. Each menuIndex must equal the model's position in
// ModelMenu. kModelCount must match the number of rows: a larger count would add a zero-filled row
// with code 0, and modelInfo(0) would then return it instead of nullptr.
const std::array<ModelInfo, kModelCount> ModelCatalogue = {{
    {1, 14, F::S, -1, R::None, Dec::decode_trv4472, Enc::code_para, P::None, St::Older, 0},
    {2, 14, F::S, 1, R::POR_trv_4472, Dec::decode_trv4472, Enc::code_para, P::trev4472_screen, St::Older, 0},
    {3, 14, F::S, 2, R::POR_trv_4172, Dec::decode_trv4472, Enc::code_para, P::trev4472_screen, St::Older, 0},
    {4, 14, F::S, 3, R::POR_miroka, Dec::decode_trv4472, Enc::code_para, P::trev4472_screen, St::Older, 0},
    {5, 6, F::D, 4, R::POR_halvor, Dec::decode_halvor, Enc::code_para, P::halvor_screen, St::Older, kDual | kFirstGen},
    {6, 26, F::D, 7, R::POR_dadeza, Dec::decode_halvor, Enc::code_para, P::halvor_screen, St::Older, kDual | kLv},
    {7, 7, F::D, 5, R::POR_halvor35, Dec::decode_halvor, Enc::code_para, P::halvor_screen, St::Older, kDual | k35V},
    {8, 8, F::D, 9, R::POR_quelo35, Dec::decode_halvor, Enc::code_para, P::halvor_screen, St::Older,
     kDual | kVdd | k35V},
    {9, 46, F::S, 8, R::POR_trvAM, Dec::decode_trv4472, Enc::code_para, P::trev4472_screen, St::Older, kAmSingle},
    {10, 6, F::D, 6, R::POR_quelo, Dec::decode_halvor, Enc::code_para, P::halvor_screen, St::Older,
     kDual | kVdd | kFirstGen},
    {11, 9, F::S, 0, R::POR_trvM, Dec::decode_trevM, Enc::code_para, P::trev4472_screen, St::Older, 0},
    {12, 12, F::DR, 10, R::POR_HalvorDR, Dec::decode_halvor_DR, Enc::code_para, P::HalvorDR_screen, St::Older,
     kDual | kRate},
    {13, 13, F::SR, 12, R::POR_Sobra_R, Dec::decode_trvR, Enc::code_para, P::TrevR_screen, St::Older, kRate},
    {16, 16, F::N, 19, R::POR_NEW_MODELS, Dec::decode_halvor_N_DR, Enc::Code_Para_N, P::SSIR_N_screen, St::Newer,
     kAmOpt},
    {19, 19, F::N, 18, R::POR_NEW_MODELS, Dec::decode_halvor_N_DR, Enc::Code_Para_N, P::SSIR_N_screen, St::Newer,
     kRate | kAmOpt},
    {21, 21, F::N, 17, R::POR_NEW_MODELS, Dec::decode_halvor_N_DR, Enc::Code_Para_N, P::HalvorDR_N_screen, St::Newer,
     kDual | kRate | kLv | kAmOpt},
    {24, 24, F::DR, 20, R::POR_HalvorDR_AM, Dec::decode_halvor_DR, Enc::code_para, P::HalvorDR_screen, St::Older,
     kDual | kRate | kAmOpt},
    {25, 25, F::SR, 11, R::POR_trvR, Dec::decode_trvR, Enc::code_para, P::TrevR_screen, St::Older, kRate | kMri},
    {27, 27, F::SR, 13, R::POR_trv4472AM, Dec::decode_trvR, Enc::code_para, P::TrevR_screen, St::Older, kMri},
    {28, 28, F::N, 14, R::POR_NEW_MODELS, Dec::decode_halvor_N_DR, Enc::Code_Para_N, P::HalvorDR_N_screen, St::Newer,
     kDual | kRate | kAmOpt},
    {29, 29, F::SR, 15, R::POR_MirokaAM, Dec::decode_trvR, Enc::code_para, P::TrevR_screen, St::Older, 0},
    {30, 30, F::SR, 16, R::POR_YsmerAM, Dec::decode_trvR, Enc::code_para, P::TrevR_screen, St::Older, 0},
}};

// The position of an item is the value its model holds in menuIndex, so model 25 at position 11
// has menuIndex 11. Moving or inserting an item means renumbering the catalogue rows of the items
// that shift.
const std::array<ModelMenuItem, kModelMenuCount> ModelMenu = {{
    {"YSMER", 11},
    {"Trevane 4472 / 4471", 2},
    {"Trevane V + 4172 / 4171", 3},
    {"Miroka/Trv-T/Sobrane+", 4},
    {"Halvor 3587+", 5},
    {"Halvor 3587+(with 3.5V)", 7},
    {"Quelo VDD", 10},
    {"Parvex CRT ", 6},
    {"Trevane AM", 9},
    {"Quelo VDD(with 3.5V)", 8},
    {"Halvor DR", 12},
    {"Trevane SSIR+ 8367", 25},
    {"Sobrane-R 9143", 13},
    {"Trevane 4472 (AM)", 27},
    {"Halvor DR+", 28},
    {"Miroka (AM)", 29},
    {"Ysmer (AM)", 30},
    {"Dadeza R Parvex+", 21},
    {"Trevane-R 8367+", 19},
    {"Trevane 4472+", 16},
    {"Halvor DR AM/AF", 24},
}};

const ModelInfo* modelInfo(std::int16_t modelCode) {
    for (const auto& row : ModelCatalogue) {
        if (row.code == modelCode) return &row;
    }
    return nullptr;
}

std::optional<ModelFamily> modelFamily(std::int16_t modelCode) {
    const ModelInfo* row = modelInfo(modelCode);
    if (!row) return std::nullopt;
    return row->family;
}

namespace {
bool hasTrait(std::int16_t modelCode, ModelTraits trait) {
    const ModelInfo* row = modelInfo(modelCode);
    return row && (row->traits & trait) != 0;
}
constexpr std::int16_t kFirstDualChamberCode = 5;  // codes below it without a row count as single-chamber
constexpr std::int64_t kAutoPolaritySerialFirst = 9000;
constexpr std::int64_t kAutoPolaritySerialLast = 9050;
constexpr std::int16_t kAutoPolarityModel = 9;
}  // namespace

bool isOlderSingle(std::int16_t modelCode) {
    // A catalogue row decides before the numeric fallback, so models 9 and 11 count as
    // single-chamber although their codes are above 5. Without a row, 0 gives true and 14 gives
    // false.
    if (const auto family = modelFamily(modelCode)) return *family == ModelFamily::S;
    return modelCode < kFirstDualChamberCode;
}
// An empty optional compares unequal to any family, so a code without a row gives false here and
// in the three tests below without a separate check.
bool isOlderDual(std::int16_t modelCode) { return modelFamily(modelCode) == ModelFamily::D; }
bool isDualRate(std::int16_t modelCode) { return modelFamily(modelCode) == ModelFamily::DR; }
bool isSingleRate(std::int16_t modelCode) { return modelFamily(modelCode) == ModelFamily::SR; }
bool isNewerFamily(std::int16_t modelCode) { return modelFamily(modelCode) == ModelFamily::N; }
bool isScaleFamily(std::int16_t modelCode) { return isDualRate(modelCode) || isNewerFamily(modelCode); }

bool isDualChamber(std::int16_t modelCode) { return hasTrait(modelCode, kTraitDualChamber); }
bool isRateResponsive(std::int16_t modelCode) { return hasTrait(modelCode, kTraitRateResponsive); }
bool isVdd(std::int16_t modelCode) { return hasTrait(modelCode, kTraitVdd); }
bool hasLvChannel(std::int16_t modelCode) { return hasTrait(modelCode, kTraitLvChannel); }
bool isFirstDualGeneration(std::int16_t modelCode) { return hasTrait(modelCode, kTraitFirstDualGeneration); }
bool hasAmplitude35V(std::int16_t modelCode) { return hasTrait(modelCode, kTraitAmplitude35V); }
// The single-chamber rate codec asks this before it reads or writes bit 6 of byte 24, so changing
// the trait of a model in that family also changes the bytes encoded for it.
bool hasMriMode(std::int16_t modelCode) { return hasTrait(modelCode, kTraitMriMode); }
bool hasAutoMeasureOptions(std::int16_t modelCode) { return hasTrait(modelCode, kTraitAutoMeasureOptions); }
bool isSingleWithAutoMeasure(std::int16_t modelCode) { return hasTrait(modelCode, kTraitSingleAutoMeasure); }

bool isNewerSingleChamber(std::int16_t modelCode) { return isNewerFamily(modelCode) && !isDualChamber(modelCode); }
bool isNewerDualChamber(std::int16_t modelCode) { return isNewerFamily(modelCode) && isDualChamber(modelCode); }
bool isNewerBiventricular(std::int16_t modelCode) { return isNewerFamily(modelCode) && hasLvChannel(modelCode); }
// The trait test is needed because models 27, 29 and 30 share the SR layout but lack the
// rate-responsive bit.
bool isSingleRateWithSensor(std::int16_t modelCode) { return isSingleRate(modelCode) && isRateResponsive(modelCode); }
bool isDualRateWithAutoMeasure(std::int16_t modelCode) {
    return isDualRate(modelCode) && hasAutoMeasureOptions(modelCode);
}
bool usesTrevMLayout(std::int16_t modelCode) {
    const ModelInfo* row = modelInfo(modelCode);
    // Keyed on the decoder column, so a further model given decode_trevM would be included without
    // a change here.
    return row && row->decoder == Decoder::decode_trevM;
}

bool isAutoPolaritySeries(std::int16_t modelCode, std::int64_t serial) {
    return modelCode == kAutoPolarityModel && serial >= kAutoPolaritySerialFirst && serial <= kAutoPolaritySerialLast;
}
bool isEarlyModel25Series(std::int16_t modelCode, std::int64_t serial) {
    // The bound is exclusive: serial 3389 is early, 3390 is not.
    return modelCode == kSeriesModel25 && serial < kModel25LaterSeriesFrom;
}

bool isKnownTelemetryCode(std::uint8_t code) {
    return std::find(KnownTelemetryCodes.begin(), KnownTelemetryCodes.end(), code) != KnownTelemetryCodes.end();
}

int modelMenuIndex(std::int16_t modelCode) {
    const ModelInfo* row = modelInfo(modelCode);
    // A result of -1 has two causes: no catalogue row, or a row without a menu entry, as for model
    // 1. Check for it before using the result as an index into ModelMenu.
    return row ? row->menuIndex : -1;
}

std::int16_t modelFromCode(std::uint8_t code, std::uint16_t serial, CodeSource source) {
    const bool fromLog = source == CodeSource::LogHeader;
    // The fallback when no rule fits: 0 for an interrogation, the code itself for a log header. A
    // log header with code 10 thus yields model 10 directly, while the same code from an
    // interrogation yields 0.
    const std::int16_t start = fromLog ? static_cast<std::int16_t>(code) : 0;
    switch (code) {
        case 6:
            // Both bounds are exclusive: serials 41001 to 41999 give model 10, while 41000 and
            // 42000 give 5.
            return (serial > 41000 && serial < 42000) ? 10 : 5;
        case 7:
            return 7;
        case 8:
            return 8;
        case 14: {
            // Returns for both sources before the ranges below are tried; 50000 itself does not
            // qualify.
            if (serial > 50000) return 1;
            std::int16_t result = start;
            // The ranges do not overlap, so at most one of these assignments takes effect and
            // their order is free. Their bounds are exclusive: 8500 gives 9 and 9998 still does,
            // but 9999, 10000, 20000 and 45000 match nothing and keep the fallback, 0 or 14.
            if (serial > 8000 && serial < 9999) result = 9;
            if (serial > 10000 && serial < 20000) result = 2;
            if (serial < 8000) result = 2;
            if (serial > 20000 && serial < 30000) result = 3;
            if (serial > 30000 && serial < 40000) result = 4;
            return result;
        }
        case 46:
            // An interrogation gives model 9 whatever the serial. A log header does so only below
            // 10000; otherwise it keeps 46, which has no catalogue row.
            if (!fromLog || serial < 10000) return 9;
            return start;
        case 9:
            // Telemetry code and model code are different number spaces: reported code 9 means
            // model 11, while model 9 is reached through codes 14 and 46.
            return 11;
        case 26:
            return 6;
        case 12:
        case 24:
        case 25:
        case 13:
        case 27:
        case 29:
        case 30:
        case 28:
        case 21:
        case 19:
        case 16:
            // For these codes the telemetry code and the model code are the same number, so the
            // serial plays no part.
            return code;
        default:  // 5 and every code without a rule
            return start;
    }
}

std::optional<std::string> modelLabel(std::int16_t modelCode, std::uint32_t serial) {
    // Model 1 has no row in kLabels and would otherwise get text 189. The empty result tells the
    // caller to keep the present label, which differs from an empty string.
    if (modelCode == kUnknownModel) return std::nullopt;
    const LabelRow* row = labelRow(modelCode, serial);
    if (!row) return numberedText(kUnknownModelText);
    return std::string(row->label);
}

std::optional<std::string> modelWindowCaption(std::int16_t modelCode, std::uint32_t serial) {
    if (modelCode == kUnknownModel) return std::nullopt;
    const LabelRow* row = labelRow(modelCode, serial);
    if (!row) return numberedText(kUnknownModelText);
    std::string caption = row->captionAfterProgrammerFor ? numberedText(kProgrammerForText) : std::string();
    caption += row->caption;
    return caption;
}

namespace {
// Log folder, prefix and suffix by model code. Model 25's early series
// (isEarlyModel25Series) has no suffix.
struct LogNameRow {
    std::int16_t code;
    LogNameParts parts;
};
// Codes are unique here, so row order does not matter. Each folder must also appear in
// kLogFamilyFolders, the list of folders that are created. Models with equal parts, such as 2, 3
// and 9, get no distinction from this table.
constexpr LogNameRow kLogNames[] = {
    {1, {"Trevane", "", ""}},   {2, {"Trevane", "", ""}},     {3, {"Trevane", "", ""}},    {9, {"Trevane", "", ""}},
    {4, {"Miroka", "", ""}},    {5, {"Halvor", "", ""}},      {7, {"Halvor", "", ""}},     {12, {"Halvor", "", ""}},
    {24, {"Halvor", "", ""}},   {6, {"DaDeza", "", ""}},      {8, {"Quelo", "", ""}},      {10, {"Quelo", "", ""}},
    {11, {"YSMER", "", ""}},    {13, {"SobraneR", "", "AM"}}, {16, {"Trevane", "P", ""}},  {19, {"TrevaneR", "R", ""}},
    {21, {"DaDeza", "T", ""}},  {25, {"TrevaneR", "", "AM"}}, {27, {"Trevane", "", "AM"}}, {28, {"Halvor", "C", ""}},
    {29, {"Miroka", "", "AM"}}, {30, {"YSMER", "", "AM"}},
};
}  // namespace

std::optional<LogNameParts> logNameParts(std::int16_t modelCode, std::uint32_t serial) {
    for (const auto& row : kLogNames) {
        if (row.code != modelCode) continue;
        // Works on a copy because the table is constant and the suffix may depend on the serial:
        // model 25 with serial 3389 gets an empty suffix, with 3390 it keeps "AM".
        LogNameParts parts = row.parts;
        if (isEarlyModel25Series(modelCode, serial)) parts.suffix = "";
        return parts;
    }
    return std::nullopt;
}

// A code without a catalogue row, 0 included, belongs to no family and so gets 149.
std::size_t logEntryLength(std::int16_t modelCode) { return isNewerFamily(modelCode) ? 189 : 149; }
