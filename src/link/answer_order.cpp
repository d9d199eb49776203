#include "link/answer_order.h"

namespace telemetry {

namespace {

using Kind = StreamItem::Kind;
using Told = TakerVerdict::Told;
using Why = TakerVerdict::Why;

// An identification's (or the interrogation read's) acceptance: it names the
// pacemaker under the wand.
bool isNaming(const StreamItem& item) { return item.kind == Kind::Answer && item.accepted && item.pacer; }

bool namesPacemaker(Command c) { return c == Command::Identify || c == Command::ReadImage; }

// A stream slot: what the wand streams in place of the ECG shows what runs
// under it.
bool isSlot(const StreamItem& item) {
    return item.kind == Kind::Running || item.kind == Kind::Idle || item.kind == Kind::Ended;
}

// Frames without an address that change the pacemaker: the identification
// after them is part of them, and without it who took them is unknown. A
// threshold step's stop and urgent programming are read as these are: an
// identification after them that named nobody (or the link lost before one
// did) shows nothing against the pacemaker identified before them, but
// neither does it exclude an idle pacemaker the wand reached unseen just
// before the frame, and a pacemaker wrongly said to hold the frame keeps
// values nobody knows it holds.
bool judgedByTheNamingAfter(Command c) {
    return c == Command::ThresholdEnd || c == Command::MarkerOff || c == Command::TempStart ||
           c == Command::TempEnd || c == Command::TempEndDual || c == Command::Stop || c == Command::Urgent;
}

// Only the pacemaker a request addresses accepts it. A temporary program's
// start is answered by the program's first status, which any running
// program's status looks like.
bool acceptedOnlyByAddressee(const StreamItem& request) {
    return request.pacer && request.command != Command::TempStart;
}

// The identification after an answer, as far as the stream has come.
struct NamingAfter {
    enum class Kind : std::uint8_t { None, Named, Unanswered, NotWhole, LinkLost };
    Kind kind = Kind::None;
    std::size_t at = 0;  // its answer (Named)
    std::optional<PacerAddress> pacer;
    bool idle = false;        // the stream's first slot after its answer runs nothing
    bool runsApart = false;   // a running program's status before its answer, or read apart after it
    bool named() const { return kind == Kind::Named; }
};

class Reading {
public:
    Reading(std::span<const StreamItem> stream, std::uint64_t request) : s_(stream), id_(request) {}

    std::optional<std::size_t> requestAt() const {
        for (std::size_t k = s_.size(); k-- > 0;)
            if (s_[k].kind == Kind::Request && s_[k].request == id_) return k;
        return std::nullopt;
    }
    std::optional<std::size_t> answerAt(std::size_t from) const {
        for (std::size_t k = from + 1; k < s_.size(); ++k)
            if ((s_[k].kind == Kind::Answer || s_[k].kind == Kind::Unanswered) && s_[k].request == id_) return k;
        return std::nullopt;
    }
    // Where the stream starts to say where the wand is before `at`: after
    // the last lost link.
    std::size_t sinceLinkLost(std::size_t at) const {
        for (std::size_t k = at; k-- > 0;)
            if (s_[k].kind == Kind::LinkLost) return k + 1;
        return 0;
    }
    std::optional<std::size_t> lastNamingBefore(std::size_t at, std::size_t from) const {
        for (std::size_t k = at; k-- > from;)
            if (isNaming(s_[k])) return k;
        return std::nullopt;
    }
    // The first identification after the answer at `after`. Urgent
    // programming waits for one that names a pacemaker, through failures.
    NamingAfter namingAfter(std::size_t after, bool onlyNamed) const {
        NamingAfter n;
        for (std::size_t k = after + 1; k < s_.size(); ++k) {
            const StreamItem& item = s_[k];
            if (isNaming(item)) {
                n.kind = NamingAfter::Kind::Named;
                n.at = k;
                n.pacer = item.pacer;
                describe(n, k);
                return n;
            }
            if (onlyNamed) continue;
            if (item.kind == Kind::Unanswered && namesPacemaker(item.command)) {
                n.kind = item.whole ? NamingAfter::Kind::Unanswered : NamingAfter::Kind::NotWhole;
                return n;
            }
            if (item.kind == Kind::LinkLost) {
                n.kind = NamingAfter::Kind::LinkLost;
                return n;
            }
        }
        return n;
    }
    // An identification failed, or the link went, after `after` (urgent
    // programming's own identification after it is over without a naming).
    bool namingFailedAfter(std::size_t after) const {
        for (std::size_t k = after + 1; k < s_.size(); ++k) {
            const StreamItem& item = s_[k];
            if ((item.kind == Kind::Unanswered && namesPacemaker(item.command)) || item.kind == Kind::LinkLost)
                return true;
        }
        return false;
    }
    // The link went after `after` before any identification named a pacemaker.
    bool linkLostBeforeNaming(std::size_t after) const {
        for (std::size_t k = after + 1; k < s_.size(); ++k) {
            if (isNaming(s_[k])) return false;
            if (s_[k].kind == Kind::LinkLost) return true;
        }
        return false;
    }
    const StreamItem& operator[](std::size_t k) const { return s_[k]; }

private:
    // What the stream shows of the pacemaker named at `k`.
    void describe(NamingAfter& n, std::size_t k) const {
        const StreamItem& named = s_[k];
        // Statuses between its own request and its answer came while it was
        // under the wand.
        for (std::size_t j = k; j-- > 0;) {
            if (s_[j].kind == Kind::Request && s_[j].request == named.request) break;
            if (s_[j].kind == Kind::Running) n.runsApart = true;
        }
        for (std::size_t j = k + 1; j < s_.size(); ++j) {
            if (!isSlot(s_[j])) continue;
            n.idle = s_[j].kind != Kind::Running;
            // A status read in one piece with the answer orders nothing: the
            // wand may have slid right behind it.
            if (s_[j].kind == Kind::Running && s_[j].read != named.read) n.runsApart = true;
            break;
        }
    }

