// The pacemaker's clock, the implant data and temporary programming, opened
// from the main window and run against the wand simulator: what reaches the
// pacemaker, what the windows show, what the command log keeps, and a wand
// that falls silent at each step.
#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../gui/interface_not_found.h"
#include "../gui/command_test_support.h"
#include "../gui/program_state.h"
#include "cmdlog/cmdlog_listing.h"
#include "cmdlog/cmdlog_record.h"
#include "commands/commands.h"
#include "link/link.h"
#include "link/link_state.h"
#include "link/link_watchdog.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "../gui/event_pump.h"
#include "platform/flat_button.h"
#include "platform/serial_port.h"
#include "platform/text_table.h"
#include "platform/window_registry.h"
#include "services/clock_block.h"
#include "services/implant_data_block.h"
#include "services/implant_data_window.h"
#include "services/services.h"
#include "services/temporary_programming.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "wand_sim_process.h"
#include "window_on_sim.h"

namespace {

using namespace commandtest;

constexpr int kStartUpMs = 5000;
// The identification request on the wire, which every temporary end begins with.
const QString kIdentification = QStringLiteral("02 03 27 02 03 04 9B FF");
// "Interface connection lost, ..." with Retry and Cancel: the lost link.
constexpr std::int16_t kTextLinkLostMessage = 196;
// The temporary program's longest silence before it is reported, with a margin.
constexpr int kTempSilenceMs = services::kTempFirstStatusMs + 1500;

services::ClockBlock clockOfHex(const QString& hex) {
    const QByteArray b = QByteArray::fromHex(hex.toLatin1());
    services::ClockBlock c;
    if (b.size() < 6) return c;
    c.second = static_cast<std::uint8_t>(b[0]);
    c.minute = static_cast<std::uint8_t>(b[1]);
    c.hour = static_cast<std::uint8_t>(b[2]);
    c.day = static_cast<std::uint8_t>(b[3]);
    c.month = static_cast<std::uint8_t>(b[4]);
    c.year = static_cast<std::uint8_t>(b[5]);
    return c;
}

QString hexOf(const services::ImplantInfoBlock& block) {
    return QString::fromLatin1(
               QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())).toHex(' '))
        .toUpper();
}

