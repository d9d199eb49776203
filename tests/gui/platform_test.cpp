// The platform layer: the serial port's receive event on a pseudo-terminal
// pair, the bounded wait, the wand port override, the flat button's states
// and painting, and the measured widths of texts.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QProcess>
#include <QTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <iostream>

#include "../unit/link_bytes.h"
#include "link/link_frame.h"
#include "platform/bounded_wait.h"
#include "platform/device_holders.h"
#include "event_pump.h"
#include "link/discovery.h"
#include "platform/file_owner.h"
#include "platform/flat_button.h"
#include "platform/serial_port.h"
#include "platform/text_display.h"
#include "platform/usb_bridge.h"

namespace {

// A pseudo-terminal pair: the test writes on the master side, the port under
// test opens the slave device.
class PtyPair {
public:
    PtyPair() {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        termios t{};
        tcgetattr(slave_, &t);
        cfmakeraw(&t);
        tcsetattr(slave_, TCSANOW, &t);
        slaveName_ = QString::fromLocal8Bit(name);
    }
    ~PtyPair() {
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    bool ok() const { return !slaveName_.isEmpty(); }
    QString slaveName() const { return slaveName_; }
    void send(int count) {
        const QByteArray bytes(count, '\x06');
        ASSERT_EQ(::write(master_, bytes.constData(), bytes.size()), count);
    }
    // The slave's output held (as flow control holds it), or let go again.
    void suspend(bool held) {
        const int fd = ::open(slaveName_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ::tcflow(fd, held ? TCOOFF : TCOON);
        ::close(fd);
    }
    // `count` end bytes put on the line toward the wand from another open
    // of the device: bytes the wand has yet to read, filling that much of
    // the room the terminal keeps for it.
    void fill(int count) {
        const QByteArray bytes(count, '\xFF');
        ASSERT_EQ(::write(slave_, bytes.constData(), bytes.size()), count);
    }
    // What the port under test sent so far and was not read yet.
    QByteArray received() {
        pollfd ready{master_, POLLIN, 0};
        if (::poll(&ready, 1, 0) <= 0) return {};
        char buf[256];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        return n > 0 ? QByteArray(buf, static_cast<qsizetype>(n)) : QByteArray();
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString slaveName_;
};

TEST(SerialPort, ReceiveEventOnlyWhenWaitingBytesReachThreshold) {
    struct Case {
        const char* what;
        int threshold;
        std::vector<int> chunks;       // bytes sent, with a pause after each
        std::vector<bool> eventAfter;  // whether an event has come after each chunk
    };
    const Case cases[] = {
        {"below then at 46", 46, {45, 1}, {false, true}},
        {"one chunk above 46", 46, {100}, {true}},
        {"threshold 0 is off", 0, {10, 100, 200}, {false, false, false}},
        {"threshold 1", 1, {1}, {true}},
    };
    for (const Case& c : cases) {
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        PosixSerialPort port;
        port.setPortName(pty.slaveName());
        ASSERT_TRUE(port.setSettings(QStringLiteral("19200,N,8,1")));
        ASSERT_TRUE(port.open()) << c.what;
        port.setReceiveThreshold(c.threshold);
        QSignalSpy events(&port, &SerialPort::receiveEvent);
        int sent = 0;
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            pty.send(c.chunks[i]);
            sent += c.chunks[i];
            pumpUntil([&] { return port.bytesWaiting() >= sent; }, 2000);
            // An event comes at once or not at all.
            pumpUntil([&] { return events.count() > 0; }, c.eventAfter[i] ? 1000 : 30);
            EXPECT_EQ(events.count() > 0, c.eventAfter[i]) << c.what << " chunk " << i;
        }
        EXPECT_EQ(port.bytesWaiting(), sent) << c.what << ": nothing read by the port itself";
        port.close();
    }
}

TEST(SerialPort, BytesArrivingDuringTheHandlerRaiseAnotherEvent) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    PosixSerialPort port;
    port.setPortName(pty.slaveName());
    ASSERT_TRUE(port.open());
    port.setReceiveThreshold(46);
    int calls = 0;
    QByteArray got;
    QObject::connect(&port, &SerialPort::receiveEvent, [&] {
        ++calls;
        got += port.readAll();
        if (calls == 1) {
            // More bytes arrive while the handler runs its own event loop.
            pty.send(46);
            pumpUntil([&] { return port.bytesWaiting() >= 46; }, 1000);
        }
    });
    pty.send(46);
    pumpUntil([&] { return got.size() >= 92; }, 3000);
    EXPECT_EQ(got.size(), 92);
    EXPECT_EQ(calls, 2);
}

TEST(SerialPort, SettingsAreCheckedAndInputCanBeEmptied) {
    PosixSerialPort port;
    for (const char* good : {"19200,N,8,1", "19200, N, 8, 1", "9600,E,7,2"})
        EXPECT_TRUE(port.setSettings(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", "19200,N,8", "fast,N,8,1", "19200,X,8,1", "19200,N,9,1", "19200,N,8,3"})
        EXPECT_FALSE(port.setSettings(QString::fromLatin1(bad))) << bad;

    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    port.setPortName(pty.slaveName());
    ASSERT_TRUE(port.open());
    pty.send(20);
    pumpUntil([&] { return port.bytesWaiting() >= 20; }, 2000);
    port.clearInput();
    EXPECT_EQ(port.bytesWaiting(), 0);
    port.close();
    EXPECT_FALSE(port.write(QByteArray("x")));
    EXPECT_EQ(port.bytesWaiting(), 0);
}

// The port holds its device for as long as it is open: another opener (a
// second run, of this user or another) is told the device is in use and by
// whom, and has it once the port has closed; the terminal is never left in
// exclusive mode, which would keep every other user's run off the device.
TEST(SerialPort, TheDeviceIsHeldWhileOpenAndNeverMadeExclusive) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    const QByteArray device = pty.slaveName().toLocal8Bit();
    const auto exclusive = [&device] {
        const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        int on = -1;
        if (fd >= 0) ::ioctl(fd, TIOCGEXCL, &on);
        if (fd >= 0) ::close(fd);
        return on;
    };
    PosixSerialPort first;
    PosixSerialPort second;
    for (PosixSerialPort* port : {&first, &second}) {
        port->setPortName(pty.slaveName());
        ASSERT_TRUE(port->setSettings(QStringLiteral("19200,N,8,1")));
    }
    ASSERT_TRUE(first.open());
    EXPECT_EQ(exclusive(), 0);
    EXPECT_FALSE(second.open());
    ASSERT_TRUE(second.inUse().has_value());
    EXPECT_EQ(second.inUse()->users, QStringList{QString::fromStdString(userName(::geteuid()))});
    first.close();
    EXPECT_EQ(exclusive(), 0);
    ASSERT_TRUE(second.open());
    EXPECT_FALSE(second.inUse().has_value());
    // Raw 19200 8N1: bytes go through as they are, both ways.
    termios tio{};
    const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::close(fd);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B19200));
    EXPECT_EQ(tio.c_cflag & (CSIZE | PARENB | CSTOPB), static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    const QByteArray frame = QByteArray::fromHex("06030C00003432FF0D0A11135C");
    ASSERT_TRUE(second.write(frame));
    QByteArray echoed;
    pumpUntil([&] { return (echoed += pty.received()).size() >= frame.size(); }, 2000);
    EXPECT_EQ(echoed, frame);
    EXPECT_EQ(second.bytesToSend(), 0);
    second.close();
}

// The frames a wand reading `bytes` from the start takes, in wire form.
std::vector<std::string> framesTheWandTakes(const QByteArray& bytes) {
    return linkbytes::framesTheWandTakes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QByteArray wireOf(const std::vector<std::uint8_t>& logical) {
    const std::string w = telemetry::wireForm(logical);
    return QByteArray(w.data(), static_cast<qsizetype>(w.size()));
}

// What the device has not taken is dropped on request and never reaches the
// other side later; a frame cut partway by the drop is closed ahead of the
// next write (a byte no part of it can end with, then an end byte), which
// arrives whole.
TEST(SerialPort, WhatTheDeviceDidNotTakeIsDroppedAndACutFrameIsClosed) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    PosixSerialPort port;
    port.setPortName(pty.slaveName());
    ASSERT_TRUE(port.setSettings(QStringLiteral("19200,N,8,1")));
    ASSERT_TRUE(port.open());
    const QByteArray frame = QByteArray::fromHex("06030C00003432FF");
    ASSERT_NO_FATAL_FAILURE(pty.suspend(true));
    ASSERT_TRUE(port.write(frame));
    pumpFor(50);
    EXPECT_EQ(port.bytesToSend(), frame.size());
    port.dropUnsent();
    EXPECT_EQ(port.bytesToSend(), 0);
    ASSERT_NO_FATAL_FAILURE(pty.suspend(false));
    pumpFor(100);
    EXPECT_EQ(pty.received(), QByteArray());
    // Nothing of it went: the next frame needs no closing.
    ASSERT_TRUE(port.write(frame));
    QByteArray got;
    pumpUntil([&] { return (got += pty.received()).size() >= frame.size(); }, 2000);
    EXPECT_EQ(got, frame);

    // A frame far longer than the line takes while nobody reads it: the
    // device takes part of it, the rest is dropped, and the next frame
    // follows the end bytes that close the part.
    for (const char filler : {'\x11', '\x5C'}) {
        SCOPED_TRACE(filler == '\x11' ? "a plain byte last" : "an escape last");
        const QByteArray longFrame = QByteArray(200000, filler) + '\xFF';
        ASSERT_TRUE(port.write(longFrame));
        int before = -1;
        while (port.bytesToSend() != before) {
            before = port.bytesToSend();
            pumpFor(50);
        }
        ASSERT_GT(port.bytesToSend(), 0);
        ASSERT_LT(port.bytesToSend(), longFrame.size());
        port.dropUnsent();
        ASSERT_TRUE(port.write(frame));
        QByteArray all;
        for (QByteArray more = pty.received(); !more.isEmpty() || !all.endsWith(frame); more = pty.received()) {
            all += more;
            if (more.isEmpty()) pumpFor(20);
            ASSERT_LT(all.size(), longFrame.size()) << "the dropped part came";
        }
        ASSERT_TRUE(all.endsWith(frame));
        const QByteArray closing = all.chopped(frame.size()).right(2);
        EXPECT_EQ(closing[1], '\xFF');
        EXPECT_NE(closing[0], '\x5C');
        EXPECT_NE(closing[0], '\xFF');
        EXPECT_EQ(all.count('\xFF'), 1 + frame.count('\xFF'));
    }
    port.close();
}

// The wand reads nothing while `waiting` bytes wait for it on the line; a
// frame the terminal takes whole goes unanswered and is dropped. The
// terminal keeps up to 4,095 bytes through the flush, cut within the write
// (it says it holds none all the same): with no room for the whole frame
// the wand finds its first part there once it reads again, and the next
// frame, after a Retry the device took nothing of, must reach it whole. With
// room for all of it, the frame goes whole, and the next one after it.
// Frames that end with an escaped byte and carry escapes inside are among them.
TEST(SerialPort, APseudoTerminalsFlushMayKeepAnyPartOfAFrame) {
    // A frame whose check's last byte goes escaped.
    std::vector<std::uint8_t> escapedLast{0x04, 0x03, 0x5C, 0x00, 0x00};
    for (int k = 0; k < 0x10000 && wireOf(escapedLast).right(3)[0] != '\x5C'; ++k) {
        escapedLast[3] = static_cast<std::uint8_t>(k >> 8);
        escapedLast[4] = static_cast<std::uint8_t>(k);
    }
    ASSERT_EQ(wireOf(escapedLast).right(3)[0], '\x5C');
    const std::vector<std::vector<std::uint8_t>> frames = {escapedLast, {0x01, 0x02, 0x27, 0x03}};
    const QByteArray next = wireOf({0x15, 0x01, 0x2C});
    constexpr int kKeptThroughAFlush = 4095;
    for (const std::vector<std::uint8_t>& logical : frames) {
        const QByteArray frame = wireOf(logical);
        for (const int waiting : {kKeptThroughAFlush - 3, 3900, 0}) {
            SCOPED_TRACE(frame.toHex(' ').toStdString() + ", waiting " + std::to_string(waiting));
            PtyPair pty;
            ASSERT_TRUE(pty.ok());
            PosixSerialPort port;
            port.setPortName(pty.slaveName());
            ASSERT_TRUE(port.open());
            ASSERT_NO_FATAL_FAILURE(pty.fill(waiting));
            // Taken whole; its exchange ends without an answer.
            ASSERT_TRUE(port.write(frame));
            ASSERT_TRUE(pumpUntil([&] { return port.bytesToSend() == 0; }, 2000));
            EXPECT_TRUE(port.lastWriteBegun());
            pumpFor(50);
            port.dropUnsent();
            // A Retry the device takes nothing of goes with its own drop.
            ASSERT_NO_FATAL_FAILURE(pty.suspend(true));
            ASSERT_TRUE(port.write(next));
            pumpFor(50);
            EXPECT_FALSE(port.lastWriteBegun());
            port.dropUnsent();
            ASSERT_NO_FATAL_FAILURE(pty.suspend(false));
            ASSERT_TRUE(port.write(next));
            QByteArray line;
            ASSERT_TRUE(pumpUntil([&] { return (line += pty.received()).endsWith(next); }, 2000));
            const std::string kept = line.mid(waiting).toHex(' ').toStdString();
            const bool whole = waiting + frame.size() <= kKeptThroughAFlush;
            const std::vector<std::string> taken =
                whole ? std::vector<std::string>{frame.toStdString(), next.toStdString()}
                      : std::vector<std::string>{next.toStdString()};
            EXPECT_EQ(framesTheWandTakes(line), taken) << kept;
            port.close();
        }
    }
}

// A frame the device took only part of is closed at the next open of the
// same device (after a lost link or a new search; by another of its names
// too), ahead of the first frame, which reaches the wand whole. Another
// device's wand read nothing of it: its first frame goes alone.
TEST(SerialPort, AClosingOwedOutlivesThePortForTheSameDeviceOnly) {
    const QByteArray next = wireOf({0x15, 0x01, 0x2C});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const bool sameDevice : {true, false}) {
        SCOPED_TRACE(sameDevice ? "the same device" : "another device");
        PtyPair pty;
        PtyPair other;
        ASSERT_TRUE(pty.ok() && other.ok());
        PosixSerialPort port;
        port.setPortName(pty.slaveName());
        ASSERT_TRUE(port.open());
        // Far longer than the line takes while nobody reads it: the device
        // takes part of it, and the rest is dropped.
        const QByteArray longFrame = QByteArray(200000, '\x11') + '\xFF';
        ASSERT_TRUE(port.write(longFrame));
        int before = -1;
        while (port.bytesToSend() != before) {
            before = port.bytesToSend();
            pumpFor(50);
        }
        ASSERT_LT(port.bytesToSend(), longFrame.size());
        port.dropUnsent();
        port.close();
        const QString name = dir.filePath(QStringLiteral("wand"));
        QFile::remove(name);
        ASSERT_TRUE(QFile::link(sameDevice ? pty.slaveName() : other.slaveName(), name));
        port.setPortName(name);
        ASSERT_TRUE(port.open());
        ASSERT_TRUE(port.write(next));
        PtyPair& wand = sameDevice ? pty : other;
        QByteArray line;
        for (QByteArray more = wand.received(); !more.isEmpty() || !line.endsWith(next); more = wand.received()) {
            line += more;
            if (more.isEmpty()) pumpFor(20);
            ASSERT_LT(line.size(), longFrame.size()) << "the dropped part came";
        }
        EXPECT_EQ(framesTheWandTakes(line), std::vector<std::string>{next.toStdString()});
        if (sameDevice) {
            EXPECT_EQ(line.count('\xFF'), 2) << "a closing, then the next frame";
        } else {
            EXPECT_EQ(line, next);
        }
        port.close();
    }
}

// The wand behind `pty` reads nothing while the port under test sends it a
// frame and drops it unanswered: the terminal keeps the frame's first bytes
// through the flush, a part that the wand reads once it reads again.
void cutAFrameAtTheWand(PtyPair& pty, PosixSerialPort& port) {
    ASSERT_NO_FATAL_FAILURE(pty.fill(4092));
    ASSERT_TRUE(port.write(wireOf({0x04, 0x03, 0x0C, 0x00, 0x00})));
    ASSERT_TRUE(pumpUntil([&] { return port.bytesToSend() == 0; }, 2000));
    pumpFor(50);
    port.dropUnsent();
}

// What the wand behind `pty` read, once `next` reached it: the filler, then
// the kept part of the cut frame, then what followed.
QByteArray lineUpTo(PtyPair& pty, const QByteArray& next) {
    QByteArray line;
    pumpUntil([&] { return (line += pty.received()).endsWith(next); }, 2000);
    return line;
}

// A closing owed to one wand waits for the next open of its device, however
// that is named (another symlink, a bind mount of the same terminal), while
// other wands are used meanwhile: their first frames go alone, and the wand
// owed it takes its next frame whole.
TEST(SerialPort, AClosingOwedWaitsForItsWandWhileOthersAreUsedHoweverItIsNamed) {
    const QByteArray next = wireOf({0x15, 0x01, 0x2C});
    const std::vector<std::string> nextAlone{next.toStdString()};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("wand"));
    enum class Way : std::uint8_t { SameName, ThroughAnotherWand, BindMount };
    for (const Way way : {Way::SameName, Way::ThroughAnotherWand, Way::BindMount}) {
        SCOPED_TRACE(way == Way::SameName ? "the same name" : way == Way::ThroughAnotherWand ? "A, B, then A" : "bind mount");
        PtyPair a;
        PtyPair b;
        ASSERT_TRUE(a.ok() && b.ok());
        QFile::remove(name);
        ASSERT_TRUE(QFile::link(a.slaveName(), name));
        PosixSerialPort port;
        port.setPortName(name);
        ASSERT_TRUE(port.open());
        ASSERT_NO_FATAL_FAILURE(cutAFrameAtTheWand(a, port));
        port.close();
        if (way == Way::ThroughAnotherWand) {
            // The name leads to another wand, which takes its frames as they are.
            QFile::remove(name);
            ASSERT_TRUE(QFile::link(b.slaveName(), name));
            ASSERT_TRUE(port.open());
            ASSERT_TRUE(port.write(next));
            EXPECT_EQ(lineUpTo(b, next), next);
            port.close();
            QFile::remove(name);
            ASSERT_TRUE(QFile::link(a.slaveName(), name));
        }
        QString mounted;
        if (way == Way::BindMount) {
            mounted = dir.filePath(QStringLiteral("mounted"));
            QFile(mounted).open(QIODevice::WriteOnly);
            const int made = QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), a.slaveName(), mounted});
            if (made != 0) {
                std::cout << "[  SKIPPED ] the bind mount: mount --bind refused here\n";
                continue;
            }
            port.setPortName(mounted);
        }
        ASSERT_TRUE(port.open());
        ASSERT_TRUE(port.write(next));
        EXPECT_EQ(framesTheWandTakes(lineUpTo(a, next)), nextAlone);
        port.close();
        if (!mounted.isEmpty()) QProcess::execute(QStringLiteral("umount"), {mounted});
    }
}

