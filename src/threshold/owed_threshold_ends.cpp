#include "threshold/owed_threshold_ends.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <vector>

#include "cmdlog/cmdlog.h"
#include "commands/pacer_command.h"
#include "link/answer_order.h"
#include "link/exchange.h"
#include "link/link_state.h"
#include "link/running_statuses.h"
#include "model/app_state.h"
#include "model/param_image.h"
#include "platform/bounded_wait.h"
#include "platform/busy_indicator.h"
#include "platform/log_root.h"
#include "platform/text_table.h"
#include "platform/user_dialogs.h"
#include "platform/workstation.h"
#include "platform/workstation_records.h"
#include "services/record_notices.h"
#include "services/services_host.h"
#include "threshold/threshold_frames.h"
#include "threshold/threshold_texts.h"

namespace threshold {

namespace {

struct Owed {
    OwedThresholdEnd end;
    // Left by an earlier run: its end goes once its pacemaker is identified
    // under the wand. A test of this run ends itself.
    bool fromEarlierRun = false;
    bool endAwaited = false;  // its end waits for the link
};

struct Record {
    std::vector<Owed> owed;
    bool fileStands = false;
    // Namings watched for this record's tests; one of an earlier record (a
    // start before, in the same process) no longer acts.
    unsigned watch = 0;
};

Record& record() {
    static Record r;
    return r;
}

Owed* owedFor(const telemetry::PacerAddress& pacer) {
    auto& owed = record().owed;
    const auto it = std::find_if(owed.begin(), owed.end(), [&pacer](const Owed& o) { return o.end.pacer == pacer; });
    return it == owed.end() ? nullptr : &*it;
}

// The file in line with the tests on record: written whole and flushed, or
// removed once none is left.
bool keep(std::string& reason) {
    Record& r = record();
    const std::filesystem::path file = thisWorkstationsThresholdRecord();
    if (r.owed.empty()) {
        if (r.fileStands) r.fileStands = !removeRecordFile(file);
        return true;
    }
    std::vector<OwedThresholdEnd> ends;
    for (const Owed& o : r.owed) ends.push_back(o.end);
    if (!writeRecordFile(file, encodeOwedThresholdEnds(ends), reason)) return false;
    r.fileStands = true;
    return true;
}

const services::RecordWords kWords{QStringLiteral("a threshold test"),
                                   QStringLiteral("a pacemaker may still hold the values of a threshold test's step")};

QString serialOf(const telemetry::PacerAddress& pacer) { return QString::fromStdString(telemetry::serialText(pacer)); }

QString testedName(Tested tested) {
    switch (tested) {
        case Tested::PulseWidth:
            return QStringLiteral("pulse width");
        case Tested::Sensing:
            return QStringLiteral("sensing");
        default:
            return QStringLiteral("amplitude");
    }
}

QString textOf(std::int16_t id, const char* suffix) { return QString::fromStdString(numberedText(id)) + suffix; }

void watchNamings(unsigned watch);

// The end of the test on record for `pacer`, once the link is free: the
// pacemaker under the wand is identified first, and the end goes only when it
// is that one (the end frame carries no address).
void endOwedTest(const telemetry::PacerAddress& pacer) {
    Owed* owed = owedFor(pacer);
    if (!owed || !owed->fromEarlierRun) return;
    owed->endAwaited = false;
    const telemetry::LinkClaim claim;
    if (!claim.granted()) return;  // the next naming of it tries again
    const commands::Identification id = commands::identifyUnderWand();
    if (!id.named || id.named->pacer != pacer) return;
    owed = owedFor(pacer);
    if (!owed) return;
    const OwedThresholdEnd end = owed->end;
    const bool dual = groupOf(end.modelCode) == Group::Dual;
    telemetry::Request frame = endFrame();
    if (dual) {
        ParamImage image{};
        std::copy(end.restore.begin(), end.restore.end(), image.begin() + kImageFirstParamByte);
        frame = thrWriteFrame(pacer, image);
    }
    const telemetry::ExchangeResult r = telemetry::exchange(frame);
    using O = telemetry::ExchangeResult::Outcome;
    // Urgent programming goes first, or the link went: the next naming tries again.
    if (r.outcome == O::Yielded || r.outcome == O::PortFailed || (r.outcome == O::Withheld && !r.requestSent)) return;
    const LoggedPacemaker who{end.modelCode, pacer.type, pacer.serHi, pacer.serLo, {}};
    if (r.outcome == O::Accepted) {
        logCommandEventFor(who, textOf(kTextEndOk, ":"), kRecTypeGeneral, true);
        std::erase_if(record().owed, [&pacer](const Owed& o) { return o.end.pacer == pacer; });
        std::string reason;
        keep(reason);
        showBusy(textOf(kTextEndOk, ""), true);
        // The Dual group's values are written back: the pacemaker is read again, as at a test's own end.
        if (dual) commands::runInterrogation();
        return;
    }
    logCommandEventFor(who, textOf(kTextThresholdError, dual ? ":" : ""), kRecTypeGeneral, true);
    showMessage(QStringLiteral("Pacemaker ") + serialOf(pacer) +
                    QStringLiteral(" may still hold the values of a threshold test's step: its end was not "
                                   "confirmed, and is sent again when the pacemaker is next identified under the wand"),
                QStringLiteral("OK"), QString(), QStringLiteral("crit"));
}

// Each identification under the wand that names a pacemaker whose test an
// earlier run left on record has that test's end sent, once the link is free.
void watchNamings(unsigned watch) {
    wandLink().waitingForNameUnderWand.push_back([watch](const std::optional<telemetry::NamedUnderWand>& named) {
        Record& r = record();
        if (watch != r.watch) return;
        if (named) {
            Owed* owed = owedFor(named->pacer);
            if (owed && owed->fromEarlierRun && !owed->endAwaited) {
                owed->endAwaited = true;
                telemetry::runWhenLinkFree([pacer = named->pacer] { endOwedTest(pacer); });
            }
        }
        if (std::any_of(r.owed.begin(), r.owed.end(), [](const Owed& o) { return o.fromEarlierRun; }))
            watchNamings(watch);
    });
}

void closeSplash() {
    if (const auto& close = services::host().closeSplash) close();
}

}  // namespace

std::filesystem::path thisWorkstationsThresholdRecord() {
    return logRoot() / thresholdRecordFileName(thisWorkstation());
}

bool recordOwedEnd(const OwedThresholdEnd& owed, std::string& reason) {
    Record& r = record();
    if (Owed* standing = owedFor(owed.pacer)) {
        // Its end owed already (an earlier test's end not confirmed): that
        // end restores the values from before it, and this test ends it.
        const std::vector<std::uint8_t> restore = standing->end.restore;
        standing->end = owed;
        if (!restore.empty()) standing->end.restore = restore;
        standing->fromEarlierRun = false;
        keep(reason);
        return true;  // the record names the pacemaker whatever the rewrite came to
    }
    if (r.owed.size() >= kOwedThresholdEndsMax) {
        reason = "the record holds as many tests as it can";
        return false;
    }
    r.owed.push_back({owed, false, false});
    if (keep(reason)) return true;
    r.owed.pop_back();
    return false;
}

void clearOwedEnd(const telemetry::PacerAddress& pacer) {
    if (!owedFor(pacer)) return;
    std::erase_if(record().owed, [&pacer](const Owed& o) { return o.end.pacer == pacer; });
    std::string reason;
    keep(reason);
}

void forgetOwedEnds() {
    Record& r = record();
    r = Record{{}, false, r.watch + 1};
}

}  // namespace threshold

