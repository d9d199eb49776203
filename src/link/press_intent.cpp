#include "link/press_intent.h"

#include <cctype>

#include "link/answer_order.h"

namespace telemetry {

namespace {

constexpr char kNotCarriedOut[] = " was not carried out";
constexpr std::uint8_t kNoSerialByte = 255;
// An input event made by a program rather than the window system carries no
// time: it is an act of its own.
constexpr std::uint64_t kTimeUnknown = 0;

bool identified(const PacerAddress& pacer) { return pacer.serHi != kNoSerialByte || pacer.serLo != kNoSerialByte; }

std::string pacemaker(const PacerAddress& pacer) { return "pacemaker " + serialText(pacer); }

// "the implant data write for pacemaker 23807"
std::string subject(std::string_view what, const std::optional<PacerAddress>& meant) {
    std::string s(what);
    if (meant) s += " for " + pacemaker(*meant);
    return s;
}

std::string capitalised(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

std::string pressAgainOnceInterrogated(const PacerAddress& meant) {
    return ":\npress again once " + pacemaker(meant) + " is under the wand and interrogated";
}

std::string placeTheWandOver(const PacerAddress& meant) {
    return ":\nplace the wand over " + pacemaker(meant) + " and press again";
}

}  // namespace

std::optional<std::string> pressRefusal(std::string_view what, const PressFacts& f) {
    const std::string done = subject(what, f.meant) + kNotCarriedOut;
    if (f.meant) {
        const PacerAddress& meant = *f.meant;
        if (f.urgentSince) return "Urgent programming went first: " + done + pressAgainOnceInterrogated(meant);
        if (f.inHand != meant) {
            if (!identified(f.inHand))
                return capitalised(pacemaker(meant)) + " is no longer the one interrogated: " + done +
                       pressAgainOnceInterrogated(meant);
            std::string text = capitalised(pacemaker(f.inHand)) + " is interrogated now, not " + pacemaker(meant) +
                               ": " + done + pressAgainOnceInterrogated(meant);
            if (f.windowOfItsData) text += ",\nor close the window and open it again for " + pacemaker(f.inHand);
            return text;
        }
        if (f.namedSince && *f.namedSince != meant)
            return capitalised(pacemaker(*f.namedSince)) + " is under the wand, not " + pacemaker(meant) + ": " + done +
                   placeTheWandOver(meant);
        if (f.programFollowed && *f.programFollowed != meant)
            return programLeftRunningText(what, f.meant, *f.programFollowed);
    }
    if (f.pressedAgainSince)
        return capitalised(done) +
               " with the values shown at its press:\n"
               "they were changed, and the press made after the change is carried out in its place";
    if (f.meant && f.valuesChanged)
        return capitalised(done) + ": its values were changed after the press:\ncheck them and press again";
    if (f.windowGone) return capitalised(done) + ": its window was closed before the link was free";
    return std::nullopt;
}

std::string keptPressEndText(std::string_view what, const std::optional<PacerAddress>& meant, KeptPressEnd end) {
    const std::string done = capitalised(subject(what, meant)) + kNotCarriedOut;
    if (end == KeptPressEnd::ProgramClosed) return done + ": the program was closed before the link was free";
    return done + ": the connection to the interface was lost:\npress again once the interface is found";
}

void DeliberateActs::keyDown(int key, std::uint64_t atMs, bool autoRepeat) {
    // A repeat goes on with the act of the key held, whatever came between.
    if (autoRepeat) return;
    const bool sameDown =
        atMs != kTimeUnknown && (last_ == Last::KeyDown || last_ == Last::KeyUp) && what_ == key && atMs == atMs_;
    if (!sameDown) ++act_;
    last_ = Last::KeyDown;
    what_ = key;
    atMs_ = atMs;
}

void DeliberateActs::keyUp(int key, std::uint64_t atMs, bool autoRepeat) {
    if (autoRepeat) return;
    last_ = Last::KeyUp;
    what_ = key;
    atMs_ = atMs;
}

void DeliberateActs::buttonDown(int button, std::uint64_t atMs, int doubleClickIntervalMs) {
    const bool chained = atMs != kTimeUnknown && last_ == Last::Button && what_ == button && atMs >= atMs_ &&
                         atMs - atMs_ < static_cast<std::uint64_t>(doubleClickIntervalMs);
    if (!chained) ++act_;
    last_ = Last::Button;
    what_ = button;
    atMs_ = atMs;
}

std::string programLeftRunningText(std::string_view what, const std::optional<PacerAddress>& meant,
                                   const PacerAddress& runs) {
    const std::string text = capitalised(pacemaker(runs)) +
                             " under the wand runs a temporary program: " + subject(what, meant) + kNotCarriedOut;
    if (meant && *meant != runs) return text + placeTheWandOver(*meant);
    return text + ":\nend the temporary program and press again";
}

}  // namespace telemetry
