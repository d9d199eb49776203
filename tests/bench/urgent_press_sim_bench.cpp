// Urgent programming (F4) pressed in each state of the program, against the
// wand simulator playing model 28: the time from the press to the urgent
// request written to the wand, and presses that never brought one (lost).
// In the states where an answer is awaited the simulator holds that answer
// back (--late-ms) and F4 is pressed at the first turn of the wait, so the
// time includes the rest of the running exchange; "after the answer" is the
// time from the end of that exchange's wait to the urgent request. The goal
// is no more than the running exchange's own reply deadline plus 100 ms,
// and no press lost.
// Not part of the test suite.
//
// Usage: urgent_press_sim_bench [--presses N] [--late-ms MS] [--state NAME]
//   --presses N   presses per state (20)
//   --late-ms MS  how long the held-back answers take (1500)
//   --state NAME  one state only (the names of the table)
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QRadioButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../gui/command_test_support.h"
#include "../gui/event_pump.h"
#include "../gui/program_state.h"
#include "cmdlog/cmdlog.h"
#include "commands/commands.h"
#include "ecg/ecg.h"
#include "ecg/ecg_state.h"
#include "link/exchange.h"
#include "link/link_state.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "platform/flat_button.h"
#include "platform/text_display.h"
#include "platform/user_dialogs.h"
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

constexpr int kModel = 28;
constexpr int kStartUpMs = 15000;
constexpr int kStatusMs = 8000;
constexpr std::uint8_t kTypeUrgent = 11;

struct Options {
    int presses = 20;
    int lateMs = 1500;
    std::string state;
};

// How one state is reached and F4 pressed in it.
struct State {
    const char* name;
    int lateType;  // the request whose answer is held back and awaited at the press; 0: none
    // Brings the program into the state and presses F4 there (through
    // `press`); returns once the command it started (if any) is over.
    std::function<void(const std::function<void()>& press)> run;
};

struct Result {
    std::vector<double> ms;           // press to urgent request
    std::vector<double> afterAnswer;  // end of the awaited exchange to urgent request
    int lost = 0;
    int deadlineMs = 0;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[k];
}

class Bench {
public:
    explicit Bench(const Options& o) : o_(o) {
        boxes_.answerFor = [](const QString& text) -> std::optional<int> {
            // The statistics reset's question is answered Yes; every other box first button.
            (void)text;
            return 1;
        };
        userDialogs().input = [](const QString&, const QString&, const QString& dflt) -> std::optional<QString> {
            return dflt;
        };
    }

    bool start() {
        resetProgramState();
        sim_ = std::make_unique<WandSimProcess>(QStringList{"--model", QString::number(kModel)});
        if (!sim_->started() || !startMainWindowOnSim(w_, *sim_, kStartUpMs)) return false;
        return interrogated();
    }
    ~Bench() {
        closeWindows();
        BusyWindow::unload();
        closeMainWindowOnSim(w_);
        sim_.reset();
        resetProgramState();
    }

