// Soak of who holds the link, against the wand simulator with the CPU loaded
// (two busy loops per core at this program's own priority, started once the
// simulator and the program are up and stopped at the end of each part). Five
// parts, each run through the main window:
//  - temporary programs on model 28: Tools / Temporary programming, Program,
//    the program held active for longer than the stream's watchdog, Cancel;
//  - threshold steps on model 21 (ventricular amplitude): the wand reports
//    "Communication Lost", the box is answered Retry, the pacemaker accepts
//    the first-step frame again;
//  - urgent programming (F4) on model 28 200-1500 ms after a temporary program
//    became active: the program's end goes to the pacemaker first;
//  - the wand pulled on model 28 while a temporary program is active, or
//    50-400 ms after Cancel (in the pause before the end frame): the
//    lost-link box is answered with the wand plugged back and Retry, and the
//    program is ended once the interface is found again;
//  - the same pulls, half of them put back over another pacemaker (model 11
//    serial 777, or model 28 serial 4242): the pacemaker under the wand is
//    identified, gets no end, and the user is told where the wand belongs;
//    the wand then goes back over the program's pacemaker and Cancel ends it.
// It counts the breaks: a lost-link box, a temporary program not ended (no end
// frame acknowledged and logged, or the pacemaker still running it), and a
// "Threshold Error" after a step the pacemaker accepted; beside an urgent
// programming: a failure box (an error, a result unknown, a lost link), the
// temporary program still running, no "Urgent Programming OK:" entry, the
// urgent request ahead of the end frame; after a pulled wand: a "Temporary
// programming Error", the lost-link box later than 2 s after the pull (or
// never), the program still running 8 s after Retry, no end entry, any other
// box; with another pacemaker under the wand: an end logged in a
// pacemaker's log that it did not acknowledge, the record of the program
// cleared while its pacemaker still runs it, a press without effect or word.
// After a break the link is found again and the part goes on. The counts
// must all be 0.
// Not part of the test suite: the full run takes well over an hour.
//
// Usage: link_hold_soak_sim_bench [--rounds N] [--quick] [--part temporary|threshold|urgent|pull|away]
//          [--no-load] [--click any|receive] [--active-ms MS] [--reply-ms MS] [--seed N]
//   --rounds N     rounds of each part (200; the pulled wand's parts 100)
//   --quick        30 rounds of each part
//   --part         run one part only
//   --no-load      no busy loops
//   --click        when Program is clicked: at a random moment (any, the
//                  default) or while a receive event is being handled (receive)
//   --active-ms    how long each temporary program stays active (5000)
//   --reply-ms     the threshold pacemaker's answering delay (90, as a
//                  pacemaker answered where the fault was seen; the
//                  simulator's own default is 40)
//   --seed N       the random moments' seed (printed)
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../gui/command_test_support.h"
#include "cpu_load.h"
#include "../gui/program_state.h"
#include "cmdlog/cmdlog_file.h"
#include "cmdlog/cmdlog_path.h"
#include "model/model_catalogue.h"
#include "platform/log_root.h"
#include "command_log_mark.h"
#include "commands/commands.h"
#include "link/discovery.h"
#include "link/exchange.h"
#include "link/link_state.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "../gui/event_pump.h"
#include "platform/flat_button.h"
#include "platform/serial_port.h"
#include "platform/text_display.h"
#include "platform/window_registry.h"
#include "services/services.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/wiring.h"
#include "threshold/threshold.h"
#include "threshold/threshold_window.h"
#include "wand_sim_process.h"
#include "window_on_sim.h"

namespace {

using commandtest::BoxScript;

constexpr int kStartUpMs = 15000;  // Python and the program start slowly on a loaded machine
constexpr int kStatusMs = 5000;
constexpr int kStreamPeriodMs = 99;
const QString kLinkLostText = QStringLiteral("Interface connection lost, please check connection");
const QString kCommunicationLost = QStringLiteral("Communication Lost");
const QString kThresholdError = QStringLiteral("Threshold Error");
const QString kInterfaceNotFound = QStringLiteral("Interface not Found");
const QString kTemporaryError = QStringLiteral("Temporary programming Error");
constexpr int kTypeUrgent = 11;
constexpr int kTypeTempEnd = 26;

struct Options {
    int rounds = 200;
    bool roundsGiven = false;  // by --rounds or --quick: also the pulled wand's part's count
    bool temporary = true;
    bool threshold = true;
    bool urgent = true;
    bool pull = true;
    bool away = true;
    bool load = true;
    bool clickDuringReceive = false;
    int activeMs = 5000;
    int replyMs = 90;
    unsigned seed = 0;
};

bool parse(int argc, char** argv, Options& o) {
    o.seed = static_cast<unsigned>(std::random_device{}());
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--rounds" && hasValue) {
            o.rounds = std::atoi(argv[++i]);
            o.roundsGiven = true;
        } else if (a == "--quick") {
            o.rounds = 30;
            o.roundsGiven = true;
        } else if (a == "--part" && hasValue) {
            const std::string part = argv[++i];
            if (part != "temporary" && part != "threshold" && part != "urgent" && part != "pull" && part != "away")
                return false;
            o.temporary = part == "temporary";
            o.threshold = part == "threshold";
            o.urgent = part == "urgent";
            o.pull = part == "pull";
            o.away = part == "away";
        } else if (a == "--no-load") {
            o.load = false;
        } else if (a == "--click" && hasValue) {
            const std::string how = argv[++i];
            if (how != "any" && how != "receive") return false;
            o.clickDuringReceive = how == "receive";
        } else if (a == "--active-ms" && hasValue) {
            o.activeMs = std::atoi(argv[++i]);
        } else if (a == "--reply-ms" && hasValue) {
            o.replyMs = std::atoi(argv[++i]);
        } else if (a == "--seed" && hasValue) {
            o.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else {
            return false;
        }
    }
    return o.rounds > 0 && o.activeMs > 0 && o.replyMs >= 0;
}

