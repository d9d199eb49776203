// A temporary program is never forgotten or misreported, against the wand
// simulator with several pacemakers: pacemaker 23807 (model 28) runs its
// temporary program; the wand is pulled and put back over another pacemaker,
// or slides to one, or the lost-link box is cancelled, or a command's end of
// the program goes unacknowledged, or a printout is asked for. The program's
// end is sent and logged only to and for the pacemaker that runs it, once it
// is identified under the wand; until then the window shows the program
// running, toolbar button 8 stays pressed and the close names the pacemaker.
// A program whose record cannot be written is never started.
#include <filesystem>
#include <memory>

#include "../gui/interface_not_found.h"
#include "../gui/unwritable_record.h"
#include "services/temporary_record_format.h"
#include "services/temporary_record_keeper.h"
#include "temporary_record_fixture.h"

namespace {

using namespace temporaryrecord;

// The wand pulled while the program runs and put back over another
// pacemaker; Retry: the search runs, the pacemaker under the wand is
// identified, and it gets no end; nothing is logged as ended, the user is
// told by serial where the wand belongs, and the program stays shown
// running. The other pacemaker interrogated meanwhile; then the wand back
// over 23807 and Cancel end it, logged in 23807's log, never the other's.
TEST_F(TemporaryRecordOnSim, WandPutBackOverAnotherPacemakerEndsAndLogsNothingThere) {
    const Pacemaker others[] = {{11, 777}, {kModel, 4242}};
    for (const Pacemaker& other : others) {
        SCOPED_TRACE("model " + std::to_string(other.model) + " serial " + std::to_string(other.serial));
        boxes_.clear();
        ASSERT_TRUE(programRunning()) << boxesSeen();
        pumpFor(300);
        const int seq = lastSeq();
        const int ownEnds = countOf(logOf({kModel, kSerial}), kEnd);
        const int otherEnds = countOf(logOf(other), kEnd);
        bool runningAtLoss = false;
        boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
            if (text == kLinkLostText) {
                runningAtLoss = shownRunning();
                place(other);
                sim_->plug();
                return 1;
            }
            if (text == kAwayText) return 1;
            return std::nullopt;
        };
        ASSERT_TRUE(sim_->pull());
        ASSERT_TRUE(pumpUntil([&] { return boxShown(kAwayText); }, kStatusMs)) << boxesSeen();
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
        EXPECT_TRUE(runningAtLoss) << "window and toolbar button 8 disagree after the pull";
        EXPECT_EQ(endsReceivedBy(other.serial, seq), 0) << "the other pacemaker got the end";
        EXPECT_EQ(countReceived(kTypeTempEnd, seq), 0);
        EXPECT_EQ(countOf(logOf({kModel, kSerial}), kEnd), ownEnds);
        EXPECT_EQ(countOf(logOf(other), kEnd), otherEnds);
        EXPECT_FALSE(boxShown(kTempError)) << boxesSeen();
        EXPECT_TRUE(runsProgram(kSerial));
        EXPECT_TRUE(shownRunning());
        // With PANEL_SHOT_DIR set: the main window and the temporary window as the user sees them now.
        if (const QByteArray dir = qgetenv("PANEL_SHOT_DIR"); !dir.isEmpty()) {
            const QString tag = QStringLiteral("/temporary_away_%1").arg(other.serial);
            w_->grab().save(QString::fromLocal8Bit(dir) + tag + QStringLiteral("_main.png"));
            if (QWidget* t = loadedWindow(QStringLiteral("tfrm")))
                t->grab().save(QString::fromLocal8Bit(dir) + tag + QStringLiteral("_tfrm.png"));
        }

        // The other pacemaker is interrogated: it is the one in hand now.
        interrogate();
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
        EXPECT_EQ(appState().PacerSerial, other.serial);
        EXPECT_TRUE(shownRunning());

        ASSERT_NO_FATAL_FAILURE(endedByCancelOverItsPacemaker());
        EXPECT_EQ(countOf(logOf(other), kEnd), otherEnds);
        boxes_.answerFor = nullptr;
        if (QWidget* open = loadedWindow(QStringLiteral("tfrm"))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        interrogate();
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
        ASSERT_EQ(appState().PacerSerial, kSerial);
    }
}

// Cancel on the lost-link box: the window's Cancel searches for the
// interface again and, with the wand back over the pacemaker, ends the program.
TEST_F(TemporaryRecordOnSim, CancelOnTheLostLinkBoxLeavesTheProgramEndableFromTheWindow) {
    ASSERT_TRUE(programRunning()) << boxesSeen();
    pumpFor(300);
    boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
        return text == kLinkLostText ? std::optional<int>(2) : std::nullopt;
    };
    ASSERT_TRUE(sim_->pull());
    ASSERT_TRUE(pumpUntil([&] { return boxShown(kLinkLostText); }, kStatusMs));
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
    EXPECT_TRUE(shownRunning());
    // With no interface, Cancel says so.
    boxes_.clear();
    end_->click();
    ASSERT_TRUE(
        pumpUntil([&] { return boxShown(interfaceNotFoundAt(sim_->portPath(), QStringLiteral("which is not there"))); },
                  kStatusMs))
        << boxesSeen();
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
    EXPECT_TRUE(shownRunning());
    EXPECT_TRUE(runsProgram(kSerial));
    // Plugged in again: Cancel finds it and ends the program.
    ASSERT_TRUE(sim_->plug());
    ASSERT_NO_FATAL_FAILURE(endedByCancelOverItsPacemaker());
}

