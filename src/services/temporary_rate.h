#pragma once
// What temporary programming sends: the rates offered per model family with
// the rate code (`TempRate`) each becomes, the rate picker's layout for them,
// the pacing modes it is allowed in with the chamber options of the newer
// family, the start frame cmd_temp_start and the family's end frame.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dialogs/picker_types.h"
#include "link/request_catalogue.h"

namespace services {

// The rate index every opening of the window starts from: 60 bpm in the
// single-chamber rate-responsive family, 150 bpm in the others.
inline constexpr int kTempDefaultRateIndex = 14;

// Rate buttons offered: 99 in the single-chamber rate-responsive family, 45 in the others.
int temporaryRateCount(std::int16_t modelCode);

// The rate in bpm of index `index`; none outside the model's table.
std::optional<int> temporaryRateBpm(std::int16_t modelCode, int index);

// A chosen temporary rate: the picker index, the code sent and the caption
// of the window's rate button ("150 BPM").
struct TemporaryRate {
    int TempRateIdx = kTempDefaultRateIndex;
    std::uint8_t TempRate = 0;
    std::string caption;
    bool operator==(const TemporaryRate&) const = default;
};

// The rate of index `index`: the code is the index itself in the
// single-chamber rate-responsive family; from the pacing interval T = 60000 /
// rate ms it is Int(T / 7.8125 - 3) for the single-chamber family, 255 -
// Int(T / 7.8125) for the dual-chamber rate-responsive and the newer family,
// and Int(T / 15.625) for the older dual-chamber family. None outside the table.
std::optional<TemporaryRate> temporaryRate(std::int16_t modelCode, int index);
TemporaryRate defaultTemporaryRate(std::int16_t modelCode);

// The rate picker (`Frt`, 9 buttons a row) laid out for the temporary rate:
// the model's rates as captions, the chosen one pressed; the 99-rate table
// makes the picker tall enough for all of them.
PickerLayout temporaryRatePicker(std::int16_t modelCode, int chosenIndex);

// Whether temporary programming is allowed in the current pacing mode, and
// the chamber options (`opAtr`, `opVtr`) the newer family offers for it.
// The newer family decides by the working mode index, the others by the
// caption of the main window's mode button.
struct TemporaryModeRule {
    bool allowed = false;
    bool atriumShown = false;
    bool ventricleShown = false;
    bool atriumChosen = false;  // the option chosen when the window lays itself out
    bool operator==(const TemporaryModeRule&) const = default;
};
TemporaryModeRule temporaryModeRule(std::int16_t modelCode, int modeIndex, std::string_view modeCaption);

// True when the start frame paces the atrium: the newer family with the
// atrium chosen, where the mode offers it.
bool temporaryAtrium(std::int16_t modelCode, const TemporaryModeRule& rule, bool atriumChosen);

// cmd_temp_start for the pacemaker in use.
telemetry::Request temporaryStartRequest(const telemetry::PacerAddress& pacer, std::uint8_t rateCode, bool atrium);
// The family's end frame: cmd_temp_end_dual for the older dual-chamber
// family, cmd_temp_end for every other model.
telemetry::Request temporaryEndRequest(std::int16_t modelCode);

}  // namespace services
