#pragma once
// A pacemaker behind the fake wand (by default model 25: telemetry code 25,
// serial 3389): it answers the requests a session with it needs (read,
// write, stop, stop confirmation, reset and its check, gain, markers,
// threshold steps and end, temporary programming, thermal-printer frames), streams status frames in place of
// the ECG while a temporary program runs, and sends event frames when told.
// It keeps what it saw from the pacemaker's side: every request with the
// time it came, the requests written while the answer to an earlier one was
// still on its way or unread, the temporary programs started and ended, and
// the pause between the lone end byte and the end frame.
#include <QElapsedTimer>

#include <vector>

#include "fake_wand_port.h"

namespace fakewand {

// A pacemaker's identity and the bytes of its image that a read returns.
struct PacemakerIdentity {
    std::uint8_t telemetryCode = 25;
    int serial = 3389;
    Bytes image = {0x5A, 0xD0, 0x40, 0x01, 0x08, 0x01, 0x0E, 0x2C, 0x2C, 0x0A, 0x04, 0x90, 0x00, 0x00};
};

class FakePacemaker {
public:
    using Identity = PacemakerIdentity;
    // Model 6 of the older dual-chamber family.
    static Identity olderDual() {
        return {26, 1234, {0x65, 0x65, 0x49, 0x33, 0xF6, 0x30, 0x36, 0x9F, 0x20, 0x20, 0x30}};
    }

    explicit FakePacemaker(FakeWandPort& port, Identity id = Identity()) : port_(port), id_(std::move(id)) {
        clock_.start();
        port.answerOf = [this](const QByteArray& request) { return answer(request); };
        port.streamFrame = [this] { return streamFrame(); };
        port.onInputTaken = [this] {
            // An answer counts as taken once all of it has arrived and the
            // program has read (or thrown away) the input.
            if (port_.chunksOnTheWay == 0) answerOutstanding_ = false;
        };
    }
    ~FakePacemaker() {
        port_.answerOf = nullptr;
        port_.streamFrame = nullptr;
        port_.onInputTaken = nullptr;
    }
    FakePacemaker(const FakePacemaker&) = delete;
    FakePacemaker& operator=(const FakePacemaker&) = delete;

    struct Request {
        qint64 atMs;
        QByteArray bytes;
    };
    std::vector<Request> requests;
    // Requests written while the answer to an earlier one had not arrived
    // whole or had not been read: the program spoke into another's exchange.
    std::vector<Request> intoAnotherExchange;
    int temporaryStarts = 0;
    int temporaryEnds = 0;
    bool temporaryActive = false;
    // Pause from each lone end byte to the end frame after it, in ms.
    std::vector<qint64> endPauses;
    // A lone end byte not (yet) followed by its end frame.
    bool loneEndPending = false;

    // An event frame of the wand (type 8) with this payload, as it would
    // come between two frames: never inside an answer still arriving.
    void sendEvent(const Bytes& payload) {
        Bytes f = {8, static_cast<std::uint8_t>(payload.size())};
        f.insert(f.end(), payload.begin(), payload.end());
        deliverBetweenFrames(wire(f));
    }
    // One stray byte on the line, between two frames.
    void sendNoise(char byte = '\xA5') { deliverBetweenFrames(QByteArray(1, byte)); }
    // Sends "Communication Lost" right after the next accepted threshold step.
    bool commLostAfterNextStep = false;
    // The interface relays the running temporary program's statuses in place
    // of the ECG; an interface plugged in again streams the ECG, while the
    // pacemaker goes on with its program until it gets the end frame.
    bool relayTemporary = true;
    // Another pacemaker is under the wand (the wand put back over it): it
    // answers reads and the identification with its own identity and takes
    // the end frames sent meanwhile; this one goes on with what it runs.
    bool otherUnderWand = false;
    Identity other{25, 777, Identity().image};
    int endsToOther = 0;
    // The other pacemaker runs a temporary program of its own, begun by no
    // program here: its statuses are relayed while it is under the wand, and
    // the end frame ends it.
    bool otherTemporaryActive = false;
    // End frames this pacemaker acknowledges and goes on with its program
    // all the same (its statuses go on).
    int acknowledgedAndRunningOn = 0;
    // The payload bytes of an active status after the echo: the rate (n = 2),
    // none (n = 1), or the rate and a byte more (n = 3).
    int activeStatusLength = 2;
    // End frames this pacemaker acknowledged.
    int endsAcknowledged = 0;
    // Identifications the pacemaker under the wand leaves unanswered, the next ones.
    int identificationsUnanswered = 0;
    // Requests taken before the first status of the other pacemaker's
    // program went out in the stream (none yet: -1).
    int requestsBeforeOtherStatus = -1;
    // The interface's printer acknowledges a line only when told
    // (releasePrinterAcknowledgement), as a slow printer would: never before
    // the program waits for it.
    bool holdPrinterAcknowledgement = false;
    void releasePrinterAcknowledgement() {
        if (heldPrinterAck_.isEmpty()) return;
        port_.deliver(std::exchange(heldPrinterAck_, QByteArray()));
    }

private:
    void deliverBetweenFrames(const QByteArray& frame) {
        if (port_.chunksOnTheWay == 0) {
            port_.deliver(frame);
            return;
        }
        QTimer::singleShot(1, &port_, [this, frame] { deliverBetweenFrames(frame); });
    }

