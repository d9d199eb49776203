#include "platform/serial_port.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "platform/device_holders.h"
#include "platform/file_owner.h"

void SerialPort::setReceiveThreshold(int bytes) { threshold_ = bytes < 0 ? 0 : bytes; }

void SerialPort::bytesArrived() {
    // The handler may run a nested event loop; it must not be entered again
    // from within itself. Bytes that arrive meanwhile are looked at again
    // once it has returned, so they are not left waiting for the next chunk.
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

namespace {

// The speeds a terminal is set to by name.
constexpr std::array<std::pair<int, speed_t>, 18> kSpeeds = {{
    {300, B300},
    {600, B600},
    {1200, B1200},
    {1800, B1800},
    {2400, B2400},
    {4800, B4800},
    {9600, B9600},
    {19200, B19200},
    {38400, B38400},
    {57600, B57600},
    {115200, B115200},
    {230400, B230400},
    {460800, B460800},
    {500000, B500000},
    {576000, B576000},
    {921600, B921600},
    {1000000, B1000000},
    {2000000, B2000000},
}};

QString reasonOf(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The device is the slave side of a pseudo-terminal (the Unix 98 ones, and
// the older BSD ones): it passes bytes on at once and cannot tell how many
// of them the other side has read.
bool isPseudoTerminal(int fd) {
    constexpr unsigned kBsdPtySlaveMajor = 3;
    constexpr unsigned kUnix98PtySlaveMajor = 136;
    constexpr unsigned kUnix98PtyMajorCount = 8;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned major = ::major(st.st_rdev);
    return major == kBsdPtySlaveMajor ||
           (major >= kUnix98PtySlaveMajor && major < kUnix98PtySlaveMajor + kUnix98PtyMajorCount);
}

// The first line of a file of the system's device tree, its bytes outside
// printable ASCII as '_'; empty when it cannot be read.
std::string deviceTreeLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    for (char& c : line)
        if (c < '!' || c > '~') c = '_';
    return line;
}

// A pseudo-terminal's identity: its number, then the moment it was made.
std::string pseudoTerminalNamed(const std::string& number) { return "device " + number + " made "; }
std::string made(const struct stat& st) {
    return std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
}

// The device open at `fd`, however it is named: the USB bridge it belongs to
// by its maker's codes and serial (the same bridge plugged in again under
// another device number), else its device number; a pseudo-terminal with
// the moment it was made too (another one may get its number later).
std::string deviceIdentity(int fd, const QString& name) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return "path " + QFileInfo(name).absoluteFilePath().toStdString();
    const std::string number = std::to_string(::major(st.st_rdev)) + ":" + std::to_string(::minor(st.st_rdev));
    std::error_code error;
    const std::filesystem::path device = std::filesystem::canonical("/sys/dev/char/" + number, error);
    if (!error) {
        for (std::filesystem::path at = device; at.has_relative_path(); at = at.parent_path()) {
            const std::string serial = deviceTreeLine(at / "serial");
            const std::string vendor = deviceTreeLine(at / "idVendor");
            const std::string product = deviceTreeLine(at / "idProduct");
            if (!serial.empty() && !vendor.empty() && !product.empty())
                return "usb " + vendor + ":" + product + " " + serial;
        }
    }
    if (isPseudoTerminal(fd)) return pseudoTerminalNamed(number) + made(st);
    return "device " + number;
}

}  // namespace

PosixSerialPort::PosixSerialPort(QObject* parent) : SerialPort(parent), line_{B9600, 'N', 8, 1} {}

PosixSerialPort::~PosixSerialPort() { close(); }

void PosixSerialPort::setPortName(const QString& name) { name_ = name; }
QString PosixSerialPort::portName() const { return name_; }

bool PosixSerialPort::setSettings(const QString& settings) {
    const QStringList parts = QString(settings).remove(' ').split(',');
    if (parts.size() != 4) return false;
    bool ok = false;
    const int baud = parts[0].toInt(&ok);
    const auto speed = std::find_if(kSpeeds.begin(), kSpeeds.end(), [baud](const auto& s) { return s.first == baud; });
    if (!ok || speed == kSpeeds.end()) return false;
    const QString parity = parts[1].toUpper();
    if (parity != "N" && parity != "E" && parity != "O") return false;
    const int bits = parts[2].toInt(&ok);
    if (!ok || bits < 5 || bits > 8) return false;
    const QString stop = parts[3];
    if (stop != "1" && stop != "2") return false;
    line_ = LineSettings{speed->second, parity[0].toLatin1(), bits, stop == "1" ? 1 : 2};
    return true;
}

std::optional<SerialPort::PortNotUsable> PosixSerialPort::notUsableFor(const QByteArray& device, int error) {
    if (error == EISDIR) return PortNotUsable{PortNotUsable::Why::NotSerial, {}};
    if (error != EACCES && error != EPERM) return std::nullopt;
    struct stat st {};
    const bool there = ::stat(device.constData(), &st) == 0;
    // A file this user may not open is no device of a wand either.
    if (there && !S_ISCHR(st.st_mode)) return PortNotUsable{PortNotUsable::Why::NotSerial, {}};
    // Whom the device lets use it: its group's members, when the group may
    // read and write it.
    PortNotUsable refused;
    constexpr mode_t kGroupUses = S_IRGRP | S_IWGRP;
    if (there && (st.st_mode & kGroupUses) == kGroupUses && st.st_gid != 0) {
        refused.group = QString::fromStdString(groupName(st.st_gid));
        refused.memberFromNextLogin = listedInGroup(::geteuid(), st.st_gid) && !processHasGroup(st.st_gid);
    }
    return refused;
}

bool PosixSerialPort::open() {
    if (fd_ >= 0) return true;
    inUse_.reset();
    notUsable_.reset();
    openError_ = 0;
    unsentAtFailure_ = false;
    const QByteArray device = QFile::encodeName(name_);
    if (device.isEmpty()) return false;
    // Not made the controlling terminal, and never waiting for a carrier.
    int fd = -1;
    do {
        fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int error = errno;
        openError_ = error;
        // A terminal another program put in exclusive mode.
        if (error == EBUSY) inUse_ = PortInUse{};
        notUsable_ = notUsableFor(device, error);
        return false;
    }
    // Held for as long as this run has it open; the lock goes with the
    // process however it ends. Where the device takes no lock, nobody else
    // can be known to hold it: it is used as it is.
    int locked = 0;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        PortInUse held;
        const FlockHolders holders = flockHoldersOf(device.toStdString());
        for (const std::string& user : holders.users) held.users << QString::fromStdString(user);
        held.runOfThisProgram = holders.thisProgram;
        inUse_ = held;
        return false;
    }

    // Raw bytes in both directions at the line's settings, no flow control.
    // A read finds what has arrived and does not wait (a read of nothing
    // says the device hung up).
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        openError_ = errno;
        // A file or a device that has no line settings is no serial device.
        if (openError_ == ENOTTY || openError_ == EINVAL) notUsable_ = PortNotUsable{PortNotUsable::Why::NotSerial, {}};
        ::close(fd);
        return false;
    }
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tio.c_cflag |= CLOCAL | CREAD;
    constexpr std::array<tcflag_t, 4> kDataBits = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= kDataBits[static_cast<std::size_t>(line_.dataBits - 5)];
    if (line_.stopBits == 2) tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    if (line_.parity != 'N') {
        tio.c_cflag |= PARENB;
        if (line_.parity == 'O') tio.c_cflag |= PARODD;
        tio.c_iflag |= INPCK;
    }
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, line_.speed) != 0 || ::cfsetospeed(&tio, line_.speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &tio) != 0) {
        openError_ = errno;
        ::close(fd);
        return false;
    }

    fd_ = fd;
    failed_ = false;
    deviceTellsHeld_ = !isPseudoTerminal(fd);
    // The same device, however it is named, has the same wand behind it:
    // what it may hold from before (this run's, or as an earlier run left
    // it on the workstation's record) is closed ahead of the first frame.
    identity_ = deviceIdentity(fd, name_);
    const bool firstOpen = wands_.find(identity_) == wands_.end();
    if (!deviceTellsHeld_) {
        // Another pseudo-terminal that had this one's number is gone for good.
        struct stat st {};
        if (::fstat(fd, &st) == 0)
            record_.forgetOthers(pseudoTerminalNamed(std::to_string(::major(st.st_rdev)) + ":" +
                                                     std::to_string(::minor(st.st_rdev))),
                                 identity_);
    }
    wand().opened(identity_, deviceTellsHeld_ ? WandSide::Device::CountsHeld : WandSide::Device::SaysNothing);
    if (firstOpen) wand().restore(record_.of(identity_));
    reader_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(reader_, &QSocketNotifier::activated, this, [this] { readWaiting(); });
    writer_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    writer_->setEnabled(false);
    connect(writer_, &QSocketNotifier::activated, this, [this] { writeQueued(); });
    return true;
}