    std::span<const StreamItem> s_;
    std::uint64_t id_;
};

}  // namespace

bool runsUnderWand(StatusesAroundAnswer aroundNaming) {
    return aroundNaming == StatusesAroundAnswer::Before || aroundNaming == StatusesAroundAnswer::After;
}

NamedUnderWand namedUnderWand(const PacerAddress& pacer, StatusesAroundAnswer aroundNaming) {
    return NamedUnderWand{pacer, runsUnderWand(aroundNaming), aroundNaming};
}

std::vector<PacerAddress> TakerVerdict::possible() const {
    std::vector<PacerAddress> who;
    if (meant) who.push_back(*meant);
    if (namedAfter && namedAfter != meant) who.push_back(*namedAfter);
    return who;
}

TakerVerdict whoTook(std::span<const StreamItem> stream, std::uint64_t request, const std::optional<PacerAddress>& meant,
                     bool settled) {
    TakerVerdict v;
    const Reading r(stream, request);
    const auto taken = [&v](const std::optional<PacerAddress>& pacer) {
        if (pacer) {
            v.told = Told::Taken;
            v.taker = pacer;
        } else {
            v.told = Told::Unknown;
        }
        return v;
    };
    const auto unknown = [&v](Why why) {
        v.told = Told::Unknown;
        v.why = why;
        return v;
    };
    const std::optional<std::size_t> iR = r.requestAt();
    if (!iR) {
        v.meant = meant;
        return unknown(Why::NoAnswer);
    }
    const StreamItem& sent = r[*iR];
    const std::size_t known = r.sinceLinkLost(*iR);
    const std::optional<std::size_t> iB = r.lastNamingBefore(*iR, known);
    v.meant = sent.pacer ? sent.pacer : iB ? r[*iB].pacer : meant;
    const std::optional<PacerAddress>& p0 = v.meant;

    const std::optional<std::size_t> iA = r.answerAt(*iR);
    if (!iA) return settled ? unknown(Why::NoAnswer) : v;
    const StreamItem& answer = r[*iA];
    if (answer.kind == Kind::Unanswered) return unknown(Why::NoAnswer);
    if (answer.accepted && namesPacemaker(sent.command) && answer.pacer) return taken(answer.pacer);
    if (answer.accepted && acceptedOnlyByAddressee(sent)) return taken(sent.pacer);

    // A pacemaker's own program's statuses show no other one.
    const auto other = [&](std::size_t k) { return r[k].kind == Kind::Running && !(p0 && r[k].pacer == p0); };
    const bool urgent = sent.command == Command::Urgent;
    const NamingAfter n = r.namingAfter(*iA, urgent);
    // Nothing more tells: the identification after it failed, the link
    // went, or the caller judges now.
    const bool over = settled || n.kind != NamingAfter::Kind::None || (urgent && r.namingFailedAfter(*iA));
    // Urgent programming with nobody identified before it: the link lost
    // before any naming leaves no identification to hold it against.
    if (urgent && !iB && r.linkLostBeforeNaming(*iA)) return unknown(Why::LinkLostFirst);
    // Urgent programming with nobody named before it and nobody it was
    // meant for (at start-up): the pacemaker its interrogation names.
    if (urgent && !p0) return n.named() ? taken(n.pacer) : v;
    // Nobody was identified before it: only an identification after it
    // gives the stream's order a pacemaker to hold it against.
    if (urgent && !iB && !n.named()) return v;
    const std::size_t end = n.named() ? n.at : stream.size();
    // The identification after it names a pacemaker not shown running nothing.
    const bool namedNotIdle = n.named() && !n.idle;

    // Statuses that stood before the answer: the running program's
    // pacemaker answered, the one the identification after names.
    bool before = false;
    std::optional<PacerAddress> runner;
    bool runnerKnown = true;
    for (std::size_t k = iB ? *iB + 1 : known; k < *iA; ++k) {
        if (!other(k)) continue;
        before = true;
        if (!r[k].pacer || (runner && runner != r[k].pacer)) runnerKnown = false;
        runner = r[k].pacer;
    }
    if (before) {
        if (runnerKnown && runner) return taken(runner);
        if (namedNotIdle) return taken(n.pacer);
        if (!n.named() && !over) return v;
        v.unnamedRunner = true;
        return unknown(Why::StatusesWithAnswer);
    }

    // The stream's first slot after the answer: who was under the wand then.
    std::optional<std::size_t> first;
    for (std::size_t k = *iA + 1; k < end && !first; ++k)
        if (isSlot(r[k]) && (r[k].kind != Kind::Running || other(k))) first = k;
    if (first && r[*first].kind == Kind::Running) {
        // A running program right after it: the pacemaker meant, if the
        // identification after names it running its own.
        if (namedNotIdle && n.pacer == p0) return taken(p0);
        if (!n.named() && (!over || urgent)) return v;
        if (!namedNotIdle) {
            v.unnamedRunner = true;
            return unknown(Why::StatusesWithAnswer);
        }
        v.namedAfter = n.pacer;
        // Read in one piece with the answer, the status came with it; in a
        // later read, the pacemaker named after it is the other one there.
        return unknown(r[*first].read == answer.read ? Why::StatusesWithAnswer : Why::AnotherNamedAfter);
    }
    if (first) {
        // Nothing ran under the wand right after it, and then a running
        // program came: the wand moved after the answer.
        bool runnerAfter = n.named() && n.runsApart;
        for (std::size_t k = *first + 1; k < end && !runnerAfter; ++k) runnerAfter = other(k);
        if (runnerAfter) return taken(p0);
    }

    // Nothing orders a move: the identification after it tells.
    if (n.named()) {
        if (n.pacer == p0) return taken(p0);
        v.namedAfter = n.pacer;
        return unknown(Why::AnotherNamedAfter);
    }
    if (!judgedByTheNamingAfter(sent.command)) return taken(p0);
    if (!over) return v;
    // Urgent programming waited through failures for a naming: the first
    // identification after it tells why none came. One that nothing after
    // it failed for (a run that ended first, read from the journal) stays
    // the pacemaker's identified before it.
    const NamingAfter failed = urgent ? r.namingAfter(*iA, false) : n;
    if (urgent && failed.kind == NamingAfter::Kind::None) return taken(p0);
    return unknown(failed.kind == NamingAfter::Kind::NotWhole ? Why::NamingNotWhole : Why::NobodyNamedAfter);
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

std::string answerUnknownText(std::string_view what, const PacerAddress& meant, const TakerVerdict& verdict,
                              std::string_view atRisk, std::string_view next) {
    const std::string serial = serialText(meant);
    const std::optional<PacerAddress>& after = verdict.namedAfter;
    std::string why;
    switch (verdict.why) {
        case Why::StatusesWithAnswer: {
            const std::string others =
                after && *after != meant ? "pacemaker " + serialText(*after) : std::string("another pacemaker");
            why = "a temporary program's statuses came with the answer,\nso pacemaker " + serial + " or " + others +
                  " may have taken it";
            break;
        }
        case Why::AnotherNamedAfter:
            why = "pacemaker " + serialText(after.value_or(meant)) + " is under the wand, not pacemaker " + serial +
                  ",\nand either of them may have taken it";
            break;
        case Why::LinkLostFirst:
            why = "the link was lost before any identification named the pacemaker under the wand,\nso pacemaker " +
                  serial + " may not have taken it";
            break;
        case Why::NamingNotWhole:
            why = "the identification after it did not go out whole,\nso no pacemaker was named after it, and "
                  "pacemaker " +
                  serial + " may not have taken it";
            break;
        case Why::None:
        case Why::NobodyNamedAfter:
        case Why::NoAnswer:
            why = "no pacemaker under the wand answered the identification after it,\nso pacemaker " + serial +
                  " may not have taken it";
            break;
    }
    std::string text = std::string(what) + " Result Unknown: " + why;
    if (!atRisk.empty()) text += ": " + std::string(atRisk);
    text += ":\n";
    text += next.empty() ? "place the wand over pacemaker " + serial + " and interrogate it" : std::string(next);
    return text;
}

std::string takenByAnotherText(std::string_view what, const PacerAddress& taker, std::string_view notDone,
                               std::string_view next) {
    return "Pacemaker " + serialText(taker) + " took the " + std::string(what) + ": " + std::string(notDone) + ":\n" +
           std::string(next);
}

}  // namespace telemetry
