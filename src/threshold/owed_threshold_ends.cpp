#include "threshold/owed_threshold_ends.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "cmdlog/cmdlog.h"
#include "cmdlog/journal.h"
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
#include "platform/serial_port.h"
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
};

struct Record {
    std::vector<Owed> owed;
    bool fileStands = false;
    // Namings watched for this record's tests; one of an earlier record (a
    // start before, in the same process) no longer acts.
    unsigned watch = 0;
    bool endWaits = false;  // an end waits for the link (endUnderWand)
    bool endRuns = false;   // an end runs: the namings it makes itself start none
    // The entries and commands an earlier run left on the journal are not
    // taken up yet: an end waits for them, so its entry follows theirs.
    bool journalWaits = false;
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

bool owedFromEarlierRun(const telemetry::PacerAddress& pacer) {
    const Owed* owed = owedFor(pacer);
    return owed && owed->fromEarlierRun;
}

bool anyFromEarlierRun() {
    const auto& owed = record().owed;
    return std::any_of(owed.begin(), owed.end(), [](const Owed& o) { return o.fromEarlierRun; });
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

void forget(const telemetry::PacerAddress& pacer) {
    std::erase_if(record().owed, [&pacer](const Owed& o) { return o.end.pacer == pacer; });
    std::string reason;
    keep(reason);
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

// The Dual group's pacemaker was programmed after its test's steps (an urgent
// programming, another workstation): its end, which would write the values
// from before the test over that programming, is not needed. Nothing is
// written; the record goes, and the log and the clinician say why.
void endNotNeeded(const OwedThresholdEnd& end, const LoggedPacemaker& who) {
    // Said in words that fit the older layout's text field with its stamp.
    logCommandEventFor(who, QStringLiteral("Threshold End not needed: reprogrammed"), kRecTypeGeneral, true);
    forget(end.pacer);
    showMessage(QStringLiteral("The end of pacemaker ") + serialOf(end.pacer) +
                    QStringLiteral("'s threshold test (") + testedName(end.tested) +
                    QStringLiteral(") was not needed: the pacemaker was programmed since, and keeps the values it "
                                   "holds"),
                QStringLiteral("OK"), QString(), QStringLiteral("info"));
}

// The end of the test on record for the pacemaker `id` just named under the
// wand, inside the claim that identified it (the end frame carries no
// address). The Dual group's write goes only while the pacemaker holds what
// a step of the test wrote: it is read first.
void endNamed(const commands::Identification& id) {
    if (!id.named || !owedFromEarlierRun(id.named->pacer)) return;
    const telemetry::PacerAddress pacer = id.named->pacer;
    const OwedThresholdEnd end = owedFor(pacer)->end;
    const bool dual = groupOf(end.modelCode) == Group::Dual;
    const LoggedPacemaker who{end.modelCode, pacer.type, pacer.serHi, pacer.serLo, {}};
    telemetry::Request frame = endFrame();
    if (dual) {
        const std::uint64_t reads = commands::interrogationReads();
        commands::runInterrogation();
        // Not read (urgent programming went first, the wand moved, the read
        // failed and said so): the next naming of it tries again.
        if (!commands::interrogatedSince(reads, pacer) || !owedFromEarlierRun(pacer)) return;
        const ParamImage& held = appState().Interrogated.image;
        const std::vector<std::uint8_t> holds(held.begin() + kImageFirstParamByte,
                                              held.begin() + kImageFirstParamByte + kDualWriteCount);
        if (std::find(end.steps.begin(), end.steps.end(), holds) == end.steps.end()) {
            endNotNeeded(end, who);
            return;
        }
        // It holds the test's own restoring write, which went and was taken
        // after its answer's time: the end is done, nothing more is written.
        if (holds == end.restore) {
            logCommandEventFor(who, textOf(kTextEndOk, ":"), kRecTypeGeneral, true);
            forget(pacer);
            showBusy(textOf(kTextEndOk, ""), true);
            return;
        }
        ParamImage image{};
        std::copy(end.restore.begin(), end.restore.end(), image.begin() + kImageFirstParamByte);
        frame = thrWriteFrame(pacer, image);
    }
    telemetry::ExchangeResult r;
    {
        // The Dual group's write back and the others' end frame alike are the test's end.
        const journal::RequestsOf requests(journal::CommandKind::ThresholdEnd);
        r = telemetry::exchange(frame);
    }
    using O = telemetry::ExchangeResult::Outcome;
    // Urgent programming goes first, or the link went: the next naming tries again.
    if (r.outcome == O::Yielded || r.outcome == O::PortFailed || (r.outcome == O::Withheld && !r.requestSent)) return;
    if (r.outcome == O::Accepted) {
        logCommandEventFor(who, textOf(kTextEndOk, ":"), kRecTypeGeneral, true);
        forget(pacer);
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

// Once the link is free: the pacemaker under the wand is identified, and the
// test on record for it, when there is one, is ended.
void endUnderWand(unsigned watch) {
    Record& r = record();
    if (watch != r.watch) return;
    r.endWaits = false;
    const SerialPort* port = wandLink().port;
    if (!anyFromEarlierRun() || !port || !port->isOpen()) return;
    const telemetry::LinkClaim claim;
    if (!claim.granted()) return;  // the next naming of it tries again
    r.endRuns = true;
    endNamed(commands::identifyUnderWand());
    if (watch == record().watch) record().endRuns = false;
}

void endOnceLinkFree() {
    Record& r = record();
    if (r.endWaits || r.endRuns || r.journalWaits || !anyFromEarlierRun()) return;
    r.endWaits = true;
    telemetry::runWhenLinkFree([watch = r.watch] { endUnderWand(watch); });
}

// Each identification under the wand that names a pacemaker whose test an
// earlier run left on record has that test's end sent, once the link is free.
void watchNamings(unsigned watch) {
    wandLink().waitingForNameUnderWand.push_back([watch](const std::optional<telemetry::NamedUnderWand>& named) {
        if (watch != record().watch) return;
        if (named && owedFromEarlierRun(named->pacer)) endOnceLinkFree();
        if (anyFromEarlierRun()) watchNamings(watch);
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
        // Its end owed already (an earlier test's end not confirmed): while
        // the pacemaker began this test from what that test's steps wrote,
        // that end restores the values from before it, and this test ends it.
        // Programmed since, it began from its own values.
        const Owed before = *standing;
        const std::vector<std::vector<std::uint8_t>>& earlier = before.end.steps;
        const bool fromEarlierSteps = std::find(earlier.begin(), earlier.end(), owed.restore) != earlier.end();
        standing->end = owed;
        if (before.end.restore.empty() || fromEarlierSteps) standing->end.restore = before.end.restore;
        standing->fromEarlierRun = false;
        if (keep(reason)) return true;
        *owedFor(owed.pacer) = before;
        return false;
    }
    if (r.owed.size() >= kOwedThresholdEndsMax) {
        reason = "the record holds as many tests as it can";
        return false;
    }
    r.owed.push_back({owed, false});
    if (keep(reason)) return true;
    r.owed.pop_back();
    return false;
}

bool recordOwedSteps(const telemetry::PacerAddress& pacer, const std::vector<std::vector<std::uint8_t>>& steps,
                     std::string& reason) {
    Owed* owed = owedFor(pacer);
    if (!owed) {
        reason = "the test is no longer on record";
        return false;
    }
    if (owed->end.steps == steps) return true;
    if (steps.size() > kOwedStepsMax) {
        reason = "the record holds as many of the test's steps as it can";
        return false;
    }
    std::vector<std::vector<std::uint8_t>> before = std::exchange(owed->end.steps, steps);
    if (keep(reason)) return true;
    owedFor(pacer)->end.steps = std::move(before);
    return false;
}

bool endOwedFor(const telemetry::PacerAddress& pacer) { return owedFor(pacer) != nullptr; }

void clearOwedEnd(const telemetry::PacerAddress& pacer) {
    if (owedFor(pacer)) forget(pacer);
}

void forgetOwedEnds() {
    Record& r = record();
    r = Record{{}, false, r.watch + 1, false, false, false};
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
    OwedThresholdEndsRead read;
    const RecordJudged judged = judgeRecordFile(path, kThresholdRecordMaxBytes,
                                                [&read](std::span<const std::uint8_t> bytes, std::string& damage) {
                                                    read = decodeOwedThresholdEnds(bytes);
                                                    damage = read.damage;
                                                    return read.ends.has_value();
                                                });
    switch (judged.standing) {
        case RecordStanding::None:
            forgetUnmovedRecordTold(path);
            return;
        case RecordStanding::OtherUsers:
            services::tellOtherUsersRecord(path, judged.damage, judged.owner, kWords);
            return;
        case RecordStanding::Damaged:
            services::tellDamagedRecord(path, judged.damage, kWords);
            return;
        case RecordStanding::Sound:
            break;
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
    std::vector<telemetry::PacerAddress> told;
    for (const OwedThresholdEnd& end : *read.ends) {
        r.owed.push_back({end, true});
        told.push_back(end.pacer);
        text += (text.isEmpty() ? QString() : QStringLiteral("\r\n")) + QStringLiteral("Pacemaker ") +
                serialOf(end.pacer) + QStringLiteral(" may still hold the values of a threshold test's step (") +
                testedName(end.tested) +
                QStringLiteral(
                    "): its end is sent once the pacemaker is identified under the wand (place the wand "
                    "over it and interrogate it)");
    }
    watchNamings(r.watch);
    // The steps' own entries, and the commands of them the journal holds,
    // go into their logs before any end (earlierRunsJournalTakenUp).
    r.journalWaits = true;
    // It holds while one of those ends is still owed.
    NoticeTerms terms;
    terms.stillTrue = [watch = r.watch, told] {
        return watch == record().watch && std::any_of(told.begin(), told.end(), owedFromEarlierRun);
    };
    showNotice(text, QStringLiteral("OK"), QStringLiteral("crit"), std::move(terms));
}

void earlierRunsJournalTakenUp() {
    using namespace threshold;
    Record& r = record();
    if (!std::exchange(r.journalWaits, false)) return;
    // The pacemaker under the wand is identified without a press: its end goes at once.
    endOnceLinkFree();
}
