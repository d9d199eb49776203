#pragma once
// The one way the program waits: window events keep running, and every wait
// ends at its deadline, so a silent wand can never hang the program.
//
// Every wait that lets events run has a name from the short list below. A
// click, a timer or a frame of the wand handled during a wait runs inside
// the code that waits, so the list is where the program's nesting is known:
// work that must not run nested (a command an event frame asks for, a report
// of the wand) is handed to runAtTop(), which runs it once no named wait is
// left on the stack; and a test can run an intruder at every turn of every
// wait (setWaitTurnHook) to check that nothing started there can harm the
// code that waits.
#include <functional>

enum class WaitPoint {
    ExchangeReply,         // an exchange waits for its answer
    ExchangeTail,          // an exchange reads the rest of an answer that has begun
    DiscoveryProof,        // the search for the interface looks for its ECG stream
    PrinterDrain,          // a thermal-printer frame leaves the port
    PrinterAck,            // the interface acknowledges a thermal-printer frame
    TemporaryEnd,          // a command waits for a running temporary program to end
    TemporaryEndByte,      // the lone end byte of a temporary program leaves the port
    CommandBusyWindow,     // a command waits for the busy window (marker switch, its OK text)
    ThresholdMarkersOff,   // the threshold test waits for marker telemetry to go off
    ThresholdInterrogate,  // the threshold test's end waits before its interrogation
    ExitFlush,             // the program's close lets the closing frame leave the port
    MessageBox,            // a message box waits for its answer
    InputBox,              // an input box waits for its text
    FileDialog,            // an open or save dialog waits for a file
    SystemPrinter,         // the system printer's dialog or job
};
constexpr int kWaitPointCount = static_cast<int>(WaitPoint::SystemPrinter) + 1;

// The name of a wait, for test names and messages.
const char* waitPointName(WaitPoint point);

// Runs pending events until `done` returns true (true) or `timeoutMs` has
// passed (false). `done` is checked first, so a condition that already holds
// returns at once; once the time has passed, one last pass of events runs
// and `done` is asked again before the wait gives up.
bool waitUntil(WaitPoint point, const std::function<bool()>& done, int timeoutMs);

// Lets events run for `ms` milliseconds.
void waitFor(WaitPoint point, int ms);

// A wait the program does not loop for itself (a dialog's own event loop):
// named for as long as the object lives; each turn() is one turn of it.
class WaitScope {
public:
    explicit WaitScope(WaitPoint point);
    ~WaitScope();
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;
    // One turn of the wait: the turn hook runs.
    void turn();

private:
    WaitPoint point_;
    int turns_ = 0;
};

// The top of the event loop itself, as a test drives it: events run until
// `done` holds or the deadline passes, and work handed to runAtTop runs
// here. It is no wait of the program's: program code waits only through a
// named wait.
bool runTopOfEventLoopUntil(const std::function<bool()>& done, int timeoutMs);

// Named waits on the stack now; 0 at the top of the event loop.
int waitsRunning();
// A wait of this kind is on the stack now.
bool waitRunning(WaitPoint point);

// Runs `work` from the top of the event loop: on a later turn, once no named
// wait is running, in the order given.
void runAtTop(std::function<void()> work);

// Work handed to runAtTop that has not run yet.
int topWorkWaiting();

// Runs the work handed to runAtTop now, in its order, when no named wait
// runs (nothing otherwise): for code that stands at the top of the event
// loop and goes on before it returns there (the start-up between its boxes
// about the log root).
void runTopWorkNow();

// Runs at every turn of every named wait, with the turn's number in its
// wait from 0 (tests only; empty: none).
void setWaitTurnHook(std::function<void(WaitPoint point, int turn)> hook);
