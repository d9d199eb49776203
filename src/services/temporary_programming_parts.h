#pragma once
// What the phases of temporary programming (start, running program, end, and
// the record an earlier run left) share: the actions they build, the texts
// they log and ask with. Used only by the files of TemporaryProgramming.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "model/model_catalogue.h"
#include "platform/text_table.h"
#include "services/temporary_programming.h"

namespace services::temp_parts {

using Kind = TempAction::Kind;
using StatusKind = TemporaryStatus::Kind;

inline constexpr std::uint8_t kEntryEvent = 0;
// Whether the pacemaker took a start or an end is not known.
inline constexpr char kResultUnknown[] = "Temporary Programming Result Unknown";
inline constexpr int kTextAskInterrogate = 193;  // "Pacemaker is not Interrogated, Interrogate?"
inline constexpr char kCaptionExit[] = "Exit";
inline constexpr char kCaptionCancel[] = "Cancel";

inline std::string text(int id) { return numberedText(static_cast<std::int16_t>(id)); }

inline TempAction act(Kind kind) {
    TempAction a;
    a.kind = kind;
    return a;
}

inline TempAction withMs(Kind kind, int ms) {
    TempAction a = act(kind);
    a.ms = ms;
    return a;
}

inline TempAction sending(telemetry::Request request) {
    TempAction a = act(Kind::Send);
    a.request = std::move(request);
    return a;
}

inline TempAction busy(int textId) {
    TempAction a = act(Kind::Busy);
    a.text = text(textId);
    return a;
}

inline Question retryQuestion() { return {text(kTextTempError), "Retry", "Cancel", "crit"}; }

inline std::string serialOf(const telemetry::PacerAddress& pacer) {
    return std::to_string(256 * pacer.serHi + pacer.serLo);
}

// The model of an identified pacemaker; 0 when none answered or its code is not in the catalogue.
inline std::int16_t modelOf(const std::optional<telemetry::PacerAddress>& who) {
    if (!who || !isKnownTelemetryCode(who->type)) return 0;
    return modelFromCode(who->type, static_cast<std::uint16_t>(256 * who->serHi + who->serLo),
                         CodeSource::Interrogation);
}

}  // namespace services::temp_parts