// The main window closed while the program may still run and the link is
// down: a box names the pacemaker. Close logs the unconfirmed end into its
// log and the close goes on; Retry, with the wand back, finds the interface,
// ends the program, and the close goes on.
class TemporaryRecordClosing : public TemporaryRecordOnSim, public ::testing::WithParamInterface<int> {};

TEST_P(TemporaryRecordClosing, WithTheLinkDownNamesThePacemaker) {
    const int answer = GetParam();
    ASSERT_TRUE(programRunning()) << boxesSeen();
    pumpFor(300);
    boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
        if (text == kLinkLostText) return 2;
        if (text == kUnconfirmedText) {
            if (answer == 1) sim_->plug();
            return answer;
        }
        return 2;  // "Do you want to save parameters ?": NO
    };
    ASSERT_TRUE(sim_->pull());
    ASSERT_TRUE(pumpUntil([&] { return boxShown(kLinkLostText); }, kStatusMs));
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
    const int ends = countOf(logOf({kModel, kSerial}), kEnd);
    w_->close();
    ASSERT_TRUE(pumpUntil([&] { return !w_->isVisible(); }, 3 * kStatusMs)) << boxesSeen();
    EXPECT_TRUE(boxShown(kUnconfirmedText)) << boxesSeen();
    const auto log = logOf({kModel, kSerial});
    if (answer == 2) {
        EXPECT_EQ(countOf(log, "Temporary Programming End not confirmed"), 1);
        EXPECT_EQ(countOf(log, kEnd), ends);
        EXPECT_TRUE(runsProgram(kSerial));
    } else {
        EXPECT_EQ(countOf(log, kEnd), ends + 1);
        EXPECT_FALSE(runsProgram(kSerial));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, TemporaryRecordClosing, ::testing::Values(2, 1),
                         [](const auto& info) { return info.param == 2 ? "Close" : "Retry"; });

