#include "link/answer_order.h"

namespace telemetry {

Answerer whoAnswered(const AnswerFacts& f) {
    // Nobody was named under the wand before the request (urgent programming
    // at start-up): no pacemaker of the stream stands against the one its own
    // interrogation names, whatever statuses came meanwhile.
    if (f.check == AnswerCheck::NamedAfter && !f.namedBefore) return {f.namedAfter};
    switch (f.statuses) {
        case StatusesAroundAnswer::Behind:
            // The pacemaker before, or the one whose statuses they are: the
            // same one when the identification after names it running.
            if (f.namedBefore && f.namedAfter == f.namedBefore && f.namedAfterRuns) return {f.namedBefore};
            return {};
        case StatusesAroundAnswer::Before:
            // The running program's pacemaker answered: the one named after,
            // while its program still runs there.
            if (f.namedAfter && f.namedAfterRuns) return {f.namedAfter};
            return {};
        case StatusesAroundAnswer::None:
            break;
    }
    switch (f.check) {
        case AnswerCheck::NamedBefore:
            return {f.namedBefore};
        case AnswerCheck::NamedBeforeAndAfter:
            if (f.namedAfter && (f.namedAfter == f.namedBefore || f.shownAfterAnswer)) return {f.namedBefore};
            return {};
        case AnswerCheck::NamedAfter:
            if (f.shownAfterAnswer || !f.namedAfter) return {f.namedBefore};
            return {f.namedAfter};
    }
    return {};
}

bool answererNeedsNamingAfter(const AnswerFacts& f) {
    return f.statuses != StatusesAroundAnswer::None || f.check != AnswerCheck::NamedBefore;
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

std::string answerUnknownText(std::string_view what, const PacerAddress& meant,
                              const std::optional<PacerAddress>& other) {
    const std::string others =
        other && *other != meant ? "pacemaker " + serialText(*other) : std::string("another pacemaker");
    return std::string(what) + " Result Unknown: a temporary program's statuses came with the answer,\nso pacemaker " +
           serialText(meant) + " or " + others + " may have taken it";
}

}  // namespace telemetry
