#pragma once
// The steps of a temporary program on the link, as its driver carries them
// out: the link held (watchdog stopped, receive event off) while the wand's
// frames are polled, the start and end frames and the lone end byte sent, the
// pause before the end frame, the deadline of what is awaited, and the
// identification of the pacemaker under the wand. What it reads and what its
// timers find goes back to the driver through the callbacks it was given.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "link/link_mode.h"
#include "link/request_catalogue.h"
#include "link/running_statuses.h"
#include "services/temporary_status.h"

namespace services {

class TemporaryLinkSteps : public QObject {
public:
    struct Callbacks {
        // Before the input is read, before a deadline or the pause counts:
        // urgent programming pressed meanwhile is noticed first.
        std::function<void()> beforeInput;
        // One complete frame with a right CRC read while the link is held,
        // and the frames read right behind it in the same read (they came
        // before anything a later exchange reads).
        std::function<void(const SoundFrame& frame, std::span<const SoundFrame> behind)> frameRead;
        // The deadline passed with nothing that armed it again.
        std::function<void()> deadlinePassed;
        // The wand took nothing of the frame sent within the time of the
        // deadline armed after it: the frame was dropped.
        std::function<void()> requestNotTaken;
        // The wand took only part of the frame within that time: the rest
        // was dropped, and the frame may have reached the pacemaker.
        std::function<void()> requestPartlyTaken;
        // The pause before the end frame is over.
        std::function<void()> pauseOver;
        // Nothing more can be sent; `reportLoss` when the loss is this
        // step's to report (the port was open and took nothing, or the wand
        // stayed silent).
        std::function<void(bool reportLoss)> linkGone;
        // The program's own question is open (its timers may act inside it).
        std::function<bool()> asking;
    };

    explicit TemporaryLinkSteps(QObject* owner);
    void setCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

    // Watchdog stopped and receive event off: the input is read here until
    // release(); a box the program asks holds the link above it meanwhile.
    // Letting go gives the stream back and arms the watchdog at 10 s.
    void hold();
    void release();
    bool held() const { return linkHold_.has_value(); }
    // Forgets a frame begun before (the input was emptied by someone else).
    void forgetPartialFrame() { scanner_.clear(); }
    // Input another reader took from the wand while the link is held (the
    // receive handler under a box of something else): read with the next
    // poll, ahead of what waits in the port, as if it had waited there.
    void keepReadElsewhere(std::span<const std::uint8_t> bytes) {
        if (held()) readElsewhere_.insert(readElsewhere_.end(), bytes.begin(), bytes.end());
    }

    // A port that is closed has had its loss handled already (once is
    // enough); one that is open and refuses the frame is a loss now. A frame
    // goes only once its command is on record (the workstation's journal):
    // one that cannot be is not sent, and its deadline tells it not taken.
    void send(const telemetry::Request& request);
    void sendLoneEnd();
    // The pause before the end frame counts from when the lone end byte has
    // left the port, and ends no earlier than asked.
    void startPause(int ms);
    void stopPause() { pause_.stop(); }
    // What is awaited after a frame counts from the moment the frame has
    // left the port; a frame the wand has not taken within that time is
    // dropped (requestNotTaken, requestPartlyTaken) and never reaches it later.
    void armDeadline(int ms);
    void stopDeadline() {
        deadline_.stop();
        drainFor_ = 0;
        notRecorded_ = false;
    }

    // The identification request to whichever pacemaker is under the wand:
    // the pacemaker it named, and whether a running program's status
    // followed its answer (none when nothing answers it); and every complete
    // frame its exchange read, its answer among them, in order: the stream
    // went on meanwhile.
    struct Identified {
        std::optional<telemetry::NamedUnderWand> named;
        std::vector<SoundFrame> framesRead;
    };
    Identified identifyUnderWand();

    // The input while the link is held: complete frames with a right CRC go
    // to frameRead. Also run by the deadline before it counts.
    void poll();

private:
    bool insideAnotherWait() const;
    void atTopOnce(bool& scheduled, void (TemporaryLinkSteps::*work)());
    void deadlineTimedOut();
    void pauseTimedOut();
    void gone(bool reportLoss) {
        if (callbacks_.linkGone) callbacks_.linkGone(reportLoss);
    }

    Callbacks callbacks_;
    SoundFrameScanner scanner_;
    std::vector<std::uint8_t> readElsewhere_;  // keepReadElsewhere, not polled yet
    QTimer deadline_;
    // The deadline armed while the frame sent still waited in the port: it
    // starts anew once the frame has left (0: none waits).
    int drainFor_ = 0;
    // The frame could not be put on record and did not go: its deadline
    // tells it not taken.
    bool notRecorded_ = false;
    QTimer pause_;
    QElapsedTimer pauseClock_;
    int pauseMs_ = 0;
    QTimer poll_;
    std::optional<telemetry::LinkModeHold> linkHold_;
    bool deadlineAtTop_ = false;  // the deadline's work waits for the top of the event loop
    bool pauseAtTop_ = false;     // the pause's end waits for the top of the event loop
};

}  // namespace services