// A closing owed when the run ends goes first at the next run's first open
// of the same wand: one left by a run that closed while the device took
// nothing, and one left by a run killed once its frame was cut.
TEST(SerialPort, AClosingOwedOutlivesTheRun) {
    const QByteArray next = wireOf({0x15, 0x01, 0x2C});
    const std::vector<std::string> nextAlone{next.toStdString()};
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "closed while the device takes nothing");
        PtyPair pty;
        ASSERT_TRUE(pty.ok());
        if (killed) {
            const pid_t run = ::fork();
            ASSERT_GE(run, 0);
            if (run == 0) {
                PosixSerialPort port;
                port.setPortName(pty.slaveName());
                if (!port.open()) ::_exit(2);
                cutAFrameAtTheWand(pty, port);
                ::raise(SIGKILL);
                ::_exit(3);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(run, &status, 0), run);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        } else {
            PosixSerialPort port;
            port.setPortName(pty.slaveName());
            ASSERT_TRUE(port.open());
            ASSERT_NO_FATAL_FAILURE(cutAFrameAtTheWand(pty, port));
            ASSERT_NO_FATAL_FAILURE(pty.suspend(true));
            ASSERT_TRUE(port.write(next));
            pumpFor(50);
            EXPECT_FALSE(port.lastWriteBegun());
            port.close();
            ASSERT_NO_FATAL_FAILURE(pty.suspend(false));
        }
        // The next run.
        PosixSerialPort port;
        port.setPortName(pty.slaveName());
        ASSERT_TRUE(port.open());
        ASSERT_TRUE(port.write(next));
        EXPECT_EQ(framesTheWandTakes(lineUpTo(pty, next)), nextAlone);
        port.close();
    }
}

