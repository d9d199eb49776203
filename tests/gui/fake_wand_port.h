#pragma once
// The one in-memory serial port every test uses: a wand on a fake port. It
// streams ECG and marker frames while open and streaming, answers each
// request the way the test says (a function, a queue or a table by request
// type, or one answer for all), delivers answers whole or in chunks, can
// vanish or refuse to open, notes what it was sent and what the link looked
// like at each write, and lets a test put any bytes into the input.
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "link/link_frame.h"
#include "link/link_watchdog.h"
#include "link/reply_extraction.h"
#include "platform/serial_port.h"
#include "../unit/link_bytes.h"

namespace fakewand {

using linkbytes::Bytes;

inline QByteArray qbytes(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}
// Wire form of a frame given as type, n and payload.
inline QByteArray wire(const Bytes& logical) {
    const std::string w = telemetry::wireForm(logical);
    return QByteArray(w.data(), static_cast<qsizetype>(w.size()));
}
// An ECG frame (right CRC) with its marker frame, as the wand streams them.
inline QByteArray ecgPair() {
    Bytes head = {telemetry::kEcgType, telemetry::kEcgLength};
    for (int k = 0; k < 34; ++k) head.push_back(static_cast<std::uint8_t>(0x40 + k));
    return wire(head) + qbytes(linkbytes::kMarkerFrame);
}
inline QByteArray accepted(std::uint8_t echo, Bytes data = {}) {
    Bytes f = {telemetry::kStatusAccepted, static_cast<std::uint8_t>(data.size() + 1), echo};
    f.insert(f.end(), data.begin(), data.end());
    return wire(f);
}

class FakeWandPort : public SerialPort {
public:
    static constexpr int kStreamPeriodMs = 25;

    QByteArray input;
    QList<QByteArray> written;  // every write, in order
    bool open_ = false;
    bool refuseOpen = false;  // open() fails (a device that cannot be opened)
    bool streaming = true;    // ECG pairs every 25 ms while open
    int opens = 0;

    // ---- How the wand answers a request. The first of these that has an
    // answer gives it: `answerOf`, the next of `queued[type]` (each used
    // once), `replies[type]` (every time), `answer` (for every request).
    // `streamBefore` and `streamAfter` come around it. No answer at all: only
    // the stream bytes, when there are any.
    std::function<QByteArray(const QByteArray& request)> answerOf;
    std::map<std::uint8_t, std::deque<QByteArray>> queued;
    std::map<std::uint8_t, QByteArray> replies;
    QByteArray answer;
    QByteArray streamBefore;
    QByteArray streamAfter;

    // ---- How it arrives: `answerDelayMs` after the write; the first
    // `firstChunk` bytes (0: all), then chunks of `chunkBytes` (0: the rest at
    // once), `chunkGapMs` apart. With dropEarlierAnswers, a new write drops
    // what was still on its way for an earlier one.
    int answerDelayMs = 5;
    int firstChunk = 0;
    int chunkBytes = 0;
    int chunkGapMs = 2;
    bool dropEarlierAnswers = false;
    // The chunks after the first piece leave the wand only once the program
    // has taken that piece (read it or thrown it away), the first of them
    // `chunkGapMs` later: however long a loaded machine keeps the program
    // from reading, it finds the first piece alone.
    bool restAfterFirstRead = false;

    // ---- Going away: the port closes shortly after any write, or after a
    // write of this request type (0: none).
    bool closeAfterWrite = false;
    std::uint8_t vanishOn = 0;

    // ---- What the wand streams every period (none: an ECG pair).
    std::function<QByteArray()> streamFrame;
    // Runs whenever the program takes the input (reads it or throws it away).
    std::function<void()> onInputTaken;
    // Answer chunks written but not yet arrived.
    int chunksOnTheWay = 0;

    // ---- What the link looked like at each write.
    LinkWatchdog* dog = nullptr;
    int thresholdAtWrite = -1;
    bool dogArmedAtWrite = true;
    std::function<void(const QByteArray& request)> onWrite;

    explicit FakeWandPort(bool startOpen = false) : open_(startOpen) {
        stream_.setInterval(kStreamPeriodMs);
        QObject::connect(&stream_, &QTimer::timeout, this, [this] {
            // A stream frame never comes between two pieces of an answer.
            if (streaming && chunksOnTheWay == 0) deliver(streamFrame ? streamFrame() : ecgPair());
        });
        if (startOpen) streaming = false;
    }

