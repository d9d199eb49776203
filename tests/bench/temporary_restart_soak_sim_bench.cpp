// Soak of a program killed while a pacemaker runs its temporary program,
// against the wand simulator (model 28, serial 23807). Each round a child run
// of this binary starts the program, interrogates and starts a temporary
// program through its window, and is killed (SIGKILL) at a random moment of
// it: starting (right after Program), active, ending (after Cancel, in the
// pause or while the end's acknowledgement is awaited) or away (the wand slid
// over pacemaker 777 and back). The program is then started again here, with
// the pacemaker still in its program when the kill left it so, and the
// program's end is taken as the program offers it. A break is:
//  - a start that does not tell: the pacemaker ran its program when the
//    program started, and no box said so;
//  - an end logged that the pacemaker did not acknowledge: more "Temporary
//    Programming End" entries in its log this round than end frames it took;
//  - a read or write of the pacemaker before its program's end;
//  - the program still running in the pacemaker at the end of the round, or
//    the record left on disk.
// Not part of the test suite (a round takes a few seconds).
//
// Usage: temporary_restart_soak_sim_bench [--rounds N] [--seed N] [--no-load]
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "../gui/command_test_support.h"
#include "../gui/program_state.h"
#include "cmdlog/cmdlog_path.h"
#include "commands/commands.h"
#include "cpu_load.h"
#include "link/link.h"
#include "model/app_state.h"
#include "platform/log_root.h"
#include "platform/text_display.h"
#include "platform/window_registry.h"
#include "services/services.h"
#include "services/temporary_record_format.h"
#include "services/temporary_record_keeper.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/wiring.h"
#include "window_on_sim.h"

