#include "platform/serial_port.h"

#include <QSerialPort>
#include <QStringList>

void SerialPort::setReceiveThreshold(int bytes) {
    threshold_ = bytes < 0 ? 0 : bytes;
}

void SerialPort::bytesArrived() {
    // The handler may run a nested event loop; it must not be entered again
    // from within itself. Bytes that arrive meanwhile raise the next event.
    if (threshold_ <= 0 || inReceiveEvent_ || bytesWaiting() < threshold_) return;
    inReceiveEvent_ = true;
    emit receiveEvent();
    inReceiveEvent_ = false;
}

QtSerialPort::QtSerialPort(QObject* parent) : SerialPort(parent), port_(new QSerialPort(this)) {
    connect(port_, &QSerialPort::readyRead, this, [this] { bytesArrived(); });
    connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError) return;
        if (port_->isOpen() && (e == QSerialPort::ResourceError || e == QSerialPort::ReadError ||
                                e == QSerialPort::WriteError)) {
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
    if (parity == "N") p = QSerialPort::NoParity;
    else if (parity == "E") p = QSerialPort::EvenParity;
    else if (parity == "O") p = QSerialPort::OddParity;
    else return false;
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

int QtSerialPort::bytesWaiting() const {
    return port_->isOpen() ? static_cast<int>(port_->bytesAvailable()) : 0;
}

void QtSerialPort::clearInput() {
    if (!port_->isOpen()) return;
    port_->clear(QSerialPort::Input);
    port_->readAll();  // also what Qt already buffered
}

QByteArray QtSerialPort::readAll() { return port_->isOpen() ? port_->readAll() : QByteArray(); }

bool QtSerialPort::write(const QByteArray& bytes) {
    if (!port_->isOpen()) return false;
    return port_->write(bytes) == bytes.size();
}

int QtSerialPort::bytesToSend() const {
    return port_->isOpen() ? static_cast<int>(port_->bytesToWrite()) : 0;
}