// A command (the implant data's Read) ends the running program first; the
// pacemaker ignores the end frame and goes on with its program: the user is
// asked Retry/Cancel. Cancel: the command does not go on, the program is
// shown running; Retry once the pacemaker answers: the end, then the command.
TEST_F(TemporaryRecordOnSim, ACommandGoesOnOnlyAfterAnAcknowledgedEnd) {
    for (const int answer : {2, 1}) {
        SCOPED_TRACE(answer == 2 ? "Cancel" : "Retry");
        boxes_.clear();
        ASSERT_TRUE(programRunning()) << boxesSeen();
        pumpFor(300);
        fault({{"kind", "ignore"}, {"code", kTypeTempEnd}, {"times", 1}});
        const int seq = lastSeq();
        const int ends = countOf(logOf({kModel, kSerial}), kEnd);
        boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
            return text == kTempError ? std::optional<int>(answer) : std::nullopt;
        };
        w_->menuItem(QStringLiteral("impldt"))->trigger();
        QWidget* implant = loadedWindow(QStringLiteral("frmPinfo"));
        ASSERT_NE(implant, nullptr);
        auto* read = implant->findChild<QAbstractButton*>(QStringLiteral("cmdRDinfo"));
        ASSERT_NE(read, nullptr);
        read->click();
        ASSERT_TRUE(pumpUntil([&] { return boxShown(kTempError); }, kStatusMs))
            << boxesSeen() << " " << requests(seq).join(",").toStdString();
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy() || temporaryProgrammingRunning(); }, kStatusMs));
        if (answer == 2) {
            pumpFor(500);
            EXPECT_EQ(countReceived(kTypeRead, seq), 0) << "the interrogation went on without the end";
            EXPECT_TRUE(runsProgram(kSerial));
            EXPECT_TRUE(shownRunning());
            EXPECT_EQ(countOf(logOf({kModel, kSerial}), kEnd), ends);
            ASSERT_NO_FATAL_FAILURE(endedByCancelOverItsPacemaker());
        } else {
            ASSERT_TRUE(pumpUntil([&] { return countReceived(kTypeRead, seq) > 0; }, kStatusMs)) << boxesSeen();
            EXPECT_FALSE(runsProgram(kSerial));
            EXPECT_EQ(countOf(logOf({kModel, kSerial}), kEnd), ends + 1);
            ASSERT_TRUE(pumpUntil([] { return !temporaryProgrammingRunning() && !telemetry::linkBusy(); }, kStatusMs));
            EXPECT_FALSE(w_->toolButtonPressed(kTempToolButton));
        }
        boxes_.answerFor = nullptr;
        ASSERT_NO_FATAL_FAILURE(unloadWindows());
    }
}

// Urgent programming while the program runs, the pacemaker ignoring the end
// frame: the emergency goes on without a question, the program stays on
// record, and the interrogation that follows urgent programming identifies
// the pacemaker, whose program is then ended and its end logged.
TEST_F(TemporaryRecordOnSim, UrgentProgrammingGoesOnWhenTheEndIsNotAcknowledged) {
    constexpr int kTypeUrgent = 11;
    ASSERT_TRUE(programRunning()) << boxesSeen();
    pumpFor(300);
    fault({{"kind", "ignore"}, {"code", kTypeTempEnd}, {"times", 1}});
    const int seq = lastSeq();
    const int ends = countOf(logOf({kModel, kSerial}), kEnd);
    const int urgentOk = countOf(logOf({kModel, kSerial}), "Urgent Programming OK:");
    QAction* f4 = w_->menuItem(QStringLiteral("ugp"));
    ASSERT_TRUE(f4 && f4->isEnabled());
    f4->trigger();
    ASSERT_TRUE(pumpUntil(
        [&] {
            return countOf(logOf({kModel, kSerial}), "Urgent Programming OK:") == urgentOk + 1;
        },
        2 * kStatusMs))
        << boxesSeen();
    EXPECT_FALSE(boxShown(kTempError)) << "the emergency waited for a question: " << boxesSeen();
    EXPECT_GE(countReceived(kTypeUrgent, seq), 1);
    // Its interrogation identified the pacemaker: the program is ended now.
    ASSERT_TRUE(pumpUntil([&] { return !runsProgram(kSerial); }, 2 * kStatusMs)) << boxesSeen();
    ASSERT_TRUE(pumpUntil([&] { return countOf(logOf({kModel, kSerial}), kEnd) == ends + 1; }, kStatusMs));
    ASSERT_TRUE(pumpUntil([] { return !temporaryProgrammingRunning() && !telemetry::linkBusy(); }, kStatusMs));
    EXPECT_FALSE(w_->toolButtonPressed(kTempToolButton));
}

