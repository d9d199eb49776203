#pragma once
// What the device-service commands (clock, implant data, temporary
// programming) share on the window side: the command state they switch off
// while they talk to the pacemaker and give back afterwards, the command-log
// entry and the question of an exchange step, and whether a pacemaker is
// identified and the link is up.
#include <functional>
#include <optional>

#include "model/command_state.h"
#include "services/service_exchange_step.h"

namespace services {

// A pacemaker is identified (its serial is not 65535).
bool pacemakerIdentified();
// The port to the wand is open: the link has not been lost.
bool linkUp();

// The main window's command state while a service holds it. off() remembers
// the state found the first time; give back() returns it, but never switches
// the pacemaker commands on for an unidentified pacemaker or a lost link.
// Without a hold nothing is given back, so a state others set meanwhile stays.
class CommandHold {
public:
    // Both command sets off.
    void off();
    // Pacemaker commands off, Interrogate and the panel on.
    void interrogateOnly();
    // The state found, as far as identity and link allow; the hold ends.
    void giveBack();
    // The link-loss handling has set the state: the hold ends without giving back.
    void drop() { found_.reset(); }
    bool held() const { return found_.has_value(); }

private:
    void keepFound();
    std::optional<CommandState> found_;
};

// Appends the step's command-log entry to the log of the pacemaker in use.
void logEntry(const LogEntry& entry);
// Asks the question in the program's message box: 1 first button, 2 second, 0 closed.
int ask(const Question& question);

// Applies an exchange step as the clock and implant-data commands share it:
// log entry, busy text, the question (the answer goes to `answer`, whose step
// is applied in turn), the command state. Returns the last step (never Ask).
ExchangeStep applyStep(ExchangeStep step, CommandHold& hold, const std::function<ExchangeStep(int)>& answer);

}  // namespace services
