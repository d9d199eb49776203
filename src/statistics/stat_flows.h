#pragma once
// The statistics commands of the older families as state machines: the read
// (request, reply, Retry/Cancel after an error, the question to interrogate)
// and the reset of both families (confirmation, request, reply, Retry/Cancel).
// Each call returns the next step for the window side to carry out.
#include <cstdint>

#include "statistics/older_statistics.h"
#include "statistics/stat_flow.h"

namespace statistics {

// One statistics read of an older-family pacemaker.
class OlderStatRead {
public:
    OlderStatRead(int modelCode, const telemetry::PacerAddress& pacer, const OlderCounters& before);

    // The request of the model's shape; Finished when the model has no
    // older-family shape (nothing is sent).
    FlowStep start();
    // Decoded: Succeeded with the entry "Statistics Read OK:" of type 9 (its
    // counter fields from counters()). A damaged reply, a refusal other than
    // "not interrogated", no answer or an answer of another shape: ShowError.
    // Refused as not interrogated: AskInterrogate. A lost link: LinkLost.
    FlowStep onReply(const ExchangeReply& reply);
    // Retry sends the request again; Cancel ends the read (counters unchanged).
    FlowStep onRetryAnswer(bool retry);
    // Either answer ends the read without a result; "Yes" interrogates.
    FlowStep onInterrogateAnswer(bool yes);

    // The counters after a successful read (the ones given, before).
    const OlderCounters& counters() const { return counters_; }
    bool succeeded() const { return succeeded_; }
    // Why the last reply was an error.
    OlderReadJudgement::Cause lastCause() const { return lastCause_; }

private:
    int modelCode_;
    telemetry::PacerAddress pacer_;
    OlderCounters counters_;
    bool succeeded_ = false;
    OlderReadJudgement::Cause lastCause_ = OlderReadJudgement::Cause::None;
};

// The statistics reset, the same for both families.
class StatReset {
public:
    explicit StatReset(const telemetry::PacerAddress& pacer);

    // AskConfirm: "Please confirm to reset internal counters" + "!!", "Yes"/"NO".
    FlowStep start();
    // Yes sends the reset; any other answer ends it with nothing sent.
    FlowStep onConfirmAnswer(bool yes);
    // Accepted: Succeeded, entry "Statistics Reset OK:" of type 0. Damaged or
    // refused: ShowError with "Statistics Reset Error:". Not interrogated:
    // AskInterrogate. An answer to nothing of this reset: Finished quietly.
    // The link lost after the reset went out: LinkLost with the entry
    // "Statistics Reset Result Unknown:".
    FlowStep onReply(const ExchangeReply& reply);
    // Retry sends the reset again without asking again; Cancel ends it.
    FlowStep onRetryAnswer(bool retry);
    FlowStep onInterrogateAnswer(bool yes);

    bool succeeded() const { return succeeded_; }

private:
    FlowStep send() const;
    telemetry::PacerAddress pacer_;
    bool succeeded_ = false;
};

// Steps the flows share.
FlowStep sendStep(telemetry::Request request);
FlowStep errorStep(int textId);
FlowStep askInterrogateStep();
FlowStep finishedStep(bool interrogate = false);
FlowStep linkLostStep();
FlowStep succeededStep(int textId, std::uint8_t recType);

}  // namespace statistics
