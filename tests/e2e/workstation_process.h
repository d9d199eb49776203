#pragma once
// A run of the program in a process of its own: the child test
// WorkstationChild.DISABLED_RunsTheProgramAsTold of this test binary, on the
// log root and wand it is given, with the program's event loop and its
// answer to SIGTERM, SIGHUP and SIGINT. It answers every box with its first
// button and writes "BOX <text>", then "UP" once it is up or "REFUSED" when
// it did not start; it takes "interrogate", "program" and "quit" on its
// input (see the child test for what each answers), and ends with status 0
// once the program's close is over.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <grp.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "../gui/event_pump.h"

// What the parent tells the child: its log root.
inline constexpr char kWorkstationChildRootVariable[] = "PACER_WORKSTATION_CHILD_ROOT";
// A process of the program started, on a loaded machine.
inline constexpr int kWorkstationUpMs = 30000;

// Why a process cannot take a host name of its own here (a UTS namespace
// needs root); empty when it can.
inline std::string whyNoHostNameOfItsOwn() {
    const pid_t pid = ::fork();
    if (pid < 0) return std::strerror(errno);
    if (pid == 0) ::_exit(::unshare(CLONE_NEWUTS) == 0 ? 0 : errno);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const int err = WIFEXITED(status) ? WEXITSTATUS(status) : EINVAL;
    return err == 0 ? std::string() : std::strerror(err);
}

// What makes a child a user of a clinic group: user `uid` of its own group
// `gid`, a member of `clinic` besides, with a strict umask.
inline std::function<void()> asMemberOf(gid_t clinic, uid_t uid, gid_t gid) {
    return [clinic, uid, gid] {
        const gid_t groups[] = {clinic};
        ::umask(077);
        if (::setgroups(1, groups) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(126);
    };
}

class WorkstationProcess {
public:
    ~WorkstationProcess() { kill(); }

    // Started on `root` and the wand at `wandPort`, with `environment` added
    // to this process's own; `inChild` runs in the child before the program
    // (a host name or a user of its own), which ends with 126 when it cannot.
    void start(const std::filesystem::path& root, const QString& wandPort,
               const QList<std::pair<QString, QString>>& environment = {}, std::function<void()> inChild = {}) {
        output_.clear();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kWorkstationChildRootVariable), QString::fromStdString(root.string()));
        env.insert(QStringLiteral("PACER_WAND_PORT"), wandPort);
        for (const auto& [name, value] : environment) env.insert(name, value);
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setChildProcessModifier(inChild ? std::move(inChild) : std::function<void()>([] {}));
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=WorkstationChild.DISABLED_RunsTheProgramAsTold"),
                        QStringLiteral("--gtest_also_run_disabled_tests")});
    }
    // True once the child said `line` (within `withinMs`); false when it
    // ended or the time ran out first.
    bool said(const char* line, int withinMs) {
        return pumpUntil(
                   [&] {
                       output_ += process_.readAllStandardOutput();
                       return output_.split('\n').contains(line) || process_.state() == QProcess::NotRunning;
                   },
                   withinMs) &&
               output_.split('\n').contains(line);
    }
    void tell(const char* command) {
        process_.write(QByteArray(command) + '\n');
        process_.waitForBytesWritten(1000);
    }
    // Killed (SIGKILL), as a workstation switched off.
    void kill() {
        if (process_.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished(5000);
    }
    // Sent `signal` (a shutdown's SIGTERM, a logout's SIGHUP ...).
    void signal(int signal) {
        if (process_.state() == QProcess::Running) ::kill(static_cast<pid_t>(process_.processId()), signal);
    }
    // Sent `signal` twice: the second once the first has been taken (a
    // signal sent while the same one still waits would be one with it).
    void signalTwice(int signal) {
        this->signal(signal);
        const std::string status = "/proc/" + std::to_string(process_.processId()) + "/status";
        const unsigned long long bit = 1ULL << (signal - 1);
        pumpUntil(
            [&] {
                std::ifstream in(status);
                unsigned long long waiting = 0;
                for (std::string line; std::getline(in, line);)
                    if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:"))
                        waiting |= std::stoull(line.substr(7), nullptr, 16);
                return !in.is_open() || (waiting & bit) == 0;
            },
            5000);
        this->signal(signal);
    }
    // True once the process has ended (within `withinMs`).
    bool ended(int withinMs) {
        return pumpUntil([&] { return process_.state() == QProcess::NotRunning; }, withinMs);
    }
    // How it ended: its exit status, or -1 when a signal ended it.
    int exitStatus() const { return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1; }
    // Ended as the clinician's close ends it ("quit"): true once it has
    // ended, within `withinMs`.
    bool finish(int withinMs) {
        tell("quit");
        return ended(withinMs);
    }
    bool running() const { return process_.state() == QProcess::Running; }
    // The texts of the boxes it showed.
    QStringList boxes() {
        output_ += process_.readAllStandardOutput();
        QStringList texts;
        for (const QByteArray& line : output_.split('\n'))
            if (line.startsWith("BOX ")) texts << QString::fromUtf8(line.mid(4));
        return texts;
    }
    std::string seen() { return output_.toStdString(); }

private:
    QProcess process_;
    QByteArray output_;
};