int pullRounds(const Options& o) { return o.roundsGiven ? o.rounds : 100; }

// The simulator playing one pacemaker and the main window on its port, the
// pacemaker interrogated; every box answered by the part's own rule
// (answerFirst) when it has one, else "Communication Lost" Retry and every
// other box Cancel. After a lost link the soak searches for the wand itself,
// once the pacemaker no longer runs what kept the stream away.
struct Session {
    BoxScript boxes;
    std::unique_ptr<WandSimProcess> sim;
    std::unique_ptr<MainWindow> window;
    std::optional<CommandLogMark> log;  // the entries of this session's pacemaker
    bool ready = false;
    QString failure;  // why the session is not ready
    // The last "Communication Lost" was asked (and its Retry run) inside a
    // wait nested below the soak's own.
    bool retryNested = false;
    // A part's own answer to a box, asked first; none: the rule above answers.
    std::function<std::optional<int>(const QString& text)> answerFirst;

    Session(int model, QStringList simArgs) {
        boxes.answerFor = [this](const QString& text) -> std::optional<int> {
            if (answerFirst)
                if (const std::optional<int> answer = answerFirst(text)) return answer;
            if (text == kCommunicationLost) retryNested = QThread::currentThread()->loopLevel() > 1;
            // The search may start while the pacemaker's last status still
            // stands in the stream's place: it is tried again a few times.
            if (text.startsWith(kInterfaceNotFound)) return ++searches_ <= kSearches ? 1 : 2;
            return text == kCommunicationLost ? 1 : 2;
        };
        resetProgramState();
        simArgs << "--model" << QString::number(model);
        sim = std::make_unique<WandSimProcess>(simArgs);
        if (!sim->started()) {
            failure = "the simulator did not start";
            return;
        }
        if (!startMainWindowOnSim(window, *sim, kStartUpMs)) {
            failure = "the program did not find the simulator";
            return;
        }
        ready = interrogated(model);
        if (!ready) failure = "the pacemaker was not interrogated: " + boxes.texts.join('|');
        log.emplace();
    }
    ~Session() {
        closeWindows({"tfrm", "Fthr"});
        BusyWindow::unload();
        closeMainWindowOnSim(window);
        sim.reset();
        resetProgramState();
    }

    // Interrogated, tried again a few times: on a loaded machine the odd
    // exchange fails (its box is answered Cancel).
    bool interrogated(int model) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            interrogate();
            if (appState().ModelCode == model && appState().commandState.pacemakerCommands)
                return pumpUntil([] { return !BusyWindow::isShown(); }, kStatusMs);
        }
        return false;
    }
    // The link searched for again after a loss, as the lost-link box's Retry does.
    bool reconnect() {
        searches_ = 0;
        if (!wandLink().port || !wandLink().port->isOpen()) searchForInterface();
        return wandLink().port && wandLink().port->isOpen() &&
               pumpUntil([] { return !BusyWindow::isShown(); }, kStatusMs);
    }
    int logCount(const std::string& text) const { return log ? log->count(text) : 0; }
    bool streamBack() { return sim->streamGoesOn(2, kStatusMs); }
    bool lostLinkShown(qsizetype from) const { return boxes.texts.mid(from).contains(kLinkLostText); }
    bool commandsEnabled() const { return window->tbLvprg->isEnabled(); }
    // The simulated pacemaker runs a temporary program.
    bool temporaryActive() { return sim->ask({{"cmd", "temp"}}).value("active").toBool(); }
    // The types of the requests the simulator received after record `seq`, in order.
    std::vector<int> typesSince(int seq) {
        std::vector<int> types;
        for (const auto& f : sim->received(seq)) types.push_back(f.toObject().value("type").toInt());
        return types;
    }
    // Tools / Temporary programming: its window, none when the item is off.
    QWidget* openTemporaryWindow() {
        QAction* item = window->menuItem(QStringLiteral("tbtemp"));
        if (!item || !item->isEnabled()) return nullptr;
        item->trigger();
        return loadedWindow(QStringLiteral("tfrm"));
    }
    static void closeWindows(std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // After a break on model 28: the temporary program ended by the pacemaker
    // itself (the program sent no end), the wand plugged in (a no-op unless
    // pulled), the window closed, the link searched for again, the pacemaker
    // interrogated.
    bool recoverTemporary() {
        sim->plug();
        sim->ask({{"cmd", "temp_end_by_pacemaker"}});
        closeWindows({"tfrm"});
        return reconnect() && interrogated(28);
    }

private:
    static constexpr int kSearches = 3;
    int searches_ = 0;
};

