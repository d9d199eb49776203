#include "platform/serial_port.h"

#include <QSerialPort>
#include <QStringList>
#include <QTimer>

void SerialPort::setReceiveThreshold(int bytes) { threshold_ = bytes < 0 ? 0 : bytes; }

void SerialPort::bytesArrived() {
    // The handler may run a nested event loop; it must not be entered again
    // from within itself. Bytes that arrive meanwhile (QSerialPort does not
    // even announce them then) are looked at again once it has returned, so
    // they are not left waiting for the next chunk.
    if (inReceiveEvent_) {
        arrivedDuringEvent_ = true;
        return;
    }
    if (threshold_ <= 0) return;
    const int before = bytesWaiting();
    if (before < threshold_) return;
    const qint64 receivedBefore = bytesTaken_ + before;
    inReceiveEvent_ = true;
    arrivedDuringEvent_ = false;
    emit receiveEvent();
    inReceiveEvent_ = false;
    const int after = bytesWaiting();
    // A handler that leaves its bytes unread is not called again for them
    // (no busy loop); bytes that came in meanwhile are.
    const bool newBytes = bytesTaken_ + after > receivedBefore;
    if (arrivedDuringEvent_ || (newBytes && after >= threshold_)) {
        arrivedDuringEvent_ = false;
        QTimer::singleShot(0, this, [this] { bytesArrived(); });
    }
}

QtSerialPort::QtSerialPort(QObject* parent) : SerialPort(parent), port_(new QSerialPort(this)) {
    connect(port_, &QSerialPort::readyRead, this, [this] { bytesArrived(); });
    connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError) return;
        if (port_->isOpen() &&
            (e == QSerialPort::ResourceError || e == QSerialPort::ReadError || e == QSerialPort::WriteError)) {
            emit failed(port_->errorString());
        }
    });
}

QtSerialPort::~QtSerialPort() = default;

void QtSerialPort::setPortName(const QString& name) { port_->setPortName(name); }
QString QtSerialPort::portName() const { return port_->portName(); }

bool QtSerialPort::setSettings(const QString& settings) {
    QStringList parts = QString(settings).remove(' ').split(',');
    if (parts.size() != 4) return false;
    bool ok = false;
    const int baud = parts[0].toInt(&ok);
    if (!ok || baud <= 0) return false;
    const QString parity = parts[1].toUpper();
    QSerialPort::Parity p;
    if (parity == "N")
        p = QSerialPort::NoParity;
    else if (parity == "E")
        p = QSerialPort::EvenParity;
    else if (parity == "O")
        p = QSerialPort::OddParity;
    else
        return false;
    const int bits = parts[2].toInt(&ok);
    if (!ok || bits < 5 || bits > 8) return false;
    const QString stop = parts[3];
    if (stop != "1" && stop != "2") return false;
    port_->setBaudRate(baud);
    port_->setParity(p);
    port_->setDataBits(static_cast<QSerialPort::DataBits>(bits));
    port_->setStopBits(stop == "1" ? QSerialPort::OneStop : QSerialPort::TwoStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    settings_ = settings;
    return true;
}

bool QtSerialPort::open() {
    if (port_->isOpen()) return true;
    return port_->open(QIODevice::ReadWrite);
}

void QtSerialPort::close() {
    if (port_->isOpen()) port_->close();
}

bool QtSerialPort::isOpen() const { return port_->isOpen(); }

int QtSerialPort::bytesWaiting() const { return port_->isOpen() ? static_cast<int>(port_->bytesAvailable()) : 0; }

void QtSerialPort::clearInput() {
    if (!port_->isOpen()) return;
    port_->clear(QSerialPort::Input);
    noteBytesTaken(port_->readAll().size());  // also what Qt already buffered
}

QByteArray QtSerialPort::readAll() {
    if (!port_->isOpen()) return {};
    QByteArray bytes = port_->readAll();
    noteBytesTaken(bytes.size());
    return bytes;
}

bool QtSerialPort::write(const QByteArray& bytes) {
    if (!port_->isOpen()) return false;
    return port_->write(bytes) == bytes.size();
}

int QtSerialPort::bytesToSend() const { return port_->isOpen() ? static_cast<int>(port_->bytesToWrite()) : 0; }
