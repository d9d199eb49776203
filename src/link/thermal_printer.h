#pragma once
// Lines on the interface's thermal printer. A print job stops the link
// watchdog, sends its text chunk by chunk (each acknowledged by the
// interface), closes with the end frame and re-arms the watchdog at 6 s.
// A line or an end frame asked for while an exchange waits sends nothing
// (the line counts as not acknowledged), and no exchange starts while a line
// awaits its acknowledgement.
#include <string>

// Longest wait for the output to drain and for each delivery of input
// while an acknowledgement is awaited.
constexpr int kPrinterDrainMs = 2000;
constexpr int kPrinterDeliveryMs = 2000;
constexpr int kPrinterAckAttempts = 6;
constexpr int kPrinterDeliveryBytes = 6;

// Sends one chunk as a printer frame and waits for its acknowledgement; true
// when the interface acknowledged it (PrnLineAck of wandLink()).
bool sendPrinterLine(const std::string& line);
// The acknowledgement wait: up to six deliveries of input, each of at least
// six bytes, looked through for the frame's type at k and k + 2.
void awaitPrinterAcknowledgement();
// Ends the print job with the end frame when the port is open (no answer is
// awaited). The caller then re-arms the watchdog at 6 s.
void sendPrinterEnd();
