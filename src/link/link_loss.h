#pragma once
// A lost link: the watchdog ran out, or an exchange found its port gone. The
// windows react (link::Host::linkLost), the port closes, and the user is
// asked "Interface connection lost, please check connection": Retry searches
// for the interface again. "Communication Lost", which the wand reports
// during a threshold test, is asked shortly after the receive event that saw it.
class QTimer;

constexpr int kCommunicationLostDelayMs = 100;

// The link-loss handling; one loss is handled once, however many ways it is
// noticed, and not at all while the interface is being searched for.
void handleLinkLoss();

// "Communication Lost" with Retry (the threshold step again) and Cancel (the
// threshold window closes).
void reportCommunicationLost();

// The single-shot timer that has reportCommunicationLost run from the top of
// the event loop: the one attached with the live link (attachLiveLink), else
// one of the link's own.
QTimer* communicationLostTimer();
