#include "link/answer_order.h"

namespace telemetry {

namespace {

bool aroundTheAnswer(StatusesAroundAnswer s) {
    return s == StatusesAroundAnswer::Before || s == StatusesAroundAnswer::Behind;
}

// Where statuses that may be another pacemaker's stood around the answer:
// the named pacemaker's own program's show none.
StatusesAroundAnswer othersAround(const AnswerFacts& f) {
    return f.ownProgramStatuses ? StatusesAroundAnswer::None : f.statuses;
}

}  // namespace

bool runsUnderWand(StatusesAroundAnswer aroundNaming) {
    return aroundNaming == StatusesAroundAnswer::Before || aroundNaming == StatusesAroundAnswer::After;
}

NamedUnderWand namedUnderWand(const PacerAddress& pacer, StatusesAroundAnswer aroundNaming) {
    return NamedUnderWand{pacer, runsUnderWand(aroundNaming), aroundNaming};
}

Answerer whoAnswered(const AnswerFacts& f) {
    // Nobody was named under the wand before the request (urgent programming
    // at start-up): no pacemaker of the stream stands against the one its own
    // interrogation names, whatever statuses came meanwhile.
    if (f.check == AnswerCheck::NamedAfter && !f.namedBefore) return {f.namedAfter};
    const bool namedAfterRuns = runsUnderWand(f.namedAfterStatuses);
    switch (othersAround(f)) {
        case StatusesAroundAnswer::Behind:
            // The pacemaker before, or the one whose statuses they are: the
            // same one when the identification after names it running.
            if (f.namedBefore && f.namedAfter == f.namedBefore && namedAfterRuns) return {f.namedBefore};
            return {};
        case StatusesAroundAnswer::Before:
            // The running program's pacemaker answered: the one named after,
            // while its program still runs there.
            if (f.namedAfter && namedAfterRuns) return {f.namedAfter};
            return {};
        case StatusesAroundAnswer::None:
        case StatusesAroundAnswer::After:
            break;
    }
    // The identification after names the pacemaker named before, or another
    // once the stream showed the wand moved after the answer (a running
    // program's statuses between them, or a program running under the wand
    // once the answerer's own had ended); another named with nothing between
    // to order the move leaves the answer unknown.
    const bool movedAfter = f.shownAfterAnswer || (f.ownEndedAfterAnswer && namedAfterRuns);
    const bool sameOrMovedAfter = f.namedAfter && (f.namedAfter == f.namedBefore || movedAfter);
    switch (f.check) {
        case AnswerCheck::NamedBefore:
            return {f.namedBefore};
        case AnswerCheck::NamedBeforeAndAfter:
            if (sameOrMovedAfter) return {f.namedBefore};
            return {};
        case AnswerCheck::NamedAfter:
            if (!f.namedAfter || sameOrMovedAfter) return {f.namedBefore};
            return {};
    }
    return {};
}

bool answererNeedsNamingAfter(const AnswerFacts& f) {
    return aroundTheAnswer(othersAround(f)) || f.check != AnswerCheck::NamedBefore;
}

std::string serialText(const PacerAddress& pacer) { return std::to_string(256 * pacer.serHi + pacer.serLo); }

std::string movedUnderWandText(const std::optional<PacerAddress>& under, bool underRuns, const PacerAddress& meant) {
    const std::string serial = serialText(meant);
    if (!under) return "No pacemaker under the wand answered its identification";
    if (*under != meant) return "Pacemaker " + serialText(*under) + " is under the wand, not pacemaker " + serial;
    if (underRuns) return "A temporary program runs in pacemaker " + serial;
    return "A temporary program ran under the wand, and pacemaker " + serial + " is under it again";
}

std::string stoppedForAnotherText(std::string_view stopped, const PacerAddress& under, const PacerAddress& meant) {
    return std::string(stopped) + ":\nplace the wand over pacemaker " + serialText(meant) +
           " and start it again, or press " + kInterrogateButton + " to read pacemaker " + serialText(under);
}

std::string answerUnknownText(std::string_view what, const PacerAddress& meant, const AnswerFacts& facts,
                              std::string_view atRisk, std::string_view next) {
    const std::string serial = serialText(meant);
    const std::optional<PacerAddress>& after = facts.namedAfter;
    std::string why;
    if (aroundTheAnswer(othersAround(facts))) {
        const std::string others =
            after && *after != meant ? "pacemaker " + serialText(*after) : std::string("another pacemaker");
        why = "a temporary program's statuses came with the answer,\nso pacemaker " + serial + " or " + others +
              " may have taken it";
    } else if (after && *after != meant) {
        why = "pacemaker " + serialText(*after) + " is under the wand, not pacemaker " + serial +
              ",\nand either of them may have taken it";
    } else {
        why = "no pacemaker under the wand answered the identification after it,\nso pacemaker " + serial +
              " may not have taken it";
    }
    std::string text = std::string(what) + " Result Unknown: " + why;
    if (!atRisk.empty()) text += ": " + std::string(atRisk);
    text += ":\n";
    text += next.empty() ? "place the wand over pacemaker " + serial + " and interrogate it" : std::string(next);
    return text;
}

}  // namespace telemetry