void resumeThresholdRecord() {
    using namespace threshold;
    forgetOwedEnds();
    Record& r = record();
    const std::filesystem::path path = thisWorkstationsThresholdRecord();
    services::retellUnseenRecordsSetAside(
        path, kWords, [](const std::filesystem::path& keptAs) -> std::optional<std::string> {
            const RecordFileRead kept = readRecordFile(keptAs, kThresholdRecordMaxBytes);
            if (kept.state == RecordFileRead::State::Unreadable) return kept.damage;
            if (kept.state != RecordFileRead::State::Read) return std::nullopt;
            const OwedThresholdEndsRead read = decodeOwedThresholdEnds(kept.bytes);
            if (read.ends) return std::nullopt;
            return read.damage;
        });
    const RecordFileRead file = readRecordFile(path, kThresholdRecordMaxBytes);
    OwedThresholdEndsRead read;
    switch (file.state) {
        case RecordFileRead::State::None:
            forgetUnmovedRecordTold(path);
            return;
        case RecordFileRead::State::ShutToThisUser:
            services::tellOtherUsersRecord(path, file.damage, file.owner, kWords);
            return;
        case RecordFileRead::State::Unreadable:
            services::tellDamagedRecord(path, file.damage, kWords);
            return;
        case RecordFileRead::State::Read:
            read = decodeOwedThresholdEnds(file.bytes);
            break;
    }
    if (!read.ends) {
        // Another user's damaged record stays that user's.
        if (file.owner.empty())
            services::tellDamagedRecord(path, read.damage, kWords);
        else
            services::tellOtherUsersRecord(path, read.damage, file.owner, kWords);
        return;
    }
    forgetUnmovedRecordTold(path);
    r.fileStands = true;
    if (read.ends->empty()) {
        std::string reason;
        keep(reason);
        return;
    }
    closeSplash();
    QString text;
    for (const OwedThresholdEnd& end : *read.ends) {
        r.owed.push_back({end, true, false});
        text += (text.isEmpty() ? QString() : QStringLiteral("\r\n")) + QStringLiteral("Pacemaker ") +
                serialOf(end.pacer) + QStringLiteral(" may still hold the values of a threshold test's step (") +
                testedName(end.tested) +
                QStringLiteral(
                    "): its end is sent once the pacemaker is identified under the wand (place the wand "
                    "over it and interrogate it)");
    }
    watchNamings(r.watch);
    showMessage(text, QStringLiteral("OK"), QString(), QStringLiteral("crit"));
}
