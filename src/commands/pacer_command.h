#pragma once
// What the pacemaker commands share: the command state, the busy text, marker
// telemetry switched off for a command and on again, the link handed back at
// the end, log entries and the message box.
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/journal_format.h"
#include "commands/command_outcome.h"
#include "commands/marker_contract.h"
#include "link/exchange.h"
#include "link/request_catalogue.h"
#include "link/running_statuses.h"

namespace telemetry {
struct CommandStop;
}

namespace commands {

// Longest time a command waits for the busy window to close (it closes
// itself one second after its timer starts).
constexpr int kBusyWaitMs = 3000;

// The exchange's answer as the commands see it. A wand that stayed silent
// until the deadline is a lost link: the link-loss handling runs here (a
// failed port has had it in the exchange already). A lost link after the
// request went out is marked cut off.
ReplySeen seen(const telemetry::ExchangeResult& result);

// The addressed identity of the pacemaker in use.
telemetry::PacerAddress currentAddress();

// The command state after a command succeeded: the pacemaker commands come on
// unless the refresh's check found broken rules, so a set whose violations
// were just listed can never be programmed.
void commandStateAfterSuccess();

// Busy window with a numbered text; with closeSoon it closes one second later.
void busyText(int textId, bool closeSoon);
// Waits, letting events run, while the busy window is visible.
void waitWhileBusyShown();
// Waits, letting events run, while the busy window's close timer runs, and
// not once an urgent programming waits for the link.
void waitWhileBusyClosing();

// Switches marker telemetry off when it runs in the pacemaker under the
// wand (as far as the program knows: the one in hand, no other named there
// since) and waits (bounded) for the busy window to close; true when it was
// on. A command of `user`'s kind notes that the markers are to come on again
// (markerWasOn()), in the pacemaker in hand.
bool markerOffForCommand(MarkerUser user = MarkerUser::Other);
// Switches marker telemetry on again once the busy window has closed.
void markerOnAgain();
// At the end of a command of `user`'s kind: when markerWasOn() is set,
// whichever command set it, the flag is spent and the markers come on again,
// unless the pacemaker in hand is another than the one they were switched
// off in (an interrogation read another).
void markerOnAfterCommand(MarkerUser user);
// Set by a command that switched marker telemetry off and will have it
// switched on again (by itself or by the next command that restarts it).
bool& markerWasOn();

// Every way out of a command but a lost link: the watchdog re-armed after
// the command, where the holder in force lets it run (the exchanges gave the
// input and the receive event back already).
void handBackLink();

// Appends a command-log entry with this text to the log of the pacemaker in
// use, or, while an EntriesOfPacemakerUnderWand stands, to that pacemaker's.
void logEvent(const QString& text, std::uint8_t recType, bool skipHeader);

// For the length of a command sent to whichever pacemaker is under the wand
// (urgent programming): when the program has identified another pacemaker
// there than the one in hand since the interface was last found, the
// command's entries go into that pacemaker's log.
class EntriesOfPacemakerUnderWand {
public:
    EntriesOfPacemakerUnderWand();
    // The same for a pacemaker the stream named (none: the one in hand).
    explicit EntriesOfPacemakerUnderWand(const std::optional<telemetry::PacerAddress>& under);
    ~EntriesOfPacemakerUnderWand();
    EntriesOfPacemakerUnderWand(const EntriesOfPacemakerUnderWand&) = delete;
    EntriesOfPacemakerUnderWand& operator=(const EntriesOfPacemakerUnderWand&) = delete;

private:
    bool active_ = false;
    std::optional<LoggedPacemaker> before_;  // the target of an enclosing one
};

// The pacemaker a request of `command` is meant for, as the journal names
// it: urgent programming's is the one identified under the wand before it,
// else the one in hand; every other command's is the one its entries go to
// (EntriesOfPacemakerUnderWand), else the one in hand. None with no
// pacemaker in hand or named, or one of a model no log is named for.
std::optional<journal::Pacemaker> pacemakerMeant(telemetry::Command command);
// The pacemaker `pacer` as the journal names it; none for one of a model no
// log is named for.
std::optional<journal::Pacemaker> journalPacemaker(const telemetry::PacerAddress& pacer);

// Entries logged with no pacemaker in hand wait on the journal: an
// identification that names a pacemaker under the wand has them written
// into its log, with their own moments, unless the link was lost since they
// were logged (then they are told at the next start).
void writeUnnamedEntriesFor(const telemetry::PacerAddress& named);

// What a command says of a request another pacemaker took, besides its own
// entry in the taker's log: in the log of the pacemaker it was meant for,
// the entry of what did not happen to it (`failure`), and a box: "Pacemaker
// <taker> took the <what>: <notDone(meant)>:\n<next>".
struct TakenByAnother {
    FailureText failure;
    std::string what;
    std::function<std::string(const telemetry::PacerAddress& meant)> notDone;
    std::string next;
};
// The entry of a request goes where the stream says it was taken
// (telemetry::whoTook, `verdict`): `logIt` writes it, into the log of the
// pacemaker that took it; taken by another than the one meant, that is said
// as `another` tells (without: the entry alone, in the taker's log). A
// request the stream cannot give to a pacemaker is logged "<what> Result
// Unknown:" in the log of the pacemaker meant, and the clinician told which
// pacemakers may have taken it.
void logWhereTaken(const telemetry::TakerVerdict& verdict, const QString& what, const std::function<void()>& logIt,
                   const std::optional<TakenByAnother>& another = std::nullopt);
// The same once the stream has told who took request `request` (meant for
// `meant` where nobody was identified before it): the watch hands on what
// the stream told by then when settled.
telemetry::TakerWatch logWhereTaken(std::uint64_t request, const std::optional<telemetry::PacerAddress>& meant,
                                    const QString& what, std::function<void()> logIt,
                                    std::optional<TakenByAnother> another = std::nullopt);
// A request the stream cannot give to `meant`: "<what> Result Unknown:" in
// its log when `logIt`, and the clinician told why, what `meant` may still
// hold (`atRisk`, when given) and what to do.
void tellTakerUnknown(const QString& what, const telemetry::PacerAddress& meant, const telemetry::TakerVerdict& verdict,
                      bool logIt, const std::string& atRisk = {});

// The identification of the pacemaker under the wand, inside a command's
// hold of the link: its exchange, and the pacemaker it named (noted as the
// one identified under the wand); none when none answered.
struct Identification {
    telemetry::ExchangeResult result;
    std::optional<telemetry::NamedUnderWand> named;
};
Identification identifyUnderWand();
// The identification after a frame without an address that the command
// holding the link sent (a threshold test's end, the marker switch off): it
// is part of that command, and tells `taken` who took the frame. Where a
// running program's statuses came with it, the command stops there and tells
// that itself, in its own words: the pacemaker its answer named tells who
// took the frame, or, with none named, the next identification does. An
// urgent programming that waits goes first, and its own identification
// tells.
Identification identifyAfterFrame(telemetry::TakerWatch& taken);

// For as long as it lives, the interrogation that holds the link is meant
// for another pacemaker than the one in hand (none given: the one in hand
// until set): a move of the wand that stops it is told against that
// pacemaker, its error entry in that pacemaker's log. It lives beyond the
// claim the interrogation runs in, as the claim's end tells the stop.
class ReadMeantFor {
public:
    explicit ReadMeantFor(const std::optional<telemetry::PacerAddress>& pacer = std::nullopt);
    ~ReadMeantFor();
    ReadMeantFor(const ReadMeantFor&) = delete;
    ReadMeantFor& operator=(const ReadMeantFor&) = delete;
    // From now on the interrogation is meant for `pacer`.
    void is(const telemetry::PacerAddress& pacer);

private:
    std::optional<telemetry::PacerAddress> before_;  // that of an enclosing one
};

// A command a move of the wand stopped, which did not tell that itself:
// its error entry in the log of the pacemaker it was meant for (the one in
// hand, or the one a ReadMeantFor names), and, once an
// identification names the pacemaker under the wand (the one after a
// refusal as not its own has named it already), the clinician told that it
// stopped (showMovedUnderWand).
void tellStoppedCommand(const telemetry::CommandStop& stop);
// Tells that a move of the wand stopped a command for `meant` (`stopped`
// says so, naming the pacemaker under the wand). With another pacemaker
// named there that runs nothing, what helps is offered as well: the wand
// placed over `meant` and the command started again, or that pacemaker
// interrogated (which runs once the link is free).
void showMovedUnderWand(const std::string& stopped, const std::optional<telemetry::NamedUnderWand>& named,
                        const telemetry::PacerAddress& meant);
// The model whose log layout the entries being written take.
std::int16_t loggedModelCode();
// A numbered text, with ":" appended when asked.
QString text(int textId, bool colon = false);
// Logs a failure (entry type 0, header unchanged) and offers Retry and
// Cancel; true for Retry. A given `why` follows the failure's text in the box.
bool failureRetry(const FailureText& failure, const QString& why = QString());
// Why a request the wand did not take failed (ExchangeResult::NotTaken).
QString notTakenReason();

// How one attempt of a command ended.
// Yielded: an urgent programming waits for the link, or the command was
// stopped partway (telemetry::commandStopped()); the command stops
// where it is, without a message, and leaves the end steps to the urgent
// programming or to the link's handling of a stopped command.
enum class AttemptEnd { Retry, Done, LinkLost, Yielded };
// Runs attempts until one ends otherwise than with Retry; false when the
// link was lost (the link-loss handling has run) or the command yielded to
// an urgent programming: the end steps are skipped.
bool runAttempts(const std::function<AttemptEnd()>& attempt);
// The failure of a command: logged and offered with Retry and Cancel.
AttemptEnd failedAttempt(CommandKind kind);
// The same for a request the wand did not take within its deadline: nothing
// of it reached the pacemaker, and the box says so.
AttemptEnd notTakenAttempt(CommandKind kind);
// A write the wand took only part of within its time: it may have reached
// the pacemaker, so its result is unknown (writeResultUnknown, saying why).
AttemptEnd partlyTakenWrite(CommandKind kind);

// The ends the write commands share for a step other than success or the
// question to interrogate: a failure offered with Retry, an unknown result
// (see writeResultUnknown), a lost link.
AttemptEnd otherWriteEnd(CommandStep step, CommandKind kind);

// True when a write's exchange brought no answer to it: nothing but stream
// frames, only "in progress", another command's answer, a wand silent until
// the deadline, or a port that failed or closed after the request went out.
// A damaged answer is a failure instead.
bool writeUnanswered(const telemetry::ExchangeResult& r);

// A write whose answer never came (none, only "in progress", or the wand
// went silent): logged as an error and shown, saying that an interrogation is
// needed; the pacemaker commands stay off until one has run.
// `told`, when given, says why instead (an answer that came among a running
// program's statuses did arrive).
void writeResultUnknown(CommandKind kind, const QString& told = {});
// True when the last write of a command ended with an unknown result; the
// command then leaves only Interrogate on.
bool lastWriteResultUnknown();
// Forgets it: every write command starts with this.
void clearWriteResultUnknown();

// The interrogation has read `pacer` (and logged it).
void noteInterrogationRead(const telemetry::PacerAddress& pacer);
// True when the interrogation has read `pacer` (any pacemaker when none is
// given) since `readsBefore`, a count of reads taken by interrogationReads.
bool interrogatedSince(std::uint64_t readsBefore, const std::optional<telemetry::PacerAddress>& pacer);
std::uint64_t interrogationReads();

// Refused as not interrogated: asks "Pacemaker is not Interrogated,
// Interrogate?" with "Yes" and `noButton`; Yes interrogates. Nothing is logged.
AttemptEnd askToInterrogate(const QString& noButton);

// The interrogation inside a command that holds the link already (after a
// refusal as not interrogated, after urgent programming and after a reset,
// and inside the service commands: impedance, clock, implant data,
// statistics, the threshold test, the marker switch); interrogate() is the
// same with its own claim of the link. Only a holder of a claim calls it.
// `beforeFailureLogged` runs once, before the entry of its first failure is
// logged (an urgent programming's entry, which the interrogation after it
// would have placed, goes ahead of it).
void runInterrogation(std::function<void()> beforeFailureLogged = {});

// Makes a hidden main window visible again.
void showMainWindow();
// Unloads the temporary-programming and threshold windows when loaded.
void closeCommandWindows(bool temporary, bool threshold);

// The exchange sent nothing because an urgent programming waits for the
// link, or because the command was stopped (a running program's statuses
// came, telemetry::commandStopped()).
bool yielded(const telemetry::ExchangeResult& r);

// Calls a host member when the shell filled it in.
void callHost(const std::function<void()>& f);

}  // namespace commands
