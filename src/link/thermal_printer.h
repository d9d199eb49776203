#pragma once
// Lines on the interface's thermal printer. A print job stops the link
// watchdog, sends its text chunk by chunk (each acknowledged by the
// interface), closes with the end frame and re-arms the watchdog at 6 s.
// A line or an end frame asked for while an exchange waits sends nothing
// (the line counts as not acknowledged), and no exchange starts while a line
// awaits its acknowledgement.
#include <optional>
#include <string>

#include "link/exchange.h"
#include "link/link_mode.h"

// Longest wait for the output to drain and for each delivery of input
// while an acknowledgement is awaited.
constexpr int kPrinterDrainMs = 2000;
constexpr int kPrinterDeliveryMs = 2000;
constexpr int kPrinterAckAttempts = 6;
constexpr int kPrinterDeliveryBytes = 6;

// A print job on the interface's printer holds the link for its whole run:
// no command starts meanwhile, and none is started under a holder that reads
// the input itself. A printout is no pacemaker command: it never ends a
// running temporary program; it tells the user the program runs and prints
// nothing. The job runs in `mode`, with the watchdog stopped, and on every
// way out the watchdog runs again at 6 s. A job not granted prints nothing,
// as a command refused while another runs.
class PrintJob {
public:
    explicit PrintJob(telemetry::LinkMode mode = telemetry::kQuietMode);
    bool granted() const { return hold_.has_value(); }
    // Ends the job's hold of the link before the object goes.
    void release() { hold_.reset(); }

private:
    telemetry::LinkClaim claim_{telemetry::LinkClaim::Kind::IfFree};
    std::optional<telemetry::LinkModeHold> hold_;
};

// Sends one chunk as a printer frame and waits for its acknowledgement; true
// when the interface acknowledged it (PrnLineAck of wandLink()).
bool sendPrinterLine(const std::string& line);
// The acknowledgement wait: up to six deliveries of input, each of at least
// six bytes, looked through for the frame's type at k and k + 2.
void awaitPrinterAcknowledgement();
// Ends the print job with the end frame when the port is open (no answer is
// awaited). The caller then re-arms the watchdog at 6 s.
void sendPrinterEnd();