struct TemporaryCounts {
    int rounds = 0;
    int lostLink = 0;
    int notEnded = 0;
    int notStarted = 0;  // no active status within the time: not one of the breaks, reported beside them
    int nestedClicks = 0;
};

TemporaryCounts soakTemporaryPrograms(const Options& o, std::mt19937& random) {
    TemporaryCounts c;
    Session s(28, {});
    if (!s.ready) {
        std::fprintf(stderr, "temporary programming: %s\n", qPrintable(s.failure));
        return c;
    }
    // Spread over three stream periods: the round begins in step with the
    // stream, and not every stream frame brings a receive event of its own.
    std::uniform_int_distribution<int> phase(0, 3 * kStreamPeriodMs);
    QPointer<QWidget> temp;
    const auto openWindow = [&] {
        temp = s.openTemporaryWindow();
        return temp != nullptr;
    };
    // After a break: the link found again, the window opened again.
    const auto recover = [&] { return s.recoverTemporary() && openWindow(); };
    if (!openWindow()) return c;
    // The load starts once the simulator and the program are up: Python
    // starts slowly on a loaded machine.
    const CpuLoad load(o.load);
    for (int round = 0; round < o.rounds; ++round) {
        FlatButton* program = flatButton(temp, "tempprg");
        FlatButton* end = flatButton(temp, "tempclc");
        if (!program || !end ||
            !pumpUntil([&] { return program->isEnabled() && end->caption() == QStringLiteral("Exit"); }, kStatusMs)) {
            if (!recover()) break;
            continue;
        }
        ++c.rounds;
        const qsizetype boxesBefore = s.boxes.texts.size();
        const int endsBefore = s.logCount("Temporary Programming End");
        if (o.clickDuringReceive) {
            c.nestedClicks += clickDuringReceiveEvent(program) ? 1 : 0;
        } else {
            // A user's click comes through the event loop, into whichever
            // loop runs at that moment (also one nested in the program's own
            // handling of the stream), never only between two of the
            // program's handlers as a click from here would.
            bool clicked = false;
            const int outer = QThread::currentThread()->loopLevel() + 1;
            QTimer::singleShot(phase(random), program, [&] {
                clicked = true;
                c.nestedClicks += QThread::currentThread()->loopLevel() > outer ? 1 : 0;
                program->click();
            });
            pumpUntil([&] { return clicked; }, kStatusMs);
        }
        if (!pumpUntil([&] { return end->caption() == QStringLiteral("Cancel"); }, kStatusMs)) {
            ++c.notStarted;
            if (s.lostLinkShown(boxesBefore)) ++c.lostLink;
            if (!recover()) break;
            continue;
        }
        pumpUntil([&] { return end->caption() != QStringLiteral("Cancel") || s.boxes.texts.size() > boxesBefore; },
                  o.activeMs);
        const bool lost = s.lostLinkShown(boxesBefore);
        if (lost) ++c.lostLink;
        const int seq = s.sim->lastSeq();
        if (end->caption() == QStringLiteral("Cancel")) end->click();
        const bool logged =
            pumpUntil([&] { return s.logCount("Temporary Programming End") == endsBefore + 1; }, kStatusMs);
        bool acknowledged = false;
        for (const auto& f : s.sim->received(seq))
            if (f.toObject().value("type").toInt() == 26 &&
                f.toObject().value("reply").toString().startsWith(QStringLiteral("04 01 1A")))
                acknowledged = true;
        const bool stillRunning = s.sim->ask({{"cmd", "temp"}}).value("active").toBool();
        if (!logged || !acknowledged || stillRunning) ++c.notEnded;
        if (lost || !logged || !acknowledged || stillRunning) {
            std::fprintf(stderr, "round %d: %s%s%s%s\n", round, lost ? "lost link; " : "",
                         logged ? "" : "no end logged; ", acknowledged ? "" : "no end acknowledged; ",
                         stillRunning ? "pacemaker still running the temporary program" : "");
            if (!recover()) break;
            continue;
        }
        s.streamBack();
    }
    return c;
}

struct ThresholdCounts {
    int rounds = 0;
    int lostLink = 0;
    int errorAfterAccepted = 0;
    int errorAfterNestedRetry = 0;  // of those: the Retry was answered inside a nested wait
    int nestedRetries = 0;
    int failedStarts = 0;  // the test's Start not accepted: reported beside the breaks
    int notAnswered = 0;   // the first-step frame never acknowledged by the pacemaker: not a break of the program
};

