// F4 through the window system while boxes stand, against the wand
// simulator, with the program's own message boxes: a tap on the main window
// that a box blocks (the keyboard left on it, or the press on its way as the
// box opens) reaches urgent programming; a release that went to another
// application does not keep the key down; and a press kept at start-up has
// its urgent request go out before any notice of the start-up is shown,
// every notice then shown as it was and answered by the clinician.
#include <QApplication>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "../gui/event_pump.h"
#include "../gui/program_state.h"
#include "commands/commands.h"
#include "link/link.h"
#include "model/app_state.h"
#include "platform/bounded_wait.h"
#include "platform/log_folders.h"
#include "platform/log_folders_testing.h"
#include "platform/log_root.h"
#include "platform/user_dialogs.h"
#include "platform/window_registry.h"
#include "real_keys.h"
#include "services/temporary_record_format.h"
#include "services/temporary_record_keeper.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "shell/program_start.h"
#include "wand_sim_process.h"
#include "window_on_sim.h"
#include "x_server.h"

namespace {

using namespace realkeys;
namespace fs = std::filesystem;

constexpr int kModel = 28;
constexpr int kTypeUrgent = 11;
const QString kLinkLost = QStringLiteral("Interface connection lost, please check connection");
const QString kNeedsInterface = QStringLiteral("Urgent Programming needs the interface, please check connection");

long urgentRequests(WandSimProcess& sim) {
    long n = 0;
    for (const auto& f : sim.received(0)) n += f.toObject().value("type").toInt() == kTypeUrgent;
    return n;
}

// The main window on the simulator, started as the program starts it, with
// the program's own message boxes.
class RealBoxesOnSim : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(XServerForTest::onPath("xdotool").empty()) << "scripts/deps installs xdotool"; }
    void TearDown() override { stop(); }

    void start() {
        resetProgramState();
        sim_ = std::make_unique<WandSimProcess>(QStringList{"--model", QString::number(kModel)});
        ASSERT_TRUE(sim_->started());
        ASSERT_TRUE(startMainWindowOnSim(w_, *sim_, kLoadedMs));
        ASSERT_TRUE(hasKeyboard(w_.get()));
    }
    void stop() {
        pumpUntil([] { return urgentIdle() && topWorkWaiting() == 0; }, kLoadedMs);
        BusyWindow::unload();
        closeMainWindowOnSim(w_);
        sim_.reset();
        resetProgramState();
    }

    std::unique_ptr<WandSimProcess> sim_;
    std::unique_ptr<MainWindow> w_;
};

// The wand's port closes and "Interface connection lost, please check
// connection" (Retry, Cancel) stands over the main window, which keeps the
// keyboard: one tap of F4 reaches urgent programming. The box closes with
// Cancel, and the clinician is told that urgent programming needs the
// interface. Twice: the keyboard put back on the main window once the box
// stands, and the tap already on its way to the main window as the box
// opens.
TEST_F(RealBoxesOnSim, ATapOnTheWindowABoxBlocksReachesUrgentProgramming) {
    for (const bool asTheBoxOpens : {false, true}) {
        SCOPED_TRACE(asTheBoxOpens ? "tapped as the box opens" : "tapped on the main window under the box");
        ASSERT_NO_FATAL_FAILURE(start());
        const QString main = xWindow(w_.get());
        bool tapped = false;
        const auto realAsk = userDialogs().ask;
        if (asTheBoxOpens)
            userDialogs().ask = [&](const QString& text, const QString& first, const QString& second,
                                    const QString& icon) {
                // The press reaches the X server before the box is shown.
                if (text == kLinkLost && !tapped) tapped = xdotool({QStringLiteral("key"), QStringLiteral("F4")});
                return realAsk(text, first, second, icon);
            };
        BoxWatch boxes([&](MessageBox* box, const QString& text, qint64, int) {
            if (text == messageBoxText(kNeedsInterface))
                box->reject();
            else if (!asTheBoxOpens && text == messageBoxText(kLinkLost) && !tapped)
                tapped = xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main,
                                  QStringLiteral("key"), QStringLiteral("F4")});
        });
        ASSERT_TRUE(sim_->pull());
        const bool told = pumpUntil(
            [&] { return boxes.shown.contains(messageBoxText(kNeedsInterface)) && !openMessageBox(); }, kLoadedMs);
        userDialogs().ask = realAsk;
        EXPECT_TRUE(tapped);
        EXPECT_TRUE(told);
        EXPECT_EQ(boxes.shown.join(" | ").toStdString(),
                  (messageBoxText(kLinkLost) + " | " + messageBoxText(kNeedsInterface)).toStdString());
        stop();
    }
}

