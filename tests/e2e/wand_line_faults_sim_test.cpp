// What the wand's line does to a command, against the wand simulator over
// pacemaker 23807 (model 28), one row each:
//  - A wand that takes no bytes (its line's output held) while its stream
//    goes on: the command pressed meanwhile is told that the wand did not
//    take its request, and nothing of the request reaches the wand once it
//    takes bytes again (Program, a temporary start, urgent programming,
//    Interrogate).
//  - A temporary start answered late, after its failure was told: the
//    program followed is logged ON in 23807's log, and the wand that
//    streamed all along is never said to be lost.
//  - The wand hung up at a gain step of the search for it, at start-up and
//    in the search Retry starts after a lost link: "Interface not Found" at
//    once, the port closed.
//  - The wand hung up at the second block of an implant-data write: the
//    blocks written, possibly written and not written are named in a box.
//  - A wand device this user may not open, and a path that is no serial
//    device: said as such, with Retry.
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>

#include "../gui/interface_not_found.h"
#include "platform/file_owner.h"
#include "services/implant_data_window.h"
#include "services/temporary_record_keeper.h"
#include "real_keys.h"
#include "shell/message_box.h"
#include "temporary_record_fixture.h"
#include "workstation_process.h"

namespace {

using namespace temporaryrecord;
namespace fs = std::filesystem;

constexpr int kTypeRead = 1;
constexpr int kTypeWrite = 4;  // programming, and an implant-data block
constexpr int kTypeUrgent = 11;
constexpr int kTypeGainDown = 21;
constexpr int kTypeTempStart = 25;
// The wand answers a temporary start this late: after the start's own time.
constexpr int kLateStartMs = 5000;
// Bytes in one burst that the receive event takes when nobody else reads the input.
constexpr int kBurstBytes = 60;
// How soon a hang-up during the search is told.
constexpr double kToldWithinS = 1.0;
const QString kNotTaken = QStringLiteral(": the wand did not take the request, so nothing of it reached the pacemaker");
const QString kOfferEnd23807 = QStringLiteral("Pacemaker 23807 under the wand runs a temporary program: end it now?");

class LineFaultsOnSim : public PacemakerCommands {
public:
    using PacemakerCommands::boxes_;
    using PacemakerCommands::port_;
    using PacemakerCommands::sim_;
    using PacemakerCommands::w_;
    void TearDown() override {
        boxes_.answerFor = nullptr;
        for (const char* name : {"tfrm", "frmPinfo"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PacemakerCommands::TearDown();
    }

    // 23807 interrogated on the simulator.
    void startInterrogated() {
        ASSERT_NO_FATAL_FAILURE(start(kModel, QStringLiteral("65535"), {"--serial", QString::number(kSerial)}));
        ASSERT_NO_FATAL_FAILURE(interrogateFresh());
        ASSERT_TRUE(pumpUntil([] { return !BusyWindow::isShown() && !telemetry::linkBusy(); }, kStatusMs));
    }

    // The wand takes no bytes, and `press` comes a moment later, while the
    // stream goes on. The box that says the wand did not take the request
    // (its text begins with `failure`) comes within the request's time and
    // is answered Cancel. Then the wand takes bytes again: nothing of the
    // request of `type` reaches it, and the command's failure is logged.
    void notTakenAndNeverSent(const std::function<void()>& press, const QString& failure, int type,
                              const std::string& logged) {
        const int seq = lastSeq();
        const std::size_t entries = logOf({kModel, kSerial}).size();
        ASSERT_TRUE(sim_->ask({{"cmd", "stall"}, {"on", true}}).value("stalled").toBool());
        pumpFor(200);
        bool told = false;
        boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
            if (!text.startsWith(failure + kNotTaken)) return std::nullopt;
            told = true;
            return 2;
        };
        press();
        EXPECT_TRUE(pumpUntil([&] { return told && !telemetry::linkBusy(); }, kStatusMs)) << boxesSeen();
        EXPECT_EQ(countReceived(type, seq), 0);
        // The wand takes bytes again: whatever still waited for it goes now.
        sim_->ask({{"cmd", "stall"}, {"on", false}});
        ASSERT_TRUE(sim_->streamGoesOn(5, kStatusMs));
        pumpFor(300);
        EXPECT_EQ(countReceived(type, seq), 0) << namesOf(receivedSince(*sim_, seq)).toStdString();
        const std::vector<std::string> all = logOf({kModel, kSerial});
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(entries), all.end()),
                  std::vector<std::string>{logged});
        EXPECT_TRUE(port_->isOpen());
        EXPECT_FALSE(boxShown(kLinkLostText)) << boxesSeen();
        boxes_.answerFor = nullptr;
    }