void PosixSerialPort::dropNotifiers() {
    // A notifier may be in the middle of its own signal: it goes once that is over.
    for (QSocketNotifier* notifier : {std::exchange(reader_, nullptr), std::exchange(writer_, nullptr)}) {
        if (!notifier) continue;
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
}

void PosixSerialPort::close() {
    if (fd_ < 0) return;
    dropNotifiers();
    // What the device took goes on after the close; what it was not given
    // never goes. A frame left cut is closed at the next open of this device.
    wand().closed(deviceTellsHeld_ ? static_cast<std::size_t>(heldByDevice()) : 0);
    remember();
    ::close(fd_);  // the lock goes with it
    fd_ = -1;
    failed_ = false;
    input_.clear();
    output_.clear();
    lastWriteSize_ = lastWriteLeft_ = 0;
}

bool PosixSerialPort::isOpen() const { return fd_ >= 0; }

int PosixSerialPort::bytesWaiting() const { return fd_ >= 0 ? static_cast<int>(input_.size()) : 0; }

void PosixSerialPort::clearInput() {
    if (fd_ < 0) return;
    ::tcflush(fd_, TCIFLUSH);
    noteBytesTaken(input_.size());
    input_.clear();
}

QByteArray PosixSerialPort::readAll() {
    if (fd_ < 0) return {};
    noteBytesTaken(input_.size());
    return std::exchange(input_, QByteArray());
}

bool PosixSerialPort::write(const QByteArray& bytes) {
    if (fd_ < 0 || failed_) return false;
    if (bytes.isEmpty()) return true;
    // The end of a frame a drop may have cut goes first: whatever part of
    // it the wand holds fails its check, and this frame is taken as it is.
    const std::string closing = wand().takeClosing();
    output_.append(closing.data(), static_cast<qsizetype>(closing.size()));
    output_ += bytes;
    pendingRemembered_ = false;
    lastWriteSize_ = lastWriteLeft_ = bytes.size();
    // Where the device tells, what it no longer holds has reached the wand:
    // its side is known again once everything it took has gone out.
    if (deviceTellsHeld_ && heldByDevice() == 0) wand().wentOut();
    // Sent from the event loop, as the device takes them.
    if (writer_) writer_->setEnabled(true);
    return true;
}

int PosixSerialPort::heldByDevice() const {
    int held = 0;
    if (fd_ < 0 || failed_ || ::ioctl(fd_, TIOCOUTQ, &held) != 0 || held < 0) return 0;
    return held;
}

int PosixSerialPort::bytesToSend() const { return fd_ >= 0 ? static_cast<int>(output_.size()) + heldByDevice() : 0; }

void PosixSerialPort::dropUnsent() {
    if (fd_ < 0) return;
    // Of the bytes the device took, those it no longer holds have reached
    // the wand, and what it keeps through the flush goes on after them:
    // the wand may stand after any byte from there on. A pseudo-terminal
    // says it holds none whatever it holds: any of it may be kept.
    const int held = deviceTellsHeld_ ? heldByDevice() : 0;
    ::tcflush(fd_, TCOFLUSH);
    output_.clear();
    lastWriteSize_ = lastWriteLeft_ = 0;
    if (writer_) writer_->setEnabled(false);
    wand().dropped(static_cast<std::size_t>(held));
    remember();
}

void PosixSerialPort::writtenArrived() {
    wand().answered();
    remember();
}

void PosixSerialPort::remember(std::string_view pending) { record_.set(identity_, wand().record(pending)); }

void PosixSerialPort::readWaiting() {
    if (fd_ < 0 || failed_) return;
    char chunk[4096];
    qint64 got = 0;
    int error = 0;
    for (;;) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            input_.append(chunk, static_cast<qsizetype>(n));
            got += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // Nothing to read from a device that was ready: it hung up.
        error = n == 0 ? EIO : errno;
        break;
    }
    // Bytes read before the device failed are handed on first; the failure
    // is found again at the next turn.
    if (got > 0) {
        bytesArrived();
        return;
    }
    if (error != 0) fail(error);
}

