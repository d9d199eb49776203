#pragma once
// What the clock and implant-data commands share on the window side: one
// command at a time with the window's buttons and close off meanwhile and
// the link held from start to end (its boxes included), the
// main window's command state held while it runs, and the commands' own end
// once their window has gone. The commands belong to the main window, so
// they outlive a window that goes in the middle of an exchange.
#include <QObject>
#include <QPointer>
#include <optional>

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
    // Follows the window's close and end.
    void follow(Window* window) {
        window_ = window;
        connect(window, &Window::closed, this, &WindowCommands::windowGone);
        connect(window, &QObject::destroyed, this, &WindowCommands::windowGone);
    }
    // A press of `signal` (a button of the followed window) runs `command`
    // of these: now, or once the link can be had when it is busy (an end of
    // a temporary program under way included), never dropped.
    template <typename Signal, typename Derived>
    void onPress(Signal signal, void (Derived::*command)()) {
        connect(window_.data(), signal, this, [this, command] {
            telemetry::runPressWhenLinkTakeable(this, [this, command] { (static_cast<Derived*>(this)->*command)(); });
        });
    }
    // Starts a command holding the link; false while another one (of these
    // or any other command) runs.
    bool begin() {
        if (running_) return false;
        claim_.emplace();
        if (!claim_->granted()) {
            claim_.reset();
            return false;
        }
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
        if (running_) return;  // the command in progress ends first
        hold_.giveBack();
        deleteLater();
    }

    QPointer<Window> window_;
    CommandHold hold_;

private:
    bool running_ = false;
    std::optional<telemetry::LinkClaim> claim_;
};

}  // namespace services