    // 23807 begins the temporary program it is sent only as its answer
    // goes out, kLateStartMs after the start: after the start's own time.
    void startAnsweredLate() {
        sim_->ask({{"cmd", "temp_first_reply"}, {"kind", "late"}});
        sim_->ask(
            {{"cmd", "fault"}, {"kind", "late"}, {"code", kTypeTempStart}, {"delay_ms", kLateStartMs}, {"times", 1}});
    }

    // How long ago the wand hung up at a frame of `type` ("pulled on
    // arrival"), by the simulator's clock; negative when it did not.
    double secondsSinceHangUpAt(int type) {
        const double uptime = sim_->ask({{"cmd", "state"}}).value("uptime").toDouble();
        for (const auto& f : sim_->received(0)) {
            const QJsonObject o = f.toObject();
            if (o.value("type").toInt() == type && o.value("note").toString().contains("pulled"))
                return uptime - o.value("time").toDouble();
        }
        return -1;
    }
    // "Interface not Found" as it names the simulator's device, which hung up.
    QString notFoundHungUp() const {
        return interfaceNotFoundAt(sim_->portPath(), QStringLiteral("which stopped answering during the search"));
    }
    // "Interface not Found" is answered Cancel and, as it shows, how long
    // after the hang-up at the gain step it came is noted.
    void noteNotFound(double& toldAfter) {
        boxes_.answerFor = [this, &toldAfter](const QString& text) -> std::optional<int> {
            if (text != notFoundHungUp()) return std::nullopt;
            if (toldAfter < 0) toldAfter = secondsSinceHangUpAt(kTypeGainDown);
            return 2;
        };
    }

    // The main window started on the simulator, which hangs up at the gain
    // step after `skip` of them: "Interface not Found" at once.
    void hangUpAtStartUp(int skip) {
        resetProgramState();
        sim_ = std::make_unique<WandSimProcess>(
            QStringList{"--model", QString::number(kModel), "--serial", QString::number(kSerial)});
        ASSERT_TRUE(sim_->started());
        sim_->ask({{"cmd", "pull_on"}, {"type", kTypeGainDown}, {"skip", skip}});
        double toldAfter = -1;
        noteNotFound(toldAfter);
        startMainWindowOnSim(w_, *sim_, kStatusMs);
        port_ = w_->port;
        ASSERT_TRUE(pumpUntil([&] { return toldAfter >= 0; }, kStatusMs)) << boxesSeen();
        EXPECT_LT(toldAfter, kToldWithinS);
        EXPECT_FALSE(port_->isOpen());
        EXPECT_FALSE(wandLink().interfaceFound);
        EXPECT_FALSE(boxShown(kLinkLostText)) << boxesSeen();
        boxes_.answerFor = nullptr;
    }

