#pragma once
// A simulator playing one pacemaker and the main window started on its port,
// as the program starts; message boxes answered from a script. Shared by the
// tests of the pacemaker commands against the simulator.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../gui/program_state.h"
#include "cmdlog/cmdlog_file.h"
#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/cmdlog_path.h"
#include "cmdlog/cmdlog_record.h"
#include "link/exchange.h"
#include "link/link_state.h"
#include "link/link_watchdog.h"
#include "link/request_catalogue.h"
#include "commands/commands.h"
#include "model/model_catalogue.h"
#include "platform/bounded_wait.h"
#include "platform/flat_button.h"
#include "platform/serial_port.h"
#include "model/app_state.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "threshold/threshold_window.h"
#include "../gui/command_test_support.h"
#include "wand_sim_process.h"
#include "window_on_sim.h"

namespace commandtest {

constexpr int kBoxPollMs = 20;

inline std::vector<std::uint8_t> fromHex(const QString& hex) {
    const QByteArray b = QByteArray::fromHex(hex.toLatin1());
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

// Opens the threshold window from the main window and starts an amplitude
// test, on the ventricle where the model offers a chamber: the window, or
// null when it did not open.
inline ThresholdWindow* startAmplitudeThresholdTest(MainWindow* w) {
    w->openThresholdWindow();
    auto* win = qobject_cast<ThresholdWindow*>(loadedWindow(QStringLiteral("Fthr")));
    if (!win) return nullptr;
    if (win->chamberListVisible() && win->cmbChamber->count() > 1) win->cmbChamber->setCurrentIndex(1);
    win->thropamp->click();
    win->thrstart->click();
    return win;
}

class PacemakerCommands : public ::testing::Test {
protected:
    // A simulator playing `model` and the main window on its port; `codeNumber`
    // answers the start-up prompt; a given `port` takes the place of the program's own.
    void start(int model, const QString& codeNumber = QStringLiteral("65535"), QStringList simArgs = {},
               SerialPort* port = nullptr) {
        resetProgramState();
        boxes_.clear();
        simArgs << "--model" << QString::number(model);
        sim_ = std::make_unique<WandSimProcess>(simArgs);
        ASSERT_TRUE(sim_->started());
        // The program's own start-up finds the simulator and opens its port.
        ASSERT_TRUE(startMainWindowOnSim(w_, *sim_, kStartUpMs, codeNumber, port));
        port_ = w_->port;
        dog_ = w_->watchdog;
        ASSERT_TRUE(port_->isOpen());
        sim_->ask({{"cmd", "clear_received"}});
        const QJsonObject state = sim_->ask({{"cmd", "state"}});
        serial_ = state.value("serial").toInt();
        code_ = static_cast<std::uint8_t>(state.value("telemetry_code").toInt());
    }
    void TearDown() override {
        BusyWindow::unload();
        if (port_) port_->close();
        w_.reset();  // owns the port and the watchdog
        port_ = nullptr;
        dog_ = nullptr;
        qunsetenv("PACER_WAND_PORT");
        MainWindow::setCodePrompt(nullptr);
        sim_.reset();
        resetProgramState();
    }

    // Names of the requests the simulator has received since `since` (a lone
    // end byte is ""). A frame it threw away whose first byte names no
    // command is none: the closing of a frame the program may have cut
    // (after an exchange without its answer).
    QStringList requests(int since = 0) {
        QStringList names;
        const QJsonArray frames = sim_->ask({{"cmd", "received"}, {"since", since}}).value("frames").toArray();
        for (const auto& f : frames) {
            const QJsonObject o = f.toObject();
            const QString name = o.value("name").toString();
            if (name.isEmpty() && !o.value("type").isNull() && !o.value("crc_ok").toBool()) continue;
            names << name;
        }
        return names;
    }
    int lastSeq() { return sim_->ask({{"cmd", "received"}, {"since", 1 << 30}}).value("last_seq").toInt(); }
    std::vector<std::uint8_t> simImage() { return fromHex(sim_->ask({{"cmd", "state"}}).value("image").toString()); }
    void fault(QJsonObject f) {
        f["cmd"] = "fault";
        sim_->ask(f);
    }

    bool commandsEnabled() const { return w_->tbLvprg->isEnabled(); }
    bool interrogateEnabled() const { return w_->tbLvint->isEnabled(); }

    // Interrogates a pacemaker that has not been identified yet.
    void interrogateFresh() {
        interrogate();
        ASSERT_EQ(appState().PacerSerial, serial_);
    }

    std::unique_ptr<WandSimProcess> sim_;
    static constexpr int kStartUpMs = 5000;
    SerialPort* port_ = nullptr;
    std::unique_ptr<MainWindow> w_;
    LinkWatchdog* dog_ = nullptr;
    BoxScript boxes_;
    int serial_ = 0;
    std::uint8_t code_ = 0;
};

}  // namespace commandtest