// The wand pulled after the start went out and before anything came back:
// whether the pacemaker runs the program is unknown, and its log says so
// before the lost-link box. The program stays on record; with the wand back,
// Cancel finds the interface, identifies the pacemaker and ends it.
TEST_F(TemporaryRecordOnSim, AStartCutOffByAPulledWandIsLoggedAsOfUnknownResult) {
    constexpr int kTypeTempStart = 25;
    const std::string unknown = "Temporary Programming Result Unknown:";
    sim_->ask({{"cmd", "temp_first_reply"}, {"kind", "unrelayed"}});
    const int seq = lastSeq();
    const int before = countOf(logOf({kModel, kSerial}), unknown);
    int loggedWhenTold = -1;
    boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
        if (text != kLinkLostText) return std::nullopt;
        loggedWhenTold = countOf(logOf({kModel, kSerial}), unknown) - before;
        return 2;
    };
    FlatButton* program = nullptr;
    FlatButton* end = nullptr;
    ASSERT_TRUE(openTemporaryProgrammingFromMenu(*w_, program, end));
    end_ = end;
    program->click();
    ASSERT_TRUE(pumpUntil([&] { return countReceived(kTypeTempStart, seq) > 0; }, kStatusMs));
    ASSERT_TRUE(sim_->pull());
    ASSERT_TRUE(pumpUntil([&] { return boxShown(kLinkLostText); }, kStatusMs)) << boxesSeen();
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
    EXPECT_EQ(loggedWhenTold, 1) << "the unknown result was not logged before the lost-link box";
    EXPECT_EQ(countOf(logOf({kModel, kSerial}), unknown), before + 1);
    EXPECT_TRUE(runsProgram(kSerial));
    EXPECT_TRUE(shownRunning());
    ASSERT_TRUE(sim_->plug());
    ASSERT_NO_FATAL_FAILURE(endedByCancelOverItsPacemaker());
}

// A printout on the interface's printer while the program runs: the user
// is told the program runs, nothing is printed and the program goes on.
TEST_F(TemporaryRecordOnSim, APrintoutNeverEndsTheProgram) {
    ASSERT_TRUE(programRunning()) << boxesSeen();
    pumpFor(300);
    const int seq = lastSeq();
    const UserDialogs saved = userDialogs();
    userDialogs().input = [](const QString&, const QString&, const QString&) {
        return std::optional<QString>(QStringLiteral("1"));  // the thermal printer
    };
    w_->menuItem(QStringLiteral("prtlog"))->trigger();
    userDialogs().input = saved.input;
    ASSERT_TRUE(pumpUntil([&] { return boxShown(QStringLiteral("Temporary Programming ON: end it before printing")); },
                          kStatusMs))
        << boxesSeen();
    pumpFor(500);
    EXPECT_EQ(countReceived(kTypeTempEnd, seq), 0);
    EXPECT_TRUE(runsProgram(kSerial));
    EXPECT_TRUE(shownRunning());
    EXPECT_TRUE(sim_->ask({{"cmd", "printer"}}).value("jobs").toArray().isEmpty());
    ASSERT_NO_FATAL_FAILURE(endedByCancelOverItsPacemaker());
}

// The wand slides to another pacemaker with the port open: the statuses
// stop, "Temporary programming Error"; Cancel identifies the pacemaker under
// the wand, which gets no end, and nothing is logged. Back over 23807, its
// interrogation is followed by the end of its program.
TEST_F(TemporaryRecordOnSim, WandSlidToAnotherPacemakerEndsNothingThere) {
    ASSERT_TRUE(programRunning()) << boxesSeen();
    pumpFor(300);
    const int seq = lastSeq();
    const Pacemaker other{11, 777};
    // The log root is shared by the tests of one run: count from here.
    const int ownEnds = countOf(logOf({kModel, kSerial}), kEnd);
    const int otherEnds = countOf(logOf(other), kEnd);
    boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
        if (text == kTempError) return 2;
        if (text == kAwayText) return 1;
        return std::nullopt;
    };
    ASSERT_TRUE(place(other));
    ASSERT_TRUE(pumpUntil([&] { return boxShown(kAwayText); }, 3 * kStatusMs)) << boxesSeen();
    ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
    EXPECT_EQ(countReceived(kTypeTempEnd, seq), 0);
    EXPECT_EQ(countOf(logOf({kModel, kSerial}), kEnd), ownEnds);
    EXPECT_EQ(countOf(logOf(other), kEnd), otherEnds);
    EXPECT_TRUE(runsProgram(kSerial));
    EXPECT_TRUE(shownRunning());

    // Back over 23807: its interrogation, then its program's end.
    ASSERT_TRUE(place({kModel, kSerial}));
    const int back = lastSeq();
    interrogate();
    ASSERT_TRUE(pumpUntil([&] { return !runsProgram(kSerial); }, kStatusMs)) << boxesSeen();
    ASSERT_TRUE(pumpUntil([&] { return countOf(logOf({kModel, kSerial}), kEnd) == ownEnds + 1; }, kStatusMs));
    ASSERT_TRUE(pumpUntil([] { return !temporaryProgrammingRunning() && !telemetry::linkBusy(); }, kStatusMs));
    EXPECT_EQ(endsReceivedBy(kSerial, back), 1);
    EXPECT_FALSE(w_->toolButtonPressed(kTempToolButton));
}

}  // namespace

