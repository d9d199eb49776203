// Workstations that share one log root (a clinic's network folder), each
// with its own wand and pacemaker, against two wand simulators: the first
// workstation (this machine's host name) runs pacemaker 23807, the second
// (a process in a namespace of its own, under another host name) runs
// pacemaker 4242. The folder is reached once through two mounts, each with
// locks of its own (two bindfs mounts of one folder: locks that do not span
// machines), and once through one mount (locks every workstation sees).
// Both workstations run; neither tells, takes over, replaces or ends the
// other's temporary program; each finds its own again after a kill; a second
// run on one workstation is still refused.
#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "../gui/program_state.h"
#include "bind_mounts.h"
#include "cmdlog/journal_testing.h"
#include "commands/commands.h"
#include "platform/busy_indicator.h"
#include "platform/file_writes_testing.h"
#include "platform/text_table.h"
#include "shell/close_on_signals.h"
#include "shell/program_start.h"
#include "shell/splash_window.h"
#include "threshold/threshold_window.h"
#include "temporary_record_fixture.h"
#include "workstation_process.h"

namespace {

using namespace temporaryrecord;

constexpr int kOtherSerial = 4242;
const QString kOtherAwayText = QStringLiteral(
    "Pacemaker 4242 may still run its temporary program: place the wand over it and press Cancel to end it");
const QString kRefused = QStringLiteral(" and the wand: this program does not start");

// ---- A workstation in a process of its own

// The program as a clinician starts it, on the log root and wand it is
// given, with its answer to SIGTERM, SIGHUP and SIGINT. Every box is
// answered with its first button and written out ("BOX <text>", its lines
// joined by " | "); one told again at once is answered a moment later, as a
// clinician's Retry would be. "UP" once it is up with nothing of a program left running, or
// "REFUSED" when it did not start. Each line read on its input is done while
// the event loop runs, as in the program: "interrogate" interrogates the
// pacemaker under the wand ("INTERROGATED" once done); "program"
// interrogates it and starts its temporary program ("RUNNING", or "NOT
// RUNNING"); "start temporary" starts it with no interrogation first (the same answers);
// "start threshold" starts an amplitude threshold test with no interrogation first
// ("THRESHOLD STARTED"); "threshold" interrogates it and starts an amplitude threshold
// test ("STEP TAKEN" once its first step is accepted and logged, or "STEP NOT
// TAKEN"); "fail hold removal" makes the next removal of a log's hold fail
// with EIO, as a network folder's transient error ("ARMED"); "urgent" presses
// F4 ("URGENT DONE" once urgent programming is over, or taken to go once the
// link is free); "end" presses the temporary program's Cancel from the top
// of the event loop ("ENDING"), so what is said next is read while the end
// runs; "cancel <text>" has the boxes whose text begins with <text> answered
// with their second button from then on ("CANCELS"); "settle" says
// "SETTLED" once the link is free and nothing waits at the top of the event
// loop; "found" says "FOUND" once, besides, the wand's port is open and
// nothing is asked (else "NOT FOUND"); "quit" closes the program as the clinician does, parameters not
// saved; "write" programs the pacemaker in hand as Ctrl+P does ("WRITTEN" once
// the link is free again); "threshold end" presses the threshold test's End
// ("ENDING THRESHOLD"); "stop at <step> <how>" ends the run the next time a journal item
// reaches <step> (before-frame, after-answer, after-log-write,
// before-removal), as <how> says: "kill" (SIGKILL), "term" (SIGTERM) or
// "close" (the clinician's close) ("ARMED"). "ENDED <status>" once the event
// loop is over; its input closed ends it too. With PACER_CHILD_F4_AT in its
// environment, F4 is pressed at the first box whose text begins with it,
// which stands until then ("F4 AT BOX"); with PACER_CHILD_END_AT, the
// temporary program window's Cancel is pressed once the first box whose text
// begins with it is answered. With PACER_CHILD_STATE_HOME, the records it
// keeps on this computer are in that folder, as every run of one workstation
// finds them (else in a folder of its own).
TEST(WorkstationChild, DISABLED_RunsTheProgramAsTold) {
    const QByteArray root = qgetenv(kWorkstationChildRootVariable);
    if (root.isEmpty()) GTEST_SKIP() << "run by the log root tests only";
    if (const QByteArray stateHome = qgetenv("PACER_CHILD_STATE_HOME"); !stateHome.isEmpty())
        qputenv("XDG_STATE_HOME", stateHome);
    // The record found at this start is the one to see: nothing is cleared first.
    qputenv("PACER_LOG_ROOT", root);
    const auto say = [](const QString& line) {
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    };
    constexpr int kRetryAgainMs = 200;
    const QString saveQuestion = QString::fromStdString(numberedText(187)) + QStringLiteral(" ?");
    bool quitting = false;
    QString lastBox;
    QStringList cancelled;
    // F4 is pressed at the first box beginning with it.
    QString f4At = qEnvironmentVariable("PACER_CHILD_F4_AT");
    // The temporary program's Cancel is pressed once the first box beginning with it is answered.
    QString endAt = qEnvironmentVariable("PACER_CHILD_END_AT");
    QPointer<MainWindow> program;
    BoxScript boxes;
    boxes.answerFor = [&](const QString& text) -> std::optional<int> {
        // A box of several lines on one line of output.
        say(QStringLiteral("BOX ") +
            QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral(" | ")));
        if (!f4At.isEmpty() && text.startsWith(f4At) && program) {
            f4At.clear();
            // F4 as the clinician presses it: at a box about the log root it
            // closes the box with its least committing answer, which stands.
            QTest::keyClick(program.data(), Qt::Key_F4);
            say(QStringLiteral("F4 AT BOX"));
            return std::nullopt;
        }
        if (!endAt.isEmpty() && text.startsWith(endAt)) {
            endAt.clear();
            QTimer::singleShot(0, [] {
                if (FlatButton* cancel = flatButton(loadedWindow(QStringLiteral("tfrm")), "tempclc")) cancel->click();
            });
        }
        if (text == lastBox) pumpFor(kRetryAgainMs);
        lastBox = text;
        const bool cancel = std::any_of(cancelled.begin(), cancelled.end(),
                                        [&text](const QString& start) { return text.startsWith(start); });
        return (quitting && text == saveQuestion) || cancel ? 2 : 1;
    };
    MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
    const CloseOnSignals closeOnSignals;
    startProgram(program);
    const auto refused = [&] {
        return !program && !boxes.texts.isEmpty() && !isWindowLoaded(QStringLiteral("Fautosplash"));
    };
    const bool up = pumpUntil(
        [&] {
            return refused() || (program && program->activatedOnce() && wandLink().interfaceFound &&
                                 !isWindowLoaded(QStringLiteral("Fautosplash")) && !telemetry::linkBusy() &&
                                 !temporaryProgrammingRunning());
        },
        kWorkstationUpMs);
    if (refused()) {
        say(QStringLiteral("REFUSED"));
        return;
    }
    ASSERT_TRUE(up);
    say(QStringLiteral("UP"));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    std::string pending;
    QPointer<FlatButton> end;
    const auto run = [&](const std::string& command) {
        if (command == "interrogate") {
            interrogate();
            pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs);
            say(QStringLiteral("INTERROGATED"));
        }
        if (command == "program") {
            interrogate();
            pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs);
            say(programTemporaryFromMenu(*program, end, kStatusMs) ? QStringLiteral("RUNNING")
                                                                   : QStringLiteral("NOT RUNNING"));
        }
        if (command == "start threshold") {
            startAmplitudeThresholdTest(program.data());
            say(QStringLiteral("THRESHOLD STARTED"));
        }
        if (command == "start temporary") {
            say(programTemporaryFromMenu(*program, end, kStatusMs) ? QStringLiteral("RUNNING")
                                                                   : QStringLiteral("NOT RUNNING"));
        }
        if (command == "urgent" && program) {
            program->menuItem(QStringLiteral("ugp"))->trigger();
            say(QStringLiteral("URGENT DONE"));
        }
        if (command == "write") {
            ::program();
            pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs);
            say(QStringLiteral("WRITTEN"));
        }
        if (command == "threshold end") {
            if (auto* window = qobject_cast<ThresholdWindow*>(loadedWindow(QStringLiteral("Fthr"))))
                QTimer::singleShot(0, window->thrend, [end = QPointer<QAbstractButton>(window->thrend)] {
                    if (end) end->click();
                });
            say(QStringLiteral("ENDING THRESHOLD"));
        }
        if (command.starts_with("stop at ")) {
            const std::string rest = command.substr(8);
            const std::string step = rest.substr(0, rest.find(' '));
            const std::string how = rest.substr(rest.find(' ') + 1);
            const std::map<std::string, journal::Step> steps{{"before-frame", journal::Step::BeforeFrame},
                                                             {"after-answer", journal::Step::AfterAnswer},
                                                             {"after-log-write", journal::Step::AfterLogWrite},
                                                             {"before-removal", journal::Step::BeforeRemoval}};
            const journal::Step at = steps.at(step);
            journal::testing::watchSteps([at, how, &quitting, &program](journal::Step reached) {
                if (reached != at) return;
                journal::testing::watchSteps({});
                if (how == "kill") ::raise(SIGKILL);
                if (how == "term") ::raise(SIGTERM);
                if (how == "close")
                    QTimer::singleShot(0, [&quitting, &program] {
                        quitting = true;
                        if (program) program->close();
                    });
            });
            say(QStringLiteral("ARMED"));
        }
        if (command == "threshold") {
            interrogate();
            pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs);
            const Pacemaker inHand{appState().ModelCode, appState().PacerSerial};
            const int steps = countOf(logOf(inHand), kStepOk);
            startAmplitudeThresholdTest(program.data());
            const bool taken = pumpUntil(
                [&] { return countOf(logOf(inHand), kStepOk) == steps + 1 && !telemetry::linkBusy(); }, kStatusMs);
            say(taken ? QStringLiteral("STEP TAKEN") : QStringLiteral("STEP NOT TAKEN"));
        }
        if (command == "end" && end) {
            QTimer::singleShot(0, end.data(), [end] {
                if (end) end->click();
            });
            say(QStringLiteral("ENDING"));
        }
        if (command.starts_with("cancel ")) {
            cancelled << QString::fromStdString(command.substr(7));
            say(QStringLiteral("CANCELS"));
        }
        // Looked at from the event loop, never inside a wait of the program
        // that the command's own wait would hold up.
        const auto sayOnce = [&](std::function<bool()> holds, QString yes, QString no) {
            auto* poll = new QTimer(QCoreApplication::instance());
            QElapsedTimer since;
            since.start();
            QObject::connect(poll, &QTimer::timeout, poll, [poll, since, holds, yes, no, say] {
                const bool now = holds();
                if (!now && since.elapsed() < 2 * kStatusMs) return;
                say(now ? yes : no);
                poll->deleteLater();
                poll->stop();
            });
            poll->start(20);
        };
        if (command == "settle")
            sayOnce([] { return !telemetry::linkBusy() && topWorkWaiting() == 0; }, QStringLiteral("SETTLED"),
                    QStringLiteral("SETTLED"));
        if (command == "found")
            sayOnce(
                [] {
                    const SerialPort* port = wandLink().port;
                    return port && port->isOpen() && !telemetry::linkBusy() && topWorkWaiting() == 0 &&
                           waitsRunning() == 0;
                },
                QStringLiteral("FOUND"), QStringLiteral("NOT FOUND"));
        if (command == "fail hold removal") {
            file_writes_testing::failRenames([failed = false](const std::filesystem::path& from) mutable {
                if (failed || from.extension() != ".lock") return 0;
                failed = true;
                return EIO;
            });
            say(QStringLiteral("ARMED"));
        }
        if (command == "quit" && program) {
            quitting = true;
            program->close();
        }
    };
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[64];
        ssize_t n = 0;
        while ((n = ::read(STDIN_FILENO, buf, sizeof buf)) > 0) pending.append(buf, static_cast<std::size_t>(n));
        if (n == 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
        // One command at a time: what comes meanwhile waits for it.
        input.setEnabled(false);
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string command = pending.substr(0, end);
            pending.erase(0, end + 1);
            run(command);
        }
        if (n != 0) input.setEnabled(true);
    });
    const int status = QCoreApplication::exec();
    say(QStringLiteral("ENDED %1").arg(status));
    if (program) {
        if (program->port) program->port->close();
        delete program.data();
    }
    EXPECT_EQ(status, 0);
}

