// The temporary program's record alone answers whether anything may reach
// the pacemaker, against the wand simulator: with the record away from the
// wand, a command identifies the pacemaker under the wand first and ends the
// record's program first when it is that one; urgent programming over
// another pacemaker is logged in that pacemaker's log; the interface's own
// readings say a program runs; and a program that stopped (killed) while a
// pacemaker ran a temporary program, or one started beside a running
// program, finds it, tells the clinician and has it ended before anything
// else reaches the pacemaker. A second program on the same log root while
// the first runs starts nothing; every damaged record found at a start is
// kept under a name of its own, and one that cannot be moved is told once.
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "../gui/interface_not_found.h"
#include "../gui/program_state.h"
#include "../gui/unchangeable_path.h"
#include "services/temporary_record_format.h"
#include "services/temporary_record_keeper.h"
#include "platform/busy_indicator.h"
#include "shell/program_start.h"
#include "shell/splash_window.h"
#include "temporary_record_fixture.h"

namespace {

using namespace temporaryrecord;

using TemporaryGateOnSim = TemporaryRecordOnSim;

// Away, its pacemaker slid back under the wand (still in its program), a
// command pressed: the pacemaker is identified, its program ended (End
// logged once), and only then does the command read or write it.
TEST_F(TemporaryGateOnSim, AwayWithItsPacemakerBackACommandEndsItsProgramFirst) {
    const struct {
        const char* name;
        std::function<void(MainWindow&)> press;
        QString request;  // the command's own first request to the pacemaker
    } commands[] = {
        {"Interrogate", [](MainWindow& w) { w.tbLvint->click(); }, QStringLiteral("cmd_read")},
        {"Program", [](MainWindow& w) { w.tbLvprg->click(); }, QStringLiteral("cmd_write")},
        {"Implant data Read",
         [](MainWindow& w) {
             w.menuItem(QStringLiteral("impldt"))->trigger();
             if (QWidget* implant = loadedWindow(QStringLiteral("frmPinfo")))
                 if (auto* read = implant->findChild<QAbstractButton*>(QStringLiteral("cmdRDinfo"))) read->click();
         },
         QStringLiteral("cmd_read")},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        boxes_.clear();
        ASSERT_NO_FATAL_FAILURE(awayOver({11, 777}));
        ASSERT_TRUE(place({kModel, kSerial}));
        const int ends = countOf(logOf({kModel, kSerial}), kEnd);
        const int seq = lastSeq();
        c.press(*w_);
        ASSERT_TRUE(pumpUntil([&] { return indexOf(receivedSince(*sim_, seq), c.request) >= 0; }, 2 * kStatusMs))
            << boxesSeen() << " " << namesOf(receivedSince(*sim_, seq)).toStdString();
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
        const auto got = receivedSince(*sim_, seq);
        const int identify = indexOf(got, QStringLiteral("cmd_identify"));
        const int end = indexOf(got, QStringLiteral("cmd_temp_end"), kSerial);
        const int command = indexOf(got, c.request);
        EXPECT_GE(identify, 0) << namesOf(got).toStdString();
        EXPECT_LT(identify, end) << namesOf(got).toStdString();
        EXPECT_LT(end, command) << "the pacemaker was reached while its program ran: " << namesOf(got).toStdString();
        EXPECT_FALSE(runsProgram(kSerial));
        EXPECT_EQ(countOf(logOf({kModel, kSerial}), kEnd), ends + 1);
        EXPECT_FALSE(temporaryProgrammingRunning());
        EXPECT_FALSE(w_->toolButtonPressed(kTempToolButton));
        ASSERT_NO_FATAL_FAILURE(unloadWindows());
    }
}

// Away over another pacemaker the program identified (777, not
// interrogated): urgent programming goes to it without anything before its
// request, and its entry goes into 777's log, not 23807's. Then a command
// identifies the pacemaker under the wand and goes to 777; the record stays.
TEST_F(TemporaryGateOnSim, AwayOverAnotherPacemakerItsEntriesGoIntoItsLog) {
    constexpr int kTypeUrgent = 11;
    const Pacemaker other{11, 777};
    ASSERT_NO_FATAL_FAILURE(awayOver(other));
    const int seq = lastSeq();
    const std::string urgentOk = "Urgent Programming OK:";
    const int ownUrgent = countOf(logOf({kModel, kSerial}), urgentOk);
    const int otherUrgent = countOf(logOf(other), urgentOk);
    w_->menuItem(QStringLiteral("ugp"))->trigger();
    ASSERT_TRUE(pumpUntil([&] { return countOf(logOf(other), urgentOk) == otherUrgent + 1; }, 2 * kStatusMs))
        << boxesSeen() << " " << namesOf(receivedSince(*sim_, seq)).toStdString();
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
    const auto got = receivedSince(*sim_, seq);
    EXPECT_EQ(indexOf(got, QStringLiteral("cmd_urgent")), 0) << namesOf(got).toStdString();
    EXPECT_EQ(countReceived(kTypeUrgent, seq), 1);
    EXPECT_EQ(countOf(logOf({kModel, kSerial}), urgentOk), ownUrgent);
    // Its interrogation read 777, now in hand; the record stands.
    EXPECT_EQ(appState().PacerSerial, 777);
    EXPECT_TRUE(shownRunning());
    EXPECT_TRUE(runsProgram(kSerial));

    // A command: 777 identified under the wand, and the command goes to it.
    const int before = lastSeq();
    const auto interrogations = [](const Pacemaker& p) {
        int n = 0;
        for (const std::string& t : logOf(p)) n += t.rfind("Interrogation OK:", 0) == 0 ? 1 : 0;
        return n;
    };
    const int otherReads = interrogations(other);
    const int ownReads = interrogations({kModel, kSerial});
    interrogate();
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
    const auto second = receivedSince(*sim_, before);
    EXPECT_EQ(indexOf(second, QStringLiteral("cmd_temp_end")), -1) << namesOf(second).toStdString();
    EXPECT_GE(indexOf(second, QStringLiteral("cmd_read"), 777), 0) << namesOf(second).toStdString();
    EXPECT_EQ(interrogations(other), otherReads + 1);
    EXPECT_EQ(interrogations({kModel, kSerial}), ownReads);
    EXPECT_TRUE(shownRunning());
    ASSERT_NO_FATAL_FAILURE(endedByCancelOverItsPacemaker());
}

// The interface's battery and version while the program runs: the clinician
// is told the program runs, nothing goes to the wand, the program goes on.
TEST_F(TemporaryGateOnSim, InterfaceReadingsWhileAProgramRunsSaySo) {
    ASSERT_TRUE(programRunning()) << boxesSeen();
    pumpFor(300);
    const int seq = lastSeq();
    for (const char* item : {"ib", "iv"}) {
        SCOPED_TRACE(item);
        boxes_.clear();
        QAction* action = w_->menuItem(QString::fromLatin1(item));
        ASSERT_NE(action, nullptr);
        action->trigger();
        ASSERT_TRUE(pumpUntil(
            [&] { return boxShown(QStringLiteral("Temporary Programming ON: end it before reading the interface")); },
            kStatusMs))
            << boxesSeen();
    }
    pumpFor(300);
    const auto got = receivedSince(*sim_, seq);
    EXPECT_EQ(indexOf(got, QStringLiteral("cmd_iface_battery")), -1);
    EXPECT_EQ(indexOf(got, QStringLiteral("cmd_iface_version")), -1);
    EXPECT_TRUE(runsProgram(kSerial));
    EXPECT_TRUE(shownRunning());
    ASSERT_NO_FATAL_FAILURE(endedByCancelOverItsPacemaker());
}

// A command ends the running program first; its pacemaker does not hear the
// end; urgent programming is pressed while that end's acknowledgement is
// awaited: the end becomes urgent programming's, nothing is asked, the
// urgent request goes out once the end's wait is over, the command does not
// go on, and the window and toolbar button 8 agree on the program that
// stays on record until its end is acknowledged (after the interrogation
// that follows urgent programming).
TEST_F(TemporaryGateOnSim, UrgentPressedDuringACommandsUnheardEndAsksNothing) {
    ASSERT_TRUE(programRunning()) << boxesSeen();
    pumpFor(300);
    fault({{"kind", "ignore"}, {"code", kTypeTempEnd}, {"times", 1}});
    const int seq = lastSeq();
    const int ends = countOf(logOf({kModel, kSerial}), kEnd);
    // Boxes asked before the urgent request reached the wand, counted as each
    // is asked (a box that follows the request, such as its own result, comes
    // after the wand has answered it).
    const auto askedBefore = std::make_shared<int>(0);
    boxes_.onAsk = [this, seq, askedBefore] {
        if (indexOf(receivedSince(*sim_, seq), QStringLiteral("cmd_urgent")) < 0) ++*askedBefore;
    };
    const auto signsAgree = [this] {
        const bool running = temporaryProgrammingRunning();
        return w_->toolButtonPressed(kTempToolButton) == running &&
               (!running || (end_ && end_->isEnabled() && end_->caption() == QStringLiteral("Cancel")));
    };
    // F4 once the end frame is out: from inside the command's wait for its end.
    bool pressed = false;
    QTimer press;
    press.setInterval(20);
    QObject::connect(&press, &QTimer::timeout, &press, [&] {
        if (pressed || indexOf(receivedSince(*sim_, seq), QStringLiteral("cmd_temp_end")) < 0) return;
        pressed = true;
        w_->menuItem(QStringLiteral("ugp"))->trigger();
    });
    press.start();
    w_->menuItem(QStringLiteral("impldt"))->trigger();
    QWidget* implant = loadedWindow(QStringLiteral("frmPinfo"));
    ASSERT_NE(implant, nullptr);
    implant->findChild<QAbstractButton*>(QStringLiteral("cmdRDinfo"))->click();
    ASSERT_TRUE(
        pumpUntil([&] { return indexOf(receivedSince(*sim_, seq), QStringLiteral("cmd_urgent")) >= 0; }, 2 * kStatusMs))
        << boxesSeen();
    press.stop();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(*askedBefore, 0) << "asked before the urgent request: " << boxesSeen();
    boxes_.onAsk = nullptr;
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, 2 * kStatusMs));
    const auto got = receivedSince(*sim_, seq);
    const int urgent = indexOf(got, QStringLiteral("cmd_urgent"));
    EXPECT_EQ(static_cast<int>(std::count_if(got.begin(), got.begin() + urgent,
                                             [](const Received& r) { return r.name == "cmd_temp_end"; })),
              1)
        << "a second end before the urgent request: " << namesOf(got).toStdString();
    EXPECT_FALSE(boxShown(kTempError)) << boxesSeen();
    EXPECT_TRUE(signsAgree()) << "the window and toolbar button 8 disagree";
    // The interrogation after urgent programming identified 23807: its
    // program is ended now, and its end logged once.
    ASSERT_TRUE(pumpUntil([&] { return !runsProgram(kSerial); }, 2 * kStatusMs)) << boxesSeen();
    ASSERT_TRUE(pumpUntil([] { return !temporaryProgrammingRunning() && !telemetry::linkBusy(); }, kStatusMs));
    EXPECT_EQ(countOf(logOf({kModel, kSerial}), kEnd), ends + 1);
    EXPECT_TRUE(signsAgree());
}