ThresholdCounts soakThresholdSteps(const Options& o, std::mt19937& random) {
    ThresholdCounts c;
    Session s(21, {"--reply-delay-ms", QString::number(o.replyMs)});
    if (!s.ready) {
        std::fprintf(stderr, "threshold test: %s\n", qPrintable(s.failure));
        return c;
    }
    std::uniform_int_distribution<int> phase(0, 3 * kStreamPeriodMs);
    QPointer<ThresholdWindow> win;
    int accepted = 0;
    // The test started (its first step accepted) in a new threshold window.
    const auto startOnce = [&] {
        if (QWidget* open = loadedWindow(QStringLiteral("Fthr"))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        s.window->menuItem(QStringLiteral("tbthresh"))->trigger();
        win = qobject_cast<ThresholdWindow*>(loadedWindow(QStringLiteral("Fthr")));
        if (!win) return false;
        win->cmbChamber->setCurrentIndex(1);
        win->thropamp->click();
        accepted = s.logCount("Threshold  OK:");
        win->thrstart->click();
        return pumpUntil([&] { return s.logCount("Threshold  OK:") > accepted && win->thrstart->isEnabled(); },
                         kStatusMs);
    };
    const auto startTest = [&] {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (startOnce()) return true;
            ++c.failedStarts;
        }
        return false;
    };
    if (!startTest()) return c;
    const CpuLoad load(o.load);
    for (int round = 0; round < o.rounds; ++round) {
        if (!win || !thresholdTestRunning() || !win->thrstart->isEnabled()) {
            s.reconnect();
            if (!s.interrogated(21) || !startTest()) break;
        }
        ++c.rounds;
        const qsizetype boxesBefore = s.boxes.texts.size();
        accepted = s.logCount("Threshold  OK:");
        const int errors = s.logCount("Threshold Error");
        const int seq = s.sim->lastSeq();
        pumpFor(phase(random));
        s.sim->ask({{"cmd", "event"}, {"name", "comm_lost"}});
        QJsonObject step;
        pumpUntil(
            [&] {
                for (const auto& f : s.sim->received(seq))
                    if (f.toObject().value("type").toInt() == 27) step = f.toObject();
                return !step.isEmpty() &&
                       (s.logCount("Threshold  OK:") > accepted || s.logCount("Threshold Error") > errors ||
                        s.boxes.texts.mid(boxesBefore).contains(kThresholdError));
            },
            kStatusMs);
        const bool pacemakerAccepted = step.value("reply").toString().startsWith(QStringLiteral("04 01 1B"));
        const bool error =
            s.logCount("Threshold Error") > errors || s.boxes.texts.mid(boxesBefore).contains(kThresholdError);
        const bool lost = s.lostLinkShown(boxesBefore);
        // Whether "Communication Lost" (the first box of the round) and its Retry ran nested.
        const bool nested = s.boxes.texts.size() > boxesBefore && s.retryNested;
        if (nested) ++c.nestedRetries;
        if (lost) ++c.lostLink;
        if (!pacemakerAccepted) ++c.notAnswered;
        if (pacemakerAccepted && error) {
            ++c.errorAfterAccepted;
            if (nested) ++c.errorAfterNestedRetry;
        }
        if (lost || error || !pacemakerAccepted)
            std::fprintf(stderr, "round %d: %s%s%s%s\n", round, lost ? "lost link; " : "",
                         error ? "Threshold Error; " : "", pacemakerAccepted ? "" : "no acceptance seen; ",
                         nested ? "Retry inside a nested wait" : "Retry at the top of the event loop");
        pumpUntil([&] { return win && win->thrstart->isEnabled(); }, kStatusMs);
    }
    return c;
}

// On model 28: the temporary window opened afresh, Program clicked, until the
// window's end button shows Cancel and the simulated pacemaker runs the
// program. `end` gets the window's end button.
bool startTemporaryProgram(Session& s, QPointer<FlatButton>& end) {
    Session::closeWindows({"tfrm"});
    QWidget* temp = s.openTemporaryWindow();
    FlatButton* program = flatButton(temp, "tempprg");
    end = flatButton(temp, "tempclc");
    if (!program || !end ||
        !pumpUntil([&] { return program->isEnabled() && end && end->caption() == QStringLiteral("Exit"); }, kStatusMs))
        return false;
    program->click();
    return pumpUntil([&] { return end && end->caption() == QStringLiteral("Cancel"); }, kStatusMs) &&
           s.temporaryActive();
}

bool linkSettled() { return !telemetry::linkBusy() && !BusyWindow::isShown(); }

int indexOf(const std::vector<int>& types, int type) {
    const auto at = std::find(types.begin(), types.end(), type);
    return at == types.end() ? -1 : static_cast<int>(at - types.begin());
}

// The round's boxes, for a break's line.
QString boxesOf(const Session& s, qsizetype from) { return s.boxes.texts.mid(from).join('|'); }

struct UrgentCounts {
    int rounds = 0;
    int failureBox = 0;   // a box with "Error", "Result Unknown" or the lost-link text
    int stillActive = 0;  // the pacemaker still runs the temporary program after the urgent programming
    int noUrgentOk = 0;   // no "Urgent Programming OK:" entry (F4 off included)
    int urgentFirst = 0;  // the urgent request ahead of the temporary program's end frame (or no end frame)
    int notStarted = 0;   // the temporary program not active within the time: reported beside the breaks
    int breaks() const { return failureBox + stillActive + noUrgentOk + urgentFirst; }
};