// A workstation of this machine's host name, or one in a namespace of its
// own under `hostName`. Its temporary files go into `temporary`: a killed
// run leaves them there.
void startWorkstation(WorkstationProcess& run, const std::filesystem::path& root, const WandSimProcess& wand,
                      const std::filesystem::path& temporary, const std::string& hostName = {}) {
    std::function<void()> inChild;
    if (!hostName.empty()) {
        inChild = [hostName] {
            if (::unshare(CLONE_NEWUTS) != 0 || ::sethostname(hostName.data(), hostName.size()) != 0) ::_exit(126);
        };
    }
    run.start(root, wand.portPath(), {{QStringLiteral("TMPDIR"), QString::fromStdString(temporary.string())}},
              std::move(inChild));
}

// ---- The shared folder

enum class Mounts : std::uint8_t {
    Two,  // two mounts of one folder, each with locks of its own
    One,  // one mount: a lock every workstation sees
};

std::string thisHostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

class SharedLogRoot : public ::testing::TestWithParam<Mounts> {
protected:
    void SetUp() override {
        if (const std::string why = whyNoHostNameOfItsOwn(); !why.empty())
            GTEST_SKIP() << "a second workstation needs a host name of its own (a UTS namespace): " << why;
        ASSERT_TRUE(folder_.isValid());
        const std::filesystem::path real = folder_.path().toStdString();
        first_ = second_ = real / "LogFiles";
        if (GetParam() == Mounts::Two) {
            if (const std::string why = BindMounts::unavailable(); !why.empty()) GTEST_SKIP() << why;
            std::filesystem::create_directories(real / "shared");
            for (const char* mount : {"first", "second"}) {
                std::string output;
                ASSERT_TRUE(mounts_.mount(real / "shared", real / mount, output)) << output;
            }
            first_ = real / "first" / "LogFiles";
            second_ = real / "second" / "LogFiles";
        }
        std::filesystem::create_directories(first_);
        std::filesystem::create_directories(second_);
        temporary_ = real / "temporary";
        std::filesystem::create_directories(temporary_);
        // Another host name than this machine's, one that is no file name as it is.
        secondHost_ = thisHostName() == "Ws2/.." ? "Ws3/.." : "Ws2/..";

        resetProgramState();
        wandOne_ = std::make_unique<WandSimProcess>(
            QStringList{"--model", QString::number(kModel), "--serial", QString::number(kSerial)});
        wandTwo_ = std::make_unique<WandSimProcess>(
            QStringList{"--model", QString::number(kModel), "--serial", QString::number(kOtherSerial)});
        ASSERT_TRUE(wandOne_->started() && wandTwo_->started());
        savedRoot_ = qgetenv("PACER_LOG_ROOT");
    }
    void TearDown() override {
        boxes_.answerFor = nullptr;
        for (WorkstationProcess* child : {&one_, &two_, &twoAgain_}) child->kill();
        for (const char* name : {"tfrm", "Fautosplash"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (program_) {
            if (program_->port) program_->port->close();
            delete program_.data();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        closeBusy();
        MainWindow::setCodePrompt(nullptr);
        qunsetenv("PACER_WAND_PORT");
        if (!savedRoot_.isNull()) qputenv("PACER_LOG_ROOT", savedRoot_);
        wandOne_.reset();
        wandTwo_.reset();
        resetProgramState();
        mounts_.unmountAll();
    }

    bool temporaryActive(WandSimProcess& wand) { return wand.ask({{"cmd", "temp"}}).value("active").toBool(); }

    // The first workstation started again in this process, on its mount and
    // its wand, as the clinician starts it; up once its wand is found, the
    // splash gone and the link free.
    bool firstStartsHere() {
        qputenv("PACER_LOG_ROOT", QByteArray::fromStdString(first_.string()));
        qputenv("PACER_WAND_PORT", wandOne_->portPath().toUtf8());
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
        startProgram(program_);
        const bool up = pumpUntil(
            [this] {
                return program_ && program_->activatedOnce() && wandLink().interfaceFound &&
                       !isWindowLoaded(QStringLiteral("Fautosplash")) && !telemetry::linkBusy();
            },
            3 * kStatusMs);
        if (program_) program_->setQuitOnExit(false);
        return up;
    }

    QTemporaryDir folder_;
    BindMounts mounts_;
    std::filesystem::path first_;      // the log root as the first workstation reaches it
    std::filesystem::path second_;     // as the second does
    std::filesystem::path temporary_;  // the child runs' temporary files
    std::string secondHost_;
    QByteArray savedRoot_;
    std::unique_ptr<WandSimProcess> wandOne_;  // the first workstation's, over 23807
    std::unique_ptr<WandSimProcess> wandTwo_;  // the second's, over 4242
    WorkstationProcess one_;                   // the first workstation, in a process of its own
    WorkstationProcess two_;                   // the second
    WorkstationProcess twoAgain_;              // the second, started again
    BoxScript boxes_;
    QPointer<MainWindow> program_;  // the first, started again here
};

// The second workstation is up first; the first starts and runs 23807's
// temporary program; the second then runs 4242's. The first is killed and
// started again while 4242's runs: it tells of 23807 alone, ends its program
// over its own wand and can start it again; 4242's runs on. The second is
// killed and started again while 23807's runs: it tells of 4242 alone, ends
// it and can start it again; 23807's runs on. A second run on the second
// workstation is refused.
TEST_P(SharedLogRoot, EachWorkstationKeepsItsOwnTemporaryProgram) {
    startWorkstation(two_, second_, *wandTwo_, temporary_, secondHost_);
    ASSERT_TRUE(two_.said("UP", kWorkstationUpMs)) << two_.seen();
    startWorkstation(one_, first_, *wandOne_, temporary_);
    ASSERT_TRUE(one_.said("UP", kWorkstationUpMs)) << "the first workstation did not start: " << one_.seen();
    one_.tell("program");
    ASSERT_TRUE(one_.said("RUNNING", 2 * kStatusMs)) << one_.seen();
    ASSERT_TRUE(temporaryActive(*wandOne_));
    two_.tell("program");
    ASSERT_TRUE(two_.said("RUNNING", 2 * kStatusMs)) << two_.seen();
    ASSERT_TRUE(temporaryActive(*wandTwo_));

    // The first workstation killed and started again.
    one_.kill();
    boxes_.answerFor = [](const QString& text) -> std::optional<int> {
        return text.contains(QLatin1String("may still run its temporary program")) ? std::optional<int>(1)
                                                                                   : std::nullopt;
    };
    ASSERT_TRUE(firstStartsHere()) << boxes_.texts.join('|').toStdString();
    ASSERT_TRUE(pumpUntil([&] { return boxes_.texts.contains(kAwayText); }, 3 * kStatusMs))
        << boxes_.texts.join('|').toStdString();
    ASSERT_TRUE(pumpUntil([&] { return !temporaryActive(*wandOne_); }, 2 * kStatusMs))
        << boxes_.texts.join('|').toStdString();
    ASSERT_TRUE(pumpUntil([] { return !temporaryProgrammingRunning() && !telemetry::linkBusy(); }, kStatusMs));
    EXPECT_TRUE(boxes_.texts.filter(QStringLiteral("4242")).isEmpty()) << boxes_.texts.join('|').toStdString();
    EXPECT_TRUE(temporaryActive(*wandTwo_));
    // Its own pacemaker's program can be started again.
    interrogate();
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
    QPointer<FlatButton> end;
    ASSERT_TRUE(programTemporaryFromMenu(*program_, end, kStatusMs)) << boxes_.texts.join('|').toStdString();
    ASSERT_TRUE(temporaryActive(*wandOne_));

    // The second workstation killed and started again while 23807's program runs.
    two_.kill();
    startWorkstation(twoAgain_, second_, *wandTwo_, temporary_, secondHost_);
    ASSERT_TRUE(twoAgain_.said("UP", kWorkstationUpMs)) << twoAgain_.seen();
    EXPECT_TRUE(twoAgain_.boxes().contains(kOtherAwayText)) << twoAgain_.seen();
    EXPECT_TRUE(twoAgain_.boxes().filter(QStringLiteral("23807")).isEmpty()) << twoAgain_.seen();
    EXPECT_FALSE(temporaryActive(*wandTwo_));
    EXPECT_TRUE(temporaryActive(*wandOne_));
    EXPECT_TRUE(temporaryProgrammingRunning());
    // Its own pacemaker's program can be started again.
    twoAgain_.tell("program");
    ASSERT_TRUE(twoAgain_.said("RUNNING", 2 * kStatusMs)) << twoAgain_.seen();
    EXPECT_TRUE(temporaryActive(*wandTwo_));
    EXPECT_TRUE(temporaryActive(*wandOne_));

    // A second run on the second workstation.
    startWorkstation(two_, second_, *wandTwo_, temporary_, secondHost_);
    ASSERT_TRUE(two_.said("REFUSED", kWorkstationUpMs)) << two_.seen();
    EXPECT_EQ(two_.boxes(), QStringList{QStringLiteral("Another program is using the log folder ") +
                                        QString::fromStdString(second_.string()) + kRefused});
    EXPECT_TRUE(twoAgain_.running());
}

INSTANTIATE_TEST_SUITE_P(Workstations, SharedLogRoot, ::testing::Values(Mounts::Two, Mounts::One),
                         [](const auto& info) {
                             return std::string(info.param == Mounts::Two ? "TwoMountsLocksDoNotSpan"
                                                                          : "OneMountLocksSpan");
                         });

}  // namespace