// A device that is no serial device is said to be one, not a missing device.
TEST(SerialPort, AFileOrAFolderIsNoSerialDevice) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("wand")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    PosixSerialPort port;
    for (const QString& path : {file.fileName(), dir.path()}) {
        SCOPED_TRACE(path.toStdString());
        port.setPortName(path);
        EXPECT_FALSE(port.open());
        ASSERT_TRUE(port.notUsable().has_value());
        EXPECT_EQ(port.notUsable()->why, SerialPort::PortNotUsable::Why::NotSerial);
        EXPECT_FALSE(port.inUse().has_value());
    }
    port.setPortName(dir.filePath(QStringLiteral("missing")));
    EXPECT_FALSE(port.open());
    EXPECT_FALSE(port.notUsable().has_value());
    // One this user may not open is no wand's device either (root opens
    // anything: it tries as another user).
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ExeOwner | QFileDevice::ExeOther));
    ASSERT_TRUE(QFile::setPermissions(file.fileName(), {}));
    port.setPortName(file.fileName());
    const uid_t self = ::geteuid();
    if (self == 0) {
        ASSERT_EQ(::setegid(47301), 0);
        ASSERT_EQ(::seteuid(47301), 0);
    }
    const bool opened = port.open();
    if (self == 0) {
        ASSERT_EQ(::seteuid(0), 0);
        ASSERT_EQ(::setegid(0), 0);
    }
    EXPECT_FALSE(opened);
    ASSERT_TRUE(port.notUsable().has_value());
    EXPECT_EQ(port.notUsable()->why, SerialPort::PortNotUsable::Why::NotSerial);
}