void PosixSerialPort::writeQueued() {
    if (fd_ < 0 || failed_) return;
    // On the workstation's record before the device takes any of it: a run
    // that ends before the wand answers leaves the closing owed to the next.
    if (!std::exchange(pendingRemembered_, true))
        remember(std::string_view(output_.constData(), static_cast<std::size_t>(output_.size())));
    while (!output_.isEmpty()) {
        const ssize_t n = ::write(fd_, output_.constData(), static_cast<size_t>(output_.size()));
        if (n > 0) {
            wand().took(std::string_view(output_.constData(), static_cast<std::size_t>(n)));
            output_.remove(0, static_cast<qsizetype>(n));
            lastWriteLeft_ = std::min(lastWriteLeft_, output_.size());
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        fail(n == 0 ? EIO : errno);
        return;
    }
    if (writer_) writer_->setEnabled(!output_.isEmpty());
}

void PosixSerialPort::fail(int error) {
    failed_ = true;
    unsentAtFailure_ = !output_.isEmpty();
    output_.clear();
    lastWriteSize_ = lastWriteLeft_ = 0;
    // Any of what the device took may or may not have gone out before it
    // failed: a frame it may have cut is closed at the next open of this device.
    wand().failed();
    remember();
    if (reader_) reader_->setEnabled(false);
    if (writer_) writer_->setEnabled(false);
    emit failed(reasonOf(error));
}
