#include "link/interface_queries.h"

#include "link/exchange.h"
#include "link/interface_texts.h"
#include "link/link_host.h"
#include "platform/text_table.h"
#include "platform/user_dialogs.h"

namespace {

using telemetry::Command;
using telemetry::ExchangeResult;

constexpr std::int16_t kTextInterfaceBattery = 149;
constexpr std::int16_t kTextInterfaceModel = 150;
constexpr std::int16_t kTextVersion = 179;
constexpr std::int16_t kTextSerialNo = 1;
constexpr std::uint8_t kRecTypeGeneral = 0;
constexpr std::int16_t kTextTempOn = 174;  // "Temporary Programming ON"

QString text(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// The data bytes of an accepted answer that carries at least `count` of them.
bool answerData(const ExchangeResult& r, int count) {
    return r.outcome == ExchangeResult::Outcome::Accepted && r.hasData(count);
}

// Logs and shows one reading of the interface.
void reportInterfaceReading(const QString& message) {
    if (const auto& log = telemetry::host().logEvent) log(message, kRecTypeGeneral, true);
    showMessage(message, QStringLiteral("OK"), QString(), QStringLiteral("info"));
}

// Not while anyone holds the link; a running temporary program is not ended
// for a reading of the interface, and the clinician is told so.
bool readingRefused(const telemetry::LinkClaim& claim) {
    if (claim.granted()) return false;
    if (telemetry::standingRunHoldsLink())
        showMessage(QString::fromStdString(numberedText(kTextTempOn)) +
                        QStringLiteral(": end it before reading the interface"),
                    QStringLiteral("OK"), QString(), QStringLiteral("info"));
    return true;
}

}  // namespace

void readInterfaceBattery() {
    const telemetry::LinkClaim claim(telemetry::LinkClaim::Kind::IfFree);
    if (readingRefused(claim)) return;
    const ExchangeResult r = telemetry::exchange(telemetry::fixedRequest(Command::InterfaceBattery));
    if (!answerData(r, 1)) return;
    reportInterfaceReading(text(telemetry::batteryText(r.data(0), numberedText(kTextInterfaceBattery))));
}

void readInterfaceVersion() {
    const telemetry::LinkClaim claim(telemetry::LinkClaim::Kind::IfFree);
    if (readingRefused(claim)) return;
    const ExchangeResult r = telemetry::exchange(telemetry::fixedRequest(Command::InterfaceVersion));
    if (!answerData(r, 4)) return;
    const telemetry::InterfaceVersion v{r.data(0), r.data(1), r.data(2), r.data(3)};
    reportInterfaceReading(text(telemetry::versionText(v, numberedText(kTextInterfaceModel), numberedText(kTextVersion),
                                                       numberedText(kTextSerialNo))));
}