namespace {

// A frame type to pull the wand on (null: the lone end byte).
struct PullMoment {
    const char* name;
    QJsonValue type;
};
const PullMoment kIdentification{"identification", 2};
const PullMoment kLoneEndByte{"lone end byte", QJsonValue()};
const PullMoment kEndFrame{"end frame", kTypeTempEnd};

}  // namespace

// The wand pulled while the program runs; Retry with it back over 23807;
// pulled again as the work that follows the interface's return goes out
// (the identification, the lone end byte, the end frame): the loss is told
// at once, before any question of the end, and the program stays on record;
// with the wand back, Cancel ends it.
TEST_F(TemporaryRecordOnSim, ALossAfterTheInterfacesReturnIsToldAtOnce) {
    for (const PullMoment& moment : {kIdentification, kLoneEndByte, kEndFrame}) {
        SCOPED_TRACE(moment.name);
        boxes_.clear();
        ASSERT_TRUE(programRunning()) << boxesSeen();
        pumpFor(300);
        int lost = 0;
        boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
            if (text != kLinkLostText) return std::nullopt;
            if (++lost > 1) return 2;
            sim_->ask({{"cmd", "pull_on"}, {"type", moment.type}});
            sim_->plug();
            return 1;
        };
        ASSERT_TRUE(sim_->pull());
        ASSERT_TRUE(pumpUntil([&] { return lost >= 2; }, 3 * kStatusMs)) << boxesSeen();
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
        const int secondLoss = static_cast<int>(boxes_.texts.lastIndexOf(kLinkLostText));
        const int question = static_cast<int>(boxes_.texts.indexOf(kTempError));
        EXPECT_TRUE(question < 0 || question > secondLoss) << "the loss waited for a question: " << boxesSeen();
        EXPECT_TRUE(runsProgram(kSerial));
        EXPECT_TRUE(shownRunning()) << boxesSeen();
        boxes_.answerFor = nullptr;
        ASSERT_TRUE(sim_->plug());
        ASSERT_NO_FATAL_FAILURE(endedByCancelOverItsPacemaker());
        closeTemporaryWindow();
    }
}

