#pragma once
// The one serial link to the programming interface. Windows talk to the wand
// only through this interface, so tests can put a scripted port in its place.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>

class QSerialPort;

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
    // Bytes written and not yet sent.
    virtual int bytesToSend() const = 0;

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

// SerialPort over a real (or pseudo-terminal) serial device.
class QtSerialPort : public SerialPort {
    Q_OBJECT
public:
    explicit QtSerialPort(QObject* parent = nullptr);
    ~QtSerialPort() override;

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

private:
    QSerialPort* port_;
    QString settings_ = QStringLiteral("9600,N,8,1");
};
