#pragma once
// Pacemaker 23807 (model 28) interrogated on the wand simulator, with other
// pacemakers the wand can be put over: what the tests of the temporary
// program's record share.
#include <QAbstractButton>
#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../gui/event_pump.h"
#include "cmdlog/cmdlog_path.h"
#include "commands/commands.h"
#include "link/link.h"
#include "model/app_state.h"
#include "pacemaker_sim_fixture.h"
#include "platform/flat_button.h"
#include "platform/log_root.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "services/services.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "window_on_sim.h"

namespace temporaryrecord {

using namespace commandtest;

inline constexpr int kStatusMs = 8000;
inline constexpr int kModel = 28;
inline constexpr int kSerial = 23807;
inline constexpr int kTempToolButton = 8;
inline constexpr int kTypeRead = 1;
inline constexpr int kTypeTempEnd = 26;
inline const QString kLinkLostText = QStringLiteral("Interface connection lost, please check connection");
inline const QString kTempError = QStringLiteral("Temporary programming Error");
inline const QString kAwayText = QStringLiteral(
    "Pacemaker 23807 may still run its temporary program: place the wand over it and press Cancel to end it");
inline const QString kUnconfirmedText = QStringLiteral(
    "Pacemaker 23807 may still run its temporary program: its end was not confirmed:\nplace the wand over it and "
    "press Retry to end it, or Close to close all the same");
inline const std::string kEnd = "Temporary Programming End";
inline const std::string kStepOk = "Threshold  OK:";  // a threshold step accepted
inline const QString kOfferEnd = QStringLiteral("Pacemaker 23807 under the wand runs a temporary program: end it now?");

struct Pacemaker {
    int model;
    int serial;
};

// Texts of the entries of one pacemaker's command log, oldest first (on the
// log root `root`, when another than this run's).
inline std::vector<std::string> logOf(const Pacemaker& p, const std::optional<std::filesystem::path>& root = {}) {
    const auto name = logNameFor(p.model, static_cast<std::uint16_t>(p.serial));
    if (!name) return {};
    const auto path = withExtension(logFileBase(root ? *root : logRoot(), *name), kExtCmdLog);
    const std::size_t recLen = isNewerFamily(static_cast<std::int16_t>(p.model)) ? kCmdLogRecNLen : kCmdLogRecLen;
    std::vector<std::string> texts;
    for (const auto& rec : readLogFile(path, recLen).records) texts.push_back(entryText(rec));
    return texts;
}

inline int countOf(const std::vector<std::string>& texts, const std::string& text) {
    int n = 0;
    for (const std::string& t : texts) n += t == text ? 1 : 0;
    return n;
}

// Names of the pacemaker requests the simulator received since `seq`, the
// lone end byte as "lone", with the serial under the wand.
struct Received {
    QString name;
    int under;
};
inline std::vector<Received> receivedSince(WandSimProcess& sim, int seq) {
    std::vector<Received> out;
    for (const auto& f : sim.received(seq)) {
        const QJsonObject o = f.toObject();
        const QString name = o.value("type").isNull() ? QStringLiteral("lone") : o.value("name").toString();
        out.push_back({name, o.value("under").toInt(-1)});
    }
    return out;
}
inline int indexOf(const std::vector<Received>& r, const QString& name, int under = -2) {
    for (std::size_t k = 0; k < r.size(); ++k)
        if (r[k].name == name && (under == -2 || r[k].under == under)) return static_cast<int>(k);
    return -1;
}
inline QString namesOf(const std::vector<Received>& r) {
    QStringList n;
    for (const Received& x : r) n << x.name;
    return n.join(',');
}

class TemporaryRecordOnSim : public PacemakerCommands {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(start(kModel, QStringLiteral("65535"), {"--serial", QString::number(kSerial)}));
        ASSERT_NO_FATAL_FAILURE(interrogateFresh());
        ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown() && !telemetry::linkBusy(); }, kStatusMs));
    }
    void TearDown() override {
        boxes_.answerFor = nullptr;
        if (QWidget* open = loadedWindow(QStringLiteral("tfrm"))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PacemakerCommands::TearDown();
    }

    bool place(const Pacemaker& p) {
        return sim_->ask({{"cmd", "place"}, {"model", p.model}, {"serial", p.serial}}).value("ok").toBool(true);
    }
    bool runsProgram(int serial) { return sim_->ask({{"cmd", "temp"}, {"serial", serial}}).value("active").toBool(); }
    // End frames received while pacemaker `serial` was under the wand, since `seq`.
    int endsReceivedBy(int serial, int seq) {
        int n = 0;
        for (const auto& f : sim_->received(seq)) {
            const QJsonObject o = f.toObject();
            if (o.value("type").toInt() == kTypeTempEnd && o.value("under").toInt(-1) == serial) ++n;
        }
        return n;
    }
    int countReceived(int type, int seq) {
        int n = 0;
        for (const auto& f : sim_->received(seq)) n += f.toObject().value("type").toInt() == type ? 1 : 0;
        return n;
    }

    // Tools/Temporary, Program pressed, until the pacemaker runs the program
    // and the window shows Cancel.
    bool programRunning() { return programTemporaryFromMenu(*w_, end_, kStatusMs) && runsProgram(kSerial); }
    // The window shows the program running, and toolbar button 8 agrees.
    bool shownRunning() const {
        return end_ && end_->isEnabled() && end_->caption() == QStringLiteral("Cancel") &&
               w_->toolButtonPressed(kTempToolButton) && temporaryProgrammingRunning();
    }
    bool boxShown(const QString& text) const { return boxes_.texts.contains(text); }
    std::string boxesSeen() const { return boxes_.texts.join(" | ").toStdString(); }

    // The wand back over pacemaker 23807, the window's Cancel: the end goes
    // to it and is logged in its log once it acknowledged it.
    void endedByCancelOverItsPacemaker() {
        ASSERT_TRUE(place({kModel, kSerial}));
        const int seq = lastSeq();
        const int ends = countOf(logOf({kModel, kSerial}), kEnd);
        ASSERT_TRUE(end_);
        end_->click();
        ASSERT_TRUE(pumpUntil([&] { return !runsProgram(kSerial); }, kStatusMs)) << boxesSeen();
        ASSERT_TRUE(pumpUntil([&] { return countOf(logOf({kModel, kSerial}), kEnd) == ends + 1; }, kStatusMs));
        ASSERT_TRUE(pumpUntil([] { return !temporaryProgrammingRunning() && !telemetry::linkBusy(); }, kStatusMs));
        EXPECT_EQ(endsReceivedBy(kSerial, seq), 1);
        EXPECT_FALSE(w_->toolButtonPressed(kTempToolButton));
    }

    // The program runs in 23807; the wand slides over `other`: the statuses
    // stop, Cancel on the question identifies `other`, the clinician is told
    // where the wand belongs. The record stands away from the wand.
    void awayOver(const Pacemaker& other) {
        ASSERT_TRUE(programRunning()) << boxesSeen();
        pumpFor(300);
        boxes_.answerFor = [](const QString& text) -> std::optional<int> {
            if (text == kTempError) return 2;
            if (text == kAwayText) return 1;
            return std::nullopt;
        };
        ASSERT_TRUE(place(other));
        ASSERT_TRUE(pumpUntil([&] { return boxShown(kAwayText); }, 3 * kStatusMs)) << boxesSeen();
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
        boxes_.answerFor = nullptr;
        ASSERT_TRUE(shownRunning());
        ASSERT_TRUE(runsProgram(kSerial));
    }

    // The temporary and implant data windows unloaded, the link free.
    void unloadWindows() {
        for (const char* name : {"tfrm", "frmPinfo"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
    }
    // The temporary window unloaded and 23807 interrogated (a lost link
    // leaves only Interrogate on): a program can be started anew.
    void closeTemporaryWindow() {
        ASSERT_NO_FATAL_FAILURE(unloadWindows());
        interrogate();
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
        ASSERT_EQ(appState().PacerSerial, kSerial);
    }

    QPointer<FlatButton> end_;
};

}  // namespace temporaryrecord
