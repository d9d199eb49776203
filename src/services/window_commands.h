#pragma once
// What the clock and implant-data commands share on the window side: one
// command at a time with the window's buttons and close off meanwhile and
// the link held from start to end (its boxes included), the
// main window's command state held while it runs, and the commands' own end
// once their window has gone. The commands belong to the main window, so
// they outlive a window that goes in the middle of an exchange. A window
// holds one pacemaker's data: its presses are for that pacemaker, and are
// not carried out once another is in hand (exchange.h).
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "commands/pacer_command.h"
#include "link/exchange.h"
#include "services/service_command.h"

namespace services {

template <typename Window>
class WindowCommands : public QObject {
public:
    // Made before its window, so a main window that goes takes these first
    // and the window's end reaches no half-destroyed main window.
    explicit WindowCommands(QObject* owner) : QObject(owner) {}

protected:
    // Follows the window's close and end; the window is the pacemaker in
    // hand's.
    void follow(Window* window) {
        window_ = window;
        belongsTo_ = pacemakerIdentified();
        connect(window, &Window::closed, this, &WindowCommands::windowGone);
        connect(window, &QObject::destroyed, this, &WindowCommands::windowGone);
    }
    // A press of `signal` (a button of the followed window) runs `command`
    // of these (`what`, as boxes name it), as press() does.
    template <typename Signal, typename Derived>
    void onPress(Signal signal, const char* what, void (Derived::*command)()) {
        connect(window_.data(), signal, this,
                [this, what, command] { press(what, [this, command] { (static_cast<Derived*>(this)->*command)(); }); });
    }
    // `command` runs for the window's pacemaker: now, or once the link can
    // be had when it is busy (an end of a temporary program under way
    // included), never dropped unsaid. A command that carries the values
    // its window showed at the press says whether the window still shows
    // them (`valuesShown`): pressed again after an edit, the later press
    // goes in its place.
    void press(const char* what, std::function<void()> command, std::function<bool()> valuesShown = {}) {
        telemetry::PressIntent intent{what, belongsTo_, std::move(valuesShown), true};
        intent.carriesItsValues = static_cast<bool>(intent.valuesStand);
        telemetry::runPressWhenLinkTakeable(pressesOf_, std::move(intent), std::move(command));
    }
    // Starts a command holding the link; false while another one (of these
    // or any other command) runs. A window opened while no pacemaker was
    // identified holds the data of the first one it runs a command for.
    bool begin() {
        if (running_) return false;
        claim_.emplace();
        if (!claim_->granted()) {
            claim_.reset();
            return false;
        }
        if (!belongsTo_) belongsTo_ = pacemakerIdentified();
        running_ = true;
        if (window_) window_->setExchangeRunning(true);
        return true;
    }
    // The command is over: the window's buttons come back, and the commands
    // end with a window that went meanwhile.
    void finish() {
        running_ = false;
        if (window_) window_->setExchangeRunning(false);
    }
    // The link is let go: the last step of a command, after an
    // interrogation it ran at its end.
    void release() { claim_.reset(); }
    void endIfWindowGone() {
        if (!window_) windowGone();
    }
    void windowGone() {
        delete pressesOf_;
        if (running_) return;  // the command in progress ends first
        hold_.giveBack();
        deleteLater();
    }

    QPointer<Window> window_;
    CommandHold hold_;

private:
    // The pacemaker in hand, when one is identified.
    static std::optional<telemetry::PacerAddress> pacemakerIdentified() {
        constexpr telemetry::PacerAddress kNone{};
        const telemetry::PacerAddress inHand = commands::currentAddress();
        if (inHand.serHi == kNone.serHi && inHand.serLo == kNone.serLo) return std::nullopt;
        return inHand;
    }

    // The pacemaker whose data the window holds.
    std::optional<telemetry::PacerAddress> belongsTo_;
    // What the window's presses belong to: it goes as the window closes, so
    // a press kept meanwhile is said not to be carried out.
    QPointer<QObject> pressesOf_ = new QObject(this);
    bool running_ = false;
    std::optional<telemetry::LinkClaim> claim_;
};

}  // namespace services
