// Time from pressing Interrogate (or Program) to the refreshed panel, against
// the wand simulator, at every phase of the ECG stream: the presses are spread
// over one stream period, each phase measured on its own. Beside each time
// stand the wire time of the bytes the exchange actually moved at 19200 baud
// (the request and every byte read, stream frames included) and the
// simulator's answering delay; "over" is what the program adds to both.
// The pacemaker is identified, so an interrogation is one read.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../gui/program_state.h"
#include "commands/commands.h"
#include "commands/pacer_command.h"
#include "link/exchange.h"
#include "link/link_frame.h"
#include "link/link_state.h"
#include "link/request_catalogue.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "../gui/event_pump.h"
#include "platform/serial_port.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/wiring.h"
#include "wand_sim_process.h"

namespace {

constexpr int kModel = 25;
constexpr std::uint8_t kTelemetryCode = 25;
constexpr double kSimAnswerDelayMs = 40.0;  // the simulator's reply delay, passed to it
constexpr double kStreamPeriodMs = 99.0;    // one ECG frame with its marker frame
constexpr int kPhases = 10;                 // presses spread over one stream period
constexpr int kPressesPerPhase = 9;
constexpr int kStartUpMs = 5000;
constexpr int kFrameWaitMs = 500;

double wireMs(std::size_t bytes) {
    return static_cast<double>(bytes) * telemetry::kBitsPerByte * 1000.0 / telemetry::kBaudRate;
}

// The simulator and the main window on its port, started once for every run.
struct Session {
    std::unique_ptr<WandSimProcess> sim;
    std::unique_ptr<MainWindow> window;
    bool ready = false;