    bool boxShown(const QString& text) const { return boxes_.texts.contains(text); }
    std::string boxesSeen() const { return boxes_.texts.join(" | ").toStdString(); }
    int countReceived(int type, int seq) {
        int n = 0;
        for (const auto& f : sim_->received(seq)) n += f.toObject().value("type").toInt() == type ? 1 : 0;
        return n;
    }
    bool runsProgram(int serial) { return sim_->ask({{"cmd", "temp"}, {"serial", serial}}).value("active").toBool(); }
    // Tools/Temporary opened and Program pressed.
    void pressTemporaryProgram() {
        FlatButton* program = nullptr;
        FlatButton* end = nullptr;
        ASSERT_TRUE(openTemporaryProgrammingFromMenu(*w_, program, end));
        ASSERT_TRUE(program->isEnabled());
        program->click();
    }
    // The window shows 23807's program running, and toolbar button 8 agrees.
    bool shownRunning() const {
        const FlatButton* end = flatButton(loadedWindow(QStringLiteral("tfrm")), "tempclc");
        return end && end->caption() == QStringLiteral("Cancel") && w_->toolButtonPressed(kTempToolButton) &&
               temporaryProgrammingRunning();
    }
    // No lost-link box within `ms`, the port open.
    void neverSaidLost(int ms) {
        EXPECT_FALSE(pumpUntil([&] { return boxShown(kLinkLostText); }, ms)) << boxesSeen();
        EXPECT_TRUE(port_->isOpen());
    }
};

struct Row {
    const char* name;
    std::function<void(LineFaultsOnSim&)> play;
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class LineFaults : public LineFaultsOnSim, public ::testing::WithParamInterface<Row> {};

TEST_P(LineFaults, AreToldAndNothingOfARequestReachesTheWandAfterItsVerdict) { GetParam().play(*this); }

// ---- A wand that takes no bytes.

void programNotTaken(LineFaultsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    AppState& s = appState();
    s.WorkingParams.lrbpm = static_cast<std::int16_t>(s.ProgrammedParams.lrbpm + 1);
    const QString image = t.sim_->ask({{"cmd", "state"}}).value("image").toString();
    t.notTakenAndNeverSent([] { program(); }, QStringLiteral("Programming Error"), kTypeWrite, "Programming Error:");
    EXPECT_EQ(t.sim_->ask({{"cmd", "state"}}).value("image").toString(), image);
}

void temporaryStartNotTaken(LineFaultsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    t.notTakenAndNeverSent([&t] { ASSERT_NO_FATAL_FAILURE(t.pressTemporaryProgram()); },
                           QStringLiteral("Temporary programming Error"), kTypeTempStart,
                           "Temporary programming Error");
    EXPECT_FALSE(t.runsProgram(kSerial));
    EXPECT_FALSE(temporaryProgrammingRunning());
    EXPECT_FALSE(t.w_->toolButtonPressed(kTempToolButton));
    EXPECT_FALSE(fs::exists(services::thisWorkstationsTempRecord()));
}

void urgentNotTaken(LineFaultsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    t.notTakenAndNeverSent([] { programUrgently(); }, QStringLiteral("Urgent Programming Error"), kTypeUrgent,
                           "Urgent Programming Error:");
}

void interrogationNotTaken(LineFaultsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    t.notTakenAndNeverSent([] { interrogate(); }, QStringLiteral("Interrogation Error"), kTypeRead,
                           "Interrogation Error");
}

// ---- A temporary start answered late.

// The start's answer comes after its time; "Temporary programming Error" is
// answered Cancel at once, and the program found running then is kept ("end
// it now?" No). It is followed, and logged ON in 23807's log as it is.
void lateStartGivenUpThenKept(LineFaultsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    t.startAnsweredLate();
    const std::size_t entries = logOf({kModel, kSerial}).size();
    t.boxes_.answerFor = [](const QString& text) -> std::optional<int> {
        return text == kTempError || text == kOfferEnd23807 ? std::optional<int>(2) : std::nullopt;
    };
    ASSERT_NO_FATAL_FAILURE(t.pressTemporaryProgram());
    ASSERT_TRUE(pumpUntil([&] { return t.boxShown(kOfferEnd23807) && t.shownRunning(); }, 3 * kStatusMs))
        << t.boxesSeen();
    ASSERT_TRUE(t.runsProgram(kSerial));
    const std::vector<std::string> all = logOf({kModel, kSerial});
    const std::vector<std::string> added(all.begin() + static_cast<std::ptrdiff_t>(entries), all.end());
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0], kTempError.toStdString());
    EXPECT_TRUE(added[1].starts_with("Temporary Programming ON(")) << added[1];
    t.neverSaidLost(2 * kWatchdogAfterReceiveMs / 3);
}

