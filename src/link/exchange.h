#pragma once
// The one exchange every command with the wand goes through: hold the link
// (receive event off, watchdog stopped for a pacemaker command), close and
// send the request, empty the input, wait (with a deadline) for the
// command's byte count, read, extract the replies, check each one's CRC,
// find the answer; then hand the link back to the holder beneath (the
// watchdog re-armed after a pacemaker command), whatever happened. The
// result carries the reply bytes: a command reads its answer from there.
// Every command of every subsystem sends through exchange(); it is the one
// place a rule for all exchanges (such as one at a time) belongs.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "link/answer_order.h"
#include "link/link_frame.h"
#include "link/press_acts.h"
#include "link/press_intent.h"
#include "link/request_catalogue.h"

class QObject;
class SerialPort;
struct WandLink;

namespace telemetry {

constexpr int kReceiveThresholdIdle = 46;
constexpr int kReceiveThresholdPolling = 0;
constexpr int kBaudRate = 19200;
constexpr int kBitsPerByte = 10;  // start, 8 data, stop
// Time the wand and the pacemaker take to answer, on top of the line time.
constexpr int kReplyMarginMs = 3000;
// Extra time for the tail of an answer whose first bytes have arrived.
constexpr int kReplyTailMarginMs = 200;
// Longest an identification reads on after its answer for the stream's next
// slot, which shows whether the pacemaker named runs a temporary program
// (the interface streams a slot at least every 100 ms).
constexpr int kIdentifyStreamSlotMs = 250;

// The shared transmit and receive cells an exchange works in.
struct LinkCells {
    TxBuffer& TxBuf;
    std::string& TxString;
    std::vector<std::uint8_t>& InBytes;
    int& RxCount;
    RxBuffer& RxBuf;
};
LinkCells cellsOf(WandLink& link);

struct ExchangeResult {
    enum class Outcome {
        Accepted,    // status 4 with the command's echo
        Refused,     // status 5; `reason` says why
        Data,        // status 3, for a command whose data comes in it (replyRule); for
                     // every other command a frame still in progress is passed over
        BadCrc,      // the first reply frame (or nothing at all) failed its CRC
        NoReply,     // sound frames, none answering this command
        Timeout,     // the byte count did not arrive by the deadline and no answer was found
        NotTaken,    // the wand took nothing of the request within its deadline: nothing of it
                     // reached the pacemaker, and it was dropped, never to be sent later
        PartTaken,   // the device took part of the request, not all of it, within its deadline:
                     // the rest was dropped, never to be sent later, and the part is closed so
                     // the wand throws it away; part of it left the program, so it may have
                     // reached the pacemaker
        PortFailed,  // port missing, closed or failing; the link-loss handling has run
                     // (during discovery the caller ends in "not found" instead)
        NotBuilt,    // the request could not be built; nothing was sent
        Sent,        // a request that awaits no reply has been sent
        Busy,        // another exchange was running: nothing was sent, the link was left alone
        Yielded,     // an urgent programming waits for the link: nothing was sent, and the
                     // command that asked stops here without a message
        Withheld     // a running program's statuses stand, or the command was stopped partway
                     // (commandStopped): nothing was sent, or what came back with the statuses
                     // says nothing of the pacemaker the command is for; the command stops
                     // here without a message
    };
    Outcome outcome = Outcome::NotBuilt;
    int pos = -1;                   // index in RxBuf of the answer's status byte
    std::uint8_t length = 0;        // n of the answer
    std::uint8_t reason = 0;        // byte after the echo (a refusal's reason)
    bool requestSent = false;       // the request left the port (a lost link after it cut its answer off)
    int received = 0;               // bytes read from the input
    int extracted = 0;              // bytes extraction put into RxBuf
    std::vector<std::uint8_t> raw;  // the bytes read, as they came (escapes included)
    RxBuffer rx{};                  // the extracted replies, as they stood in RxBuf after the scan
    // What the stream tells of who answered (answer_order.h): the pacemaker
    // last identified under the wand when the request went out, where a
    // running program's statuses stood around the answer in this read, and
    // the answer's outcome before a stop withheld it.
    std::optional<PacerAddress> namedBefore;
    StatusesAroundAnswer statuses = StatusesAroundAnswer::None;
    Outcome heard = Outcome::NotBuilt;

