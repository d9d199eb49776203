#pragma once
// A wand on a fake port for the live-link tests: it streams ECG and marker
// frames while open and streaming, answers each request the way a table of
// replies says, and lets a test put any bytes into the input.
#include <QByteArray>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <map>
#include <string>

#include "link/link_frame.h"
#include "link/reply_extraction.h"
#include "platform/serial_port.h"
#include "shell/message_box.h"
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
    QList<QByteArray> written;
    bool open_ = false;
    bool streaming = true;
    int opens = 0;
    // Reply by request type; requests without a row get none.
    std::map<std::uint8_t, QByteArray> replies;
    // Request type whose sending makes the device go away (0: none).
    std::uint8_t vanishOn = 0;

    FakeWandPort() {
        stream_.setInterval(kStreamPeriodMs);
        QObject::connect(&stream_, &QTimer::timeout, this, [this] {
            if (streaming) deliver(ecgPair());
        });
    }

    void setPortName(const QString& name) override { name_ = name; }
    QString portName() const override { return name_; }
    bool setSettings(const QString& s) override { return s == QLatin1String("19200,N,8,1"); }
    bool open() override {
        if (!open_) ++opens;
        open_ = true;
        stream_.start();
        return true;
    }
    void close() override {
        open_ = false;
        stream_.stop();
        input.clear();
    }
    bool isOpen() const override { return open_; }
    int bytesWaiting() const override { return open_ ? static_cast<int>(input.size()) : 0; }
    void clearInput() override { input.clear(); }
    QByteArray readAll() override {
        QByteArray all = input;
        input.clear();
        return all;
    }
    int bytesToSend() const override { return 0; }
    bool write(const QByteArray& bytes) override {
        if (!open_) return false;
        written.append(bytes);
        if (vanishOn != 0 && !bytes.isEmpty() && static_cast<std::uint8_t>(bytes[0]) == vanishOn) {
            QTimer::singleShot(5, this, [this] { close(); });
            return true;
        }
        const auto row = replies.find(static_cast<std::uint8_t>(bytes.isEmpty() ? 0 : bytes[0]));
        if (row != replies.end()) {
            const QByteArray answer = row->second;
            QTimer::singleShot(5, this, [this, answer] { deliver(answer); });
        }
        return true;
    }
    void deliver(const QByteArray& bytes) {
        if (!open_) return;
        input += bytes;
        bytesArrived();
    }
    int writtenCount(const QByteArray& frame) const { return static_cast<int>(written.count(frame)); }

private:
    QString name_;
    QTimer stream_;
};

// Answers the message boxes that open, in turn, with the buttons given
// (1 first, 2 second; the last one repeats), each after the box has been
// shown for `afterMs`, and notes their texts.
class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(QList<int> buttons, int afterMs = 0) : buttons_(std::move(buttons)), afterMs_(afterMs) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            fmsg* box = openMessageBox();
            if (!box || !box->isVisible()) {
                shownFor_ = -1;
                return;
            }
            if (shownFor_ < 0) shownFor_ = 0;
            shownFor_ += 5;
            if (shownFor_ < afterMs_) return;
            texts.append(box->Label1->text());
            const int button = buttons_.value(std::min<qsizetype>(texts.size() - 1, buttons_.size() - 1), 2);
            shownFor_ = -1;
            (button == 1 ? box->Cretry : box->Ccncl)->click();
        });
        timer_.start();
    }
    QStringList texts;

private:
    QList<int> buttons_;
    int afterMs_;
    int shownFor_ = -1;
    QTimer timer_;
};

}  // namespace fakewand
