// Temporary programming an earlier run left on record: the records kept, and how a start takes them up.
#include "services/temporary_programming.h"

#include <algorithm>
#include <utility>

#include "services/temporary_programming_parts.h"

namespace services {

using namespace temp_parts;

std::optional<TempRecord> TemporaryProgramming::record() const {
    if (state_ == TempState::Idle) return std::nullopt;
    return TempRecord{input_.modelCode, input_.pacer, input_.rate.caption, state_, input_.since};
}

std::optional<TempRecord> TemporaryProgramming::recordToKeep() const {
    if (elsewhere_.empty()) return record();
    const TempStartInput& oldest = elsewhere_.front();
    return TempRecord{oldest.modelCode, oldest.pacer, oldest.rate.caption, TempState::Away, oldest.since};
}

std::vector<TempRecord> TemporaryProgramming::recordsToKeep() const {
    std::vector<TempRecord> records;
    const auto add = [&records](const TempStartInput& in, TempState state) {
        // One pacemaker is named once, as it stands last.
        std::erase_if(records, [&in](const TempRecord& r) { return r.pacer == in.pacer; });
        records.push_back(TempRecord{in.modelCode, in.pacer, in.rate.caption, state, in.since});
    };
    for (const TempStartInput& in : givenUp_) add(in, TempState::Away);
    for (const TempStartInput& in : elsewhere_) add(in, TempState::Away);
    if (state_ != TempState::Idle) add(input_, state_);
    return records;
}

bool TemporaryProgramming::awayIn(const telemetry::PacerAddress& pacer) const {
    if (state_ != TempState::Away) return false;
    return input_.pacer == pacer || std::any_of(elsewhere_.begin(), elsewhere_.end(),
                                                [&](const TempStartInput& in) { return in.pacer == pacer; });
}

// The record's pacemaker, identified under the wand running nothing, whose
// end its log or another workstation's journal shows done since its start:
// that end is not sent again and no second End is logged; the record goes.
bool TemporaryProgramming::endedElsewhere(bool runningShown, Actions& out) {
    if (runningShown || !endShownDone_ || !endShownDone_(input_)) return false;
    tidyUp(out);
    return true;
}

std::vector<TempAction> TemporaryProgramming::adoptRecord(const TempStartInput& input, bool linkDown) {
    return adoptRecord(std::vector<TempStartInput>{input}, linkDown);
}

std::vector<TempAction> TemporaryProgramming::adoptRecord(const std::vector<TempStartInput>& inputs, bool linkDown) {
    Actions out;
    if (state_ != TempState::Idle || pending_ != Pending::Nothing || inputs.empty()) return out;
    lateStart_.reset();
    // The newest is the one in hand; the others stand away beside it, as they stood.
    elsewhere_.assign(inputs.begin(), inputs.end() - 1);
    input_ = inputs.back();
    startedHere_ = true;
    onLogged_ = true;
    urgent_ = false;
    closeAfter_.reset();
    seenWhileAsking_.reset();
    state_ = TempState::Away;
    linkDown_ = linkDown;
    out.push_back(act(Kind::PressToolbar));
    std::string told;
    for (const TempStartInput& in : inputs) told += (told.empty() ? "" : "\n") + awayText(in.pacer);
    ask(Pending::NotUnderWand, Question{told, "OK", "", "crit"}, out);
    return out;
}

}  // namespace services
