// Time from pressing Interrogate to the refreshed panel, against the wand
// simulator, beside the time the bytes need on the wire at 19200 baud and the
// simulator's answering delay. The pacemaker is identified, so one read runs.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

#include "../gui/program_state.h"
#include "link/exchange.h"
#include "link/request_catalogue.h"
#include "commands/commands.h"
#include "platform/bounded_wait.h"
#include "platform/serial_port.h"
#include "model/app_state.h"
#include "shell/busy_window.h"
#include "link/link_state.h"
#include "shell/main_window.h"
#include "shell/wiring.h"
#include "wand_sim_process.h"

namespace {

constexpr int kModel = 25;
constexpr std::uint8_t kTelemetryCode = 25;
constexpr double kSimAnswerDelayMs = 40.0;  // the simulator's reply delay
constexpr int kStartUpMs = 5000;

void BM_InterrogateToPanel(benchmark::State& state) {
    WandSimProcess sim({"--model", QString::number(kModel)});
    if (!sim.started()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    sim.ask({{"cmd", "set"}, {"identified", true}});
    resetProgramState();
    MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
    // The program's own start-up finds the simulator and opens its port.
    qputenv("PACER_WAND_PORT", sim.portPath().toUtf8());
    auto w = std::make_unique<MainWindow>();
    w->setQuitOnExit(false);
    w->load();
    w->onActivated();
    w->show();
    if (!waitUntil([] { return wandLink().interfaceFound; }, kStartUpMs) ||
        !waitUntil([] { return !BusyWindow::isShown(); }, kStartUpMs)) {
        state.SkipWithError("the program did not find the simulator");
        return;
    }
    const telemetry::Request read = telemetry::readImageRequest(kTelemetryCode, 0);
    const int awaited = telemetry::commandSpec(read.command).waitBytes;
    // Request bytes (type, n, payload, CRC, end) and the awaited input.
    const double wireMs = (static_cast<double>(read.frame.size()) + 3 + awaited) * telemetry::kBitsPerByte * 1000.0 /
                          telemetry::kBaudRate;
    for (auto _ : state) {
        appState().PacerTypeByte = kTelemetryCode;
        QElapsedTimer clock;
        clock.start();
        interrogate();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (appState().ModelCode != kModel) state.SkipWithError("the interrogation failed");
        BusyWindow::unload();
    }
    state.counters["wire_ms"] = wireMs;
    state.counters["sim_delay_ms"] = kSimAnswerDelayMs;
    state.counters["budget_ms"] = wireMs + kSimAnswerDelayMs + 100.0;
    w->port->close();
    w.reset();
    qunsetenv("PACER_WAND_PORT");
    MainWindow::setCodePrompt(nullptr);
}
BENCHMARK(BM_InterrogateToPanel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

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
    return 0;
}
