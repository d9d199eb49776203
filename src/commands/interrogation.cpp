// The interrogation: identify the pacemaker, read its parameter image, select
// the model, decode, save, refresh and log.
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include "cmdlog/cmdlog.h"
#include "commands/command_outcome.h"
#include "commands/commands.h"
#include "commands/commands_host.h"
#include "commands/pacer_command.h"
#include "link/link.h"
#include "link/reply_extraction.h"
#include "model/app_state.h"
#include "model/model_catalogue.h"
#include "model/model_state.h"
#include "platform/busy_indicator.h"
#include "platform/user_dialogs.h"

namespace commands {

namespace {

// State of one run of the interrogation.
struct Run {
    std::uint8_t readCount = 0;                 // count of the read, carried from attempt to attempt
    bool identifiedBefore = false;              // the attempt follows an accepted identification
    std::function<void()> beforeFailureLogged;  // runs once, before the first failure's entry
};

// Identification accepted with a telemetry code: learn it and stop the
// interface's own telemetry, the main window hidden until the read succeeds.
// False when the code is none the catalogue knows (nothing is read).
bool takeIdentity(const PacerIdentity& id, telemetry::StatusesAroundAnswer aroundNaming) {
    AppState& s = appState();
    s.PacerTypeByte = id.code;
    s.PacerSerHi = id.serHi;
    s.PacerSerLo = id.serLo;
    s.PacerSerial = id.serial();
    const bool known = isKnownTelemetryCode(id.code);
    if (known) {
        s.PacerType = id.code;
        // From here on the identified pacemaker names the log, also for an
        // entry of a read that then fails.
        s.ModelCode = static_cast<std::int16_t>(modelFromCode(id.code, id.serial(), CodeSource::Interrogation));
    } else {
        s.ModelCode = 0;
    }
    // Named under the wand as the pacemaker in hand: what waited for its
    // name logs into its log.
    telemetry::noteIdentifiedUnderWand(telemetry::PacerAddress{id.code, id.serHi, id.serLo}, aroundNaming);
    if (!known) {
        callHost(host().refreshPanel);
        setCommandState(false, true);
        return false;
    }
    busyText(kTextOrderInProgress, false);
    callHost(host().hideMainWindowForIdentification);
    return true;
}

// Read accepted: the image, the identity, the model; decode, save, refresh, log.
// False when the reply holds no identity (a damaged reply).
bool takeImage(const telemetry::ExchangeResult& r) {
    AppState& s = appState();
    s.ModelCode = 0;
    // A read shorter than the last one (an older family after a newer one)
    // leaves zeros behind its bytes, never bytes of an earlier pacemaker.
    std::fill(s.ParaImage.begin() + telemetry::kImageParamStart, s.ParaImage.end(), std::uint8_t{0});
    const auto id = takeReadReply(r.rx, r.pos, r.length, s.ParaImage);
    if (!id) return false;
    s.PacerTypeByte = s.PacerType = id->code;
    s.PacerSerHi = id->serHi;
    s.PacerSerLo = id->serLo;
    s.PacerSerial = id->serial();
    s.ModelCode = modelFromCode(id->code, id->serial(), CodeSource::Interrogation);
    telemetry::noteIdentifiedUnderWand(telemetry::PacerAddress{id->code, id->serHi, id->serLo}, r.statuses);
    if (s.ModelCode == kUnknownModel) {
        // Nothing is decoded, saved or logged.
        callHost(host().showUnknownModel);
        return true;
    }
    showMainWindow();
    const StateDecode decoded = decodeIntoState(s, id->serial());
    if (decoded.battLabel && host().showBattery) {
        const BatteryLabel& b = *decoded.battLabel;
        host().showBattery(QString::fromStdString(b.caption), b.colour.r, b.colour.g, b.colour.b);
    }
    if (decoded.invalidMode) {
        // Told while this read is the pacemaker's last: a later read says what it holds then.
        NoticeTerms terms;
        terms.stillTrue = [pacer = telemetry::PacerAddress{id->code, id->serHi, id->serLo},
                           thisRead = interrogationReads() + 1] { return !interrogatedSince(thisRead, pacer); };
        showNotice(text(kTextInvalidMode), QStringLiteral("OK"), QStringLiteral("crit"), std::move(terms));
    }
    saveParaState(s);
    s.Interrogated = InterrogatedPacemaker{true,         s.ModelCode,        s.PacerType, s.PacerSerHi,
                                           s.PacerSerLo, s.ProgrammedParams, s.ParaImage};
    // The entry carries the remark the refresh leaves (such as "Magnet Switch
    // On"), never a text an earlier command left unlogged.
    CommandLog& log = commandLog();
    log.LogMsg.clear();
    callHost(host().refreshPanel);
    log.LogMsg = text(kTextInterrogationOk, true) + log.LogMsg;
    busyText(kTextInterrogationOk, false);
    commandStateAfterSuccess();
    logEvent(log.LogMsg, kEntryInterrogation, false);
    noteInterrogationRead(telemetry::PacerAddress{id->code, id->serHi, id->serLo});
    if (host().pacemakerRead) host().pacemakerRead(telemetry::PacerAddress{id->code, id->serHi, id->serLo});
    return true;
}

// A failure exit: shown, logged, Retry or Cancel; `why` follows the failure's text in the box.
AttemptEnd failure(InterrogationStep step, Run& run, const QString& why) {
    if (const auto before = std::exchange(run.beforeFailureLogged, {})) before();
    AppState& s = appState();
    if (step != InterrogationStep::TelemetryError) showMainWindow();
    const FailureText f = *interrogationFailure(step);
    if (step == InterrogationStep::RepositionWand && eriSerialEntered(s.CodeNumber)) {
        logEvent(text(f.textId), kEntryEvent, true);
        // Interrogate stays available; the fallback then leaves the blanked
        // panel disabled, as nothing on it can be programmed.
        setCommandState(false, true);
        showPacemakerAtEri();
        return AttemptEnd::Done;
    }
    if (failureRetry(f, why)) {
        run.identifiedBefore = false;  // the user starts over
        return AttemptEnd::Retry;
    }
    setCommandState(false, true);
    return AttemptEnd::Done;
}

// The read was refused as not interrogated right after an identification
// named `meant`: another pacemaker under the wand may have refused it. The
// pacemaker there is identified again; another one named stops the
// interrogation, which says so with its error entry (what helps is offered:
// the wand back over `meant`, or the one there interrogated). None when the
// refusal is `meant`'s own answer, or nobody answered.
std::optional<AttemptEnd> refusedByAnother(const telemetry::PacerAddress& meant) {
    const Identification again = identifyUnderWand();
    if (yielded(again.result)) return AttemptEnd::Yielded;
    if (!again.named || again.named->pacer == meant) return std::nullopt;
    showMainWindow();
    markerWasOn() = false;  // a refusal leaves marker telemetry off
    const StoppedCommand stopped = stoppedCommand(telemetry::Command::ReadImage);
    logEvent(text(stopped.failure.textId, stopped.failure.logColon), kEntryEvent, true);
    setCommandState(false, true);
    showMovedUnderWand(telemetry::movedUnderWandText(again.named->pacer, again.named->runsProgram, meant) + ": " +
                           std::string(stopped.what) + " stops",
                       again.named, meant);
    return AttemptEnd::Done;
}

// One attempt: the read, and the identification road when the pacemaker
// asks for it, until the image is taken or the attempt fails.
AttemptEnd attempt(Run& run) {
    AppState& s = appState();
    busyText(kTextOrderInProgress, false);
    setCommandState(false, false);
    markerOffForCommand(MarkerUser::Interrogation);
    busyText(kTextOrderInProgress, false);

    const telemetry::ReadBlock block = telemetry::interrogationBlock(s.PacerTypeByte, run.readCount);
    run.readCount = block.count;
    telemetry::Request request = telemetry::readImageRequest(s.PacerTypeByte, block.count);
    InterrogationSent sent = InterrogationSent::Read;
    for (;;) {
        const telemetry::ExchangeResult r = telemetry::exchange(request);
        if (yielded(r)) return AttemptEnd::Yielded;
        InterrogationStep step = interrogationStep(sent, seen(r), run.identifiedBefore);
        if (step == InterrogationStep::InterrogationError && sent == InterrogationSent::Read && run.identifiedBefore &&
            r.outcome == telemetry::ExchangeResult::Outcome::Refused && r.reason == telemetry::kReasonNotInterrogated)
            if (const std::optional<AttemptEnd> stopped = refusedByAnother(currentAddress())) return *stopped;
        switch (step) {
            case InterrogationStep::SendIdentify:
                request = telemetry::identifyRequest();
                sent = InterrogationSent::Identify;
                continue;
            case InterrogationStep::TakeIdentity:
                if (const auto id = replyIdentity(r.rx, r.pos, r.length)) {
                    if (!takeIdentity(*id, r.statuses)) return AttemptEnd::Done;
                    request = telemetry::fixedRequest(telemetry::Command::Stop);
                    sent = InterrogationSent::Stop;
                    continue;
                }
                step = InterrogationStep::InterrogationError;
                break;
            case InterrogationStep::SendStopConfirm:
                request = telemetry::fixedRequest(telemetry::Command::StopConfirm);
                sent = InterrogationSent::StopConfirm;
                continue;
            case InterrogationStep::NewAttempt:
                run.identifiedBefore = true;
                return AttemptEnd::Retry;
            case InterrogationStep::TakeImage:
                if (takeImage(r)) return AttemptEnd::Done;
                step = InterrogationStep::InterrogationError;
                break;
            case InterrogationStep::LinkLost:
                return AttemptEnd::LinkLost;
            default:
                break;
        }
        if (step == InterrogationStep::RepositionWand || step == InterrogationStep::InterrogationError) {
            // A refusal leaves marker telemetry off.
            if (r.outcome == telemetry::ExchangeResult::Outcome::Refused) markerWasOn() = false;
        }
        const bool notTaken = r.outcome == telemetry::ExchangeResult::Outcome::NotTaken;
        return failure(step, run, notTaken ? notTakenReason() : QString());
    }
}

}  // namespace

void runInterrogation(std::function<void()> beforeFailureLogged) {
    returnToPacemakerInHand();
    commandLog().LogFileChosen = false;
    callHost(host().maximiseMainWindow);
    closeCommandWindows(true, true);
    callHost(host().cancelEdits);
    if (host().commandButtonUsed) host().commandButtonUsed(QStringLiteral("tbLvint"));

    Run run;
    run.beforeFailureLogged = std::move(beforeFailureLogged);
    if (!runAttempts([&] { return attempt(run); })) return;
    callHost(host().pacemakerInterrogated);

    closeBusySoon();
    markerOnAfterCommand(MarkerUser::Interrogation);
    handBackLink();
}

}  // namespace commands

void interrogate() {
    const telemetry::LinkClaim claim;
    if (!claim.granted()) return;  // another command runs
    commands::runInterrogation();
}