UrgentCounts soakUrgentProgramming(const Options& o, std::mt19937& random) {
    UrgentCounts c;
    Session s(28, {});
    if (!s.ready) {
        std::fprintf(stderr, "urgent programming: %s\n", qPrintable(s.failure));
        return c;
    }
    std::uniform_int_distribution<int> beforeF4(200, 1500);
    const CpuLoad load(o.load);
    QPointer<FlatButton> end;
    for (int round = 0; round < o.rounds; ++round) {
        const qsizetype boxesBefore = s.boxes.texts.size();
        if (!startTemporaryProgram(s, end)) {
            ++c.notStarted;
            std::fprintf(stderr, "urgent round %d: the temporary program did not start: %s\n", round,
                         qPrintable(boxesOf(s, boxesBefore)));
            if (!s.recoverTemporary()) break;
            continue;
        }
        ++c.rounds;
        pumpFor(beforeF4(random));
        const int seq = s.sim->lastSeq();
        const int urgentOk = s.logCount("Urgent Programming OK:");
        QAction* f4 = s.window->menuItem(QStringLiteral("ugp"));
        const bool f4On = f4 && f4->isEnabled();
        if (f4On) f4->trigger();
        const bool logged =
            f4On && pumpUntil([&] { return s.logCount("Urgent Programming OK:") > urgentOk; }, 2 * kStatusMs);
        pumpUntil(linkSettled, kStatusMs);
        bool failure = false;
        for (const QString& t : s.boxes.texts.mid(boxesBefore))
            if (t.contains(QLatin1String("Error")) || t.contains(QLatin1String("Result Unknown")) ||
                t.contains(kLinkLostText))
                failure = true;
        const bool active = s.temporaryActive();
        const std::vector<int> types = s.typesSince(seq);
        const int endAt = indexOf(types, kTypeTempEnd);
        const int urgentAt = indexOf(types, kTypeUrgent);
        const bool urgentFirst = urgentAt >= 0 && (endAt < 0 || urgentAt < endAt);
        c.failureBox += failure ? 1 : 0;
        c.stillActive += active ? 1 : 0;
        c.noUrgentOk += logged ? 0 : 1;
        c.urgentFirst += urgentFirst ? 1 : 0;
        const bool broken = failure || active || !logged || urgentFirst;
        if (broken) {
            QStringList order;
            for (const int t : types) order << QString::number(t);
            std::fprintf(stderr, "urgent round %d: %s%s%s%s%s; boxes: %s; requests: %s\n", round,
                         failure ? "failure box; " : "", active ? "temporary program still active; " : "",
                         logged ? "" : "no Urgent Programming OK; ", f4On ? "" : "F4 off; ",
                         urgentFirst ? "urgent request before the end frame" : "", qPrintable(boxesOf(s, boxesBefore)),
                         qPrintable(order.join(' ')));
            if (!s.recoverTemporary()) break;
            continue;
        }
        Session::closeWindows({"tfrm"});
        if (!s.commandsEnabled() && !s.interrogated(28) && !s.recoverTemporary()) break;
    }
    return c;
}

struct PullCounts {
    int rounds = 0;
    int temporaryError = 0;     // a "Temporary programming Error" box or entry
    int lostLinkLate = 0;       // the lost-link box not shown within 2 s of the pull
    int stillActive = 0;        // the pacemaker still runs the program 8 s after Retry
    int noEndLogged = 0;        // no "Temporary Programming End" entry
    int otherBox = 0;           // a box other than the lost-link box
    int pulledActive = 0;       // rounds pulled while the program was active...
    int pulledAfterCancel = 0;  // ...and after Cancel: reported beside the breaks
    int notStarted = 0;         // the temporary program not active within the time: reported beside the breaks
    int breaks() const { return temporaryError + lostLinkLate + stillActive + noEndLogged + otherBox; }
};