// F4 held on the main window until the urgent programming it started is
// over; the keyboard goes to another application for 50 ms, the key is let
// go there, and the keyboard comes back: a fresh tap programs urgently again.
TEST_F(RealBoxesOnSim, ATapAfterTheKeyWasLetGoElsewhereProgramsAgain) {
    ASSERT_NO_FATAL_FAILURE(start());
    const AnotherApplication other;
    ASSERT_FALSE(other.window().isEmpty());
    ASSERT_TRUE(hasKeyboard(w_.get()));
    const BoxWatch boxes(nullptr);
    ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("F4")}));
    const bool ran = pumpUntil([this] { return urgentRequests(*sim_) == 1; }, kLoadedMs);
    const bool over = ran && pumpUntil([] { return urgentIdle() && topWorkWaiting() == 0; }, kLoadedMs);
    pumpFor(200);  // held on: its repeats come
    const bool away =
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), other.window(), QStringLiteral("sleep"),
                 QStringLiteral("0.05"), QStringLiteral("keyup"), QStringLiteral("F4"), QStringLiteral("windowfocus"),
                 QStringLiteral("--sync"), xWindow(w_.get())});
    if (!away) xdotool({QStringLiteral("keyup"), QStringLiteral("F4")});
    ASSERT_TRUE(ran && over && away);
    EXPECT_EQ(urgentRequests(*sim_), 1);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("F4")}));
    EXPECT_TRUE(pumpUntil([this] { return urgentRequests(*sim_) == 2; }, kLoadedMs / 3));
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(" | ").toStdString();
}

// ---- A press at urgent programming's own boxes, and its notices afterwards.

const QString kUrgentUnknown = QStringLiteral(
    "Urgent Programming Result Unknown: the pacemaker's answer did not arrive, so it may or may not hold the new "
    "values. Interrogate the pacemaker before anything else.");
const QString kProgramUnknown = QStringLiteral(
    "Programming Result Unknown: the pacemaker's answer did not arrive, so it may or may not hold the new values. "
    "Interrogate the pacemaker before anything else.");
constexpr int kTypeRead = 1;
constexpr int kTypeProgram = 4;

// The first request of `type` after the first urgent request since `seq`; -1 when none came.
int firstAfterUrgent(WandSimProcess& sim, int seq, int type) {
    bool urgentSeen = false;
    for (const auto& f : sim.received(seq)) {
        const int t = f.toObject().value("type").toInt();
        if (urgentSeen && t == type) return f.toObject().value("seq").toInt();
        urgentSeen = urgentSeen || t == kTypeUrgent;
    }
    return -1;
}

