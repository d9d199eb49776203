#pragma once
// The pacemaker models this programmer knows: for each internal model code
// the telemetry code the pacemaker reports, its parameter-layout family, its
// Models menu entry, and the routines (defaults, codec, panel, statistics)
// that serve it. Every model-dependent decision is keyed by the model code.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The parameter layout a model shares with others.
enum class ModelFamily : std::uint8_t {
    S,   // single-chamber
    D,   // older dual-chamber, VDD and bi-ventricular
    DR,  // dual-chamber rate-responsive
    SR,  // single-chamber rate-responsive
    N,   // newer family (single- and dual-chamber, rate-responsive, bi-ventricular)
};

enum class DefaultRoutine : std::uint8_t {
    None,
    POR_trvM,
    POR_trvAM,
    POR_trv_4472,
    POR_trv_4172,
    POR_miroka,
    POR_halvor,
    POR_halvor35,
    POR_quelo35,
    POR_dadeza,
    POR_HalvorDR,
    POR_HalvorDR_AM,
    POR_trv4472AM,
    POR_YsmerAM,
    POR_MirokaAM,
    POR_trvR,
    POR_Sobra_R,
    POR_quelo,
    POR_NEW_MODELS,
};

enum class Decoder : std::uint8_t {
    decode_trv4472,
    decode_trevM,
    decode_halvor,
    decode_halvor_DR,
    decode_trvR,
    decode_halvor_N_DR,
};

enum class Encoder : std::uint8_t { code_para, Code_Para_N };

enum class PanelRoutine : std::uint8_t {
    None,
    trev4472_screen,
    halvor_screen,
    HalvorDR_screen,
    TrevR_screen,
    SSIR_N_screen,
    HalvorDR_N_screen,
};

enum class StatisticsWindow : std::uint8_t {
    Older,  // "Fstat": the nine counters of the older families
    Newer   // "fStat_N": the statistics pages of the newer families
};

// What a model can do beyond its family's parameter layout: one bit each in
// the catalogue's `traits` column. The functions below answer with these bits
// (and the family); read them instead of lists of model codes.
using ModelTraits = std::uint16_t;
// Paces or senses in both atrium and ventricle: the older dual-chamber family
// (5, 6, 7, 8, 10; the VDD models 8 and 10 among them), the dual-chamber
// rate-responsive family (12, 24) and the newer dual-chamber models (21, 28).
inline constexpr ModelTraits kTraitDualChamber = 1u << 0;
// Offers the rate-responsive (sensor-driven) modes: 12, 13, 19, 21, 24, 25, 28.
inline constexpr ModelTraits kTraitRateResponsive = 1u << 1;
// VDD pacemaker (senses the atrium, paces the ventricle), with a mode list and
// one mode code of its own: 8, 10.
inline constexpr ModelTraits kTraitVdd = 1u << 2;
// Bi-ventricular (cardiac resynchronisation): a left-ventricular channel with
// its own pulse width and A-LV delay: 6, 21.
inline constexpr ModelTraits kTraitLvChannel = 1u << 3;
// The first dual-chamber generation, reported under telemetry code 6: pulse
// widths stored inverted, battery preset 128 before the default set: 5, 10.
inline constexpr ModelTraits kTraitFirstDualGeneration = 1u << 4;
// Offers the 3.5 V amplitude step (`lam35`, `lvm35`): 7, 8.
inline constexpr ModelTraits kTraitAmplitude35V = 1u << 5;
// Carries the MRI safe mode: 25, 27.
inline constexpr ModelTraits kTraitMriMode = 1u << 6;
// The AM button opens the Auto Measure options dialog (measurement per
// chamber, amplitude band): 16, 19, 21, 24, 28.
inline constexpr ModelTraits kTraitAutoMeasureOptions = 1u << 7;
// The older single-chamber layout extended by automatic threshold measurement
// and rate-drop response (bytes 26 to 31): 9.
inline constexpr ModelTraits kTraitSingleAutoMeasure = 1u << 8;

// One row of the catalogue.
struct ModelInfo {
    std::int16_t code;
    std::uint8_t telemetryCode;
    ModelFamily family;
    std::int8_t menuIndex;  // index in ModelMenu, -1 for none
    DefaultRoutine defaults;
    Decoder decoder;
    Encoder encoder;
    PanelRoutine panel;
    StatisticsWindow statistics;
    ModelTraits traits;
};

inline constexpr std::size_t kModelCount = 22;
extern const std::array<ModelInfo, kModelCount> ModelCatalogue;

// The row of a model code, or nullptr for a code without a row (0, 14, 46 ...).
const ModelInfo* modelInfo(std::int16_t modelCode);

// The family of a model code; none for a code without a row.
std::optional<ModelFamily> modelFamily(std::int16_t modelCode);

// No model identified, and the "Unknown Model" (telemetry code 14 with a
// serial above 50000), which has a row but no menu entry and no panel.
inline constexpr std::int16_t kNoModel = 0;
inline constexpr std::int16_t kUnknownModel = 1;

// ---- Families: the `family` column. A code without a row belongs to none,
// except where a function says otherwise.