// A device this user may not open is said with what to do: a group given
// to the user counts from its next login, so Retry in this session is no
// answer to it, and a user the group lists already is not sent to ask for it.
TEST(SerialPort, ADeviceThisUserMayNotOpenSaysWhatToDo) {
    using Why = SerialPort::PortNotUsable::Why;
    struct Case {
        const char* what;
        SerialPort::PortNotUsable notUsable;
        const char* said;
    };
    const Case cases[] = {
        {"outside the device's group",
         {Why::NotPermitted, QStringLiteral("dialout"), false},
         "The wand's device /dev/ttyUSB0 is there, but user nurse may not open it:\nask the administrator of this "
         "computer to make user nurse a member of the device's group dialout,\nthen log out, log in again and "
         "start the program again"},
        {"listed in the group since this session began",
         {Why::NotPermitted, QStringLiteral("dialout"), true},
         "The wand's device /dev/ttyUSB0 is there, but user nurse may not open it:\nuser nurse was made a member of "
         "the device's group dialout after this session began,\nwhich counts only from the next login: log out, log "
         "in again and start the program again"},
        {"no group may use it",
         {Why::NotPermitted, QString(), false},
         "The wand's device /dev/ttyUSB0 is there, but user nurse may not open it:\nask the administrator of this "
         "computer for access to it,\nthen press Retry"},
        {"no serial device",
         {Why::NotSerial, QString(), false},
         "/dev/ttyUSB0 is not a serial device, so the wand cannot be reached through it:\nset PACER_WAND_PORT to "
         "the wand's serial device, then start the program again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            deviceNotUsableText(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("nurse"), c.notUsable).toStdString(),
            c.said);
    }
    // The system's lists make a user a member of its own primary group; a
    // group nobody has lists nobody.
    const uid_t self = ::geteuid();
    EXPECT_TRUE(listedInGroup(self, ::getegid()) || userName(self) == std::to_string(self));
    EXPECT_FALSE(listedInGroup(self, 47999));
    EXPECT_TRUE(processHasGroup(::getegid()));
    EXPECT_FALSE(processHasGroup(47999));
}