// The first urgent request finds no answer ("Urgent Programming Result
// Unknown", OK), a refusal (78: "Urgent Programming Error", Retry/Cancel),
// or a refusal as not interrogated (79: the question, Yes/Cancel). A tap
// of F4 at that box, with the keyboard on the box or on the main window it
// blocks, closes it unanswered by the clinician, and one new urgent request
// goes out; it is accepted and the pacemaker read, and no box is shown
// again (the first notice no longer holds once the read is done).
TEST_F(RealBoxesOnSim, F4AtABoxOfUrgentProgrammingProgramsUrgentlyAgain) {
    struct Case {
        const char* name;
        QJsonObject fault;
        QString box;
    };
    const Case cases[] = {
        {"no answer", {{"kind", "ignore"}, {"code", kTypeUrgent}, {"times", 1}}, kUrgentUnknown},
        {"refused",
         {{"kind", "refuse"}, {"code", kTypeUrgent}, {"reason", 78}, {"times", 1}},
         QStringLiteral("Urgent Programming Error")},
        {"not interrogated",
         {{"kind", "refuse"}, {"code", kTypeUrgent}, {"reason", 79}, {"times", 1}},
         QStringLiteral("Pacemaker is not Interrogated, Interrogate?")},
    };
    ASSERT_NO_FATAL_FAILURE(start());
    const QString main = xWindow(w_.get());
    for (const Case& c : cases) {
        for (const bool onMain : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (onMain ? ", keyboard on the main window" : ", keyboard on the box"));
            const int seq = sim_->ask({{"cmd", "received"}, {"since", 1 << 30}}).value("last_seq").toInt();
            const long before = urgentRequests(*sim_);
            QJsonObject fault = c.fault;
            fault.insert("cmd", "fault");
            sim_->ask(fault);
            bool tapped = false;
            BoxWatch boxes([&](MessageBox* box, const QString& text, qint64, int) {
                if (tapped || text != messageBoxText(c.box)) return;
                if (onMain)
                    tapped = xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main,
                                      QStringLiteral("key"), QStringLiteral("F4")});
                else if (QApplication::activeWindow() == box)
                    tapped = xdotool({QStringLiteral("key"), QStringLiteral("F4")});
            });
            // The first press on the main window (the keyboard put there: no window manager gives it back).
            ASSERT_TRUE(xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), main, QStringLiteral("key"),
                                 QStringLiteral("F4")}));
            const bool again = pumpUntil(
                [&] {
                    return urgentRequests(*sim_) == before + 2 && firstAfterUrgent(*sim_, seq, kTypeRead) >= 0 &&
                           urgentIdle() && topWorkWaiting() == 0 && !openMessageBox();
                },
                kLoadedMs / 2);
            EXPECT_TRUE(tapped);
            EXPECT_TRUE(again) << urgentRequests(*sim_) - before << " urgent requests";
            EXPECT_EQ(boxes.shown.join(" | ").toStdString(), messageBoxText(c.box).toStdString());
            sim_->ask({{"cmd", "clear_faults"}});
        }
    }
}

// Program finds no answer: "Programming Result Unknown ... Interrogate the
// pacemaker before anything else." F4 at it: the urgent request goes out,
// it is accepted and the pacemaker read; the notice, no longer true, is not
// shown again.
TEST_F(RealBoxesOnSim, ANoticeToInterrogateGoesUnshownOnceUrgentProgrammingHasRead) {
    ASSERT_NO_FATAL_FAILURE(start());
    interrogate();
    ASSERT_TRUE(pumpUntil([] { return urgentIdle() && topWorkWaiting() == 0; }, kLoadedMs));
    AppState& s = appState();
    s.WorkingParams.lrbpm = static_cast<std::int16_t>(s.ProgrammedParams.lrbpm + 1);
    const int seq = sim_->ask({{"cmd", "received"}, {"since", 1 << 30}}).value("last_seq").toInt();
    sim_->ask({{"cmd", "fault"}, {"kind", "withhold"}, {"code", kTypeProgram}, {"times", 1}});
    bool tapped = false;
    BoxWatch boxes([&](MessageBox* box, const QString& text, qint64, int) {
        if (!tapped && text == messageBoxText(kProgramUnknown) && QApplication::activeWindow() == box)
            tapped = xdotool({QStringLiteral("key"), QStringLiteral("F4")});
    });
    QTimer::singleShot(0, w_.get(), [] { program(); });
    const bool over = pumpUntil(
        [&] {
            return tapped && firstAfterUrgent(*sim_, seq, kTypeRead) >= 0 && urgentIdle() && topWorkWaiting() == 0 &&
                   !openMessageBox();
        },
        kLoadedMs / 2);
    pumpFor(300);  // a notice shown again would be up by now
    EXPECT_TRUE(over);
    EXPECT_EQ(urgentRequests(*sim_), 1);
    EXPECT_EQ(boxes.shown.join(" | ").toStdString(), messageBoxText(kProgramUnknown).toStdString());
}

