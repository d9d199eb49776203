/*
 * Builds and shows the start-up messages about record files that cannot be used as they are. A
 * damaged record goes from setDamagedRecordAside to tellRecordSetAside, which shows a notice with
 * a callback that marks it seen or, when the file could not be moved, a plain message naming where
 * it stays. Records whose notice went unseen come back through retellUnseenRecordsSetAside and end
 * in the same notice. The texts all start from damagedText, and the splash is closed before one is
 * shown.
 */
#include "services/record_notices.h"

#include <utility>

#include "platform/workstation_records.h"
#include "platform/user_dialogs.h"
#include "services/services_host.h"

namespace services {

namespace {

QString damagedText(const std::string& damage, const RecordWords& words) {
    return QStringLiteral("The record of ") + words.about + QStringLiteral(" could not be read (") +
           QString::fromStdString(damage) + QStringLiteral("): ") + words.mayStill;
}

void closeSplash() {
    if (const auto& close = host().closeSplash) close();
}

// The notice of a record set aside, told until the clinician has seen it.
void tellSetAside(const QString& text, const std::filesystem::path& keptAs) {
    NoticeTerms terms;
    // The path is captured by value, so the callback does not depend on the caller's reference
    // when the notice is seen.
    terms.seen = [keptAs] { damagedRecordSeen(keptAs); };
    showNotice(text + QStringLiteral(". The record is kept as ") + QString::fromStdString(keptAs.string()),
               QStringLiteral("OK"), QStringLiteral("crit"), std::move(terms));
}

}  // namespace

void tellDamagedRecord(const std::filesystem::path& path, const std::string& damage, const RecordWords& words) {
    tellRecordSetAside(path, damage, setDamagedRecordAside(path), words);
}

void tellRecordSetAside(const std::filesystem::path& path, const std::string& damage, const DamagedRecordAside& aside,
                        const RecordWords& words) {
    // Returns before the splash is touched, so a record already told changes nothing on screen.
    if (aside.toldBefore) return;
    closeSplash();
    if (!aside.keptAs.empty()) {
        tellSetAside(damagedText(damage, words), aside.keptAs);
        return;
    }
    QString text = damagedText(damage, words) + QStringLiteral(". The record could not be set aside (") +
                   QString::fromStdString(aside.whyNotMoved) + QStringLiteral(") and stays as ") +
                   QString::fromStdString(path.string());
    // The sentence is added only when noteUnmovedRecordTold returns true; on false the message
    // makes no such promise.
    if (noteUnmovedRecordTold(path)) text += QStringLiteral(": it is told this once");
    showMessage(text, QStringLiteral("OK"), QString(), QStringLiteral("crit"));
}

void tellOtherUsersRecord(const std::filesystem::path& path, const std::string& damage, const std::string& owner,
                          const RecordWords& words) {
    closeSplash();
    const QString text = damagedText(damage, words) + QStringLiteral(". The record is user ") +
                         QString::fromStdString(owner) + QStringLiteral("'s and stays as ") +
                         QString::fromStdString(path.string());
    showMessage(text, QStringLiteral("OK"), QString(), QStringLiteral("crit"));
}

void retellUnseenRecordsSetAside(
    const std::filesystem::path& path, const RecordWords& words,
    const std::function<std::optional<std::string>(const std::filesystem::path&)>& damageOf) {
    for (const std::filesystem::path& keptAs : unseenDamagedRecords(path)) {
        const std::optional<std::string> damage = damageOf(keptAs);
        // A kept file without damage is marked seen with no message, and the splash stays as it
        // is.
        if (!damage) {
            damagedRecordSeen(keptAs);
            continue;
        }
        closeSplash();
        tellSetAside(damagedText(*damage, words), keptAs);
    }
}

}  // namespace services