TEST(BoundedWait, ReturnsAtDeadlineOrAsSoonAsConditionHolds) {
    struct Case {
        const char* what;
        int conditionAfterMs;  // -1: never
        int timeoutMs;
        bool expected;
        int minMs, maxMs;
    };
    const Case cases[] = {
        {"never true", -1, 300, false, 290, 600},
        {"true at once", 0, 5000, true, 0, 100},
        {"true after 100 ms", 100, 5000, true, 90, 600},
        {"zero deadline", -1, 0, false, 0, 50},
    };
    for (const Case& c : cases) {
        bool flag = c.conditionAfterMs == 0;
        if (c.conditionAfterMs > 0) QTimer::singleShot(c.conditionAfterMs, [&flag] { flag = true; });
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(waitUntil(
                      WaitPoint::ExchangeReply, [&] { return flag; }, c.timeoutMs),
                  c.expected)
            << c.what;
        EXPECT_GE(clock.elapsed(), c.minMs) << c.what;
        EXPECT_LT(clock.elapsed(), c.maxMs) << c.what;
        if (c.conditionAfterMs > 0)
            pumpUntil([&] { return flag; }, c.conditionAfterMs + 1000);  // the pending timer goes
    }
    // Events keep running while waiting.
    int ticks = 0;
    QTimer t;
    QObject::connect(&t, &QTimer::timeout, [&] { ++ticks; });
    t.start(20);
    waitUntil(
        WaitPoint::ExchangeReply, [&] { return ticks >= 5; }, 1000);
    EXPECT_GE(ticks, 5);
    // waitFor itself lets events run for all of its time.
    ticks = 0;
    QElapsedTimer held;
    held.start();
    waitFor(WaitPoint::ExchangeReply, 100);
    EXPECT_GE(held.elapsed(), 100);
    EXPECT_GE(ticks, 2);
}

