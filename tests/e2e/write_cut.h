#pragma once
// A wand's device that takes exactly part of one write of the program and
// then nothing: the program runs in this test process, and a tracer (a
// child process) follows its main thread's system calls with ptrace. The
// write to the wand's terminal that begins with a frame of the type asked
// for (after `skip` such writes have passed) is let take all its bytes but
// the last `leave` (with kNothing, none of them); as soon as it has, the
// terminal's output is stopped (tcflow TCOOFF, as the simulator's stall
// stops it), so the device takes nothing more until the simulator's stall
// ends. Where ptrace is not allowed (or the machine's system calls are
// not those of x86-64), armed() is false and whyNot() says why.
#include <QFileInfo>
#include <QString>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "../gui/event_pump.h"

class WriteCut {
public:
    // The tracer gives up (and lets go) when no such write came by then.
    static constexpr int kTracesForS = 30;

    // The device takes nothing of the write: the output stops before it.
    static constexpr int kNothing = -1;

    // `terminal`: the wand's device as the program opened it (a symlink is
    // followed); `type`: the frame's first byte; `leave`: the bytes of that
    // write the device does not take.
    WriteCut(const QString& terminal, int type, int leave, int skip = 0) {
#if defined(__x86_64__)
        const QByteArray device = QFileInfo(terminal).canonicalFilePath().toLocal8Bit();
        const int fd = descriptorOf(device);
        if (fd < 0) {
            why_ = QStringLiteral("the wand's terminal is not open in this process");
            return;
        }
        int go[2];
        if (::pipe(told_) != 0 || ::pipe(go) != 0) {
            why_ = QStringLiteral("no pipe");
            return;
        }
        const pid_t traced = ::getpid();  // the main thread: the program's writes come from its event loop
        child_ = ::fork();
        if (child_ == 0) {
            ::close(told_[0]);
            ::close(go[1]);
            char byte = 0;
            if (::read(go[0], &byte, 1) != 1) ::_exit(1);
            trace(traced, fd, static_cast<unsigned char>(type), leave, skip, device.constData(), told_[1]);
        }
        ::close(told_[1]);
        ::close(go[0]);
        told_[1] = -1;
        if (child_ < 0) {
            ::close(go[1]);
            why_ = QStringLiteral("no tracer process");
            return;
        }
        // Where the system lets only named processes trace this one.
        ::prctl(PR_SET_PTRACER, child_, 0, 0, 0);
        const char byte = 'g';
        (void)!::write(go[1], &byte, 1);
        ::close(go[1]);
        char first = 0;
        if (::read(told_[0], &first, 1) != 1 || first != kAttached) {
            why_ = QStringLiteral("ptrace is not allowed here (attaching to the test's own process failed)");
            return;
        }
        ::fcntl(told_[0], F_SETFL, O_NONBLOCK);
        armed_ = true;
#else
        (void)terminal;
        (void)type;
        (void)leave;
        (void)skip;
        why_ = QStringLiteral("the tracer reads the system calls of x86-64 only");
#endif
    }
    ~WriteCut() {
        if (child_ > 0) {
            ::kill(child_, SIGKILL);
            ::waitpid(child_, nullptr, 0);
        }
        if (told_[0] >= 0) ::close(told_[0]);
    }
    WriteCut(const WriteCut&) = delete;
    WriteCut& operator=(const WriteCut&) = delete;

    bool armed() const { return armed_; }
    QString whyNot() const { return why_; }
    // The write was cut and the terminal's output stopped behind it.
    bool cut() {
        char byte = 0;
        while (armed_ && !cut_ && ::read(told_[0], &byte, 1) == 1) cut_ = byte == kCut;
        return cut_;
    }
    bool cutWithin(int ms) {
        return pumpUntil([this] { return cut(); }, ms);
    }

private:
    static constexpr char kAttached = 'a';
    static constexpr char kCut = 'c';

    // The descriptor of this process that has `device` open.
    static int descriptorOf(const QByteArray& device) {
        DIR* dir = ::opendir("/proc/self/fd");
        if (!dir) return -1;
        int found = -1;
        while (const dirent* entry = ::readdir(dir)) {
            char target[256] = {};
            const QByteArray link = QByteArray("/proc/self/fd/") + entry->d_name;
            const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
            if (n > 0 && device == QByteArray(target, static_cast<qsizetype>(n))) found = std::atoi(entry->d_name);
        }
        ::closedir(dir);
        return found;
    }

#if defined(__x86_64__)
    // The tracer, in the child: system calls only (the parent has threads).
    [[noreturn]] static void trace(pid_t traced, int fd, unsigned char type, int leave, int skip, const char* device,
                                   int told) {
        if (::ptrace(PTRACE_SEIZE, traced, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD)) != 0) ::_exit(2);
        const char attached = kAttached;
        (void)!::write(told, &attached, 1);
        ::ptrace(PTRACE_INTERRUPT, traced, nullptr, nullptr);
        timespec start{};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        bool cutting = false;
        int status = 0;
        while (::waitpid(traced, &status, __WALL) == traced && WIFSTOPPED(status)) {
            int pass = 0;  // a signal the stop was for goes on to the process
            const int sig = WSTOPSIG(status);
            if (sig == (SIGTRAP | 0x80)) {
                user_regs_struct regs{};
                ::ptrace(PTRACE_GETREGS, traced, nullptr, &regs);
                const bool entry = static_cast<long long>(regs.rax) == -ENOSYS;
                if (entry && regs.orig_rax == SYS_write && static_cast<int>(regs.rdi) == fd && !cutting &&
                    regs.rdx > static_cast<unsigned long long>(std::max(leave, 0))) {
                    unsigned char first = 0;
                    iovec local{&first, 1};
                    iovec remote{reinterpret_cast<void*>(regs.rsi), 1};
                    if (::process_vm_readv(traced, &local, 1, &remote, 1, 0) == 1 && first == type && skip-- == 0) {
                        if (leave == kNothing) stopLine(traced, device, told);
                        regs.rdx -= static_cast<unsigned long long>(leave);
                        ::ptrace(PTRACE_SETREGS, traced, nullptr, &regs);
                        cutting = true;
                    }
                } else if (!entry && cutting && regs.orig_rax == SYS_write) {
                    // The part is taken: the device takes nothing more.
                    stopLine(traced, device, told);
                }
            } else if ((status >> 16) == 0 && sig != SIGTRAP && sig != SIGSTOP) {
                pass = sig;
            }
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            if (!cutting && now.tv_sec - start.tv_sec > kTracesForS) {
                ::ptrace(PTRACE_DETACH, traced, nullptr, reinterpret_cast<void*>(static_cast<long>(pass)));
                ::_exit(3);
            }
            ::ptrace(PTRACE_SYSCALL, traced, nullptr, reinterpret_cast<void*>(static_cast<long>(pass)));
        }
        ::_exit(4);
    }

    // The terminal's output stopped, the traced thread let go (at a stop of
    // its system call), the cut told: the tracer's work is done.
    [[noreturn]] static void stopLine(pid_t traced, const char* device, int told) {
        const int line = ::open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (line >= 0) {
            ::tcflow(line, TCOOFF);
            ::close(line);
        }
        ::ptrace(PTRACE_DETACH, traced, nullptr, nullptr);
        const char done = kCut;
        (void)!::write(told, &done, 1);
        ::_exit(0);
    }
#endif

    int told_[2] = {-1, -1};
    pid_t child_ = -1;
    bool armed_ = false;
    bool cut_ = false;
    QString why_;
};