    bool interrogated() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            interrogate();
            if (appState().ModelCode == kModel && appState().commandState.pacemakerCommands) return settle();
        }
        return false;
    }
    bool settle() {
        return pumpUntil([] { return !telemetry::linkBusy() && !BusyWindow::isShown() && topWorkWaiting() == 0; },
                         kStatusMs);
    }
    static void closeWindows() {
        for (const char* name : {"tfrm", "Fthr", "fStat_N"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::vector<State> states() {
        const auto pressNow = [](const std::function<void()>& press) { press(); };
        const auto openThreshold = [this]() -> ThresholdWindow* {
            w_->openThresholdWindow();
            auto* win = qobject_cast<ThresholdWindow*>(loadedWindow(QStringLiteral("Fthr")));
            if (!win) return nullptr;
            if (win->chamberListVisible() && win->cmbChamber->count() > 1) win->cmbChamber->setCurrentIndex(1);
            win->thropamp->click();
            return win;
        };
        const auto statButton = [this](const char* name) -> QAbstractButton* {
            w_->openStatistics();
            QWidget* stat = loadedWindow(QStringLiteral("fStat_N"));
            return stat ? stat->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
        };
        return {
            {"idle", 0, pressNow},
            {"ECG recording", 0,
             [](const std::function<void()>& press) {
                 if (!ecgState().EcgRecOn) switchEcgRecording();
                 pumpFor(150);
                 press();
             }},
            {"threshold test between steps", 0,
             [this, openThreshold](const std::function<void()>& press) {
                 if (ThresholdWindow* win = openThreshold()) {
                     win->thrstart->click();
                     settle();
                 }
                 press();
             }},
            {"threshold step waiting", 27,
             [openThreshold](const std::function<void()>&) {
                 if (ThresholdWindow* win = openThreshold()) win->thrstart->click();
             }},
            {"statistics Read waiting", 7,
             [statButton](const std::function<void()>&) {
                 if (QAbstractButton* b = statButton("Stat_NRead")) b->click();
             }},
            {"statistics Reset waiting", 8,
             [statButton](const std::function<void()>&) {
                 if (QAbstractButton* b = statButton("Stat_NRst")) b->click();
             }},
            {"impedance waiting", 100, [](const std::function<void()>&) { measureImpedance(); }},
            {"thermal printout", -1, [](const std::function<void()>&) { printMainCommandLog(); }},
            {"interrogation waiting", 1, [](const std::function<void()>&) { interrogate(); }},
            {"programming waiting", 4, [](const std::function<void()>&) { program(); }},
            {"temporary program active", 0,
             [this](const std::function<void()>& press) {
                 FlatButton* program = nullptr;
                 FlatButton* end = nullptr;
                 if (openTemporaryProgrammingFromMenu(*w_, program, end) && program->isEnabled()) {
                     program->click();
                     pumpUntil([end] { return end->caption() == QStringLiteral("Cancel"); }, kStatusMs);
                     pumpFor(300);
                 }
                 press();
             }},
        };
    }

    Result measure(const State& state) {
        Result r;
        QAction* f4 = w_->menuItem(QStringLiteral("ugp"));
        for (int k = 0; k < o_.presses; ++k) {
            if (state.lateType > 0)
                sim_->ask({{"cmd", "fault"},
                           {"kind", "late"},
                           {"code", state.lateType},
                           {"delay_ms", o_.lateMs},
                           {"times", 1}});
            QElapsedTimer sincePress;
            bool pressed = false;
            std::optional<double> sent;
            double awaitedEnd = -1;  // last turn of the awaited exchange's wait, ms after the press
            const auto press = [&] {
                pressed = true;
                sincePress.start();
                f4->trigger();
            };
            setWaitTurnHook([&](WaitPoint point, int turn) {
                const std::uint8_t type = wandLink().TxBuf[0];
                if (point == WaitPoint::ExchangeReply && type == kTypeUrgent && pressed && !sent)
                    sent = static_cast<double>(sincePress.nsecsElapsed()) / 1e6;
                const bool awaited = state.lateType > 0 ? point == WaitPoint::ExchangeReply &&
                                                              type == static_cast<std::uint8_t>(state.lateType)
                                                        : state.lateType < 0 && point == WaitPoint::PrinterAck;
                if (!awaited) return;
                if (pressed && !sent) awaitedEnd = static_cast<double>(sincePress.nsecsElapsed()) / 1e6;
                if (!pressed && turn == 0) press();
            });
            state.run(press);
            pumpUntil([&] { return sent.has_value(); }, kStatusMs);
            settle();
            setWaitTurnHook(nullptr);
            if (!pressed) {
                std::fprintf(stderr, "  %s: press %d not reached\n", state.name, k);
            } else if (!sent) {
                ++r.lost;
            } else {
                r.ms.push_back(*sent);
                if (awaitedEnd >= 0) r.afterAnswer.push_back(*sent - awaitedEnd);
            }
            closeWindows();
            if (ecgState().EcgRecOn) switchEcgRecording();
            if (!settle() || !appState().commandState.pacemakerCommands) interrogated();
            boxes_.clear();
        }
        return r;
    }

    MainWindow& window() { return *w_; }

private:
    Options o_;
    BoxScript boxes_;
    std::unique_ptr<WandSimProcess> sim_;
    std::unique_ptr<MainWindow> w_;
};

// The reply deadline of the exchange under way at the press (the frame's own
// line time left out: a few milliseconds at most); 0 when none runs. Beside a
// temporary program and a threshold test between steps, the exchange of
// their end, which goes first.
int deadlineOf(const State& s) {
    using telemetry::Command;
    std::optional<Command> c;
    switch (s.lateType) {
        case 27:
            c = Command::ThresholdStep;
            break;
        case 7:
            c = Command::ReadStatistics;
            break;
        case 8:
            c = Command::ResetStatistics;
            break;
        case 100:
            c = Command::Impedance;
            break;
        case 1:
            c = Command::ReadImage;
            break;
        case 4:
            c = Command::WriteParameters;
            break;
        case -1:
            c = Command::PrinterText;
            break;
        default:
            break;
    }
    if (std::strcmp(s.name, "temporary program active") == 0) c = Command::TempEnd;
    if (std::strcmp(s.name, "threshold test between steps") == 0) c = Command::ThresholdEnd;
    return c ? telemetry::replyDeadlineMs(telemetry::fixedRequest(*c)) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--presses" && i + 1 < argc)
            o.presses = std::atoi(argv[++i]);
        else if (a == "--late-ms" && i + 1 < argc)
            o.lateMs = std::atoi(argv[++i]);
        else if (a == "--state" && i + 1 < argc)
            o.state = argv[++i];
        else {
            std::fprintf(stderr, "usage: %s [--presses N] [--late-ms MS] [--state NAME]\n", argv[0]);
            return 2;
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir logRoot;
    qputenv("PACER_LOG_ROOT", logRoot.path().toUtf8());
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    useDesignFaceMetrics();
    wireProgram();

    Bench bench(o);
    if (!bench.start()) {
        std::fprintf(stderr, "the program did not come up on the simulator\n");
        return 1;
    }
    std::printf("model %d, %d presses per state, held-back answers %d ms after the request\n\n", kModel, o.presses,
                o.lateMs);
    std::printf("%-30s %8s %8s %8s %10s %10s %6s\n", "state", "median", "p95", "max", "after ans.", "goal", "lost");
    int failures = 0;
    for (const State& s : bench.states()) {
        if (!o.state.empty() && o.state != s.name) continue;
        Result r = bench.measure(s);
        // The goal: the running exchange's own reply deadline plus 100 ms.
        const int goal = deadlineOf(s) + 100;
        const double worst = r.ms.empty() ? 0 : *std::max_element(r.ms.begin(), r.ms.end());
        const bool met = r.lost == 0 && static_cast<int>(r.ms.size()) == o.presses && worst <= goal;
        if (!met) ++failures;
        std::printf("%-30s %8.0f %8.0f %8.0f %10.0f %10d %6d%s\n", s.name, percentile(r.ms, 0.5),
                    percentile(r.ms, 0.95), worst, r.afterAnswer.empty() ? 0.0 : percentile(r.afterAnswer, 1.0), goal,
                    r.lost, met ? "" : "  (goal missed)");
        std::fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}
