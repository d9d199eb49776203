#pragma once
// A serial port without a device: it records what is written to it while
// it is open. For window tests that need MSComm1.
#include <QByteArray>

#include "platform/serial_port.h"

class RecordingPort : public SerialPort {
public:
    void setPortName(const QString& n) override { name_ = n; }
    QString portName() const override { return name_; }
    bool setSettings(const QString&) override { return true; }
    bool open() override { return open_ = true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    int bytesWaiting() const override { return 0; }
    void clearInput() override {}
    QByteArray readAll() override { return {}; }
    bool write(const QByteArray& b) override {
        if (!open_) return false;
        written += b;
        return true;
    }
    int bytesToSend() const override { return 0; }
    QByteArray written;

private:
    QString name_;
    bool open_ = false;
};