// The program taken off the processor from its second look at the
// condition until past the deadline: what came due in that time (here a
// timer; from a wand, its bytes) is still taken before the wait gives up.
TEST(BoundedWait, WhatCameWhileTheProgramWasStalledPastTheDeadlineCounts) {
    constexpr int kTimeoutMs = 100;
    constexpr int kComesAtMs = 20;
    bool came = false;
    QTimer::singleShot(kComesAtMs, [&] { came = true; });
    int looks = 0;
    const bool met = waitUntil(
        WaitPoint::ExchangeReply,
        [&] {
            if (++looks == 2) QThread::msleep(kTimeoutMs + 50);
            return came;
        },
        kTimeoutMs);
    EXPECT_TRUE(met);
    EXPECT_TRUE(came);
}

// Work handed to the top never runs inside a named wait, however deep: it
// runs, in the order given, once the outermost wait has returned. Every turn
// of every named wait is offered to the hook, numbered within its wait.
TEST(BoundedWait, WorkForTheTopWaitsForEveryNamedWaitToEnd) {
    std::vector<std::string> order;
    std::vector<std::pair<WaitPoint, int>> turns;
    setWaitTurnHook([&](WaitPoint point, int turn) {
        if (turns.size() < 4) turns.emplace_back(point, turn);
    });
    waitUntil(
        WaitPoint::ExchangeReply,
        [&] {
            if (order.empty()) {
                order.push_back("wait");
                runAtTop([&] { order.push_back("first"); });
                runAtTop([&] { order.push_back("second"); });
            }
            return false;
        },
        30);
    setWaitTurnHook(nullptr);
    EXPECT_EQ(order, std::vector<std::string>{"wait"}) << "nothing ran inside the wait";
    EXPECT_EQ(topWorkWaiting(), 2);
    ASSERT_GE(turns.size(), 2u);
    EXPECT_EQ(turns[0], std::make_pair(WaitPoint::ExchangeReply, 0));
    EXPECT_EQ(turns[1], std::make_pair(WaitPoint::ExchangeReply, 1));
    EXPECT_TRUE(pumpUntil([] { return topWorkWaiting() == 0; }, 1000));
    EXPECT_EQ(order, (std::vector<std::string>{"wait", "first", "second"}));
    EXPECT_EQ(waitsRunning(), 0);
}