PullCounts soakPulledWand(const Options& o, std::mt19937& random) {
    constexpr int kToldWithinMs = 2000;
    constexpr int kEndedWithinMs = 8000;
    PullCounts c;
    Session s(28, {});
    if (!s.ready) {
        std::fprintf(stderr, "pulled wand: %s\n", qPrintable(s.failure));
        return c;
    }
    std::bernoulli_distribution afterCancel(0.5);
    std::uniform_int_distribution<int> whileActive(0, 1500);
    std::uniform_int_distribution<int> beforeCancel(0, 3 * kStreamPeriodMs);
    std::uniform_int_distribution<int> inThePause(50, 400);
    QElapsedTimer sincePull;
    QElapsedTimer sinceRetry;
    qint64 toldAfterMs = -1;
    // The lost-link box: the wand plugged back in, Retry.
    s.answerFirst = [&](const QString& text) -> std::optional<int> {
        if (text != kLinkLostText) return std::nullopt;
        if (toldAfterMs < 0 && sincePull.isValid()) toldAfterMs = sincePull.elapsed();
        s.sim->plug();
        sinceRetry.start();
        return 1;
    };
    const auto pull = [&] {
        s.sim->pull();
        sincePull.start();
    };
    const CpuLoad load(o.load);
    QPointer<FlatButton> end;
    for (int round = 0; round < pullRounds(o); ++round) {
        const qsizetype boxesBefore = s.boxes.texts.size();
        sincePull.invalidate();
        sinceRetry.invalidate();
        toldAfterMs = -1;
        if (!startTemporaryProgram(s, end)) {
            ++c.notStarted;
            std::fprintf(stderr, "pull round %d: the temporary program did not start: %s\n", round,
                         qPrintable(boxesOf(s, boxesBefore)));
            if (!s.recoverTemporary()) break;
            continue;
        }
        ++c.rounds;
        const int ends = s.logCount("Temporary Programming End");
        const int errors = s.logCount("Temporary programming Error");
        const bool cancelFirst = afterCancel(random);
        int pullMs = 0;
        if (cancelFirst) {
            ++c.pulledAfterCancel;
            pumpFor(beforeCancel(random));
            // The pull comes through the event loop, into whichever loop runs
            // then: the one the Cancel's end sequence waits in, too.
            pullMs = inThePause(random);
            QTimer::singleShot(pullMs, s.window.get(), pull);
            if (end) end->click();
        } else {
            ++c.pulledActive;
            pullMs = whileActive(random);
            pumpFor(pullMs);
            pull();
        }
        pumpUntil([&] { return sincePull.isValid(); }, kStatusMs);
        pumpUntil([&] { return toldAfterMs >= 0; }, kStatusMs);
        const bool told = toldAfterMs >= 0 && toldAfterMs < kToldWithinMs;
        // Without a Retry (no lost-link box) the round is already a break.
        const bool active = sinceRetry.isValid() &&
                            !pumpUntil([&] { return !s.temporaryActive(); },
                                       static_cast<int>(std::max<qint64>(0, kEndedWithinMs - sinceRetry.elapsed())));
        const bool logged = pumpUntil([&] { return s.logCount("Temporary Programming End") > ends; }, kStatusMs);
        pumpUntil([] { return linkSettled() && !temporaryProgrammingRunning(); }, kStatusMs);
        const QStringList shown = s.boxes.texts.mid(boxesBefore);
        const bool error = shown.contains(kTemporaryError) || s.logCount("Temporary programming Error") > errors;
        bool other = false;
        for (const QString& t : shown) other = other || t != kLinkLostText;
        c.temporaryError += error ? 1 : 0;
        c.lostLinkLate += told ? 0 : 1;
        c.stillActive += active ? 1 : 0;
        c.noEndLogged += logged ? 0 : 1;
        c.otherBox += other ? 1 : 0;
        if (error || !told || active || !logged || other) {
            std::fprintf(stderr,
                         "pull round %d (pulled %d ms %s): %s%s%s%s%s; lost-link box after %lld ms; boxes: %s\n", round,
                         pullMs, cancelFirst ? "after Cancel" : "into the active program",
                         error ? "Temporary programming Error; " : "", told ? "" : "lost link not told in time; ",
                         active ? "program still active; " : "", logged ? "" : "no end logged; ",
                         other ? "another box" : "", static_cast<long long>(toldAfterMs), qPrintable(shown.join('|')));
            if (!s.recoverTemporary()) break;
            continue;
        }
        // The window closes with Exit, as after any end; commands come back
        // with an interrogation.
        if (end && end->caption() == QStringLiteral("Exit")) {
            end->click();
            pumpUntil(
                [] {
                    QWidget* t = loadedWindow(QStringLiteral("tfrm"));
                    return !t || !t->isVisible();
                },
                kStatusMs);
        }
        Session::closeWindows({"tfrm"});
        if (!s.interrogated(28) && !s.recoverTemporary()) break;
    }
    s.answerFirst = nullptr;
    return c;
}

struct AwayCounts {
    int rounds = 0;
    int putBackOverAnother = 0;   // rounds put back over another pacemaker: reported beside the breaks
    int endNotAcknowledged = 0;   // an end logged in a pacemaker's log that it did not acknowledge
    int clearedWhileRunning = 0;  // the record cleared while its pacemaker still runs the program
    int pressWithoutEffect = 0;   // Retry or Cancel without the end or a word
    int notStarted = 0;
    int breaks() const { return endNotAcknowledged + clearedWhileRunning + pressWithoutEffect; }
};

// The entries "Temporary Programming End" in one pacemaker's command log.
int endsLoggedFor(int model, int serial) {
    const auto name = logNameFor(model, static_cast<std::uint16_t>(serial));
    if (!name) return 0;
    const auto path = withExtension(logFileBase(logRoot(), *name), kExtCmdLog);
    const std::size_t recLen = isNewerFamily(static_cast<std::int16_t>(model)) ? kCmdLogRecNLen : kCmdLogRecLen;
    int n = 0;
    for (const auto& rec : readLogFile(path, recLen).records)
        n += commandtest::entryText(rec) == "Temporary Programming End" ? 1 : 0;
    return n;
}