    static QByteArray accept(std::uint8_t echo, Bytes data = {}) { return accepted(echo, std::move(data)); }

    QByteArray streamFrame() {
        if (!endedFrame_.isEmpty()) return std::exchange(endedFrame_, QByteArray());
        if (temporaryActive && relayTemporary && !otherUnderWand) return activeStatus();
        if (otherTemporaryActive && relayTemporary && otherUnderWand) {
            if (requestsBeforeOtherStatus < 0) requestsBeforeOtherStatus = static_cast<int>(requests.size());
            return activeStatus();
        }
        return ecgPair();
    }
    QByteArray activeStatus() const {
        Bytes status = {3, static_cast<std::uint8_t>(activeStatusLength), 25};
        if (activeStatusLength >= 2) status.push_back(rate_);
        if (activeStatusLength >= 3) status.push_back(0);
        return wire(status);
    }

    QByteArray answer(const QByteArray& request) {
        const qint64 now = clock_.elapsed();
        requests.push_back({now, request});
        if (answerOutstanding_) intoAnotherExchange.push_back({now, request});
        const std::uint8_t type = request.isEmpty() ? 0 : static_cast<std::uint8_t>(request[0]);
        if (request.size() == 1 && type == 0xFF) {
            loneEndAt_ = now;
            loneEndPending = true;
            return {};
        }
        QByteArray reply = replyTo(type, request);
        answerOutstanding_ = !reply.isEmpty();
        return reply;
    }

    QByteArray replyTo(std::uint8_t type, const QByteArray& request) {
        switch (type) {
            case 1: {  // the image: telemetry code, serial and the model's bytes
                const Identity& id = underWand();
                Bytes data = {id.telemetryCode, static_cast<std::uint8_t>(id.serial >> 8),
                              static_cast<std::uint8_t>(id.serial & 0xFF)};
                data.insert(data.end(), id.image.begin(), id.image.end());
                return accept(1, data);
            }
            case 2: {  // the identification: telemetry code and serial
                if (identificationsUnanswered > 0) {
                    --identificationsUnanswered;
                    return {};
                }
                const Identity& id = underWand();
                return accept(2, {id.telemetryCode, static_cast<std::uint8_t>(id.serial >> 8),
                                  static_cast<std::uint8_t>(id.serial & 0xFF)});
            }
            case 4:
            case 6:
            case 9:
            case 10:
            case 0x11:
            case 0x12:
            case 0x18:
                return accept(type);
            case 0x14:
            case 0x15:
                return accept(type, {1});
            case 0x1B: {
                QByteArray a = accept(0x1B);
                if (std::exchange(commLostAfterNextStep, false)) a += wire({8, 2, 0x28, 0x1B});
                return a;
            }
            case 0x0B:  // urgent programming
                return accept(type);
            case 0x0D:  // the interface's battery
                return accept(type, {0x9F});
            case 0x19:
                // The other pacemaker was never interrogated here: it ends
                // the start at once with an error.
                if (otherUnderWand) return wire({5, 3, 25, 0x45, 0});
                relayTemporary = true;
                ++temporaryStarts;
                temporaryActive = true;
                rate_ = request.size() > 15 ? static_cast<std::uint8_t>(request[15]) : 0;
                return activeStatus();
            case 0x1A:
                if (loneEndPending) endPauses.push_back(clock_.elapsed() - loneEndAt_);
                loneEndPending = false;
                if (otherUnderWand) {
                    ++endsToOther;
                    if (std::exchange(otherTemporaryActive, false)) endedFrame_ = wire({5, 3, 25, 0, 0x24});
                    return accept(0x1A);
                }
                if (temporaryActive && acknowledgedAndRunningOn > 0) {
                    --acknowledgedAndRunningOn;
                    ++endsAcknowledged;
                    return accept(0x1A);
                }
                ++temporaryEnds;
                ++endsAcknowledged;
                if (temporaryActive) endedFrame_ = wire({5, 3, 25, 0, 0x24});
                temporaryActive = false;
                return accept(0x1A);
            case 0xF5:
            case 0xF6:
                if (holdPrinterAcknowledgement) {
                    heldPrinterAck_ = wire({type, 1, type});
                    return {};
                }
                return wire({type, 1, type});
            default:
                return {};
        }
    }

public:
    const Identity& identity() const { return id_; }
    const Identity& underWand() const { return otherUnderWand ? other : id_; }

private:
    FakeWandPort& port_;
    Identity id_;
    QElapsedTimer clock_;
    bool answerOutstanding_ = false;
    std::uint8_t rate_ = 0;
    qint64 loneEndAt_ = 0;
    QByteArray endedFrame_;
    QByteArray heldPrinterAck_;
};

}  // namespace fakewand