// ---- A program started beside a running temporary program

// The program killed while 23807 ran its temporary program: a child run of
// this binary starts the program and is killed (SIGKILL) once 23807 runs it.
constexpr char kChildRootVariable[] = "PACER_TEMPORARY_CHILD_ROOT";
constexpr char kChildReady[] = "PROGRAM RUNNING";

TEST(TemporaryRestartChild, DISABLED_RunsATemporaryProgramUntilKilled) {
    const QByteArray root = qgetenv(kChildRootVariable);
    if (root.isEmpty()) GTEST_SKIP() << "run by TemporaryRestartOnSim only";
    qputenv("PACER_LOG_ROOT", root);
    resetProgramState();
    BoxScript boxes;
    boxes.answerFor = [](const QString&) -> std::optional<int> { return 1; };
    std::unique_ptr<MainWindow> w;
    MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
    w = std::make_unique<MainWindow>();
    w->setQuitOnExit(false);
    w->load();
    w->onActivated();
    w->show();
    ASSERT_TRUE(pumpUntil([] { return wandLink().interfaceFound && !telemetry::linkBusy(); }, 8000));
    interrogate();
    QPointer<FlatButton> end;
    ASSERT_TRUE(programTemporaryFromMenu(*w, end, kStatusMs));
    const auto recordFile = services::thisWorkstationsTempRecord();
    ASSERT_TRUE(std::filesystem::exists(recordFile));
    std::printf("%s\n", kChildReady);
    std::fflush(stdout);
    pumpFor(60000);  // killed long before
}

