/*
 * Decides whether a press that had to wait may still be carried out, and sorts input events into
 * numbered acts. The refusal functions are stateless: they test the collected facts in a fixed
 * order, and the first that stands against the press gives the box's text. DeliberateActs keeps
 * its state between events. A fresh key or click raises act_, while repeats and chained clicks
 * leave it alone. commandPressed marks the keys of the current act, so it must follow the event
 * that caused the command; keyDown and keyUp then report that key's repeats as to be dropped.
 */
#include "link/press_intent.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "link/answer_order.h"

namespace telemetry {

namespace {

constexpr char kNotCarriedOut[] = " was not carried out";
constexpr std::uint8_t kNoSerialByte = 255;
// An input event made by a program rather than the window system carries no
// time: it is an act of its own.
constexpr std::uint64_t kTimeUnknown = 0;

// Both bytes must be 255 for none: serial bytes 255 and 3 still name a pacemaker.
bool identified(const PacerAddress& pacer) { return pacer.serHi != kNoSerialByte || pacer.serLo != kNoSerialByte; }

std::string pacemaker(const PacerAddress& pacer) { return "pacemaker " + serialText(pacer); }

// "the implant data write for pacemaker 23807"
std::string subject(std::string_view what, const std::optional<PacerAddress>& meant) {
    std::string s(what);
    if (meant) s += " for " + pacemaker(*meant);
    return s;
}

std::string capitalised(std::string s) {
    // The cast matters because toupper is undefined for a negative char.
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

// The order of the tests decides which reason is shown when several hold. The pacemaker tests come
// first, since advice about values is useless while another device is in hand.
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
        // Here the pacemaker in hand is still the right one but another was named since, so the
        // advice is to move the wand, not to interrogate.
        if (f.namedSince && *f.namedSince != meant)
            return capitalised(pacemaker(*f.namedSince)) + " is under the wand, not " + pacemaker(meant) + ": " + done +
                   placeTheWandOver(meant);
        if (f.programFollowed && *f.programFollowed != meant)
            return programLeftRunningText(what, f.meant, *f.programFollowed);
    }
    // Tested before valuesChanged because both can be true at once, and then the later press does
    // the work and nobody needs to press again.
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

// Example: a key down at 1000 begins act 1 and presses a command. Up at 1500 and down at 1500
// resumes act 1 and returns true; down at 1600 instead begins act 2 and returns false.
bool DeliberateActs::keyDown(int key, std::uint64_t atMs, bool autoRepeat) {
    const auto held = std::find_if(held_.begin(), held_.end(), [key](const HeldKey& h) { return h.key == key; });
    if (held != held_.end()) {
        // Down again with no release between: the key held, repeated (a
        // repeat goes on with its act whatever came between), or the same
        // going down seen once more.
        if (autoRepeat) return held->commanded;
        last_ = Last::KeyDown;
        // The first going down seen again has the same time and passes. A different time means an
        // unmarked repeat, swallowed once the act has commanded.
        return held->commanded && atMs != held->downAtMs;
    }
    if (atMs != kTimeUnknown && released_.key == key && atMs == releasedAtMs_) {
        // Up and down again at one time: the server repeating the key held.
        if (!autoRepeat) last_ = Last::KeyDown;
        // The entry goes back with its old act number and commanded mark, so the repeat cannot
        // press the command afresh.
        held_.push_back(released_);
        return released_.commanded;
    }
    // A repeat of a key whose going down was not seen here.
    if (autoRepeat) return false;
    last_ = Last::KeyDown;
    ++act_;
    // A key without a time is not remembered as held, so its next going down counts as new.
    if (atMs != kTimeUnknown) held_.push_back(HeldKey{key, act_, atMs, false});
    return false;
}

bool DeliberateActs::keyUp(int key, std::uint64_t atMs, bool autoRepeat) {
    const auto held = std::find_if(held_.begin(), held_.end(), [key](const HeldKey& h) { return h.key == key; });
    // A release marked as a repeat leaves the key in held_, since it is still physically down.
    if (autoRepeat) return held != held_.end() && held->commanded;
    if (held != held_.end()) {
        released_ = *held;
        held_.erase(held);
    } else {
        released_ = HeldKey{key, act_, atMs, false};
    }
    releasedAtMs_ = atMs;
    last_ = Last::KeyUp;
    return false;
}

// Without this, a key released elsewhere would stay in held_, and its next real press would be
// taken for a repeat.
void DeliberateActs::keysLost() {
    held_.clear();
    released_ = HeldKey{};
    last_ = Last::None;
}

void DeliberateActs::buttonDown(const Click& click, int doubleClickIntervalMs, int doubleClickDistance) {
    const bool sameButton = last_ == Last::Button && click.atMs != kTimeUnknown && click.button == click_.button;
    // The same going down offered to the control's parent, or as a double click.
    if (sameButton && buttonHeld_ && click.atMs == click_.atMs) return;
    // The time is compared with the previous click, not the first. With an interval of 400, clicks
    // at 1000, 1300 and 1600 are one act, and one at 2000 begins another because the limit itself
    // is excluded. The order check keeps the unsigned subtraction from wrapping.
    const bool chained = sameButton && click.control == click_.control && click.atMs >= click_.atMs &&
                         click.atMs - click_.atMs < static_cast<std::uint64_t>(doubleClickIntervalMs) &&
                         std::abs(click.x - click_.x) <= doubleClickDistance &&
                         std::abs(click.y - click_.y) <= doubleClickDistance;
    if (!chained) ++act_;
    last_ = Last::Button;
    click_ = click;
    buttonHeld_ = true;
}

void DeliberateActs::buttonUp(int button) {
    if (button == click_.button) buttonHeld_ = false;
}

void DeliberateActs::otherInput() { last_ = Last::None; }

void DeliberateActs::commandPressed() {
    for (HeldKey& h : held_)
        if (h.act == act_) h.commanded = true;
    // A command can be triggered by the key's release, when the key has already left held_; the
    // mark must then be kept here for a repeat at the same time.
    if (released_.act == act_) released_.commanded = true;
}

std::string programLeftRunningText(std::string_view what, const std::optional<PacerAddress>& meant,
                                   const PacerAddress& runs) {
    const std::string text = capitalised(pacemaker(runs)) +
                             " under the wand runs a temporary program: " + subject(what, meant) + kNotCarriedOut;
    // Ending the program helps only if the press was meant for this pacemaker or for whichever is
    // there.
    if (meant && *meant != runs) return text + placeTheWandOver(*meant);
    return text + ":\nend the temporary program and press again";
}

}  // namespace telemetry
