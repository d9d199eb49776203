/*
 * Remembers which record the file is known to hold, so keep() with an equal record returns without
 * a disk write. A failed write leaves that memory unchanged, so the next keep() tries again unless
 * markTold() has entered the record as held.
 */
#include "services/temporary_record_store.h"

namespace services {

bool TempRecordStore::keep(const std::filesystem::path& file, const StoredTempRecord& record, std::string& reason) {
    if (written_ && record == record_) return true;
    if (!writeTempRecordFile(file, record, reason)) return false;
    written_ = true;
    record_ = record;
    return true;
}

void TempRecordStore::adopt(const StoredTempRecord& record) {
    written_ = true;
    record_ = record;
}

void TempRecordStore::markTold(const StoredTempRecord& record) { adopt(record); }

bool TempRecordStore::clear(const std::filesystem::path& file, bool leaveFile) {
    if (!written_) return false;
    written_ = false;
    if (!leaveFile) removeTempRecordFile(file);
    return true;
}

}  // namespace services