// Runs of the program on one log root against one simulated wand: a child
// run of this binary started as a clinician starts the program, and this
// process starting it as well.
class ProgramsOnOneLogRoot : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        sim_ = std::make_unique<WandSimProcess>(
            QStringList{"--model", QString::number(kModel), "--serial", QString::number(kSerial)});
        ASSERT_TRUE(sim_->started());
        sim_->ask({{"cmd", "temp_stream"}, {"kind", stream()}});
        sim_->ask({{"cmd", "temp_shape"}, {"active", activeShape()}});
    }
    void TearDown() override {
        boxes_.answerFor = nullptr;
        if (child_.state() != QProcess::NotRunning) {
            child_.kill();
            child_.waitForFinished(5000);
        }
        stopProgram();
        closeBusy();
        MainWindow::setCodePrompt(nullptr);
        qunsetenv("PACER_WAND_PORT");
        sim_.reset();
        resetProgramState();
    }
    // How the interface streams a running program.
    virtual QString stream() const { return QStringLiteral("ecg_status"); }
    // The length of the running program's active status (n2: 03 02 19 rate).
    virtual QString activeShape() const { return QStringLiteral("n2"); }

    // The program, as a clinician starts it, in a child process, until the
    // pacemaker runs the temporary program it started.
    void childRunsTheProgram() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildRootVariable), QString::fromStdString(logRoot().string()));
        env.insert(QStringLiteral("PACER_WAND_PORT"), sim_->portPath());
        child_.setProcessEnvironment(env);
        child_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child_.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--gtest_filter=TemporaryRestartChild.DISABLED_RunsATemporaryProgramUntilKilled"),
                      QStringLiteral("--gtest_also_run_disabled_tests")});
        ASSERT_TRUE(child_.waitForStarted(5000));
        QByteArray out;
        ASSERT_TRUE(pumpUntil(
            [&] {
                out += child_.readAllStandardOutput();
                return out.contains(kChildReady) || child_.state() == QProcess::NotRunning;
            },
            30000))
            << out.toStdString();
        ASSERT_TRUE(out.contains(kChildReady)) << out.toStdString();
        ASSERT_TRUE(sim_->ask({{"cmd", "temp"}}).value("active").toBool());
    }
    // The child killed (SIGKILL) while the pacemaker runs its temporary program.
    void killChild() {
        ::kill(static_cast<pid_t>(child_.processId()), SIGKILL);
        ASSERT_TRUE(child_.waitForFinished(5000));
    }
    void killedWhileTheProgramRuns() {
        ASSERT_NO_FATAL_FAILURE(childRunsTheProgram());
        ASSERT_NO_FATAL_FAILURE(killChild());
    }

    // The program started in this process on the simulator's port, as the
    // clinician starts it: the splash first, the main window a second later.
    void startHere() {
        qputenv("PACER_WAND_PORT", sim_->portPath().toUtf8());
        MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
        startProgram(program_);
    }
    // Up, with the interface found and the splash gone.
    bool upHere() {
        return pumpUntil(
            [this] {
                return program_ && program_->activatedOnce() && wandLink().interfaceFound &&
                       !isWindowLoaded(QStringLiteral("Fautosplash")) && !telemetry::linkBusy();
            },
            3 * kStatusMs);
    }
    void stopProgram() {
        if (program_) {
            if (program_->port) program_->port->close();
            delete program_.data();
        }
        for (const char* name : {"tfrm", "Fautosplash"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    BoxScript boxes_;
    std::unique_ptr<WandSimProcess> sim_;
    QProcess child_;
    QPointer<MainWindow> program_;
};

struct RestartCase {
    const char* name;
    enum class Record : std::uint8_t {
        Kept,     // the killed run's record
        None,     // a first start beside a program begun elsewhere
        Damaged,  // the same, with a record on disk that cannot be read
    } record;
    const char* stream;         // how the interface streams the running program
    const char* active = "n2";  // the shape of its active status
    friend void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }
};

class TemporaryRestartOnSim : public ProgramsOnOneLogRoot, public ::testing::WithParamInterface<RestartCase> {
protected:
    QString stream() const override { return QString::fromLatin1(GetParam().stream); }
    QString activeShape() const override { return QString::fromLatin1(GetParam().active); }
};

// The program starts while 23807 runs a temporary program: the interface is
// found (whether it streams the ECG with the statuses or the statuses
// alone, whatever the statuses' length), the splash goes and Interrogate
// comes on. A record kept by the killed run is told by serial, and the
// program is ended once 23807 is identified under the wand; with no record
// (or one that cannot be read), 23807 is identified and the end offered,
// and Yes ends it. The end is logged in its log, and nothing reads or
// writes it before that end.
TEST_P(TemporaryRestartOnSim, ARunningProgramIsFoundToldAndEndedFirst) {
    using Record = RestartCase::Record;
    const RestartCase c = GetParam();
    const bool kept = c.record == Record::Kept;
    if (kept) {
        ASSERT_NO_FATAL_FAILURE(killedWhileTheProgramRuns());
    } else {
        sim_->ask({{"cmd", "temp_begin"}, {"rate_code", 204}});
    }
    if (c.record == Record::Damaged) {
        // A record cut short on the disk.
        std::filesystem::create_directories(logRoot());
        std::filesystem::permissions(logRoot(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        std::ofstream(services::thisWorkstationsTempRecord(), std::ios::binary) << "TEMPORARY PROGRAM 1\nmodel 2";
        ASSERT_TRUE(std::filesystem::exists(services::thisWorkstationsTempRecord()));
    }
    const int ends = countOf(logOf({kModel, kSerial}), kEnd);
    const int seq = sim_->ask({{"cmd", "received"}, {"since", 1 << 30}}).value("last_seq").toInt();
    boxes_.answerFor = [](const QString& text) -> std::optional<int> {
        if (text == kAwayText || text == kOfferEnd) return 1;
        return std::nullopt;
    };
    startHere();
    ASSERT_TRUE(pumpUntil([&] { return program_ && program_->activatedOnce(); }, 8000));
    program_->setQuitOnExit(false);
    // A record kept: told by serial, and ended once its pacemaker is
    // identified under the wand. None: the program found is told and its
    // end offered.
    const QString told = kept ? kAwayText : kOfferEnd;
    ASSERT_TRUE(pumpUntil([&] { return boxes_.texts.contains(told); }, 3 * kStatusMs))
        << boxes_.texts.join('|').toStdString();
    EXPECT_TRUE(boxes_.texts.filter(kInterfaceNotFound).isEmpty()) << boxes_.texts.join('|').toStdString();
    EXPECT_EQ(boxes_.texts.contains(kOfferEnd), !kept) << boxes_.texts.join('|').toStdString();
    ASSERT_TRUE(pumpUntil(
        [&] {
            return !sim_->ask({{"cmd", "temp"}}).value("active").toBool();
        },
        kStatusMs))
        << boxes_.texts.join('|').toStdString();
    ASSERT_TRUE(pumpUntil([&] { return countOf(logOf({kModel, kSerial}), kEnd) == ends + 1; }, kStatusMs));
    ASSERT_TRUE(pumpUntil([] { return !temporaryProgrammingRunning() && !telemetry::linkBusy(); }, kStatusMs));
    // The main window is usable: no splash, Interrogate on, button 8 raised.
    ASSERT_TRUE(pumpUntil([] { return !isWindowLoaded(QStringLiteral("Fautosplash")); }, kStatusMs));
    EXPECT_TRUE(program_->tbLvint->isEnabled());
    EXPECT_FALSE(program_->toolButtonPressed(kTempToolButton));
    EXPECT_FALSE(std::filesystem::exists(services::thisWorkstationsTempRecord()));
    const auto got = receivedSince(*sim_, seq);
    const int end = indexOf(got, QStringLiteral("cmd_temp_end"));
    EXPECT_GE(end, 0) << namesOf(got).toStdString();
    for (const char* reach : {"cmd_read", "cmd_write"}) {
        const int k = indexOf(got, QString::fromLatin1(reach));
        EXPECT_TRUE(k < 0 || k > end) << reach << " before the end: " << namesOf(got).toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Starts, TemporaryRestartOnSim,
    ::testing::Values(RestartCase{"KilledStatusesOnly", RestartCase::Record::Kept, "status"},
                      RestartCase{"KilledEcgWithStatuses", RestartCase::Record::Kept, "ecg_status"},
                      RestartCase{"BesideStatusesOnly", RestartCase::Record::None, "status"},
                      RestartCase{"BesideEcgWithStatuses", RestartCase::Record::None, "ecg_status"},
                      RestartCase{"BesideStatusesOnlyN1", RestartCase::Record::None, "status", "n1"},
                      RestartCase{"BesideEcgWithStatusesN1", RestartCase::Record::None, "ecg_status", "n1"},
                      RestartCase{"BesideEcgWithStatusesN3", RestartCase::Record::None, "ecg_status", "n3"},
                      RestartCase{"DamagedRecordBesideEcgWithStatusesN1", RestartCase::Record::Damaged, "ecg_status",
                                  "n1"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- One run of the program on a log root

// A second program started on the same log root (and so the same wand) while
// the first runs 23807's temporary program: it says another program uses the
// log folder and the wand, naming the folder, and starts nothing: no main
// window, nothing sent to the wand, the first's record untouched and not
// adopted. Once the first is killed, a start adopts its record and ends the
// program: the end is logged once.
TEST_F(ProgramsOnOneLogRoot, ASecondProgramOnTheLogRootSaysSoAndStartsNothing) {
    ASSERT_NO_FATAL_FAILURE(childRunsTheProgram());
    const std::filesystem::path record = services::thisWorkstationsTempRecord();
    const auto contentOf = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const std::string kept = contentOf(record);
    ASSERT_FALSE(kept.empty());
    const int ends = countOf(logOf({kModel, kSerial}), kEnd);
    const int seq = sim_->ask({{"cmd", "received"}, {"since", 1 << 30}}).value("last_seq").toInt();
    const QString refused = QStringLiteral("Another program is using the log folder ") +
                            QString::fromStdString(logRoot().string()) +
                            QStringLiteral(" and the wand: this program does not start");
    startHere();
    ASSERT_TRUE(pumpUntil([&] { return boxes_.texts.contains(refused); }, 3 * kStatusMs))
        << boxes_.texts.join('|').toStdString();
    ASSERT_TRUE(pumpUntil([&] { return !program_ && !isWindowLoaded(QStringLiteral("Fautosplash")); }, kStatusMs));
    pumpFor(500);
    EXPECT_EQ(boxes_.texts, QStringList{refused});
    EXPECT_TRUE(receivedSince(*sim_, seq).empty()) << namesOf(receivedSince(*sim_, seq)).toStdString();
    EXPECT_EQ(contentOf(record), kept);
    EXPECT_FALSE(temporaryProgrammingRunning());
    EXPECT_TRUE(sim_->ask({{"cmd", "temp"}}).value("active").toBool());
    EXPECT_EQ(child_.state(), QProcess::Running);

    // The first program killed: the next start finds its record and ends
    // 23807's program, once.
    ASSERT_NO_FATAL_FAILURE(killChild());
    boxes_.clear();
    boxes_.answerFor = [](const QString& text) -> std::optional<int> {
        return text == kAwayText ? std::optional<int>(1) : std::nullopt;
    };
    startHere();
    ASSERT_TRUE(pumpUntil([&] { return boxes_.texts.contains(kAwayText); }, 3 * kStatusMs))
        << boxes_.texts.join('|').toStdString();
    ASSERT_TRUE(pumpUntil(
        [&] {
            return !sim_->ask({{"cmd", "temp"}}).value("active").toBool();
        },
        kStatusMs))
        << boxes_.texts.join('|').toStdString();
    ASSERT_TRUE(pumpUntil([] { return !temporaryProgrammingRunning() && !telemetry::linkBusy(); }, kStatusMs));
    EXPECT_EQ(countOf(logOf({kModel, kSerial}), kEnd), ends + 1);
    EXPECT_FALSE(boxes_.texts.contains(refused));
}

// ---- Every damaged record kept

// The program starts with a damaged record in the log root beside one set
// aside at an earlier start (the record a file, or a folder): it is set
// aside under a name of its own, the earlier one keeps its bytes, and the
// box names where it is kept. A damaged record that cannot be moved (the
// file system's immutable flag, which holds for root too) is told once with
// why; the next start tells nothing of it; each start goes on.
TEST_F(ProgramsOnOneLogRoot, EveryDamagedRecordIsKeptAndOneThatCannotBeMovedIsToldOnce) {
    const std::filesystem::path record = services::thisWorkstationsTempRecord();
    const auto beside = [&record](const char* suffix) { return std::filesystem::path(record.string() + suffix); };
    const auto contentOf = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const QString heading = QStringLiteral("The record of a temporary program could not be read");
    const auto toldOf = [&] { return boxes_.texts.filter(heading); };
    const std::string damaged = "TEMPORARY PROGRAM 1\nmodel 28\n";
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "a file");
        boxes_.clear();
        std::ofstream(beside(".damaged")) << "earlier";
        if (folder) {
            std::filesystem::create_directories(record / "inside");
        } else {
            std::ofstream(record) << damaged;
        }
        startHere();
        ASSERT_TRUE(upHere()) << boxes_.texts.join('|').toStdString();
        ASSERT_EQ(toldOf().size(), 1) << boxes_.texts.join('|').toStdString();
        EXPECT_TRUE(toldOf()[0].endsWith(QStringLiteral(". The record is kept as ") +
                                         QString::fromStdString(beside(".damaged.2").string())))
            << toldOf()[0].toStdString();
        EXPECT_EQ(contentOf(beside(".damaged")), "earlier");
        EXPECT_TRUE(folder ? std::filesystem::is_directory(beside(".damaged.2") / "inside")
                           : contentOf(beside(".damaged.2")) == damaged);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(record)));
        stopProgram();
        std::error_code ec;
        for (const char* suffix : {"", ".damaged", ".damaged.2"}) std::filesystem::remove_all(beside(suffix), ec);
    }

    if (!Unchangeable::filesToo()) GTEST_SKIP() << "only root can make a file that cannot be moved";
    std::ofstream(record) << damaged;
    std::optional<Unchangeable> unmovable(std::in_place, record);
    if (!unmovable->ok()) GTEST_SKIP() << "the file system has no immutable flag";
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "next start");
        boxes_.clear();
        startHere();
        ASSERT_TRUE(upHere()) << boxes_.texts.join('|').toStdString();
        if (start == 0) {
            ASSERT_EQ(toldOf().size(), 1) << boxes_.texts.join('|').toStdString();
            EXPECT_TRUE(toldOf()[0].contains(QStringLiteral("could not be set aside (") +
                                             QString::fromLocal8Bit(std::strerror(EPERM)) + QLatin1Char(')')))
                << toldOf()[0].toStdString();
        } else {
            EXPECT_TRUE(toldOf().isEmpty()) << boxes_.texts.join('|').toStdString();
        }
        EXPECT_TRUE(program_->tbLvint->isEnabled());
        stopProgram();
    }
    unmovable.reset();
    std::error_code ec;
    for (const char* suffix : {"", ".reported"}) std::filesystem::remove(beside(suffix), ec);
}

}  // namespace