namespace {

using namespace commandtest;

constexpr int kModel = 28;
constexpr int kSerial = 23807;
constexpr int kStartUpMs = 15000;
constexpr int kRoundMs = 30000;
const QString kAway = QStringLiteral("may still run its temporary program");
const QString kOffer = QStringLiteral("under the wand runs a temporary program: end it now?");
const QString kTempError = QStringLiteral("Temporary programming Error");
const std::string kEnd = "Temporary Programming End";

enum class Moment { Starting, Active, Ending, Away };
const char* const kMomentNames[] = {"starting", "active", "ending", "away"};

int endsLogged() {
    const auto name = logNameFor(kModel, kSerial);
    if (!name) return 0;
    int n = 0;
    for (const auto& rec : readLogFile(withExtension(logFileBase(logRoot(), *name), kExtCmdLog), kCmdLogRecNLen).records)
        n += entryText(rec) == kEnd ? 1 : 0;
    return n;
}

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// ---- The child: the program as a clinician runs it, until it is killed.
int runChild(Moment moment) {
    BoxScript boxes;
    boxes.answerFor = [](const QString& text) -> std::optional<int> {
        if (text == kTempError) return 2;
        return 1;
    };
    MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
    auto w = std::make_unique<MainWindow>();
    w->setQuitOnExit(false);
    w->load();
    w->onActivated();
    w->show();
    if (!pumpUntil([] { return wandLink().interfaceFound && !telemetry::linkBusy(); }, kStartUpMs)) return 3;
    interrogate();
    if (!pumpUntil([] { return !telemetry::linkBusy() && appState().PacerSerial == kSerial; }, kStartUpMs)) return 4;
    FlatButton* program = nullptr;
    FlatButton* end = nullptr;
    if (!openTemporaryProgrammingFromMenu(*w, program, end)) return 5;
    const QPointer<FlatButton> cancel = end;
    program->click();
    if (moment == Moment::Starting) {
        say("CLICKED");
        pumpFor(kRoundMs);
        return 0;
    }
    if (!pumpUntil([&] { return cancel && cancel->isEnabled() && cancel->caption() == QStringLiteral("Cancel"); },
                   kStartUpMs))
        return 6;
    say("ACTIVE");
    if (moment == Moment::Ending) {
        cancel->click();
        say("CANCELLED");
    }
    if (moment == Moment::Away) {
        if (!pumpUntil([&] { return boxes.texts.filter(kAway).size() == 1 && !telemetry::linkBusy(); }, kRoundMs))
            return 7;
        say("AWAY");
    }
    pumpFor(kRoundMs);
    return 0;
}

// ---- The soak itself.
struct Counts {
    int rounds = 0;
    int runningAtStart = 0;
    int untold = 0;
    int unacknowledgedEnds = 0;
    int reachedBeforeEnd = 0;
    int leftRunning = 0;
    int recordLeft = 0;
    int childFailed = 0;
};

bool waitForLine(QProcess& child, const char* line, int ms) {
    QElapsedTimer t;
    t.start();
    QByteArray out;
    while (t.elapsed() < ms) {
        if (child.waitForReadyRead(20)) out += child.readAllStandardOutput();
        if (out.contains(line)) return true;
        if (child.state() == QProcess::NotRunning) return false;
    }
    return false;
}

// Names of the frames the simulator took since `seq`, in order ("lone" for
// the lone end byte).
QStringList received(WandSimProcess& sim, int seq) {
    QStringList names;
    for (const auto& f : sim.received(seq)) {
        const QJsonObject o = f.toObject();
        names << (o.value("type").isNull() ? QStringLiteral("lone") : o.value("name").toString());
    }
    return names;
}

bool reachesPacemaker(const QString& name) {
    static const QStringList kNot = {"lone",           "cmd_identify",     "cmd_temp_end",   "cmd_temp_end_dual",
                                     "cmd_stop",       "cmd_stop_confirm", "cmd_gain_up",    "cmd_gain_down",
                                     "cmd_iface_battery", "cmd_iface_version", ""};
    return !kNot.contains(name);
}

void oneRound(WandSimProcess& sim, Moment moment, int delayMs, Counts& c) {
    ++c.rounds;
    const int seqAtRound = sim.ask({{"cmd", "received"}, {"since", 1 << 30}}).value("last_seq").toInt();
    const int endsBefore = endsLogged();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PACER_LOG_ROOT"), QString::fromStdString(logRoot().string()));
    env.insert(QStringLiteral("PACER_WAND_PORT"), sim.portPath());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--child"), QString::fromLatin1(kMomentNames[static_cast<int>(moment)])});
    const char* cue = moment == Moment::Starting ? "CLICKED"
                      : moment == Moment::Ending ? "CANCELLED"
                      : moment == Moment::Away   ? "ACTIVE"
                                                 : "ACTIVE";
    bool ready = child.waitForStarted(5000) && waitForLine(child, cue, kRoundMs);
    if (ready && moment == Moment::Away) {
        sim.ask({{"cmd", "place"}, {"model", 11}, {"serial", 777}});
        ready = waitForLine(child, "AWAY", kRoundMs);
    }
    if (!ready) ++c.childFailed;
    QThread::msleep(static_cast<unsigned long>(delayMs));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished(5000);
    sim.ask({{"cmd", "place"}, {"model", kModel}, {"serial", kSerial}});

    // The program started again beside whatever the pacemaker runs.
    const bool runningAtStart = sim.ask({{"cmd", "temp"}, {"serial", kSerial}}).value("active").toBool();
    c.runningAtStart += runningAtStart ? 1 : 0;
    const int seqAtStart = sim.ask({{"cmd", "received"}, {"since", 1 << 30}}).value("last_seq").toInt();
    resetProgramState();
    BoxScript boxes;
    boxes.answerFor = [](const QString& text) -> std::optional<int> {
        if (text.contains(kAway) || text.contains(kOffer)) return 1;
        return 2;
    };
    std::unique_ptr<MainWindow> w;
    if (startMainWindowOnSim(w, sim, kStartUpMs)) {
        const auto programOver = [&] {
            return !sim.ask({{"cmd", "temp"}, {"serial", kSerial}}).value("active").toBool() &&
                   !temporaryProgrammingRunning() && !telemetry::linkBusy();
        };
        // A record away from the wand is ended by the first command: the
        // clinician interrogates, as after any start.
        if (!pumpUntil(programOver, 4000)) {
            interrogate();
            pumpUntil(programOver, kRoundMs);
        }
    }
    const bool told = !boxes.texts.filter(kAway).isEmpty() || !boxes.texts.filter(kOffer).isEmpty();
    if (runningAtStart && !told) ++c.untold;
    const QStringList sinceStart = received(sim, seqAtStart);
    const int endAt = static_cast<int>(sinceStart.indexOf(QStringLiteral("cmd_temp_end")));
    if (runningAtStart)
        for (int k = 0; k < (endAt < 0 ? sinceStart.size() : endAt); ++k)
            if (reachesPacemaker(sinceStart[k])) {
                ++c.reachedBeforeEnd;
                break;
            }
    const int endsTaken = static_cast<int>(received(sim, seqAtRound).count(QStringLiteral("cmd_temp_end")));
    if (endsLogged() - endsBefore > endsTaken) ++c.unacknowledgedEnds;
    if (sim.ask({{"cmd", "temp"}, {"serial", kSerial}}).value("active").toBool()) ++c.leftRunning;
    if (std::filesystem::exists(services::thisWorkstationsTempRecord())) ++c.recordLeft;
    boxes.answerFor = [](const QString&) -> std::optional<int> { return 2; };
    for (const char* name : {"tfrm", "frmPinfo"})
        if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    BusyWindow::unload();
    closeMainWindowOnSim(w);
    // Whatever a break left, the next round starts with no program running.
    if (sim.ask({{"cmd", "temp"}, {"serial", kSerial}}).value("active").toBool())
        sim.ask({{"cmd", "temp_end_by_pacemaker"}, {"serial", kSerial}});
    std::filesystem::remove(services::thisWorkstationsTempRecord());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0) {
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        useDesignFaceMetrics();
        wireProgram();
        for (int m = 0; m < 4; ++m)
            if (std::strcmp(argv[2], kMomentNames[m]) == 0) return runChild(static_cast<Moment>(m));
        return 2;
    }
    int rounds = 100;
    unsigned seed = 51;
    bool load = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (a == "--seed" && i + 1 < argc) {
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--no-load") {
            load = false;
        } else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--seed N] [--no-load]\n", argv[0]);
            return 2;
        }
    }
    QTemporaryDir root;
    qputenv("PACER_LOG_ROOT", root.path().toUtf8());
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    useDesignFaceMetrics();
    wireProgram();
    WandSimProcess sim({"--model", QString::number(kModel), "--serial", QString::number(kSerial)});
    if (!sim.started()) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    std::printf("%d rounds, %s, seed %u\n", rounds, load ? "two busy loops per core" : "no load", seed);
    std::fflush(stdout);
    const CpuLoad cpu(load);
    std::mt19937 random(seed);
    Counts c;
    int perMoment[4] = {};
    QElapsedTimer clock;
    clock.start();
    for (int r = 0; r < rounds; ++r) {
        const auto moment = static_cast<Moment>(random() % 4);
        const int delay = static_cast<int>(random() % (moment == Moment::Ending ? 1200 : 400));
        ++perMoment[static_cast<int>(moment)];
        oneRound(sim, moment, delay, c);
        if ((r + 1) % 10 == 0) {
            std::printf("  %d rounds, %.0f s\n", r + 1, static_cast<double>(clock.elapsed()) / 1000.0);
            std::fflush(stdout);
        }
    }
    std::printf("\n%d rounds in %.0f s (starting %d, active %d, ending %d, away %d)\n", c.rounds,
                static_cast<double>(clock.elapsed()) / 1000.0, perMoment[0], perMoment[1], perMoment[2], perMoment[3]);
    std::printf("  pacemaker still in its program at the start: %d\n", c.runningAtStart);
    std::printf("  (child runs that did not reach their moment: %d)\n", c.childFailed);
    std::printf("breaks:\n");
    std::printf("  a start that did not tell:               %d\n", c.untold);
    std::printf("  an end logged that was not acknowledged: %d\n", c.unacknowledgedEnds);
    std::printf("  the pacemaker reached before its end:    %d\n", c.reachedBeforeEnd);
    std::printf("  the program left running:                %d\n", c.leftRunning);
    std::printf("  the record left on disk:                 %d\n", c.recordLeft);
    const int breaks = c.untold + c.unacknowledgedEnds + c.reachedBeforeEnd + c.leftRunning + c.recordLeft;
    std::printf("total breaks: %d\n", breaks);
    return breaks == 0 ? 0 : 1;
}