// The older single-chamber family S: 1, 2, 3, 4, 9, 11. Every code below 5
// without a row (0, no model identified) is treated with this layout too.
bool isOlderSingle(std::int16_t modelCode);
// The older dual-chamber family D (dual-chamber, VDD, bi-ventricular): 5, 6, 7, 8, 10.
bool isOlderDual(std::int16_t modelCode);
// The dual-chamber rate-responsive family DR: 12, 24.
bool isDualRate(std::int16_t modelCode);
// The single-chamber rate-responsive layout SR: 13, 25, 27, 29, 30 (27, 29
// and 30 share the layout but have no sensor; see isRateResponsive).
bool isSingleRate(std::int16_t modelCode);
// The newer family N: 16, 19, 21, 28. It has its own encoder, validation,
// command-log layout (189-byte entries) and statistics window.
bool isNewerFamily(std::int16_t modelCode);
// Families that hold delays and periods as indexes on arithmetic scales
// (DR and N): 12, 16, 19, 21, 24, 28.
bool isScaleFamily(std::int16_t modelCode);

// ---- Capabilities: the `traits` column (false for a code without a row).

bool isDualChamber(std::int16_t modelCode);            // kTraitDualChamber
bool isRateResponsive(std::int16_t modelCode);         // kTraitRateResponsive
bool isVdd(std::int16_t modelCode);                    // kTraitVdd
bool hasLvChannel(std::int16_t modelCode);             // kTraitLvChannel
bool isFirstDualGeneration(std::int16_t modelCode);    // kTraitFirstDualGeneration
bool hasAmplitude35V(std::int16_t modelCode);          // kTraitAmplitude35V
bool hasMriMode(std::int16_t modelCode);               // kTraitMriMode
bool hasAutoMeasureOptions(std::int16_t modelCode);    // kTraitAutoMeasureOptions
bool isSingleWithAutoMeasure(std::int16_t modelCode);  // kTraitSingleAutoMeasure

// ---- Combinations the program asks for by name.

// The newer family's single-chamber models: 16, 19.
bool isNewerSingleChamber(std::int16_t modelCode);
// The newer family's dual-chamber models: 21, 28.
bool isNewerDualChamber(std::int16_t modelCode);
// The newer family's bi-ventricular model: 21.
bool isNewerBiventricular(std::int16_t modelCode);
// The rate-responsive models of the SR layout: 13, 25 (rate-response slope
// held as a code of `SlopeCodes`, activity read by a script of its own).
bool isSingleRateWithSensor(std::int16_t modelCode);
// The dual-chamber rate-responsive model with ventricular automatic
// measurement and the AF counter (the DR layout's byte 33): 24.
bool isDualRateWithAutoMeasure(std::int16_t modelCode);
// Model 11's variant of the single-chamber layout, read by `decode_trevM`:
// mode codes of its own, amplitudes up to index 31, battery in byte 29.
bool usesTrevMLayout(std::int16_t modelCode);

// ---- Production series of one model, told apart by serial number.

// Model 9 pacemakers with serials 9000 to 9050: automatic polarity switching
// in place of rate-drop response (its flag in bit 7 of the pulse-width byte),
// a rate table up to index 64 and sensitivity captions by mode.
bool isAutoPolaritySeries(std::int16_t modelCode, std::int64_t serial);
// Model 25 pacemakers with serials below 3390: the older sensitivity table,
// and a command-log name without the "AM" suffix.
inline constexpr std::int16_t kSeriesModel25 = 25;
inline constexpr std::int64_t kModel25LaterSeriesFrom = 3390;
bool isEarlyModel25Series(std::int16_t modelCode, std::int64_t serial);

// The telemetry codes an identification accepts.
inline constexpr std::array<std::uint8_t, 19> KnownTelemetryCodes = {5,  6,  7,  8,  9,  12, 13, 14, 16, 19,
                                                                     21, 24, 25, 26, 27, 28, 29, 30, 46};
bool isKnownTelemetryCode(std::uint8_t code);

// The items of the Models menu (`mod0`), by index.
struct ModelMenuItem {
    std::string_view caption;
    std::int16_t modelCode;
};
inline constexpr std::size_t kModelMenuCount = 21;
extern const std::array<ModelMenuItem, kModelMenuCount> ModelMenu;

// The menu index of a model code; -1 when the model has no menu entry.
int modelMenuIndex(std::int16_t modelCode);

// The model at start-up.
inline constexpr std::int16_t kStartupModelCode = 25;

// Where a reported telemetry code and serial number come from: a live
// interrogation or the header of a saved command log.
enum class CodeSource : std::uint8_t { Interrogation, LogHeader };

// The internal model code for a telemetry code and serial number (0 to 65535).
// 0 (interrogation) or the code itself (log header) when no rule maps it;
// 1 for code 14 with a serial above 50000 ("Unknown Model").
std::int16_t modelFromCode(std::uint8_t code, std::uint16_t serial, CodeSource source);

// The text of the main window's label `model` for a model code and serial;
// none where the label is left as it was (model code 1).
std::optional<std::string> modelLabel(std::int16_t modelCode, std::uint32_t serial);

// The main window's caption for a model code and serial; none where the
// caption is left as it was (model code 1).
std::optional<std::string> modelWindowCaption(std::int16_t modelCode, std::uint32_t serial);

// The parts of a pacemaker's log file name that follow from its model:
// folder under the log root, letter before the serial, text after it.
struct LogNameParts {
    std::string_view folder;
    std::string_view prefix;
    std::string_view suffix;
};

// The log name parts of a model code and serial; none for a code that has no
// log name (0 and codes without a model), where the previous name stays.
std::optional<LogNameParts> logNameParts(std::int16_t modelCode, std::uint32_t serial);

// The family folders under the log root, in the order they are created.
inline constexpr std::array<std::string_view, 8> kLogFamilyFolders = {"Trevane", "Miroka", "Halvor",   "DaDeza",
                                                                      "Quelo",   "YSMER",  "SobraneR", "TrevaneR"};

// Length of one command-log entry: 189 bytes for the newer family, 149 otherwise.
std::size_t logEntryLength(std::int16_t modelCode);
