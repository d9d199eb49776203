#include "services/temporary_record_keeper.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "cmdlog/journal.h"
#include "platform/bounded_wait.h"
#include "platform/log_root.h"
#include "platform/workstation.h"
#include "platform/user_dialogs.h"
#include "services/services.h"

namespace services {

std::filesystem::path thisWorkstationsTempRecord() { return logRoot() / tempRecordFileName(thisWorkstation()); }

namespace {

// Records of ended programs that stand in a log root that was away when they
// cleared (a share dropped out): each goes once the root is there again,
// tried every second and once more as the program ends, so that the next
// start never takes a program that ended for one that may still run. A
// record written at the same place since takes its place.
std::vector<std::filesystem::path>& waitingForTheRoot() {
    static std::vector<std::filesystem::path> paths;
    return paths;
}

bool removedIfTheRootIsThere(const std::filesystem::path& path) {
    std::error_code ec;
    if (!journal::rootThere() || !std::filesystem::is_directory(path.parent_path(), ec)) return false;
    removeRecordFile(path);
    return true;
}

void removeThoseWhoseRootIsBack() {
    auto& waiting = waitingForTheRoot();
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(), removedIfTheRootIsThere), waiting.end());
}

void removeOnceTheRootIsBack(std::filesystem::path path) {
    auto& waiting = waitingForTheRoot();
    if (std::find(waiting.begin(), waiting.end(), path) != waiting.end()) return;
    waiting.push_back(std::move(path));
    static QTimer* retry = nullptr;
    if (retry == nullptr) {
        retry = new QTimer(qApp);
        retry->setInterval(1000);
        QObject::connect(retry, &QTimer::timeout, [] {
            removeThoseWhoseRootIsBack();
            if (waitingForTheRoot().empty()) retry->stop();
        });
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { removeThoseWhoseRootIsBack(); });
    }
    retry->start();
}

}  // namespace

void TemporaryRecordKeeper::stands(const std::vector<StoredTempRecord>& stored, std::filesystem::path path) {
    auto& waiting = waitingForTheRoot();
    waiting.erase(std::remove(waiting.begin(), waiting.end(), path), waiting.end());
    written_ = stored;
    standsAt_ = std::move(path);
}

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
    // With the log root away (a share dropped out) the record still stands
    // in it, and would make the next start take a program that ended for one
    // that may still run.
    if (!removedIfTheRootIsThere(stood)) removeOnceTheRootIsBack(std::move(stood));
}

}  // namespace services