    Session() {
        sim = std::make_unique<WandSimProcess>(
            QStringList{"--model", QString::number(kModel), "--reply-delay-ms", QString::number(kSimAnswerDelayMs)});
        if (!sim->started()) return;
        sim->ask({{"cmd", "set"}, {"identified", true}});
        resetProgramState();
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
        qputenv("PACER_WAND_PORT", sim->portPath().toUtf8());
        window = std::make_unique<MainWindow>();
        window->setQuitOnExit(false);
        window->load();
        window->onActivated();
        window->show();
        // The search for the interface holds the link until it is done.
        ready = pumpUntil([] { return wandLink().interfaceFound; }, kStartUpMs) &&
                pumpUntil([] { return !BusyWindow::isShown() && !telemetry::linkBusy(); }, kStartUpMs);
        if (!ready) return;
        appState().PacerTypeByte = kTelemetryCode;
        interrogate();
        ready = appState().ModelCode == kModel;
        BusyWindow::unload();
    }
    ~Session() {
        if (window && window->port) window->port->close();
        window.reset();
        qunsetenv("PACER_WAND_PORT");
        MainWindow::setCodePrompt(nullptr);
    }
};

std::unique_ptr<Session>& sessionHolder() {
    static std::unique_ptr<Session> s;
    return s;
}

Session& session() {
    if (!sessionHolder()) sessionHolder() = std::make_unique<Session>();
    return *sessionHolder();
}

// Waits for the next stream frame to arrive (the receive event is off
// meanwhile, so the frame stays in the input), then until `phaseMs` after it.
bool waitForPhase(double phaseMs) {
    SerialPort* port = wandLink().port;
    if (!port || !port->isOpen()) return false;
    port->setReceiveThreshold(telemetry::kReceiveThresholdPolling);
    // Passes the frame that may be arriving right now.
    pumpFor(5);
    port->clearInput();
    if (!pumpUntil([port] { return port->bytesWaiting() > 0; }, kFrameWaitMs)) return false;
    QElapsedTimer sinceFrame;
    sinceFrame.start();
    const qint64 phaseNs = static_cast<qint64>(phaseMs * 1e6);
    pumpUntil([&] { return sinceFrame.nsecsElapsed() >= phaseNs - 1'000'000; }, static_cast<int>(phaseMs) + 5);
    while (sinceFrame.nsecsElapsed() < phaseNs) {
    }
    return true;
}

struct Sample {
    double ms;
    double wire;
};
// Samples per command and phase, for the table printed at the end.
std::map<std::string, std::map<int, std::vector<Sample>>>& samples() {
    static std::map<std::string, std::map<int, std::vector<Sample>>> all;
    return all;
}

void run(benchmark::State& state, const char* name, const std::function<telemetry::Request()>& press,
         const std::function<bool()> succeeded) {
    Session& s = session();
    if (!s.ready) {
        state.SkipWithError("the program did not find the simulator");
        return;
    }
    const int phase = static_cast<int>(state.range(0));
    const double phaseMs = kStreamPeriodMs * phase / kPhases;
    double wireSum = 0;
    int count = 0;
    for (auto _ : state) {
        if (!waitForPhase(phaseMs)) {
            state.SkipWithError("no stream frame arrived");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        const telemetry::Request sent = press();
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        if (!succeeded()) {
            state.SkipWithError("the command failed");
            return;
        }
        const double wire = wireMs(telemetry::wireForm(sent.frame).size() + wandLink().InBytes.size());
        wireSum += wire;
        ++count;
        samples()[name][phase].push_back({ms, wire});
        BusyWindow::unload();
    }
    state.counters["wire_ms"] = count ? wireSum / count : 0;
    state.counters["sim_delay_ms"] = kSimAnswerDelayMs;
}

void BM_InterrogateToPanel(benchmark::State& state) {
    run(
        state, "interrogation",
        [] {
            const auto request = telemetry::readImageRequest(kTelemetryCode, 0);
            interrogate();
            return request;
        },
        [] { return appState().ModelCode == kModel && appState().commandState.pacemakerCommands; });
}

void BM_ProgramToPanel(benchmark::State& state) {
    static int step = 0;
    run(
        state, "programming",
        [] {
            AppState& s = appState();
            // A real change every time: the basic rate one step up, then back.
            s.WorkingParams.lrbpm = static_cast<std::int16_t>(s.ProgrammedParams.lrbpm + (step++ % 2 == 0 ? 1 : -1));
            program();
            return telemetry::programmingRequest(commands::currentAddress(), s.ModelCode, s.ParaImage);
        },
        [] { return appState().ProgrammedParams.lrbpm == appState().WorkingParams.lrbpm; });
}

BENCHMARK(BM_InterrogateToPanel)
    ->DenseRange(0, kPhases - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kPressesPerPhase);
BENCHMARK(BM_ProgramToPanel)
    ->DenseRange(0, kPhases - 1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kPressesPerPhase);

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// Median, spread and the margin over wire time plus the simulator's delay, per phase.
void printTable() {
    for (const auto& [name, phases] : samples()) {
        std::printf("\n%s: press to refreshed panel, ms (simulator delay %.0f ms)\n", name.c_str(), kSimAnswerDelayMs);
        std::printf("%8s %8s %8s %8s %8s %8s\n", "phase", "median", "min", "max", "wire", "over");
        double worst = -1e9;
        for (const auto& [phase, list] : phases) {
            std::vector<double> ms, wire;
            for (const Sample& s : list) {
                ms.push_back(s.ms);
                wire.push_back(s.wire);
            }
            const double m = median(ms), w = median(wire);
            const double over = m - w - kSimAnswerDelayMs;
            worst = std::max(worst, over);
            std::printf("%6.1fms %8.1f %8.1f %8.1f %8.1f %8.1f\n", kStreamPeriodMs * phase / kPhases, m,
                        *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), w, over);
        }
        std::printf("largest median over wire time + delay: %.1f ms (target: 10 ms or less)\n", worst);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir logRoot;
    qputenv("PACER_LOG_ROOT", logRoot.path().toUtf8());
    QApplication app(argc, argv);
    wireProgram();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The window and the simulator go while the application still runs.
    sessionHolder().reset();
    printTable();
    return 0;
}