AwayCounts soakPutBackOverAnother(const Options& o, std::mt19937& random) {
    constexpr int kSerial = 23807;
    constexpr int kEndedWithinMs = 10000;
    const QString awayText = QStringLiteral(
        "Pacemaker 23807 may still run its temporary program: place the wand "
        "over it and press Cancel to end it");
    struct Other {
        int model;
        int serial;
    };
    const Other others[] = {{11, 777}, {28, 4242}};
    AwayCounts c;
    Session s(28, {"--serial", QString::number(kSerial)});
    if (!s.ready) {
        std::fprintf(stderr, "put back over another: %s\n", qPrintable(s.failure));
        return c;
    }
    std::bernoulli_distribution overAnother(0.5);
    std::bernoulli_distribution afterCancel(0.5);
    std::uniform_int_distribution<int> whileActive(0, 1500);
    std::uniform_int_distribution<int> inThePause(50, 400);
    const auto runs = [&](int serial) {
        return s.sim->ask({{"cmd", "temp"}, {"serial", serial}}).value("active").toBool();
    };
    const auto acknowledgedEnds = [&](int serial) {
        int n = 0;
        for (const auto& f : s.sim->received(0)) {
            const QJsonObject r = f.toObject();
            n += r.value("type").toInt() == kTypeTempEnd && r.value("under").toInt(-1) == serial ? 1 : 0;
        }
        return n;
    };
    const auto place = [&](int model, int serial) {
        s.sim->ask({{"cmd", "place"}, {"model", model}, {"serial", serial}});
    };
    Other other = others[0];
    bool another = false;
    s.answerFirst = [&](const QString& text) -> std::optional<int> {
        if (text == kLinkLostText) {
            if (another) place(other.model, other.serial);
            s.sim->plug();
            return 1;
        }
        if (text == awayText) return 1;
        return std::nullopt;
    };
    const CpuLoad load(o.load);
    QPointer<FlatButton> end;
    for (int round = 0; round < pullRounds(o); ++round) {
        const qsizetype boxesBefore = s.boxes.texts.size();
        place(28, kSerial);
        if (!startTemporaryProgram(s, end)) {
            ++c.notStarted;
            if (!s.recoverTemporary()) break;
            continue;
        }
        ++c.rounds;
        another = overAnother(random);
        other = others[round % 2];
        c.putBackOverAnother += another ? 1 : 0;
        const int ownLogged = endsLoggedFor(28, kSerial);
        const int otherLogged = endsLoggedFor(other.model, other.serial);
        const int ownAcked = acknowledgedEnds(kSerial);
        const int otherAcked = acknowledgedEnds(other.serial);
        if (afterCancel(random)) {
            QTimer::singleShot(inThePause(random), s.window.get(), [&] { s.sim->pull(); });
            if (end) end->click();
        } else {
            pumpFor(whileActive(random));
            s.sim->pull();
        }
        bool broken = false;
        QString why;
        if (another) {
            // Told where the wand belongs, or the program had ended before the pull.
            const bool told =
                pumpUntil([&] { return s.boxes.texts.mid(boxesBefore).contains(awayText); }, kStatusMs * 2);
            pumpUntil(linkSettled, kStatusMs);
            if (!told && runs(kSerial)) {
                ++c.pressWithoutEffect;
                broken = true;
                why += "Retry over another pacemaker said nothing; ";
            }
            if (runs(kSerial) && !temporaryProgrammingRunning()) {
                ++c.clearedWhileRunning;
                broken = true;
                why += "record cleared while the program runs; ";
            }
            // Back over the program's pacemaker: Cancel ends it.
            place(28, kSerial);
            if (runs(kSerial) && end && end->isEnabled()) end->click();
        }
        const bool ended = pumpUntil([&] { return !runs(kSerial); }, kEndedWithinMs);
        pumpUntil([] { return linkSettled() && !temporaryProgrammingRunning(); }, kStatusMs);
        if (!ended) {
            ++c.pressWithoutEffect;
            broken = true;
            why += "the program was never ended; ";
        }
        if (runs(kSerial) && !temporaryProgrammingRunning()) {
            ++c.clearedWhileRunning;
            broken = true;
            why += "record cleared while the program runs; ";
        }
        const int ownNewLogged = endsLoggedFor(28, kSerial) - ownLogged;
        const int otherNewLogged = endsLoggedFor(other.model, other.serial) - otherLogged;
        if (ownNewLogged > acknowledgedEnds(kSerial) - ownAcked ||
            otherNewLogged > acknowledgedEnds(other.serial) - otherAcked || otherNewLogged > 0 ||
            acknowledgedEnds(other.serial) > otherAcked) {
            ++c.endNotAcknowledged;
            broken = true;
            why += "an end logged or sent where it was not acknowledged; ";
        }
        if (broken) {
            std::fprintf(stderr, "away round %d (%s): %sboxes: %s\n", round,
                         another ? "put back over another" : "put back over its own", qPrintable(why),
                         qPrintable(boxesOf(s, boxesBefore)));
            place(28, kSerial);
            if (!s.recoverTemporary()) break;
            continue;
        }
        if (end && end->caption() == QStringLiteral("Exit")) end->click();
        Session::closeWindows({"tfrm"});
        if (!s.interrogated(28) && !s.recoverTemporary()) break;
    }
    s.answerFirst = nullptr;
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s [--rounds N] [--quick] [--part temporary|threshold|urgent|pull|away] [--no-load] "
                     "[--click any|receive] "
                     "[--active-ms MS] [--reply-ms MS] [--seed N]\n",
                     argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir logRoot;
    qputenv("PACER_LOG_ROOT", logRoot.path().toUtf8());
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    useDesignFaceMetrics();
    wireProgram();
    std::mt19937 random(o.seed);
    std::printf(
        "rounds %d per part (pulled wand %d), %s, click %s, active %d ms, threshold replies after %d ms, seed %u\n",
        o.rounds, pullRounds(o), o.load ? "two busy loops per core" : "no load",
        o.clickDuringReceive ? "during a receive event" : "at random moments", o.activeMs, o.replyMs, o.seed);
    std::fflush(stdout);

    QElapsedTimer clock;
    clock.start();
    TemporaryCounts t;
    ThresholdCounts h;
    UrgentCounts u;
    PullCounts p;
    AwayCounts a;
    if (o.temporary) {
        t = soakTemporaryPrograms(o, random);
        std::printf("\ntemporary programs: %d rounds in %.0f s\n", t.rounds,
                    static_cast<double>(clock.restart()) / 1000.0);
        std::printf("  clicks that landed inside a nested wait: %d\n", t.nestedClicks);
        std::printf("  lost-link box:                    %d\n", t.lostLink);
        std::printf("  temporary program not ended:      %d\n", t.notEnded);
        std::printf("  (not started within %d s:          %d)\n", kStatusMs / 1000, t.notStarted);
        std::fflush(stdout);
    }
    if (o.threshold) {
        h = soakThresholdSteps(o, random);
        std::printf("\nthreshold steps with Communication Lost and Retry: %d rounds in %.0f s\n", h.rounds,
                    static_cast<double>(clock.elapsed()) / 1000.0);
        std::printf("  lost-link box:                    %d\n", h.lostLink);
        std::printf("  Threshold Error after acceptance: %d (%d of them after a Retry inside a nested wait)\n",
                    h.errorAfterAccepted, h.errorAfterNestedRetry);
        std::printf("  (Retries inside a nested wait:     %d)\n", h.nestedRetries);
        std::printf("  (Start not accepted:               %d)\n", h.failedStarts);
        std::printf("  (first step not acknowledged:     %d)\n", h.notAnswered);
        std::fflush(stdout);
        clock.restart();
    }
    if (o.urgent) {
        u = soakUrgentProgramming(o, random);
        std::printf("\nurgent programming during a temporary program: %d rounds in %.0f s\n", u.rounds,
                    static_cast<double>(clock.restart()) / 1000.0);
        std::printf("  failure box:                      %d\n", u.failureBox);
        std::printf("  temporary program still active:   %d\n", u.stillActive);
        std::printf("  no Urgent Programming OK entry:   %d\n", u.noUrgentOk);
        std::printf("  urgent request before the end:    %d\n", u.urgentFirst);
        std::printf("  (not started within %d s:          %d)\n", kStatusMs / 1000, u.notStarted);
        std::fflush(stdout);
    }
    if (o.pull) {
        p = soakPulledWand(o, random);
        std::printf("\nwand pulled during a temporary program: %d rounds in %.0f s\n", p.rounds,
                    static_cast<double>(clock.restart()) / 1000.0);
        std::printf("  (pulled while active:              %d, after Cancel: %d)\n", p.pulledActive,
                    p.pulledAfterCancel);
        std::printf("  Temporary programming Error:      %d\n", p.temporaryError);
        std::printf("  lost-link box not within 2 s:     %d\n", p.lostLinkLate);
        std::printf("  still active 8 s after Retry:     %d\n", p.stillActive);
        std::printf("  no Temporary Programming End:     %d\n", p.noEndLogged);
        std::printf("  another box:                      %d\n", p.otherBox);
        std::printf("  (not started within %d s:          %d)\n", kStatusMs / 1000, p.notStarted);
        std::fflush(stdout);
        clock.restart();
    }
    if (o.away) {
        a = soakPutBackOverAnother(o, random);
        std::printf(
            "\nwand pulled during a temporary program, put back over another pacemaker or its own: %d rounds "
            "in %.0f s\n",
            a.rounds, static_cast<double>(clock.restart()) / 1000.0);
        std::printf("  (put back over another pacemaker: %d)\n", a.putBackOverAnother);
        std::printf("  end logged or sent unacknowledged: %d\n", a.endNotAcknowledged);
        std::printf("  record cleared while running:      %d\n", a.clearedWhileRunning);
        std::printf("  press without effect or word:      %d\n", a.pressWithoutEffect);
        std::printf("  (not started within %d s:          %d)\n", kStatusMs / 1000, a.notStarted);
    }
    const int breaks =
        t.lostLink + t.notEnded + h.lostLink + h.errorAfterAccepted + u.breaks() + p.breaks() + a.breaks();
    const bool complete = (!o.temporary || t.rounds == o.rounds) && (!o.threshold || h.rounds == o.rounds) &&
                          (!o.urgent || u.rounds == o.rounds) && (!o.pull || p.rounds == pullRounds(o)) &&
                          (!o.away || a.rounds == pullRounds(o));
    std::printf("breaks: %d%s\n", breaks, complete ? "" : " (not every round ran)");
    return breaks == 0 && complete ? 0 : 1;
}