TEST(UsbBridge, OverrideNamesThePortWhenSet) {
    const QByteArray old = qgetenv(UsbBridge::kPortOverrideVariable);
    qputenv(UsbBridge::kPortOverrideVariable, "/dev/pts/77");
    EXPECT_EQ(UsbBridge::portForDescription(QStringLiteral("anything")), QStringLiteral("/dev/pts/77"));
    qunsetenv(UsbBridge::kPortOverrideVariable);
    EXPECT_FALSE(UsbBridge::portForDescription(QStringLiteral("No Such Bridge 1234")).has_value());
    if (!old.isEmpty()) qputenv(UsbBridge::kPortOverrideVariable, old);
}

TEST(FlatButton, NumberedStatesAreIndependent) {
    struct Step {
        int state;
        bool on;
        bool pressed, held, marked;  // expected after the step
    };
    const Step steps[] = {
        {1, true, true, false, false},   {3, true, true, true, false}, {5, true, true, true, true},
        {1, false, false, true, true},   {2, true, false, true, true}, {3, false, false, false, true},
        {5, false, false, false, false},
    };
    FlatButton b(QStringLiteral("70 ppm"));
    for (const Step& s : steps) {
        b.setState(s.state, s.on);
        EXPECT_EQ(b.state(1), s.pressed) << s.state << s.on;
        EXPECT_EQ(b.state(3), s.held) << s.state << s.on;
        EXPECT_EQ(b.state(5), s.marked) << s.state << s.on;
        EXPECT_FALSE(b.state(2));
    }
    // The selection mark needs both named properties.
    b.setProperty("ButSel", true);
    EXPECT_FALSE(b.selectionMarkShown());
    b.setProperty("OptionButton", true);
    EXPECT_TRUE(b.selectionMarkShown());
    b.setTag(QStringLiteral("12"));
    EXPECT_EQ(b.property("Tag").toString(), QStringLiteral("12"));
    EXPECT_EQ(b.caption(), QStringLiteral("70 ppm"));
}