// The same, the program's own Error box standing until the program's
// statuses came and a while longer, then answered Cancel: ON, then End once
// it is ended, and the wand that streamed all along is not said to be lost.
// While the box stands the stream brings one burst the receive event takes.
void lateStartWhileItsErrorStands(LineFaultsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    t.startAnsweredLate();
    const std::size_t entries = logOf({kModel, kSerial}).size();
    // The program's own message boxes, as the clinician sees and answers them.
    userDialogs().ask = askWithMessageBox;
    QStringList shown;
    QElapsedTimer standing;
    bool burst = false;
    const realkeys::BoxWatch boxes([&](MessageBox* box, const QString& text, qint64 stoodMs, int) {
        if (!shown.contains(text)) shown << text;
        if (text != kTempError) {
            if (stoodMs > 300) box->answerLeastCommitting();
            return;
        }
        if (!burst) {
            burst = true;
            standing.start();
            t.sim_->ask({{"cmd", "inject"}, {"hex", QString(QStringLiteral("00 ")).repeated(kBurstBytes).trimmed()}});
        }
        if (standing.elapsed() > kWatchdogAfterReceiveMs + 500 && t.runsProgram(kSerial)) box->Ccncl->click();
    });
    ASSERT_NO_FATAL_FAILURE(t.pressTemporaryProgram());
    ASSERT_TRUE(pumpUntil(
        [&] {
            const std::vector<std::string> all = logOf({kModel, kSerial});
            return !all.empty() && all.back() == kEnd;
        },
        3 * kStatusMs))
        << shown.join(" | ").toStdString();
    EXPECT_FALSE(t.runsProgram(kSerial));
    const std::vector<std::string> all = logOf({kModel, kSerial});
    const std::vector<std::string> added(all.begin() + static_cast<std::ptrdiff_t>(entries), all.end());
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[0], kTempError.toStdString());
    EXPECT_TRUE(added[1].starts_with("Temporary Programming ON(")) << added[1];
    EXPECT_FALSE(pumpUntil([&] { return shown.contains(kLinkLostText); }, kWatchdogAfterReceiveMs))
        << shown.join(" | ").toStdString();
    EXPECT_TRUE(t.port_->isOpen());
    EXPECT_EQ(shown, QStringList{kTempError});
}

// ---- The wand hung up during the search.

void hangUpAtFirstGainStepAtStartUp(LineFaultsOnSim& t) { t.hangUpAtStartUp(0); }
void hangUpAtSecondGainStepAtStartUp(LineFaultsOnSim& t) { t.hangUpAtStartUp(1); }

// The wand is pulled; at "Interface connection lost" it is back, and Retry
// searches: it hangs up at the first gain step of that search.
void hangUpAtGainStepAfterRetry(LineFaultsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    double toldAfter = -1;
    t.boxes_.answerFor = [&t, &toldAfter](const QString& text) -> std::optional<int> {
        if (text == kLinkLostText) {
            t.sim_->plug();
            t.sim_->ask({{"cmd", "pull_on"}, {"type", kTypeGainDown}});
            return 1;
        }
        if (text != t.notFoundHungUp()) return std::nullopt;
        if (toldAfter < 0) toldAfter = t.secondsSinceHangUpAt(kTypeGainDown);
        return 2;
    };
    ASSERT_TRUE(t.sim_->pull());
    ASSERT_TRUE(pumpUntil([&] { return toldAfter >= 0; }, 2 * kStatusMs)) << t.boxesSeen();
    EXPECT_LT(toldAfter, kToldWithinS);
    EXPECT_FALSE(t.port_->isOpen());
    EXPECT_EQ(t.boxesSeen(), (QStringList{kLinkLostText, t.notFoundHungUp()}).join(" | ").toStdString());
    t.boxes_.answerFor = nullptr;
}

