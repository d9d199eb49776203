// Cost of one streamed ECG frame on the live strip, as the receive handler
// hands it on: the frame's eleven columns drawn into the ring, the sweep
// copied to the display buffer, the heart rate and interval labels, and the
// picture repainted where it changed (the window shown on the offscreen
// platform, its events run after every frame). With markers on, each frame
// is decoded and written to the ECG log as well. Frames come every 99 ms, so
// 990 us of processor time a frame is one percent of a core: the program's
// whole budget for the live strip is well under that.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QTemporaryDir>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "../unit/ecg_test_frames.h"
#include "ecg/ecg.h"
#include "ecg/ecg_strip.h"
#include "model/app_state.h"

namespace {

// A heart at 70 beats a minute as the simulator streams it: a base line, an
// R wave and a T wave, one beat in about nine frames; markers AS and VP on
// the beat's frames when `markers`.
std::vector<std::vector<std::uint8_t>> stream(bool markers) {
    std::vector<std::vector<std::uint8_t>> frames;
    std::uint8_t stamp = 0;
    for (int f = 0; f < 90; ++f) {
        std::array<std::uint8_t, 33> s{};
        s.fill(128);
        if (f % 9 == 0) s[9] = s[10] = s[11] = 200;
        if (f % 9 == 3) s[12] = s[13] = s[14] = 146;
        stamp = static_cast<std::uint8_t>(stamp + 198);
        std::vector<std::uint8_t> items;
        if (markers && f % 9 == 0) items = {0x51, static_cast<std::uint8_t>(stamp - 150), 0x01};
        if (markers && f % 9 == 1) items = {0x51, static_cast<std::uint8_t>(stamp - 100), 0x04};
        frames.push_back(ecgtest::rxWithFrame(s, stamp, items));
    }
    return frames;
}

// A window with the controls the strip writes, named as the main window's.
struct StripWindow {
    explicit StripWindow(int height) {
        window = std::make_unique<QWidget>();
        window->resize(1280, height + 40);
        auto* picture = new QWidget(window.get());
        picture->setObjectName(QStringLiteral("Picture1"));
        picture->setAutoFillBackground(true);
        picture->setGeometry(8, 8, 1264, height);
        auto* line = new QFrame(picture);
        line->setObjectName(QStringLiteral("Line1"));
        line->setGeometry(120, 0, 1, height);
        for (const char* name : {"lblHR", "Laprd", "Lvprd", "Lavprd"}) {
            auto* label = new QLabel(window.get());
            label->setObjectName(QString::fromLatin1(name));
        }
        auto* heart = new QWidget(window.get());
        heart->setObjectName(QStringLiteral("picHR"));
        attachEcgStrip(window.get());
        window->show();
        QApplication::processEvents();
        restartStrip();
    }
    ~StripWindow() { ecgState().strip = nullptr; }
    std::unique_ptr<QWidget> window;
};

void BM_StripFrame(benchmark::State& state) {
    const int height = static_cast<int>(state.range(0));
    const bool markers = state.range(1) != 0;
    QTemporaryDir logRoot;
    qputenv("PACER_LOG_ROOT", logRoot.path().toUtf8());
    appState().ModelCode = 12;
    appState().PacerSerial = 501;
    appState().ParaImage[19] = 124;  // DDD
    StripWindow w(height);
    ecgState().MarkerOn = markers;
    if (markers) ecgState().strip->startEcgLogCounter();
    const auto frames = stream(markers);
    std::size_t k = 0;
    for (auto _ : state) {
        drawEcgFrame(frames[k]);
        QApplication::processEvents();  // the picture repaints what changed
        k = (k + 1) % frames.size();
    }
    ecgState().MarkerOn = false;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StripFrame)
    ->ArgNames({"height", "markers"})
    ->Args({245, 0})
    ->Args({245, 1})
    ->Args({340, 0})
    ->Args({340, 1})
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