    bool found() const {
        return outcome == Outcome::Accepted || outcome == Outcome::Refused || outcome == Outcome::Data;
    }
    // The answer carries at least `count` data bytes after its echo, inside rx.
    bool hasData(int count) const {
        return found() && pos >= 0 && length >= count + 1 && pos + 3 + count <= static_cast<int>(kRxBufSize);
    }
    // Data byte `k` of the answer (the byte after the echo is 0).
    std::uint8_t data(int k) const { return rx[static_cast<std::size_t>(pos + 3 + k)]; }
};

// Deadline of the wait for a request's reply: its own wire bytes and the
// awaited byte count at 19200 baud, plus the answer margin. It counts from
// the moment the request has left the port; a request the wand has not
// taken by then is dropped (NotTaken, or PartTaken when part of it had
// left). An exchange that ends without its answer drops whatever of its
// request the device may still hold (SerialPort::dropUnsent); one answered
// tells the port that all it wrote has reached the wand.
int replyDeadlineMs(const Request& request);

// Closes the request in TxBuf and writes its wire form to the port in one
// write; TxString is empty afterwards. False when the request is not built or
// the port does not take it. Senders that await no reply (the closing frame at
// exit, printer frames with their own acknowledgement) send with this alone.
bool sendRequest(const Request& request, SerialPort& port, LinkCells cells);

// One exchange at a time. An exchange started while another one waits (from
// an event handled during that wait) sends nothing and returns Busy. A
// pacemaker command holds the link for its whole run (exchanges, boxes,
// waits) with a LinkClaim; a command whose claim is not granted does not
// start. This is the program's one busy state: buttons, menus, shortcuts and
// wand events all end up in a command entry point or in exchange().
bool linkBusy();
// A command's claim holds the link (an exchange may or may not run in it).
bool commandHoldsLink();
// Urgent programming's claim holds the link (its request, its interrogation).
bool urgentHoldsLink();
// An exchange or a printer line has written its request and waits for the
// answer: nothing else may be written to the wand now.
bool replyAwaited();
// Runs `work` from the top of the event loop once neither a command nor an
// exchange holds the link, in the order given; for what the wand asked for
// while another held the link and that keeps for its turn.
void runWhenLinkFree(std::function<void()> work);

// A press of the clinician's that reaches the wand (a window's Read, Write,
// Set or Start, the main window's Program and Interrogate, a printout) is
// carried out once, for what it was pressed for (`intent`, press_intent.h),
// or said not to be, never dropped unsaid: `press` runs now when a
// command's claim could be had now (the link free, or a standing run that
// can be ended for it). While the link is busy (a command or an exchange
// holds it, a temporary program carries out a step of its own, its end and
// the identifications after it included, or an urgent programming waits or
// runs), the press is kept and runs from the top of the event loop as soon
// as a command's claim could be had, presses in the order made; there the
// command's own claim decides as for any press (the record may still refuse
// it, and says so). This is the one place that judges a press as its turn
// comes (pressRefusal): one for a pacemaker that is no longer the one in
// hand, or that urgent programming or another pacemaker named under the
// wand came after, one that would end another pacemaker's temporary program
// followed under the wand, one whose values changed, and a kept one whose
// `context` went first (its window closed meanwhile) is not carried out,
// and a box says so; so does a press whose command the temporary program's
// record did not let go on while that program still runs under the wand.
// One deliberate act is one press (press_acts.h): a press of the same
// command from the same `context` that the act made already does nothing
// more. A deliberate press of its own is a new press, kept after those
// there; one kept for values its window no longer shows is then not
// carried out, and said: the later press carries the values shown now.
// While a lost link is not handled yet, or its handling runs, nothing kept
// is tried: the presses wait for the interface found again, and go
// unrun, each said, when it is not.
void runPressWhenLinkTakeable(QObject* context, PressIntent intent, std::function<void()> press);
// Presses kept and not carried out yet.
int pressesKept();
// The presses kept go unrun, each said with why (`end`): the program ends,
// its closing frame sent, or the interface was not found after a lost link.
void dropKeptPresses(KeptPressEnd end);
// Forgets the presses kept, unrun and unsaid; for tests.
void forgetKeptPresses();
// An identification or an interrogation named `who` under the wand: a press
// kept for another pacemaker is no longer carried out.
void noteNamedForKeptPresses(const PacerAddress& who);

// An urgent programming pressed while another holds the link is taken at
// once and goes first as soon as the exchange under way has ended: while it
// waits, the command that holds the link gets no further exchange (Yielded)
// and no other claim is granted; once the holder lets go, `run` is called
// from the top of the event loop (and again at the next release should the
// link have been taken meanwhile). `run` claims the link with Kind::Urgent.
void runUrgentWhenLinkFree(std::function<void()> run);
// An urgent programming waits for the link.
bool urgentProgrammingWaits();
// An urgent programming waits for the link or runs: a second press starts nothing.
bool urgentProgrammingUnderWay();

// The claim of the link: the one gate that decides who may use it. Whatever
// reads or writes the port, ends a service or changes what a running command
// reads after its wait holds a claim, or waits for the link to be free
// (runWhenLinkFree). A claim is not granted while another holds the link,
// with one exception: a standing run (a temporary program, which holds the
// link for as long as the pacemaker runs it) lets a command through by
// ending first, when it can be ended now. Whether a command may reach the
// pacemaker at all is the standing run's record to answer: while a
// temporary program may run in a pacemaker away from the wand, a command has
// the pacemaker under the wand identified first (and that program ended
// when it is the one), and goes on only when the record allows it.
class LinkClaim {
public:
    enum class Kind : std::uint8_t {
        Command,      // reaches the pacemaker: a standing run is ended first to let it through, a
                      // record away from the wand (or a running program's statuses standing) is asked
                      // first, and the command goes on only once the record allows it (an
                      // acknowledged end, or another pacemaker under the wand that runs nothing)
        Local,        // changes what the windows show of the pacemaker in hand, reaches no pacemaker:
                      // a standing run is ended first as for a command; a record away is left alone
        IfFree,       // the interface's own short readings: nothing while anyone holds the link
        StandingRun,  // a run that holds the link until it ends (a temporary program)
        Urgent,       // urgent programming: as a command, and granted while it waits its turn; it
                      // goes on past a standing run whatever that run's end came to, and asks
                      // nothing of a record away from the wand
    };
    explicit LinkClaim(Kind kind = Kind::Command);
    ~LinkClaim();
    LinkClaim(const LinkClaim&) = delete;
    LinkClaim& operator=(const LinkClaim&) = delete;
    // False when a command or an exchange held the link already (and no
    // standing run could be ended for it), when the record did not let the
    // command go on, or when an urgent programming waits for the link.
    bool granted() const { return granted_; }

private:
    bool granted_ = false;
    Kind kind_ = Kind::Command;
};

// What the standing run's owner (the temporary program's record) answers.
struct StandingRunOwner {
    // The run holds the link and can be ended now (it neither carries out a
    // step nor asks the user).
    std::function<bool()> canEndNow;
    // A record stands that does not hold the link: the program may run in a
    // pacemaker away from the wand.
    std::function<bool()> standsAway;
    // The run follows its program under the wand: the statuses the stream
    // carries are that program's (running_statuses.h).
    std::function<bool()> followsUnderWand;
    // The pacemaker whose program the run follows under the wand; none while
    // it follows none.
    std::function<std::optional<PacerAddress>()> followedPacer;
    // Ends the run, or (record away, or statuses standing) has the pacemaker
    // under the wand identified and its program ended when it is the
    // record's (its end offered when it is another's); returns
    // once that is decided or its bounded wait is over. True when a claim of
    // this kind may go on: no program runs any more (its end acknowledged),
    // another pacemaker is under the wand, or urgent programming goes on
    // whatever came of it; false otherwise (the end was cut off, refused,
    // not heard or left running by the user, the link went, nothing
    // answered under the wand), which refuses the claim.
    std::function<bool(LinkClaim::Kind kind)> clearFor;
    // The wand's input a reader other than the run took while the run
    // follows its program under the wand (the receive handler while a box
    // of something else stands over it): the run reads it as its own, so
    // statuses that came meanwhile count as come.
    std::function<void(std::span<const std::uint8_t> bytes)> inputReadElsewhere;
};
void setStandingRun(StandingRunOwner owner);
// A command that runs inside a claim it holds already (the interrogation
// that follows urgent programming's acceptance) asks the record as the gate
// asks it for a command's claim: with a record away from the wand, or a
// running program's statuses standing, the pacemaker under the wand is
// identified first and the program ended when it is the record's (or its end
// offered when it is another's). True when the command may go on.
bool recordLetsCommandOn();
// The standing run follows its program under the wand.
bool standingRunFollowsUnderWand();
// Bytes of the wand's input another reader took: handed to the standing run
// while it follows its program under the wand (inputReadElsewhere).
void handInputToFollowingRun(std::span<const std::uint8_t> bytes);

// Which pacemaker is under the wand is established, never assumed. While a
// running program's statuses stand (running_statuses.h), no request that
// reaches the pacemaker goes out, but the identification that settles them
// and urgent programming's own request: a command's claim has the pacemaker
// under the wand identified first (the record's side of the gate), and a
// command that finds statuses partway stops: before a request, or with an
// answer (one only its pacemaker could give it takes, and asks nothing more).
// From then on it is stopped (commandStopped): the rest of its requests are
// withheld, it logs nothing more, and once it lets go of the link
// host().commandStopped sets right what its ending left. The statuses are
// then looked into (host().temporaryStatusSeen).
bool commandStopped();
// A refusal as not interrogated of a request meant for the pacemaker in hand
// (addressed to it, or the reset's check, addressed by model only) is the
// stream saying that another pacemaker may be under the wand: the exchange
// identifies it at once, and another one named there stops the command as a
// running program's statuses do (the request's outcome is Withheld). After
// the wand's return, or once another pacemaker was named under the wand,
// such a request has the pacemaker there identified first, the same way. The
// pacemaker so named, while the command holds the link; none when the
// command was not stopped that way.
std::optional<NamedUnderWand> namedAtStop();
// The command that holds the link tells its stop itself (what it left in
// force, or who may have taken its answer): the link's handling of a stopped
// command only sets right what its ending left.
void tellsItsOwnStop();
// The command that holds the link was stopped, or a running program's
// statuses stand while it runs (but while the record settles them): it asks
// nothing more. Statuses that came with an answer only the command's own
// pacemaker could give leave it to tell what that answer brought; its next
// request stops it.
bool commandMetRunningStatuses();
// The identification temporary programming makes to settle whose program
// the statuses are: it goes out while they stand.
class SettlingIdentification {
public:
    SettlingIdentification();
    ~SettlingIdentification();
    SettlingIdentification(const SettlingIdentification&) = delete;
    SettlingIdentification& operator=(const SettlingIdentification&) = delete;
};
// A standing run (a temporary program) holds the link, and nothing else does.
bool standingRunHoldsLink();
// A temporary program is on record: its run holds the link (under a command's
// exchange too), or its record stands away from the wand.
bool standingRunOnRecord();
// A command's claim would be granted now: the link is free, or a standing
// run holds it and can be ended for the command.
bool linkTakeableByCommand();

// A wait on the wand's input outside exchange() (a printer line and its
// acknowledgement) takes the line as an exchange does: exchanges and claims
// asked for meanwhile are refused. Not granted while an exchange waits, so
// the two never share the line.
class InputWait {
public:
    InputWait();
    ~InputWait();
    InputWait(const InputWait&) = delete;
    InputWait& operator=(const InputWait&) = delete;
    bool granted() const { return granted_; }

private:
    bool granted_ = false;
};

// Runs one exchange on the program's port and cells (wandLink()). The answer
// (when found) lies in result.rx from result.pos (and in RxBuf); its data
// begins at pos + 3.
ExchangeResult exchange(const Request& request);

}  // namespace telemetry
