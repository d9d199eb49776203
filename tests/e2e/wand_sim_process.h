#pragma once
// The wand simulator as a child process of an end-to-end test: started on a
// pseudo-terminal behind a symlink in a temporary folder, scripted through its
// control channel (one JSON object per line), and stopped when the object goes.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/bounded_wait.h"
#include "../gui/event_pump.h"

#ifndef WAND_SIM
#error "WAND_SIM must name the simulator script"
#endif

class WandSimProcess {
public:
    static constexpr int kStartTimeoutMs = 15000;  // Python starts slowly on a loaded machine
    static constexpr int kStopTimeoutMs = 3000;

    explicit WandSimProcess(const QStringList& extraArgs = {}) {
        link_ = dir_.filePath("wand");
        QStringList args{QStringLiteral(WAND_SIM), "--link", link_};
        args += extraArgs;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(pythonInterpreter(), args);
        int controlPort = 0;
        QByteArray out;
        const bool ready = pumpUntil(
            [&] {
                out += process_.readAllStandardOutput();
                for (const QByteArray& line : out.split('\n')) {
                    if (line.startsWith("CONTROL ")) controlPort = line.mid(8).trimmed().toInt();
                }
                return out.contains("READY\n") || process_.state() == QProcess::NotRunning;
            },
            kStartTimeoutMs);
        if (!ready || controlPort <= 0) return;
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(controlPort));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(socket_);
            socket_ = -1;
        }
    }

    // The interpreter `python3` names, found once per test program: where
    // `python3` is a version manager's shim (a shell script that forks a
    // dozen times), starting it costs seconds on a loaded machine, and every
    // simulator started through it would eat into its start-up bound.
    static QString pythonInterpreter() {
        static const QString found = [] {
            QProcess which;
            which.start(QStringLiteral("python3"),
                        {QStringLiteral("-c"), QStringLiteral("import sys; sys.stdout.write(sys.executable)")});
            if (!which.waitForFinished(120000) || which.exitCode() != 0) return QStringLiteral("python3");
            const QString path = QString::fromLocal8Bit(which.readAllStandardOutput()).trimmed();
            return path.isEmpty() ? QStringLiteral("python3") : path;
        }();
        return found;
    }

    ~WandSimProcess() {
        if (socket_ >= 0) {
            ask(QJsonObject{{"cmd", "quit"}}, 1000);
            ::close(socket_);
        }
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(kStopTimeoutMs)) {
            process_.kill();
            process_.waitForFinished(kStopTimeoutMs);
        }
    }

    WandSimProcess(const WandSimProcess&) = delete;
    WandSimProcess& operator=(const WandSimProcess&) = delete;

    bool started() const { return socket_ >= 0; }
    // The serial device to open: a symlink to the simulator's pseudo-terminal.
    QString portPath() const { return link_; }

    // Sends one control command and returns its answer; an empty object when
    // no answer came within the time.
    QJsonObject ask(const QJsonObject& command, int timeoutMs = 3000) {
        if (socket_ < 0) return {};
        QByteArray line = QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n';
        if (::send(socket_, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL) != line.size()) return {};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const qsizetype end = pending_.indexOf('\n');
            if (end >= 0) {
                const QByteArray answer = pending_.left(end);
                pending_.remove(0, end + 1);
                return QJsonDocument::fromJson(answer).object();
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0) return {};
            pollfd pfd{socket_, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
            char buf[4096];
            const ssize_t n = ::recv(socket_, buf, sizeof buf, 0);
            if (n <= 0) return {};
            pending_.append(buf, static_cast<qsizetype>(n));
        }
    }

    // The frames the program sent after record `since`, as the simulator decoded them.
    QJsonArray received(int since) { return ask({{"cmd", "received"}, {"since", since}}).value("frames").toArray(); }
    // The number of the latest frame recorded.
    int lastSeq() { return ask({{"cmd", "received"}, {"since", 1 << 30}}).value("last_seq").toInt(); }
    // True once `frames` more stream frames have gone out (within `timeoutMs`).
    bool streamGoesOn(int frames, int timeoutMs) {
        const auto sent = [this] { return ask({{"cmd", "state"}}).value("frames_sent").toInt(); };
        const int before = sent();
        return pumpUntil([&] { return sent() >= before + frames; }, timeoutMs);
    }

    // The wand unplugged: the simulator closes its pseudo-terminal, so the
    // program's open port hangs up (its reads fail), and the device name
    // goes away. The pacemaker keeps what it holds and runs.
    bool pull() { return ask({{"cmd", "pull"}}).value("ok").toBool(); }
    // The wand plugged in again: a new pseudo-terminal behind the same name.
    bool plug() { return ask({{"cmd", "plug"}}).value("ok").toBool(); }
    // One stray byte on the line behind every stream frame slot (the
    // temporary program's statuses included), or no more.
    bool noiseEveryPeriod(bool on, const QString& byte = QStringLiteral("A5")) {
        return ask({{"cmd", "noise"}, {"every_period", on}, {"byte", byte}}).value("ok").toBool();
    }
    // One stray byte behind the next stream frame slot only.
    bool noiseOnce(const QString& byte = QStringLiteral("A5")) {
        return ask({{"cmd", "noise"}, {"once", true}, {"byte", byte}}).value("ok").toBool();
    }

private:
    QTemporaryDir dir_;
    QString link_;
    QProcess process_;
    int socket_ = -1;
    QByteArray pending_;
};