// ---- An implant-data write cut by the wand's loss.

void implantWriteCutByTheLoss(LineFaultsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    t.w_->menuItem(QStringLiteral("impldt"))->trigger();
    auto* implant = qobject_cast<ImplantDataWindow*>(loadedWindow(QStringLiteral("frmPinfo")));
    ASSERT_NE(implant, nullptr);
    services::ImplantFields fields;
    fields.pname = "ANNA";
    implant->showFields(fields);
    const std::size_t entries = logOf({kModel, kSerial}).size();
    // The first block is answered; the wand hangs up as the second arrives.
    t.sim_->ask({{"cmd", "pull_on"}, {"type", kTypeWrite}, {"skip", 1}});
    t.boxes_.answerFor = [](const QString& text) -> std::optional<int> {
        return text == kLinkLostText ? std::optional<int>(2) : std::nullopt;
    };
    auto* write = implant->findChild<QAbstractButton*>(QStringLiteral("cmdWRinfo"));
    ASSERT_NE(write, nullptr);
    write->click();
    ASSERT_TRUE(pumpUntil([&] { return t.boxShown(kLinkLostText) && !telemetry::linkBusy(); }, 2 * kStatusMs))
        << t.boxesSeen();
    const QString told = QStringLiteral(
        "The link to the wand was lost: the implant data write stops after the patient block;\nthe doctor block may "
        "or may not have been written, and the hospital block was not written to pacemaker 23807");
    EXPECT_EQ(t.boxesSeen(), (QStringList{messageBoxText(told), kLinkLostText}).join(" | ").toStdString());
    const std::vector<std::string> all = logOf({kModel, kSerial});
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(entries), all.end()),
              std::vector<std::string>{"Writing Info Result Unknown:"});
}

// ---- A wand device that cannot serve.

// A path that names a file, no serial device: said as such at start-up.
void notASerialDevice(LineFaultsOnSim& t) {
    resetProgramState();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("wand"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString said =
        path + QStringLiteral(
                   " is not a serial device, so the wand cannot be reached through it:\nset PACER_WAND_PORT "
                   "to the wand's serial device, then start the program again");
    bool told = false;
    t.boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
        told = told || text == messageBoxText(said);
        return 2;
    };
    qputenv("PACER_WAND_PORT", path.toUtf8());
    MainWindow::setCodePrompt([] { return std::optional<QString>(QStringLiteral("65535")); });
    t.w_ = std::make_unique<MainWindow>();
    t.w_->setQuitOnExit(false);
    t.w_->load();
    t.w_->onActivated();
    ASSERT_TRUE(pumpUntil([&] { return !t.boxes_.texts.isEmpty(); }, kStatusMs));
    EXPECT_TRUE(told) << t.boxesSeen();
    t.boxes_.answerFor = nullptr;
    t.port_ = t.w_->port;
    EXPECT_FALSE(t.port_->isOpen());
}