// Counts the paint events a widget gets.
struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A button in a frame with a style sheet, as the panel's frames are: a change
// of the button repaints the button alone, and with a see-through face the
// frame's colour shows through it.
TEST(FlatButton, RepaintsAloneUnlessItsFaceIsSeeThrough) {
    QGroupBox frame(QStringLiteral("Rate"));
    frame.setObjectName(QStringLiteral("Frate"));
    frame.setStyleSheet(QStringLiteral("QGroupBox#Frate { border: 1px solid #a0a0a0; margin-top: 0.55em; }"));
    frame.setAutoFillBackground(true);
    QPalette back = frame.palette();
    back.setColor(QPalette::Window, QColor(0, 200, 0));
    frame.setPalette(back);
    frame.resize(200, 80);
    auto* b = new FlatButton(QStringLiteral("70 BPM"), &frame);
    b->setGeometry(20, 30, 80, 28);
    frame.show();
    QApplication::processEvents();
    PaintCount count;
    frame.installEventFilter(&count);

    b->setState(FlatButton::kPressed, true);
    QApplication::processEvents();
    EXPECT_EQ(count.paints, 0) << "the frame was painted beneath a button that covers its place";
    EXPECT_NE(b->grab().toImage().pixelColor(40, 5).name(), QStringLiteral("#00c800"));

    QPalette glass = b->palette();
    for (QPalette::ColorRole r : {QPalette::Button, QPalette::Mid}) glass.setColor(r, QColor(255, 255, 255, 0));
    b->setPalette(glass);
    b->setState(FlatButton::kPressed, false);
    QApplication::processEvents();
    EXPECT_GT(count.paints, 0) << "the frame was not painted beneath a see-through button";
    EXPECT_EQ(frame.grab().toImage().pixelColor(b->geometry().topLeft() + QPoint(40, 5)).name(),
              QStringLiteral("#00c800"));
}

// A text's measured width is the font's, whatever was measured before in
// another font, size or resolution.
TEST(TextWidth, IsTheFontMetricsWidth) {
    QWidget window;
    const QStringList texts = {QStringLiteral("70 BPM"), QStringLiteral("1500 ms"), QString(), QStringLiteral("OFF"),
                               QStringLiteral("70 BPM ")};
    for (double points : {8.25, 6.0, 12.0, 8.25})
        for (const char* face : {kDesignFace, "DejaVu Sans", kDesignFace}) {
            QFont font = designFont(face, points);
            for (bool bold : {false, true}) {
                font.setBold(bold);
                for (const QString& t : texts) {
                    EXPECT_EQ(textWidth(font, t), QFontMetrics(font).horizontalAdvance(t))
                        << face << " " << points << " " << bold << " \"" << t.toStdString() << "\"";
                    // As a widget's font, at the widget's resolution.
                    window.setFont(font);
                    EXPECT_EQ(textWidth(window.font(), t), window.fontMetrics().horizontalAdvance(t));
                }
            }
        }
}

}  // namespace
