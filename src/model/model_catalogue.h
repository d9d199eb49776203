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

enum class StatisticsWindow : std::uint8_t { Fstat, fStat_N };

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
};

inline constexpr std::size_t kModelCount = 22;
extern const std::array<ModelInfo, kModelCount> ModelCatalogue;

// The row of a model code, or nullptr for a code without a row (0, 14, 46 ...).
const ModelInfo* modelInfo(std::int16_t modelCode);

// The family of a model code; none for a code without a row.
std::optional<ModelFamily> modelFamily(std::int16_t modelCode);

// True for the newer family (16, 19, 21, 28), which has its own encoder,
// validation, log layout and statistics window.
bool isNewFamily(std::int16_t modelCode);

// The telemetry codes an identification accepts.
inline constexpr std::array<std::uint8_t, 19> KnownTelemetryCodes = {
    5, 6, 7, 8, 9, 12, 13, 14, 16, 19, 21, 24, 25, 26, 27, 28, 29, 30, 46};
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
std::int16_t model_from_code(std::uint8_t code, std::uint16_t serial, CodeSource source);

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
inline constexpr std::array<std::string_view, 8> kLogFamilyFolders = {
    "Trevane", "Miroka", "Halvor", "DaDeza", "Quelo", "YSMER", "SobraneR", "TrevaneR"};

// Length of one command-log entry: 189 bytes for the newer family, 149 otherwise.
std::size_t logEntryLength(std::int16_t modelCode);