// ---- A press kept at start-up and the start-up's notices.

const QString kDamagedRecord = QStringLiteral("The record of a temporary program could not be read (");
const QString kRecordAway = QStringLiteral(
    "Pacemaker 3389 may still run its temporary program: place the wand over it and press Cancel to end it");
const QString kOpenFolders = QString::fromLatin1(kOpenLogFoldersText.data(), kOpenLogFoldersText.size());

struct StartUpCase {
    const char* name;
    bool damaged;          // the record on disk is damaged (else sound, for pacemaker 3389 away from the wand)
    bool f4AtTheNotice;    // F4 at the open-folders notice (else at the "Code" box)
    QStringList notices;   // the notices the start-up tells, in order (their first words)
};

// Log folders that stay open to others and a record of a temporary program
// on disk (damaged, or sound and for a pacemaker away from the wand); the
// program started as the executable starts it. F4 at the "Code" box (then
// Return), or at the open-folders notice: the urgent request goes out
// first, then every notice of the start-up shows as it was, each answered
// by the clinician (OK here), none answered unseen; the damaged record is
// set aside.
TEST(RealKeysAtStartUpNotices, APressKeptAtStartUpGoesBeforeEveryNotice) {
    ASSERT_FALSE(XServerForTest::onPath("xdotool").empty()) << "scripts/deps installs xdotool";
    const StartUpCase cases[] = {
        {"damaged record, F4 at the Code box", true, false, {kOpenFolders, kDamagedRecord}},
        {"record away, F4 at the open-folders notice", false, true, {kOpenFolders, kRecordAway}},
    };
    const fs::path record = services::thisWorkstationsTempRecord();
    const fs::path damagedAside = record.string() + ".damaged";
    for (const StartUpCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetProgramState();
        std::string reason;
        ASSERT_TRUE(services::writeTempRecordFile(record, {25, {25, 0x0D, 0x3D}, "150 BPM"}, reason)) << reason;
        if (c.damaged) {
            // One byte of the serial changed on the disk.
            std::fstream f(record, std::ios::in | std::ios::out | std::ios::binary);
            std::string text((std::istreambuf_iterator<char>(f)), {});
            text[text.find("3389")] = '4';
            f.seekp(0);
            f << text;
        }
        // The log root stays open to others: as another owner's folder, it cannot be restricted.
        fs::permissions(logRoot(), static_cast<fs::perms>(0755), fs::perm_options::replace);
        log_folders_testing::refuseRestricting([](const fs::path& folder) { return folder == logRoot() ? EPERM : 0; });
        WandSimProcess sim({"--model", QString::number(kModel)});
        ASSERT_TRUE(sim.started());
        qputenv("PACER_WAND_PORT", sim.portPath().toUtf8());
        MainWindow::setCodePrompt(nullptr);  // the program's own input box

        // Each notice as the clinician answers it: whether the urgent request was out by then.
        QStringList answered;
        std::set<int> handled;  // the showings answered, by their place in boxes.shown
        int f4At = -1;          // the showing of the notice F4 was pressed at
        const auto noticeOf = [&c](const QString& text) {
            for (const QString& n : c.notices)
                if (text.startsWith(messageBoxText(n))) return n;
            return QString();
        };
        BoxWatch boxes([&](MessageBox* box, const QString& text, qint64, int index) {
            const QString notice = noticeOf(text);
            if (notice.isEmpty()) return;  // cancelled a while later
            if (c.f4AtTheNotice && notice == kOpenFolders && (f4At < 0 || f4At == index)) {
                // Pressed at, and not answered: the program closes it.
                if (f4At < 0 && QApplication::activeWindow() == box &&
                    xdotool({QStringLiteral("key"), QStringLiteral("F4")}))
                    f4At = index;
                return;
            }
            if (!handled.insert(index).second) return;
            answered << notice + (urgentRequests(sim) > 0 ? QStringLiteral(" after") : QStringLiteral(" before"));
            box->Cretry->click();
        });
        // The Code box: F4 (unless it goes at the notice), then Return.
        CodeBoxKeys codeBox(!c.f4AtTheNotice);
        QPointer<MainWindow> program;
        startProgram(program);
        const bool up = pumpUntil([&] { return program && program->activatedOnce(); }, kLoadedMs);
        codeBox.stop();
        const bool settled =
            up && pumpUntil(
                      [&] {
                          return answered.size() == c.notices.size() && !openMessageBox() && urgentIdle() &&
                                 topWorkWaiting() == 0;
                      },
                      kLoadedMs);
        log_folders_testing::refuseRestricting({});
        EXPECT_TRUE(codeBox.answered()) << "F4, then Return, at the Code box";
        EXPECT_TRUE(settled);
        EXPECT_EQ(urgentRequests(sim), 1);
        QStringList expected;
        for (const QString& n : c.notices) expected << n + QStringLiteral(" after");
        EXPECT_EQ(answered.join(" | ").toStdString(), expected.join(" | ").toStdString())
            << "boxes: " << boxes.shown.join(" | ").toStdString();
        if (c.f4AtTheNotice) {
            EXPECT_GE(f4At, 0);
        }
        if (c.damaged) {
            EXPECT_FALSE(fs::exists(record));
            EXPECT_TRUE(fs::exists(damagedAside));
        }

        closeStartedProgram(program);
        std::error_code ec;
        fs::remove(damagedAside, ec);
        fs::permissions(logRoot(), static_cast<fs::perms>(0700), fs::perm_options::replace, ec);
        resetProgramState();
    }
}

}  // namespace