class DeviceServices : public ::testing::Test {
protected:
    void start(int model) {
        resetProgramState();
        sim_ = std::make_unique<WandSimProcess>(QStringList{"--model", QString::number(model)});
        ASSERT_TRUE(sim_->started());
        ASSERT_TRUE(startMainWindowOnSim(w_, *sim_, kStartUpMs));
        interrogate();
        ASSERT_EQ(appState().ModelCode, model);
        ASSERT_TRUE(w_->tbLvprg->isEnabled());
        ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown(); }, kStartUpMs));
        // The log root is shared by the whole run: earlier tests' entries are skipped.
        logMark_ = logEntries().size();
    }
    void TearDown() override {
        for (const char* name : {"frmDTTM", "frmPinfo", "tfrm"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        BusyWindow::unload();
        closeMainWindowOnSim(w_);
        sim_.reset();
        resetProgramState();
    }

    QJsonArray received(int since) {
        return sim_->ask({{"cmd", "received"}, {"since", since}}).value("frames").toArray();
    }
    QStringList wires(int since) {
        QStringList out;
        for (const auto& f : received(since)) out << f.toObject().value("wire").toString();
        return out;
    }
    QStringList wiresOfType(int since, int type) {
        QStringList out;
        for (const auto& f : received(since))
            if (f.toObject().value("type").toInt() == type) out << f.toObject().value("wire").toString();
        return out;
    }
    int lastSeq() { return sim_->ask({{"cmd", "received"}, {"since", 1 << 30}}).value("last_seq").toInt(); }
    void silent(bool on) { sim_->ask({{"cmd", "silent"}, {"on", on}}); }

    // The main window's menu item: Tools > "Set Date/time", Files > "Implant Data".
    void openFromMenu(const char* item) {
        QAction* action = w_->menuItem(QString::fromLatin1(item));
        ASSERT_NE(action, nullptr);
        EXPECT_TRUE(action->isVisible()) << item;
        action->trigger();
    }

    template <typename T = QWidget>
    T* window(const char* name) {
        return qobject_cast<T*>(loadedWindow(QString::fromLatin1(name)));
    }
    static FlatButton* button(QWidget* w, const char* name) {
        return w ? w->findChild<FlatButton*>(QString::fromLatin1(name)) : nullptr;
    }
    static QAbstractButton* anyButton(QWidget* w, const char* name) {
        return w ? w->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
    }

    // The entries this test added, oldest first.
    std::vector<std::vector<std::uint8_t>> newEntries() {
        auto all = logEntries();
        all.erase(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(std::min(logMark_, all.size())));
        return all;
    }
    std::vector<std::string> logTexts() {
        std::vector<std::string> out;
        for (const auto& e : newEntries()) out.push_back(entryText(e));
        return out;
    }
    std::size_t logCount(const std::string& text) {
        std::size_t n = 0;
        for (const std::string& t : logTexts()) n += t == text;
        return n;
    }

    // After a lost link: the user answers Retry to "Communication Lost" with
    // the wand speaking again; the interface is searched and found.
    bool linkBack() {
        return pumpUntil([] { return wandLink().port && wandLink().port->isOpen() && wandLink().interfaceFound; },
                         kStartUpMs) &&
               pumpUntil([] { return !BusyWindow::isShown(); }, kStartUpMs);
    }

    std::unique_ptr<WandSimProcess> sim_;
    std::unique_ptr<MainWindow> w_;
    std::size_t logMark_ = 0;
};

TEST_F(DeviceServices, ClockIsReadAndSetOnTheNewerFamily) {
    ASSERT_NO_FATAL_FAILURE(start(28));
    openFromMenu("stDTTM");
    QWidget* clock = window("frmDTTM");
    ASSERT_NE(clock, nullptr);

    // Read: the label shows the simulator's clock (it may tick once meanwhile).
    int seq = lastSeq();
    const QString before = sim_->ask({{"cmd", "clock"}}).value("bytes").toString();
    BoxScript boxes;
    const LogClock readAt{2026, 12, 5, 8, 25, 40};
    {
        const EntriesStampedAt stamped(readAt);
        button(clock, "btpacerDTTM")->click();
    }
    const QString after = sim_->ask({{"cmd", "clock"}}).value("bytes").toString();
    const QString shown = clock->findChild<QLabel*>(QStringLiteral("Label2"))->text();
    const QStringList expected{QString::fromStdString(services::pacerClockText(clockOfHex(before))),
                               QString::fromStdString(services::pacerClockText(clockOfHex(after)))};
    EXPECT_TRUE(expected.contains(shown)) << shown.toStdString();
    EXPECT_TRUE(boxes.texts.isEmpty());
    const QStringList reads = wires(seq);
    ASSERT_EQ(reads.size(), 1);
    EXPECT_TRUE(reads[0].startsWith(QStringLiteral("62 0F"))) << reads[0].toStdString();
    // Its stored text is the reading whole, CR and the date and time, cut
    // at the field's 60 characters: the stamp loses its end.
    const std::string reading = "Date & Time  Reading OK(" + shown.toStdString() + ")";
    const std::vector<std::uint8_t> entry = newEntries().back();
    const std::string stored = unscrambleText(std::string(entry.begin(), entry.begin() + kLogTextLen));
    EXPECT_EQ(stored, (reading + "\r" + logStamp(readAt, true)).substr(0, kLogTextLen));
    EXPECT_EQ(stored.substr(0, reading.size() + 1), reading + "\r") << stored;
    EXPECT_TRUE(w_->tbLvprg->isEnabled()) << "a read leaves the commands as they were";

    // Set: the pacemaker's clock, moved far away first, follows the PC's.
    sim_->ask({{"cmd", "set_clock"}, {"at", "2030-01-01 00:00:00"}});
    seq = lastSeq();
    button(clock, "btsysDTTM")->click();
    const QStringList sets = wires(seq);
    ASSERT_EQ(sets.size(), 1);
    EXPECT_TRUE(sets[0].startsWith(QStringLiteral("61 26"))) << sets[0].toStdString();
    const QJsonObject set = sim_->ask({{"cmd", "clock"}});
    EXPECT_EQ(set.value("sets").toInt(), 1);
    const QDateTime pacer = QDateTime::fromString(set.value("clock").toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    EXPECT_LE(std::abs(pacer.secsTo(QDateTime::currentDateTime())), 5) << set.value("clock").toString().toStdString();
    EXPECT_EQ(logTexts().back(), "Set Date/timeOK");
    EXPECT_TRUE(boxes.texts.isEmpty());

    // Closing gives the main window its commands back.
    clock->close();
    EXPECT_TRUE(w_->tbLvprg->isEnabled());
    EXPECT_TRUE(w_->tbLvint->isEnabled());
}

TEST_F(DeviceServices, ImplantDataWrittenThenReadBackEqual) {
    ASSERT_NO_FATAL_FAILURE(start(21));
    openFromMenu("impldt");
    auto* window = this->window<ImplantDataWindow>("frmPinfo");
    ASSERT_NE(window, nullptr);
    services::ImplantFields written;
    written.pname = "ANNA";
    written.drname = "DR MILO";
    written.hname = "NORTH";
    written.txtAge = "45";
    written.opMale = false;
    written.impldt = "5/11/24";
    written.cmbALead = 1;
    written.cmbVLead = 2;
    written.athr = "1.25";
    written.vthr = "1.35";
    written.txtAldno = "1234";
    written.txtVldno = "40000";
    written.aimp = "510";
    written.vimp = "620";
    window->showFields(written);

    // A damaged acceptance of the doctor block: Retry sends exactly the first frame again.
    sim_->ask({{"cmd", "fault"}, {"kind", "corrupt_crc"}, {"code", 4}, {"times", 1}});
    BoxScript boxes;
    boxes.answers = {1};  // Retry
    int seq = lastSeq();
    anyButton(window, "cmdWRinfo")->click();
    const services::ImplantEncoding coded = services::encodeImplantFields(written);
    ASSERT_FALSE(coded.refusal);
    const QJsonObject stored = sim_->ask({{"cmd", "implant_blocks"}});
    const QJsonObject blocks = stored.value("blocks").toObject();
    EXPECT_EQ(blocks.value("216").toString(), hexOf(coded.blocks[0]));
    EXPECT_EQ(blocks.value("217").toString(), hexOf(coded.blocks[1]));
    EXPECT_EQ(blocks.value("218").toString(), hexOf(coded.blocks[2]));
    EXPECT_EQ(blocks.value("216").toString(), QStringLiteral("41 4E 4E 41 00 00 00 00 00 00 2D 05 0B 18 09 0C 0E"));
    const QStringList writes = wiresOfType(seq, 4);
    ASSERT_EQ(writes.size(), 4);
    EXPECT_EQ(writes[0], writes[1]) << "the Retry sends the patient block's frame again, nothing else";
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Error")});
    EXPECT_EQ(boxes.buttons, QStringList{QStringLiteral("Retry/Cancel")});
    EXPECT_EQ(logTexts().back(), "Writing Info OK:");
    EXPECT_TRUE(w_->tbLvprg->isEnabled());

    // Other fields on the window; Read fills in what the pacemaker holds.
    window->showFields(services::ImplantFields{});
    boxes.clear();
    seq = lastSeq();
    anyButton(window, "cmdRDinfo")->click();
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(wiresOfType(seq, 1).size(), 3u);
    const services::ImplantFields read = window->fields();
    EXPECT_EQ(read, services::decodeImplantBlocks(coded.blocks));
    EXPECT_EQ(read.pname, "ANNA");
    EXPECT_EQ(read.txtAge, "45");
    EXPECT_FALSE(read.opMale);
    EXPECT_EQ(read.cmbVLead, std::optional<int>(2));
    EXPECT_FALSE(w_->tbLvprg->isEnabled()) << "the commands stay off after a Read until the window closes";
    window->close();
    EXPECT_TRUE(w_->tbLvprg->isEnabled());
}

// Temporary programming on a dual-chamber rate-responsive and a newer model:
// started, active, ended by Cancel: the pacemaker under the wand identified,
// then the lone FF, the pause and the family's end frame, acknowledged.
TEST_F(DeviceServices, TemporaryProgrammingRunsUntilCancelledAndEndsWithItsSequence) {
    struct Case {
        int model;
        std::uint8_t recType;
    };
    for (const Case c : {Case{12, 0}, Case{28, 7}}) {
        SCOPED_TRACE(c.model);
        ASSERT_NO_FATAL_FAILURE(start(c.model));
        BoxScript boxes;
        w_->openTemporaryProgramming();
        QWidget* temp = window("tfrm");
        ASSERT_NE(temp, nullptr);
        int seq = lastSeq();
        button(temp, "tempprg")->click();
        ASSERT_TRUE(pumpUntil([&] { return button(temp, "tempclc")->caption() == QStringLiteral("Cancel"); }, 5000));
        const QJsonObject running = sim_->ask({{"cmd", "temp"}});
        EXPECT_TRUE(running.value("active").toBool());
        EXPECT_EQ(running.value("rate_code").toInt(), 204);
        EXPECT_FALSE(w_->tbLvprg->isEnabled());
        EXPECT_TRUE(w_->toolButtonPressed(8));
        // Statuses keep coming for a while: ON is logged once.
        pumpFor(600);
        EXPECT_EQ(logCount("Temporary Programming ON(150 BPM)"), 1u);
        for (const auto& e : newEntries()) {
            if (entryText(e) == "Temporary Programming ON(150 BPM)") {
                EXPECT_EQ(e.back(), c.recType);
            }
        }

        seq = lastSeq();
        button(temp, "tempclc")->click();
        ASSERT_TRUE(pumpUntil([&] { return logCount("Temporary Programming End") == 1; }, 5000));
        const QJsonArray frames = received(seq);
        ASSERT_GE(frames.size(), 3);
        EXPECT_EQ(frames[0].toObject().value("wire").toString(), kIdentification);
        EXPECT_EQ(frames[1].toObject().value("wire").toString(), QStringLiteral("FF"));
        EXPECT_EQ(frames[2].toObject().value("wire").toString(), QStringLiteral("1A 03 0C 00 00 45 BD FF"));
        EXPECT_GE(frames[2].toObject().value("time").toDouble() - frames[1].toObject().value("time").toDouble(), 0.45);
        EXPECT_FALSE(sim_->ask({{"cmd", "temp"}}).value("active").toBool());
        ASSERT_TRUE(pumpUntil([&] { return button(temp, "tempclc")->caption() == QStringLiteral("Exit"); }, 5000));
        ASSERT_TRUE(pumpUntil([&] { return !w_->toolButtonPressed(8); }, 5000));
        EXPECT_TRUE(w_->tbLvprg->isEnabled());
        EXPECT_TRUE(button(temp, "tempprg")->isEnabled());
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
        // The ECG stream reaches the strip again: the watchdog is armed, the receive event on.
        EXPECT_TRUE(w_->watchdog->isArmed());
        EXPECT_EQ(logCount("Temporary Programming End"), 1u);
        TearDown();
    }
}

TEST_F(DeviceServices, ClosingTheTemporaryWindowWhileActiveEndsTheProgramFirst) {
    ASSERT_NO_FATAL_FAILURE(start(28));
    w_->openTemporaryProgramming();
    QWidget* temp = window("tfrm");
    ASSERT_NE(temp, nullptr);
    button(temp, "tempprg")->click();
    ASSERT_TRUE(pumpUntil([&] { return button(temp, "tempclc")->caption() == QStringLiteral("Cancel"); }, 5000));
    const int seq = lastSeq();
    QPointer<QWidget> watched(temp);
    temp->close();
    ASSERT_TRUE(pumpUntil([&] { return !watched || !watched->isVisible(); }, 6000));
    EXPECT_EQ(wires(seq).mid(0, 3), (QStringList{kIdentification, "FF", "1A 03 0C 00 00 45 BD FF"}));
    EXPECT_FALSE(sim_->ask({{"cmd", "temp"}}).value("active").toBool());
    EXPECT_EQ(logCount("Temporary Programming End"), 1u);
    EXPECT_FALSE(w_->toolButtonPressed(8));
    EXPECT_TRUE(w_->tbLvprg->isEnabled());
}

// Another command that talks to the pacemaker ends a running temporary
// program first (its pacemaker identified, FF, pause, end frame,
// acknowledged), then runs; the main
// window's commands are back afterwards.
TEST_F(DeviceServices, CommandsEndARunningTemporaryProgramFirst) {
    struct Case {
        const char* name;
        std::function<void()> run;
        QString firstOwnFrame;  // the start of the command's own first frame
    };
    const Case cases[] = {
        {"interrogation", [] { interrogate(); }, QStringLiteral("01 ")},
        {"clock read",
         [this] {
             openFromMenu("stDTTM");
             button(window("frmDTTM"), "btpacerDTTM")->click();
             window("frmDTTM")->close();
         },
         QStringLiteral("62 0F")},
        {"implant data read",
         [this] {
             openFromMenu("impldt");
             anyButton(window("frmPinfo"), "cmdRDinfo")->click();
             window("frmPinfo")->close();
         },
         QStringLiteral("01 ")},
    };
    ASSERT_NO_FATAL_FAILURE(start(28));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w_->openTemporaryProgramming();
        QWidget* temp = window("tfrm");
        ASSERT_NE(temp, nullptr);
        button(temp, "tempprg")->click();
        ASSERT_TRUE(pumpUntil([&] { return button(temp, "tempclc")->caption() == QStringLiteral("Cancel"); }, 5000));
        const int seq = lastSeq();
        BoxScript boxes;
        c.run();
        const QStringList sent = wires(seq);
        ASSERT_GE(sent.size(), 5);
        // The end acknowledged is followed by the identification that names its pacemaker.
        EXPECT_EQ(sent.mid(0, 4), (QStringList{kIdentification, "FF", "1A 03 0C 00 00 45 BD FF", kIdentification}));
        EXPECT_TRUE(sent[4].startsWith(c.firstOwnFrame)) << sent[4].toStdString();
        EXPECT_FALSE(sim_->ask({{"cmd", "temp"}}).value("active").toBool());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(isWindowLoaded(QStringLiteral("tfrm")));
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
        EXPECT_TRUE(w_->tbLvprg->isEnabled()) << "the commands are back";
        EXPECT_FALSE(w_->toolButtonPressed(8));
    }
}

TEST_F(DeviceServices, SilentWandIsReportedWithinTheBoundAndTheProgramStaysUsable) {
    ASSERT_NO_FATAL_FAILURE(start(28));
    // Clock read and set, implant write and read: the exchange's deadline,
    // then the lost link (text 196); Retry with the wand back finds it again.
    struct Step {
        const char* window;
        const char* button;
    };
    const Step steps[] = {
        {"frmDTTM", "btpacerDTTM"}, {"frmDTTM", "btsysDTTM"}, {"frmPinfo", "cmdWRinfo"}, {"frmPinfo", "cmdRDinfo"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        if (QString::fromLatin1(s.window) == QStringLiteral("frmDTTM"))
            openFromMenu("stDTTM");
        else
            openFromMenu("impldt");
        QWidget* win = window(s.window);
        ASSERT_NE(win, nullptr);
        if (auto* implant = qobject_cast<ImplantDataWindow*>(win)) {
            services::ImplantFields f;
            f.pname = "ANNA";
            implant->showFields(f);
        }
        // A write the silence cut is told first: its first block may or may
        // not have been written.
        const bool write = QString::fromLatin1(s.button) == QStringLiteral("cmdWRinfo");
        BoxScript boxes;
        boxes.answers = {1, 1};  // (OK,) Retry the lost link
        boxes.onAsk = [this] { silent(false); };
        silent(true);
        QElapsedTimer clock;
        clock.start();
        anyButton(win, s.button)->click();
        // The lost link is handled from the top of the event loop, once the command has let go.
        pumpUntil([&] { return !boxes.texts.isEmpty(); }, 6000);
        EXPECT_LE(clock.elapsed(), 6000);
        ASSERT_FALSE(boxes.texts.isEmpty());
        if (write) {
            pumpUntil([&] { return boxes.texts.size() >= 2; }, 6000);
            ASSERT_EQ(boxes.texts.size(), 2) << boxes.texts.join('|').toStdString();
            EXPECT_EQ(boxes.texts.takeFirst().toStdString(),
                      "The link to the wand was lost: the implant data write stops at the patient block;\n"
                      "the patient block may or may not have been written, and the doctor and hospital blocks were "
                      "not written to pacemaker " +
                          std::to_string(appState().PacerSerial));
        }
        EXPECT_EQ(boxes.texts.first(), QString::fromStdString(numberedText(kTextLinkLostMessage)));
        ASSERT_TRUE(linkBack()) << boxes.texts.join(" | ").toStdString();
        EXPECT_TRUE(anyButton(win, s.button)->isEnabled()) << "the window's buttons are back";
        win->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(isWindowLoaded(QString::fromLatin1(s.window)));
        boxes.clear();
        interrogate();
        EXPECT_TRUE(w_->tbLvprg->isEnabled()) << "another command works";
    }
}

TEST_F(DeviceServices, SilentWandDuringTemporaryProgrammingIsReportedAndEnds) {
    ASSERT_NO_FATAL_FAILURE(start(28));
    w_->openTemporaryProgramming();
    QWidget* temp = window("tfrm");
    ASSERT_NE(temp, nullptr);
    BoxScript boxes;

    // No status after the start: text 208 with Retry and Cancel; Cancel leaves it idle.
    silent(true);
    boxes.answers = {2};
    QElapsedTimer clock;
    clock.start();
    button(temp, "tempprg")->click();
    ASSERT_TRUE(pumpUntil([&] { return !boxes.texts.isEmpty(); }, kTempSilenceMs));
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Temporary programming Error")});
    EXPECT_EQ(boxes.buttons, QStringList{QStringLiteral("Retry/Cancel")});
    ASSERT_TRUE(pumpUntil([&] { return !w_->toolButtonPressed(8); }, 2000));
    EXPECT_EQ(button(temp, "tempclc")->caption(), QStringLiteral("Exit"));
    silent(false);

    // Statuses stop while active: reported; Cancel first identifies the
    // pacemaker under the wand, but the wand stays silent past the
    // identification's deadline: that is a lost link, said at once. No end
    // goes out, and the program stays shown running.
    boxes.clear();
    button(temp, "tempprg")->click();
    ASSERT_TRUE(pumpUntil([&] { return button(temp, "tempclc")->caption() == QStringLiteral("Cancel"); }, 5000));
    const int seq = lastSeq();
    boxes.answers = {2, 1, 2};
    silent(true);
    ASSERT_TRUE(pumpUntil([&] { return boxes.texts.size() >= 3; }, 2 * kTempSilenceMs + 8000));
    EXPECT_EQ(boxes.texts,
              (QStringList{QStringLiteral("Temporary programming Error"),
                           QStringLiteral("Interface connection lost, please check connection"),
                           interfaceNotFoundAt(sim_->portPath(), QStringLiteral("from which no ECG came"))}));
    EXPECT_FALSE(wires(seq).contains(QStringLiteral("1A 03 0C 00 00 45 BD FF")));
    EXPECT_TRUE(w_->toolButtonPressed(8));
    EXPECT_EQ(button(temp, "tempclc")->caption(), QStringLiteral("Cancel"));

    // The wand back: Cancel finds the interface, identifies the pacemaker
    // and ends its program.
    silent(false);
    boxes.clear();
    button(temp, "tempclc")->click();
    ASSERT_TRUE(pumpUntil([&] { return !w_->toolButtonPressed(8); }, 8000)) << boxes.texts.join('|').toStdString();
    EXPECT_FALSE(sim_->ask({{"cmd", "temp"}}).value("active").toBool());
    EXPECT_EQ(button(temp, "tempclc")->caption(), QStringLiteral("Exit"));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    temp->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(isWindowLoaded(QStringLiteral("tfrm")));
    interrogate();
    EXPECT_TRUE(w_->tbLvprg->isEnabled());
}

}  // namespace
