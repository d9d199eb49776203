#pragma once
// What the clinician is told at start-up of a record file an earlier run left
// in the log root (platform/workstation_records.h) that cannot be taken as it is. A
// damaged record is never trusted: it is set aside under a name of its own,
// and the clinician told where it is kept, again at each start until the
// notice has been seen. One that cannot be moved stays, and is told once: a
// note beside it names the file told. Another user's record that this user
// may not read is that user's: never set aside, told with its owner at
// every start while it stands.
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/workstation_records.h"

namespace services {

// What a record is about, in the words of its notices: "The record of
// <about> could not be read (<why>): <mayStill>".
struct RecordWords {
    QString about;     // "a temporary program"
    QString mayStill;  // "a pacemaker may still run a temporary program"
};

// The record at `path` is damaged (`damage` says why): set aside and told.
void tellDamagedRecord(const std::filesystem::path& path, const std::string& damage, const RecordWords& words);
// The same for one set aside already (`aside`), before anything was written
// in its place.
void tellRecordSetAside(const std::filesystem::path& path, const std::string& damage, const DamagedRecordAside& aside,
                        const RecordWords& words);
// The record at `path` is user `owner`'s and cannot be read or taken
// (`damage` says why): told, left where it is.
void tellOtherUsersRecord(const std::filesystem::path& path, const std::string& damage, const std::string& owner,
                          const RecordWords& words);
// Records set aside beside `path` at an earlier start whose notice the
// clinician never saw (that run stopped first) are told again, as they were;
// `damageOf` reads one kept aside: why it is damaged, none when it is not
// (then it is taken as seen).
void retellUnseenRecordsSetAside(
    const std::filesystem::path& path, const RecordWords& words,
    const std::function<std::optional<std::string>(const std::filesystem::path&)>& damageOf);

}  // namespace services
