#include "services/temporary_record_keeper.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <utility>

#include "cmdlog/journal.h"
#include "platform/bounded_wait.h"
#include "platform/log_root.h"
#include "platform/workstation.h"
#include "platform/user_dialogs.h"
#include "services/services.h"

namespace services {

std::filesystem::path thisWorkstationsTempRecord() { return logRoot() / tempRecordFileName(thisWorkstation()); }

bool TemporaryRecordKeeper::keepBeforeStart(const std::vector<StoredTempRecord>& stored, std::string& reason) {
    if (fileWritten() && stored == written_) return true;
    const std::filesystem::path path = thisWorkstationsTempRecord();
    if (!writeTempRecordFile(path, stored, reason)) return false;
    stands(stored, path);
    return true;
}

void TemporaryRecordKeeper::keep(const std::vector<TempRecord>& records) {
    const std::filesystem::path path = thisWorkstationsTempRecord();
    if (!records.empty()) {
        std::vector<StoredTempRecord> stored;
        for (const TempRecord& record : records)
            stored.push_back(StoredTempRecord{record.modelCode, record.pacer, record.rateCaption, record.since});
        if (fileWritten() && stored == written_) return;
        std::string reason;
        if (writeTempRecordFile(path, stored, reason)) {
            stands(stored, path);
            return;
        }
        // A program this one did not start (found running): told once the
        // program's own work is over; the program goes on.
        runAtTop([reason] {
            showMessage(QStringLiteral("The record of the temporary program could not be written: ") +
                            QString::fromStdString(reason),
                        QStringLiteral("OK"), QString(), QStringLiteral("excl"));
        });
        stands(stored, path);  // one word of it is enough
        return;
    }
    if (!fileWritten()) return;
    std::filesystem::path stood = std::exchange(standsAt_, {});
    std::error_code ec;
    if (!journal::rootThere() || !std::filesystem::is_directory(stood.parent_path(), ec)) {
        // The log root is away (a share dropped out): the record still
        // stands in it, and would make the next start take a program that
        // ended for one that may still run.
        removeOnceTheRootIsBack(std::move(stood), writes_, *writes_);
        return;
    }
    removeRecordFile(stood);
}

void TemporaryRecordKeeper::removeOnceTheRootIsBack(std::filesystem::path path, std::weak_ptr<const unsigned> writes,
                                                    unsigned writesThen) {
    QTimer::singleShot(1000, qApp, [path = std::move(path), writes = std::move(writes), writesThen] {
        const std::shared_ptr<const unsigned> now = writes.lock();
        if (!now || *now != writesThen) return;  // the keeper is gone, or a record written since stands in its place
        std::error_code ec;
        if (journal::rootThere() && std::filesystem::is_directory(path.parent_path(), ec))
            removeRecordFile(path);
        else
            removeOnceTheRootIsBack(path, writes, writesThen);
    });
}

}  // namespace services