// The wand's device is there, read and written by its group only, and a
// user outside that group runs the program: told that this user may not
// open it and whom to ask, with Retry; once the user may, Retry finds the wand.
void deviceThisUserMayNotOpen(LineFaultsOnSim& t) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs the program as another user: needs root to take its ids";
    constexpr uid_t kUser = 47021;
    constexpr gid_t kUsersGroup = 47021;
    constexpr gid_t kWandGroup = 47020;   // may use the wand's device
    constexpr gid_t kOtherGroup = 47022;  // the user's group besides its own
    t.sim_ = std::make_unique<WandSimProcess>(
        QStringList{"--model", QString::number(kModel), "--serial", QString::number(kSerial)});
    ASSERT_TRUE(t.sim_->started());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const fs::path real = folder.path().toStdString();
    fs::permissions(real, fs::perms::owner_all | fs::perms::others_exec);
    const fs::path root = real / "LogFiles";
    const fs::path home = real / "home";
    for (const fs::path& own : {root, home}) {
        fs::create_directory(own);
        ASSERT_EQ(::chown(own.c_str(), kUser, kUsersGroup), 0);
        fs::permissions(own, fs::perms::owner_all);
    }
    const fs::path terminal = fs::canonical(t.sim_->portPath().toStdString());
    ASSERT_EQ(::chown(terminal.c_str(), 0, kWandGroup), 0);
    ASSERT_EQ(::chmod(terminal.c_str(), 0660), 0);
    const QString said = QStringLiteral(
                             "The wand's device %1 is there, but user %2 may not open it:\nask the administrator of "
                             "this computer to make user %2 a member of the device's group %3,\nthen log out, log "
                             "in again and start the program again")
                             .arg(QString::fromStdString(terminal.string()), QString::fromStdString(userName(kUser)),
                                  QString::fromStdString(groupName(kWandGroup)));
    const QString homeText = QString::fromStdString(home.string());
    WorkstationProcess run;
    run.start(root, QString::fromStdString(terminal.string()),
              {{QStringLiteral("HOME"), homeText},
               {QStringLiteral("TMPDIR"), homeText},
               {QStringLiteral("XDG_RUNTIME_DIR"), homeText}},
              asMemberOf(kOtherGroup, kUser, kUsersGroup));
    // The first box it showed, whole (its lines as the child wrote them).
    const auto firstBox = [&run] {
        run.boxes();
        const QString out = QString::fromStdString(run.seen());
        const qsizetype at = out.indexOf(QStringLiteral("BOX "));
        return at < 0 ? QString() : out.mid(at + 4);
    };
    ASSERT_TRUE(pumpUntil(
        [&] { return firstBox().contains(QStringLiteral("may not open")) || firstBox().contains(kInterfaceNotFound); },
        kWorkstationUpMs))
        << run.seen();
    // The child writes a box's lines on one line, joined by " | ".
    EXPECT_TRUE(firstBox().startsWith(QString(said).replace(u'\n', QStringLiteral(" | ")))) << run.seen();
    // Let in: the next Retry takes the wand.
    ASSERT_EQ(::chmod(terminal.c_str(), 0666), 0);
    EXPECT_TRUE(run.said("UP", kWorkstationUpMs)) << run.seen();
    EXPECT_TRUE(run.finish(kWorkstationUpMs)) << run.seen();
}

INSTANTIATE_TEST_SUITE_P(WandLine, LineFaults,
                         ::testing::Values(Row{"ProgramNotTaken", programNotTaken},
                                           Row{"TemporaryStartNotTaken", temporaryStartNotTaken},
                                           Row{"UrgentNotTaken", urgentNotTaken},
                                           Row{"InterrogationNotTaken", interrogationNotTaken},
                                           Row{"LateStartGivenUpThenKept", lateStartGivenUpThenKept},
                                           Row{"LateStartWhileItsErrorStands", lateStartWhileItsErrorStands},
                                           Row{"HangUpAtFirstGainStepAtStartUp", hangUpAtFirstGainStepAtStartUp},
                                           Row{"HangUpAtSecondGainStepAtStartUp", hangUpAtSecondGainStepAtStartUp},
                                           Row{"HangUpAtGainStepAfterRetry", hangUpAtGainStepAfterRetry},
                                           Row{"ImplantWriteCutByTheLoss", implantWriteCutByTheLoss},
                                           Row{"NotASerialDevice", notASerialDevice},
                                           Row{"DeviceThisUserMayNotOpen", deviceThisUserMayNotOpen}),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