    void setPortName(const QString& name) override { name_ = name; }
    QString portName() const override { return name_; }
    bool setSettings(const QString& s) override { return s == QLatin1String("19200,N,8,1"); }
    bool open() override {
        if (refuseOpen) return false;
        if (!open_) ++opens;
        open_ = true;
        stream_.start();
        return true;
    }
    void close() override {
        open_ = false;
        stream_.stop();
        input.clear();
        unsent.clear();
        if (!heldChunks_.isEmpty()) {
            heldChunks_.clear();
            --chunksOnTheWay;
        }
    }
    bool isOpen() const override { return open_; }
    int bytesWaiting() const override { return open_ ? static_cast<int>(input.size()) : 0; }
    void clearInput() override {
        input.clear();
        releaseHeldChunks();
        if (onInputTaken) onInputTaken();
    }
    QByteArray readAll() override {
        QByteArray all = input;
        input.clear();
        releaseHeldChunks();
        if (onInputTaken) onInputTaken();
        return all;
    }
    // A write stays in the output for `drainMs` (0: it leaves at once), and
    // in any case until the event loop has run after it: as from a serial
    // port, the output leaves from the event loop, so a writer stalled right
    // after its write still finds it there.
    int drainMs = 0;
    // A wand that takes no bytes: writes wait in `unsent` (neither noted in
    // `written` nor answered) until takeBytes(); dropUnsent() throws them
    // away, as the serial port does with what the device has not taken.
    bool holdOutput = false;
    // With holdOutput: the wand took the first bytes of each write before it
    // stopped, so they have left the program (lastWriteBegun).
    bool holdAfterFirstBytes = false;
    QList<QByteArray> unsent;
    int drops = 0;
    bool lastWriteBegun() const override { return !lastWriteHeld_ || holdAfterFirstBytes; }
    int bytesToSend() const override {
        int waiting = 0;
        for (const QByteArray& w : unsent) waiting += static_cast<int>(w.size());
        if (drainMs <= 0 || !sinceWrite_.isValid()) return waiting;
        return waiting + (sinceWrite_.elapsed() < drainMs || !loopRanSinceWrite_ ? lastWriteSize_ : 0);
    }
    void dropUnsent() override {
        ++drops;
        unsent.clear();
        lastWriteSize_ = 0;
    }
    // The wand takes bytes again: what waited goes to it now, in order.
    void takeBytes() {
        holdOutput = false;
        const QList<QByteArray> waiting = std::exchange(unsent, {});
        for (const QByteArray& w : waiting) write(w);
    }
    bool write(const QByteArray& bytes) override {
        if (!open_ || refuseOpen) return false;
        lastWriteHeld_ = holdOutput;
        if (holdOutput) {
            unsent.append(bytes);
            return true;
        }
        written.append(bytes);
        ++generation_;
        lastWriteSize_ = static_cast<int>(bytes.size());
        sinceWrite_.start();
        loopRanSinceWrite_ = false;
        QTimer::singleShot(0, this, [this, gen = generation_] {
            if (gen == generation_) loopRanSinceWrite_ = true;
        });
        thresholdAtWrite = receiveThreshold();
        dogArmedAtWrite = dog && dog->isArmed();
        if (onWrite) onWrite(bytes);
        const std::uint8_t type = bytes.isEmpty() ? 0 : static_cast<std::uint8_t>(bytes[0]);
        if (closeAfterWrite || (vanishOn != 0 && type == vanishOn)) {
            QTimer::singleShot(answerDelayMs, this, [this] { close(); });
            if (!closeAfterWrite) return true;
        }
        const QByteArray arriving = streamBefore + answerFor(bytes, type) + streamAfter;
        if (arriving.isEmpty()) return true;
        const qsizetype first = firstChunk > 0 ? firstChunk : arriving.size();
        // The first piece arrives whole, the rest in chunks behind it.
        if (restAfterFirstRead) {
            feed(arriving, answerDelayMs, false, first);
        } else {
            feed(arriving.left(first), answerDelayMs, true);
            feed(arriving.mid(first), answerDelayMs + chunkGapMs);
        }
        return true;
    }

    // The wand pulled out: the port reports its failure, as the serial port
    // does for a removed device, and cannot be opened again until the wand
    // is back (plugBack).
    void pull() {
        refuseOpen = true;
        emit failed(QStringLiteral("The device was removed"));
    }
    void plugBack() { refuseOpen = false; }

    // Puts bytes into the input as the wand sends them.
    void deliver(const QByteArray& bytes) {
        if (!open_) return;
        input += bytes;
        bytesArrived();
    }
    int writtenCount(const QByteArray& frame) const { return static_cast<int>(written.count(frame)); }
    // Everything written, back to back.
    QByteArray allWritten() const { return written.join(); }
    // The type byte of every request written.
    std::vector<std::uint8_t> requestTypes() const {
        std::vector<std::uint8_t> types;
        for (const QByteArray& w : written)
            if (!w.isEmpty()) types.push_back(static_cast<std::uint8_t>(w[0]));
        return types;
    }

private:
    QByteArray answerFor(const QByteArray& request, std::uint8_t type) {
        if (answerOf) return answerOf(request);
        if (auto q = queued.find(type); q != queued.end() && !q->second.empty()) {
            QByteArray a = q->second.front();
            q->second.pop_front();
            return a;
        }
        if (auto row = replies.find(type); row != replies.end()) return row->second;
        return answer;
    }
    // Delivers `bytes` after `delayMs`, in chunks when asked; `piece` bytes
    // first when given.
    void feed(QByteArray bytes, int delayMs, bool whole = false, qsizetype piece = 0) {
        if (bytes.isEmpty()) return;
        const qsizetype size = piece > 0 ? piece : chunkBytes > 0 && !whole ? chunkBytes : bytes.size();
        const QByteArray now = bytes.left(size);
        const QByteArray later = bytes.mid(size);
        ++chunksOnTheWay;
        const bool holdLater = piece > 0 && restAfterFirstRead;
        QTimer::singleShot(delayMs, this, [this, now, later, holdLater, gen = generation_] {
            --chunksOnTheWay;
            if (!open_ || (dropEarlierAnswers && gen != generation_)) return;
            input += now;
            if (holdLater && !later.isEmpty()) {
                // Held until the program takes the input; no stream frame
                // comes between meanwhile.
                heldChunks_ = later;
                ++chunksOnTheWay;
            } else {
                feed(later, chunkGapMs);
            }
            bytesArrived();
        });
    }

    // The chunks held for the program's next taking of the input, on their way then.
    void releaseHeldChunks() {
        if (heldChunks_.isEmpty()) return;
        --chunksOnTheWay;
        feed(std::exchange(heldChunks_, QByteArray()), chunkGapMs);
    }

    QByteArray heldChunks_;
    QString name_;
    QTimer stream_;
    QElapsedTimer sinceWrite_;
    int lastWriteSize_ = 0;
    bool lastWriteHeld_ = false;
    bool loopRanSinceWrite_ = true;
    int generation_ = 0;
};

}  // namespace fakewand