// An interrogation asked for while the program runs and its pacemaker does
// not hear the end: "Temporary programming Error", Retry; the wand pulled as
// that Retry's identification or end frame goes out. The interrogation does
// not go on: the clinician's pending edits are kept, nothing is logged of it.
TEST_F(TemporaryRecordOnSim, ACommandStopsWhenItsEndIsCutOffByALostLink) {
    for (const PullMoment& moment : {kIdentification, kEndFrame}) {
        SCOPED_TRACE(moment.name);
        boxes_.clear();
        ASSERT_TRUE(programRunning()) << boxesSeen();
        pumpFor(300);
        AppState& s = appState();
        s.WorkingParams.lrbpm = static_cast<std::int16_t>(s.ProgrammedParams.lrbpm + 1);
        const std::int16_t edited = s.WorkingParams.lrbpm;
        fault({{"kind", "ignore"}, {"code", kTypeTempEnd}, {"times", 1}});
        const auto entries = logOf({kModel, kSerial});
        boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
            if (text == kTempError) {
                sim_->ask({{"cmd", "pull_on"}, {"type", moment.type}});
                return 1;
            }
            if (text == kLinkLostText) return 2;
            return std::nullopt;
        };
        interrogate();
        ASSERT_TRUE(pumpUntil([&] { return boxShown(kLinkLostText); }, 3 * kStatusMs)) << boxesSeen();
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
        EXPECT_EQ(s.WorkingParams.lrbpm, edited) << "the pending edits went with a command that did not go on";
        EXPECT_EQ(logOf({kModel, kSerial}).size(), entries.size() + 1) << "only the end's error is logged";
        EXPECT_TRUE(runsProgram(kSerial));
        EXPECT_TRUE(shownRunning()) << boxesSeen();
        s.WorkingParams.lrbpm = s.ProgrammedParams.lrbpm;
        boxes_.answerFor = nullptr;
        ASSERT_TRUE(sim_->plug());
        ASSERT_NO_FATAL_FAILURE(endedByCancelOverItsPacemaker());
        closeTemporaryWindow();
    }
}

// Program pressed while the record cannot be written (each way of the
// table): the start frame never goes out, the pacemaker paces on as before,
// nothing is logged, toolbar button 8 stays up and the window offers Program
// again; one box says why and names the log folder. Writable again, Program
// starts the program and Cancel ends it.
TEST_F(TemporaryRecordOnSim, AProgramThatCannotBeRecordedIsNotStarted) {
    constexpr int kTypeTempStart = 25;
    const std::filesystem::path root = logRoot();
    const auto started = [] {
        int n = 0;
        for (const std::string& t : logOf({kModel, kSerial})) n += t.rfind("Temporary Programming ON", 0) == 0 ? 1 : 0;
        return n;
    };
    FlatButton* program = nullptr;
    FlatButton* end = nullptr;
    ASSERT_TRUE(openTemporaryProgrammingFromMenu(*w_, program, end));
    end_ = end;
    for (const unwritablerecord::Way& way : unwritablerecord::ways()) {
        SCOPED_TRACE(way.name);
        boxes_.clear();
        const int seq = lastSeq();
        const int ons = started();
        std::shared_ptr<void> unwritable = way.make(root);
        ASSERT_TRUE(unwritable) << "cannot be made here";
        boxes_.onAsk = [&unwritable] { unwritable.reset(); };
        ASSERT_TRUE(program->isEnabled());
        program->click();
        unwritable.reset();
        boxes_.onAsk = nullptr;
        ASSERT_TRUE(pumpUntil([] { return !telemetry::linkBusy(); }, kStatusMs));
        pumpFor(500);  // time for a start frame to reach the wand, were one sent

        ASSERT_EQ(boxes_.texts.size(), 1) << boxesSeen();
        EXPECT_TRUE(boxes_.texts[0].startsWith(
            QStringLiteral("The record of the temporary program could not be written in the log folder ") +
            QString::fromStdString(root.string()) + QStringLiteral(" (")))
            << boxesSeen();
        EXPECT_TRUE(boxes_.texts[0].endsWith(QStringLiteral("): the temporary program is not started"))) << boxesSeen();
        EXPECT_EQ(countReceived(kTypeTempStart, seq), 0);
        EXPECT_FALSE(runsProgram(kSerial));
        EXPECT_EQ(started(), ons);
        EXPECT_FALSE(w_->toolButtonPressed(kTempToolButton));
        EXPECT_FALSE(temporaryProgrammingRunning());
        EXPECT_TRUE(program->isEnabled());
        EXPECT_EQ(end->caption(), QStringLiteral("Exit"));
    }
    boxes_.clear();
    program->click();
    ASSERT_TRUE(
        pumpUntil([&] { return end->caption() == QStringLiteral("Cancel") && runsProgram(kSerial); }, kStatusMs))
        << boxesSeen();
    EXPECT_TRUE(std::filesystem::exists(services::thisWorkstationsTempRecord()));
    ASSERT_NO_FATAL_FAILURE(endedByCancelOverItsPacemaker());
}
