#pragma once
// A lost link: the watchdog ran out, or an exchange found its port gone. The
// windows react (link::Host::linkLost), the port closes, and the user is
// asked "Interface connection lost, please check connection": Retry searches
// for the interface again. "Communication Lost", which the wand reports
// during a threshold test, is asked shortly after the receive event that saw it.
class QTimer;

constexpr int kCommunicationLostDelayMs = 100;

// A lost link is noticed (the watchdog ran out, an exchange found its port
// gone, a command's wand stayed silent): the link-loss handling runs from the
// top of the event loop once the holder that found it has let go of the
// link, never inside the wait or the exchange that found it. One loss is
// handled once, however many ways it is noticed; a loss during the search
// for the interface is the search's own failure.
void reportLinkLoss();
// The port reported an error (the wand was pulled): it closes at once, so
// nothing more is read or written and every wait on it ends, and the loss is
// reported.
void reportPortFailure();
// A loss is reported and not handled yet, or its handling runs (its box
// stands, or the search): the link is known lost, and nothing kept for it
// is tried.
bool linkLossUnhandled();
// Forgets a loss reported and not handled; for tests (resetWandLink).
void forgetLinkLoss();

// The wand answered (an exchange found its answer, or the stream was read)
// on a port that is open: the link is there. A loss reported for its
// silence and not handled yet is over, and nothing asks about it any more;
// the watchdog watches from now on wherever the holder in force lets it run.
void wandAnswered();

// The link-loss handling itself: the windows react, the port closes, the
// user is asked, and Retry searches for the interface with its own
// exchanges. Runs once per loss; reportLinkLoss has it run at the top.
void handleLinkLoss();

// "Communication Lost" with Retry (the threshold step again) and Cancel (the
// threshold window closes).
void reportCommunicationLost();

// The single-shot timer that has reportCommunicationLost run from the top of
// the event loop: the one attached with the live link (attachLiveLink), else
// one of the link's own.
QTimer* communicationLostTimer();