namespace {

// ---- A notice lost to a kill

constexpr char kKilledRootVariable[] = "PACER_KILLED_CHILD_ROOT";
constexpr char kNoticeUp[] = "NOTICE UP";

// A child run of this binary: the program started on the log root and wand
// the test gives; it says so once the damaged-record notice stands, and is
// killed then.
TEST(KilledWhileANoticeStandsChild, DISABLED_RunsUntilKilled) {
    const QByteArray root = qgetenv(kKilledRootVariable);
    if (root.isEmpty()) GTEST_SKIP() << "run by KilledWhileANoticeStands only";
    resetProgramState();  // this process's own log root: the test's record stays
    qputenv("PACER_LOG_ROOT", root);
    MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
    // The notice is asked inside the start-up: watched from a timer.
    bool told = false;
    BoxWatch boxes([&told](MessageBox*, const QString& text, qint64, int) {
        if (told || !text.startsWith(messageBoxText(kDamagedRecord))) return;
        told = true;
        std::printf("%s\n", kNoticeUp);
        std::fflush(stdout);
    });
    QPointer<MainWindow> program;
    startProgram(program);
    pumpFor(60000);  // killed long before
}

// A damaged record at start-up, and the program killed while the
// damaged-record notice stands unanswered: the next start tells of the
// record set aside, and once the clinician has seen it the start after
// tells nothing.
TEST(KilledWhileANoticeStands, TheNextStartTellsOfTheDamagedRecord) {
    ASSERT_FALSE(XServerForTest::onPath("xdotool").empty()) << "scripts/deps installs xdotool";
    resetProgramState();
    const fs::path record = services::thisWorkstationsTempRecord();
    const fs::path aside = record.string() + ".damaged";
    fs::create_directories(logRoot());
    fs::permissions(logRoot(), fs::perms::owner_all, fs::perm_options::replace);
    std::ofstream(record, std::ios::binary) << "TEMPORARY PROGRAM 1\nmodel 2";
    WandSimProcess sim({"--model", QString::number(kModel)});
    ASSERT_TRUE(sim.started());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kKilledRootVariable), QString::fromStdString(logRoot().string()));
    env.insert(QStringLiteral("PACER_WAND_PORT"), sim.portPath());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=KilledWhileANoticeStandsChild.DISABLED_RunsUntilKilled"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(5000));
    QByteArray out;
    const bool up = pumpUntil(
        [&] {
            out += child.readAllStandardOutput();
            return out.contains(kNoticeUp) || child.state() == QProcess::NotRunning;
        },
        kLoadedMs);
    if (child.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished(5000);
    }
    ASSERT_TRUE(up && out.contains(kNoticeUp)) << out.toStdString();
    ASSERT_TRUE(fs::exists(aside));

    // Started again twice, the clinician answering what is told.
    QStringList told[2];
    for (QStringList& shown : told) {
        qputenv("PACER_WAND_PORT", sim.portPath().toUtf8());
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
        BoxWatch boxes([](MessageBox* box, const QString&, qint64, int) { box->Cretry->click(); });
        QPointer<MainWindow> program;
        startProgram(program);
        EXPECT_TRUE(pumpUntil(
            [&] {
                return program && program->activatedOnce() && wandLink().interfaceFound && !telemetry::linkBusy() &&
                       !isWindowLoaded(QStringLiteral("Fautosplash")) && !openMessageBox();
            },
            kLoadedMs));
        pumpFor(300);
        shown = boxes.shown;
        closeStartedProgram(program);
    }
    ASSERT_EQ(told[0].size(), 1) << told[0].join(" | ").toStdString();
    EXPECT_TRUE(told[0].first().startsWith(messageBoxText(kDamagedRecord))) << told[0].first().toStdString();
    EXPECT_TRUE(told[1].isEmpty()) << told[1].join(" | ").toStdString();
    std::error_code ec;
    fs::remove(aside, ec);
    resetProgramState();
}

}  // namespace
namespace {

// A record of 23807's temporary program, 23807 under the wand running it,
// and F4 at the "Code" box: the urgent request goes out first, the
// interrogation after it ends the program (its end logged) and reads the
// pacemaker. The notice that the program may still run away from the wand,
// told meanwhile, no longer holds, and is not shown.
TEST(RealKeysAtStartUpNotices, ANoticeOfAProgramEndedMeanwhileGoesUnshown) {
    ASSERT_FALSE(XServerForTest::onPath("xdotool").empty()) << "scripts/deps installs xdotool";
    resetProgramState();
    const fs::path record = services::thisWorkstationsTempRecord();
    std::string reason;
    ASSERT_TRUE(services::writeTempRecordFile(record, {kModel, {kModel, 0x5C, 0xFF}, "150 BPM"}, reason)) << reason;
    WandSimProcess sim({"--model", QString::number(kModel), "--serial", "23807"});
    ASSERT_TRUE(sim.started());
    sim.ask({{"cmd", "temp_begin"}, {"rate_code", 204}});
    qputenv("PACER_WAND_PORT", sim.portPath().toUtf8());
    MainWindow::setCodePrompt(nullptr);  // the program's own input box
    BoxWatch boxes([](MessageBox* box, const QString&, qint64 stoodMs, int) {
        if (stoodMs > 100) box->Cretry->click();
    });
    CodeBoxKeys codeBox;
    QPointer<MainWindow> program;
    startProgram(program);
    const bool up = pumpUntil([&] { return program && program->activatedOnce(); }, kLoadedMs);
    codeBox.stop();
    const bool over = up && pumpUntil(
                                [&] {
                                    return urgentRequests(sim) == 1 && !fs::exists(record) && urgentIdle() &&
                                           topWorkWaiting() == 0 && !openMessageBox();
                                },
                                kLoadedMs);
    pumpFor(300);  // a notice shown afterwards would be up by now
    EXPECT_TRUE(codeBox.answered()) << "F4, then Return, at the Code box";
    EXPECT_TRUE(over);
    EXPECT_FALSE(sim.ask({{"cmd", "temp"}}).value("active").toBool());
    EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.join(" | ").toStdString();
    closeStartedProgram(program);
    resetProgramState();
}

}  // namespace
