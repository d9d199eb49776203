#pragma once
// The one serial link to the programming interface. Windows talk to the wand
// only through this interface, so tests can put a scripted port in its place.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "platform/owed_closings.h"
#include "platform/wand_side.h"

class QSocketNotifier;

// Bytes read from the port, as the frame readers take them (valid while `bytes` lives).
inline std::span<const std::uint8_t> asBytes(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

class SerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialPort() override = default;

    virtual void setPortName(const QString& name) = 0;
    virtual QString portName() const = 0;
    // Settings in the form "19200,N,8,1" (blanks allowed); false when not understood.
    virtual bool setSettings(const QString& settings) = 0;
    virtual bool open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Bytes received and not yet read.
    virtual int bytesWaiting() const = 0;
    // Throws away every byte received and not yet read.
    virtual void clearInput() = 0;
    virtual QByteArray readAll() = 0;
    // Queues bytes for sending; false when the port is not open.
    virtual bool write(const QByteArray& bytes) = 0;
    // Bytes written and not yet sent: those still queued here and those the
    // device holds and has not put on the line yet.
    virtual int bytesToSend() const = 0;
    // Bytes of the last write have left the program (the device took some,
    // whether or not it still holds them): that write may have reached the
    // wand. False while all of it still waits here.
    virtual bool lastWriteBegun() const = 0;
    // Drops every byte written and not yet sent, here and in the device, so
    // none of it reaches the wand later: what is left of a request whose
    // exchange has ended without its answer. A part of a frame the wand may
    // hold (the device took only part of it, or cut it in the drop) is
    // closed ahead of the next write, dropped or not, so that no part can
    // pass the wand's check (setWandFrameCheck) and the next frame reaches
    // the wand whole. A frame whose every byte went out needs no closing:
    // the next write goes alone. A closing owed stays owed through the
    // port's close or failure, while other devices are used, and past the
    // run's end, for the next open of the same device (by its identity,
    // however it is named).
    virtual void dropUnsent() = 0;
    // The wand answered what was written last: every byte written so far
    // has reached it, and no frame of them is left cut on its side.
    virtual void writtenArrived() {}
    // The port failed while bytes it had been given were still waiting in
    // it: the last of them never left (until the next open).
    virtual bool failedWithBytesUnsent() const { return false; }

    // Another program holds the device, and the users who run it, as far as
    // the system tells (empty when it does not).
    struct PortInUse {
        QStringList users;
        // One of them is another run of this program.
        bool runOfThisProgram = false;
    };
    // Set when the last open() failed because another program holds the device.
    virtual std::optional<PortInUse> inUse() const { return std::nullopt; }

    // The device is there and cannot serve as the wand's: this user may not
    // open it, or it is no serial device.
    struct PortNotUsable {
        enum class Why : std::uint8_t { NotPermitted, NotSerial };
        Why why = Why::NotPermitted;
        // NotPermitted: the device's group, when its members may use it
        // (empty otherwise: only its owner or the administrator can grant it).
        QString group;
        // NotPermitted: the user is listed as a member of that group, but this
        // run began in a session from before: the group counts from the next login.
        bool memberFromNextLogin = false;
    };
    // Set when the last open() failed for one of those reasons.
    virtual std::optional<PortNotUsable> notUsable() const { return std::nullopt; }

    // Why the last open() failed, as the system said it (errno; 0 when it
    // did not fail there or the port does not tell).
    virtual int openError() const { return 0; }

    // receiveEvent fires when the bytes waiting reach the threshold; 0 turns it off.
    void setReceiveThreshold(int bytes);
    int receiveThreshold() const { return threshold_; }

signals:
    void receiveEvent();
    // The port failed while open (device removed, read or write error).
    void failed(const QString& reason);

protected:
    // Implementations call this whenever bytes have arrived.
    void bytesArrived();
    // Implementations call this with the count of bytes read or thrown away.
    void noteBytesTaken(qint64 count) { bytesTaken_ += count; }

private:
    int threshold_ = 0;
    bool inReceiveEvent_ = false;
    bool arrivedDuringEvent_ = false;
    qint64 bytesTaken_ = 0;
};

// SerialPort over a serial device (a USB bridge, or a pseudo-terminal),
// through the system's own terminal calls: opened without becoming the
// controlling terminal, raw, read as the event loop finds bytes waiting, and
// written as the device takes them. The device is held with an advisory lock
// on the open device (flock), which the system lets go of whenever the
// process ends, however it ends: no lock file in a shared folder and no
// exclusive mode of the terminal stay behind it.
class PosixSerialPort : public SerialPort {
    Q_OBJECT
public:
    explicit PosixSerialPort(QObject* parent = nullptr);
    ~PosixSerialPort() override;

    void setPortName(const QString& name) override;
    QString portName() const override;
    bool setSettings(const QString& settings) override;
    bool open() override;
    void close() override;
    bool isOpen() const override;
    int bytesWaiting() const override;
    void clearInput() override;
    QByteArray readAll() override;
    bool write(const QByteArray& bytes) override;
    int bytesToSend() const override;
    bool lastWriteBegun() const override { return lastWriteLeft_ < lastWriteSize_; }
    void dropUnsent() override;
    void writtenArrived() override;
    bool failedWithBytesUnsent() const override { return unsentAtFailure_; }
    std::optional<PortInUse> inUse() const override { return inUse_; }
    std::optional<PortNotUsable> notUsable() const override { return notUsable_; }
    int openError() const override { return openError_; }

private:
    // The line as the terminal is set: speed, parity, data and stop bits.
    struct LineSettings {
        unsigned speed = 0;  // the terminal's constant for the speed (B9600 ...)
        char parity = 'N';   // 'N', 'E' or 'O'
        int dataBits = 8;
        int stopBits = 1;
    };

    void readWaiting();
    void writeQueued();
    // Bytes the device holds and has not put on the line yet.
    int heldByDevice() const;
    // Why opening `device` failed with `error`, where it is a reason of its own.
    static std::optional<PortNotUsable> notUsableFor(const QByteArray& device, int error);
    // The device failed (it went, or a read or write failed): nothing more is
    // read or written, and the program is told.
    void fail(int error);
    void dropNotifiers();
    // The wand behind the open device (or the one opened last).
    WandSide& wand() { return wands_[identity_]; }
    // Where that wand may stand goes on the workstation's record, with
    // `pending` as if handed to the device too.
    void remember(std::string_view pending = {});

    QString name_;
    LineSettings line_;
    int fd_ = -1;
    bool failed_ = false;
    bool unsentAtFailure_ = false;
    QSocketNotifier* reader_ = nullptr;
    QSocketNotifier* writer_ = nullptr;
    QByteArray input_;   // received, not yet read
    QByteArray output_;  // written, not yet taken by the device
    // The last write's size, and how much of it the device has not taken yet.
    qsizetype lastWriteSize_ = 0;
    qsizetype lastWriteLeft_ = 0;
    // The device tells how many of the bytes it took it still holds; a
    // pseudo-terminal does not (it says none): it passes each write on whole.
    bool deviceTellsHeld_ = true;
    // Where the wand behind each device opened may stand in its reading of
    // what the device took, and the closing owed, by the device's identity
    // (its USB bridge's serial, or its device number): it outlives the open
    // device, and the run through the workstation's record.
    std::map<std::string, WandSide> wands_;
    std::string identity_;
    OwedClosings record_;
    // What waits in output_ is on the record as if handed to the device.
    bool pendingRemembered_ = true;
    std::optional<PortInUse> inUse_;
    std::optional<PortNotUsable> notUsable_;
    int openError_ = 0;
};
