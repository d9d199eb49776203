// A request the wand's device took only part of, or took and held, against
// the wand simulator over pacemaker 23807 (model 28), one row each. The
// device that takes part of a write is made with ptrace on the program's own
// write (write_cut.h; the rows are skipped where ptrace is not allowed):
//  - All but its end byte taken, then nothing: the verdict says the request
//    may have reached the pacemaker, in the command's own "Result Unknown"
//    words, and what follows (the next command, F4, the program's close)
//    closes the cut frame so that the wand throws it away: nothing of it is
//    carried out (Program, a temporary start, reset, urgent programming,
//    statistics reset); the identification after a marker switch off cut so
//    is said not to have gone out whole.
//  - Retry while the device still takes nothing: the closing goes ahead of
//    the next frame all the same, which is carried out.
//  - A request the terminal took and held while the wand read nothing: it
//    goes with its exchange, never carried out after its verdict.
//  - An implant-data write whose second block the device took nothing of, or
//    only part of: the box names the blocks written, possibly written and
//    not written.
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>

#include "ecg/ecg.h"
#include "link/discovery.h"
#include "services/implant_data_window.h"
#include "services/services.h"
#include "shell/message_box.h"
#include "temporary_record_fixture.h"
#include "threshold/threshold.h"
#include "write_cut.h"

namespace {

using namespace temporaryrecord;

constexpr int kTypeIdentify = 2;
constexpr int kTypeWrite = 4;  // programming, and an implant-data block
constexpr int kTypeResetStat = 8;
constexpr int kTypeReset = 9;
constexpr int kTypeUrgent = 11;
constexpr int kTypeTempStart = 25;
const QString kMayHaveReached =
    QStringLiteral(" Result Unknown: the wand took only part of the request, so it may have reached the pacemaker");
const QString kInterrogateFirst = QStringLiteral(". Interrogate the pacemaker before anything else.");
const QString kProgrammingMayHaveReached = QStringLiteral("Programming") + kMayHaveReached +
                                           QStringLiteral(", which may or may not hold the new values") +
                                           kInterrogateFirst;

class LineCutsOnSim : public PacemakerCommands {
public:
    using PacemakerCommands::boxes_;
    using PacemakerCommands::fault;
    using PacemakerCommands::lastSeq;
    using PacemakerCommands::port_;
    using PacemakerCommands::sim_;
    using PacemakerCommands::simImage;
    using PacemakerCommands::w_;
    void TearDown() override {
        cut_.reset();
        boxes_.answerFor = nullptr;
        for (const char* name : {"tfrm", "frmPinfo", "fStat_N"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PacemakerCommands::TearDown();
    }

    // 23807 interrogated on the simulator.
    void startInterrogated() {
        ASSERT_NO_FATAL_FAILURE(start(kModel, QStringLiteral("65535"), {"--serial", QString::number(kSerial)}));
        ASSERT_NO_FATAL_FAILURE(interrogateFresh());
        ASSERT_TRUE(linkFree());
    }
    // As startInterrogated, with the basic rate changed for Program; `image`:
    // what the pacemaker holds before.
    void startWithAValueToProgram(std::vector<std::uint8_t>& image) {
        ASSERT_NO_FATAL_FAILURE(startInterrogated());
        AppState& s = appState();
        s.WorkingParams.lrbpm = static_cast<std::int16_t>(s.ProgrammedParams.lrbpm + 1);
        image = simImage();
    }
    bool linkFree() {
        return pumpUntil([] { return !BusyWindow::isShown() && !telemetry::linkBusy(); }, kStatusMs);
    }

    // The device takes all but `leave` bytes of the next write of a frame of
    // `type` (after `skip` of them), then nothing; skipped where it cannot be made.
    void cutNext(int type, int leave, int skip = 0) {
        cut_ = std::make_unique<WriteCut>(w_->port->portName(), type, leave, skip);
        if (!cut_->armed()) GTEST_SKIP() << cut_->whyNot().toStdString();
    }
    // The cut happened; the simulator's line takes bytes again.
    void lineBack() {
        ASSERT_TRUE(cut_ && cut_->cutWithin(kStatusMs)) << "the write was not cut";
        sim_->ask({{"cmd", "stall"}, {"on", false}});
        ASSERT_TRUE(sim_->streamGoesOn(2, kStatusMs));
    }

    // Frames of `type` the simulator received since `seq`: those that passed
    // its check and were carried out, and those it threw away.
    int carriedOut(int type, int seq) { return count(type, seq, true); }
    int thrownAway(int type, int seq) { return count(type, seq, false); }
    // Every frame the simulator received since `seq`, in order: a sound one
    // by its name, one that failed the wand's check by its bytes in brackets.
    QStringList wireSince(int seq) {
        QStringList frames;
        for (const auto& f : sim_->received(seq)) {
            const QJsonObject o = f.toObject();
            frames << (o.value("crc_ok").toBool() ? o.value("name").toString()
                                                  : QStringLiteral("[%1]").arg(o.value("wire").toString()));
        }
        return frames;
    }

    // Boxes: `verdict` is answered `button` and noted; a confirmation asked
    // before the request is answered OK; any other box Cancel (and noted as
    // one in the verdict's place).
    void answer(const QString& verdict, int button) {
        boxes_.answerFor = [this, verdict, button](const QString& text) -> std::optional<int> {
            if (text == messageBoxText(verdict)) {
                told_ = true;
                return button;
            }
            for (const char* confirm : {"Press OK to confirm pacemaker reset", "Please confirm to reset"})
                if (text.startsWith(QString::fromLatin1(confirm))) return 1;
            toldOtherwise_ = true;
            return 2;
        };
    }
    bool told() const { return told_; }
    // The verdict, or a box in its place, was answered and the link is free.
    bool verdictGiven() {
        return pumpUntil([this] { return (told_ || toldOtherwise_) && !telemetry::linkBusy(); }, kStatusMs);
    }
    std::string boxesSeen() const { return boxes_.texts.join(" | ").toStdString(); }
    bool runsProgram(int serial) { return sim_->ask({{"cmd", "temp"}, {"serial", serial}}).value("active").toBool(); }
    // The implant data window opened with a patient's name shown, and its button `name`.
    QAbstractButton* implantDataButton(const char* name) {
        w_->menuItem(QStringLiteral("impldt"))->trigger();
        auto* implant = qobject_cast<ImplantDataWindow*>(loadedWindow(QStringLiteral("frmPinfo")));
        if (!implant) return nullptr;
        services::ImplantFields fields;
        fields.pname = "ANNA";
        implant->showFields(fields);
        return implant->findChild<QAbstractButton*>(QLatin1String(name));
    }
    // The statistics window opened, and its button `name`.
    QAbstractButton* statisticsButton(const char* name) {
        w_->openStatistics();
        QWidget* stat = loadedWindow(QStringLiteral("fStat_N"));
        return stat ? stat->findChild<QAbstractButton*>(QLatin1String(name)) : nullptr;
    }

private:
    int count(int type, int seq, bool sound) {
        int n = 0;
        for (const auto& f : sim_->received(seq)) {
            const QJsonObject o = f.toObject();
            if (o.value("type").toInt() != type) continue;
            const bool taken = o.value("crc_ok").toBool() && o.value("handled").toBool();
            n += taken == sound ? 1 : 0;
        }
        return n;
    }

    std::unique_ptr<WriteCut> cut_;
    bool told_ = false;
    bool toldOtherwise_ = false;
};

struct Row {
    const char* name;
    std::function<void(LineCutsOnSim&)> play;
};
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class LineCuts : public LineCutsOnSim, public ::testing::WithParamInterface<Row> {};

TEST_P(LineCuts, NoPartOfARequestIsCarriedOutAfterItsVerdict) { GetParam().play(*this); }

// ---- All but the end byte taken.

// `press` starts a request of `type` whose device takes all of it but its end
// byte, then nothing: `verdict` is shown (answered `button`), nothing of the
// request has been carried out; the line takes bytes again and `next` runs:
// the cut frame is closed ahead of its frame, and thrown away by the wand.
void cutBeforeItsEnd(LineCutsOnSim& t, int type, const std::function<void()>& press, const QString& verdict, int button,
                     const std::function<void()>& next) {
    const int seq = t.lastSeq();
    t.cutNext(type, 1);
    if (::testing::Test::IsSkipped()) return;
    t.answer(verdict, button);
    press();
    ASSERT_TRUE(t.verdictGiven()) << t.boxesSeen();
    EXPECT_TRUE(t.told()) << t.boxesSeen();
    ASSERT_TRUE(t.linkFree());
    ASSERT_NO_FATAL_FAILURE(t.lineBack());
    ASSERT_NO_FATAL_FAILURE(next());
    ASSERT_TRUE(t.linkFree());
    EXPECT_EQ(t.carriedOut(type, seq), 0);
    EXPECT_EQ(t.thrownAway(type, seq), 1);
}

void programThenInterrogate(LineCutsOnSim& t) {
    std::vector<std::uint8_t> image;
    ASSERT_NO_FATAL_FAILURE(t.startWithAValueToProgram(image));
    cutBeforeItsEnd(
        t, kTypeWrite, [] { program(); }, kProgrammingMayHaveReached, 1, [] { interrogate(); });
    EXPECT_EQ(t.simImage(), image);
    EXPECT_EQ(appState().PacerSerial, kSerial);
}

void temporaryStartThenTheClose(LineCutsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    FlatButton* start = nullptr;
    FlatButton* end = nullptr;
    ASSERT_TRUE(openTemporaryProgrammingFromMenu(*t.w_, start, end));
    cutBeforeItsEnd(
        t, kTypeTempStart, [start] { start->click(); }, QStringLiteral("Temporary Programming") + kMayHaveReached, 2,
        [&t] {
            t.w_->close();
            ASSERT_TRUE(pumpUntil([&t] { return !t.w_->isVisible(); }, kStatusMs)) << t.boxesSeen();
        });
    EXPECT_FALSE(t.runsProgram(kSerial));
}

void resetThenUrgentProgramming(LineCutsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    const int seq = t.lastSeq();
    cutBeforeItsEnd(
        t, kTypeReset, [] { resetPacemaker(); },
        QStringLiteral("Pacemaker Reset") + kMayHaveReached + QStringLiteral(", which may or may not have been reset") +
            kInterrogateFirst,
        1, [] { programUrgently(); });
    EXPECT_EQ(t.carriedOut(kTypeUrgent, seq), 1);
}

void urgentProgrammingThenInterrogate(LineCutsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    cutBeforeItsEnd(
        t, kTypeUrgent, [] { programUrgently(); },
        QStringLiteral("Urgent Programming") + kMayHaveReached +
            QStringLiteral(", which may or may not hold the new values") + kInterrogateFirst,
        1, [] { interrogate(); });
    EXPECT_EQ(appState().PacerSerial, kSerial);
}

void statisticsResetThenInterrogate(LineCutsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    QAbstractButton* reset = t.statisticsButton("Stat_NRst");
    ASSERT_NE(reset, nullptr);
    const std::size_t entries = logOf({kModel, kSerial}).size();
    cutBeforeItsEnd(
        t, kTypeResetStat, [reset] { reset->click(); },
        QStringLiteral("Statistics Reset") + kMayHaveReached +
            QStringLiteral(", which may or may not have cleared its counters") + kInterrogateFirst,
        1, [] { interrogate(); });
    const std::vector<std::string> all = logOf({kModel, kSerial});
    ASSERT_GT(all.size(), entries);
    EXPECT_EQ(all[entries], "Statistics Reset Result Unknown:");
}

// The marker switch off carries no address: the identification after it
// tells who took it. That identification taken all but its end byte reached
// no pacemaker, and the switch off's verdict says so, not that no pacemaker
// answered it; the next interrogation closes the cut frame.
void markerOffItsIdentificationCutBeforeItsEnd(LineCutsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    switchMarkerTelemetry();
    ASSERT_TRUE(pumpUntil([] { return markerTelemetryOn() && !telemetry::linkBusy(); }, kStatusMs)) << t.boxesSeen();
    ASSERT_TRUE(t.linkFree());
    const std::size_t entries = logOf({kModel, kSerial}).size();
    cutBeforeItsEnd(
        t, kTypeIdentify, [] { switchMarkerTelemetry(); },
        QStringLiteral("Marker Off Result Unknown: the identification after it did not go out whole,\nso no pacemaker "
                       "was named after it, and pacemaker 23807 may not have taken it:\nplace the wand over "
                       "pacemaker 23807 and interrogate it"),
        1, [] { interrogate(); });
    const std::vector<std::string> all = logOf({kModel, kSerial});
    ASSERT_GT(all.size(), entries);
    EXPECT_EQ(all[entries], "Marker Off Result Unknown:");
}

// ---- Retry while the device takes nothing.

// The read's device took all of it but its end byte; Retry sends it again
// while the device still takes nothing ("did not take"), Cancel. Once the
// line takes bytes, urgent programming goes and is carried out: the closing
// went ahead of it, not with the retried read.
void interrogationRetriedWhileNothingIsTaken(LineCutsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    const int seq = t.lastSeq();
    t.cutNext(kTypeRead, 1);
    if (::testing::Test::IsSkipped()) return;
    QStringList errors;
    t.boxes_.answerFor = [&errors](const QString& text) -> std::optional<int> {
        if (!text.startsWith(QStringLiteral("Interrogation Error"))) return std::nullopt;
        errors << text;
        return errors.size() == 1 ? 1 : 2;
    };
    interrogate();
    ASSERT_TRUE(t.linkFree());
    EXPECT_EQ(errors, (QStringList{messageBoxText(QStringLiteral("Interrogation Error")),
                                   messageBoxText(QStringLiteral("Interrogation Error: the wand did not take the "
                                                                 "request, so nothing of it reached the pacemaker.\n"
                                                                 "Check the wand, then press Retry"))}))
        << t.boxesSeen();
    ASSERT_NO_FATAL_FAILURE(t.lineBack());
    t.boxes_.answerFor = nullptr;
    programUrgently();
    ASSERT_TRUE(t.linkFree());
    EXPECT_EQ(t.carriedOut(kTypeUrgent, seq), 1);
    EXPECT_EQ(t.carriedOut(kTypeRead, seq), 1);  // urgent programming's own interrogation
    EXPECT_FALSE(t.boxes_.texts.join('|').contains(QStringLiteral("Urgent Programming Result Unknown")))
        << t.boxesSeen();
}

// ---- Held by the terminal.

// The wand reads nothing while its terminal takes the write and holds it:
// "Programming Result Unknown" as the answer does not come, and the write
// goes with its exchange: once the wand reads again, nothing of it comes.
void programHeldByTheTerminal(LineCutsOnSim& t) {
    std::vector<std::uint8_t> image;
    ASSERT_NO_FATAL_FAILURE(t.startWithAValueToProgram(image));
    const int seq = t.lastSeq();
    ASSERT_TRUE(t.sim_->ask({{"cmd", "hold"}, {"on", true}}).value("holding").toBool());
    t.answer(QStringLiteral("Programming Result Unknown: the pacemaker's answer did not arrive, so it may or may not "
                            "hold the new values. Interrogate the pacemaker before anything else."),
             1);
    program();
    ASSERT_TRUE(t.verdictGiven()) << t.boxesSeen();
    EXPECT_TRUE(t.told()) << t.boxesSeen();
    ASSERT_TRUE(t.linkFree());
    EXPECT_TRUE(pumpUntil(
        [&] {
            return t.sim_->ask({{"cmd", "state"}}).value("held").toInt(-1) == 0;
        },
        kStatusMs))
        << "the terminal still holds the write";
    t.sim_->ask({{"cmd", "hold"}, {"on", false}});
    EXPECT_EQ(t.carriedOut(kTypeWrite, seq), 0);
    EXPECT_EQ(t.simImage(), image);
    interrogate();
    ASSERT_TRUE(t.linkFree());
    EXPECT_EQ(appState().PacerSerial, kSerial);
}

// ---- Kept through the flush by a terminal whose wand does not read.

// The wand stops reading with `waiting` bytes unread and Interrogate is
// pressed: the read goes unanswered and is dropped (its boxes in `errors`,
// each answered with its second button); then the wand reads all it holds.
void interrogationDroppedWhileTheWandReadsNothing(LineCutsOnSim& t, int waiting, QStringList& errors) {
    ASSERT_FALSE(t.sim_->ask({{"cmd", "stop_reading"}, {"on", true}, {"waiting", waiting}}).value("reading").toBool(true));
    t.boxes_.answerFor = [&errors](const QString& text) -> std::optional<int> {
        if (!text.startsWith(QStringLiteral("Interrogation Error"))) return std::nullopt;
        errors << text;
        return 2;
    };
    interrogate();
    ASSERT_TRUE(pumpUntil([&errors] { return !errors.isEmpty() && !telemetry::linkBusy(); }, 3 * kStatusMs));
    ASSERT_TRUE(t.linkFree());
    t.sim_->ask({{"cmd", "stop_reading"}, {"on", false}});
    ASSERT_TRUE(pumpUntil([&t] { return t.sim_->ask({{"cmd", "state"}}).value("waiting").toInt(-1) == 0; }, kStatusMs));
}

// The wand stops reading with `waiting` bytes on its line; the
// interrogation's read goes unanswered: Cancel. The terminal keeps what its
// room holds through the flush, the first bytes of the read where the room
// is short of it. The wand reads again, and `next` runs: the kept part is
// closed ahead of its frame, which is carried out. `seq`: the last frame
// the wand had received before the interrogation.
void interrogationKeptInPartThen(LineCutsOnSim& t, int waiting, const std::function<void()>& next, int& seq) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    seq = t.lastSeq();
    QStringList errors;
    ASSERT_NO_FATAL_FAILURE(interrogationDroppedWhileTheWandReadsNothing(t, waiting, errors));
    t.boxes_.answerFor = nullptr;
    const int before = t.lastSeq();
    const qsizetype boxesBefore = t.boxes_.texts.size();
    ASSERT_NO_FATAL_FAILURE(next());
    ASSERT_TRUE(t.linkFree());
    EXPECT_EQ(errors.size(), 1) << t.boxesSeen();
    // The next command goes through as if nothing had happened: no box at all.
    EXPECT_EQ(t.boxes_.texts.mid(boxesBefore).join(" | ").toStdString(), "") << t.boxesSeen();
    // The read cut by the flush was thrown away; one kept whole was read late.
    EXPECT_EQ(t.carriedOut(kTypeRead, seq) - t.carriedOut(kTypeRead, before), waiting + 18 <= 4095 ? 1 : 0)
        << t.wireSince(seq).join(' ').toStdString();
}

constexpr int kRoomShortOfTheRead = 4086;
constexpr int kRoomForTheRead = 3900;

void interrogationKeptInPartThenUrgentProgramming(LineCutsOnSim& t) {
    int seq = 0;
    ASSERT_NO_FATAL_FAILURE(interrogationKeptInPartThen(t, kRoomShortOfTheRead, [] { programUrgently(); }, seq));
    EXPECT_EQ(t.carriedOut(kTypeUrgent, seq), 1) << t.wireSince(seq).join(' ').toStdString();
}

void interrogationKeptInPartThenInterrogate(LineCutsOnSim& t) {
    int seq = 0;
    ASSERT_NO_FATAL_FAILURE(interrogationKeptInPartThen(t, kRoomShortOfTheRead, [] { interrogate(); }, seq));
    EXPECT_EQ(appState().PacerSerial, kSerial);
}

void interrogationKeptWholeThenUrgentProgramming(LineCutsOnSim& t) {
    int seq = 0;
    ASSERT_NO_FATAL_FAILURE(interrogationKeptInPartThen(t, kRoomForTheRead, [] { programUrgently(); }, seq));
    EXPECT_EQ(t.carriedOut(kTypeUrgent, seq), 1) << t.wireSince(seq).join(' ').toStdString();
}

// ---- An implant-data write stopped at its second block.

// The patient block is written; the device takes `leave` of the doctor
// block's write (WriteCut::kNothing: none of it). `told` names the blocks,
// with Retry and Cancel (Cancel), `logged` is the write's one entry, and the
// next command finds the doctor block never carried out.
void implantWriteStoppedAtItsSecondBlock(LineCutsOnSim& t, int leave, const QString& told, const std::string& logged) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    QAbstractButton* write = t.implantDataButton("cmdWRinfo");
    ASSERT_NE(write, nullptr);
    const std::size_t entries = logOf({kModel, kSerial}).size();
    const int seq = t.lastSeq();
    t.cutNext(kTypeWrite, leave, 1);
    if (::testing::Test::IsSkipped()) return;
    t.answer(told, 2);
    write->click();
    ASSERT_TRUE(t.verdictGiven()) << t.boxesSeen();
    EXPECT_TRUE(t.told()) << t.boxesSeen();
    ASSERT_TRUE(t.linkFree());
    const std::vector<std::string> all = logOf({kModel, kSerial});
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(entries), all.end()),
              std::vector<std::string>{logged});
    ASSERT_NO_FATAL_FAILURE(t.lineBack());
    interrogate();
    ASSERT_TRUE(t.linkFree());
    EXPECT_EQ(t.carriedOut(kTypeWrite, seq), 1);  // the patient block alone
}

void implantWriteSecondBlockNotTaken(LineCutsOnSim& t) {
    implantWriteStoppedAtItsSecondBlock(t, WriteCut::kNothing,
                                        QStringLiteral("Writing Info Error: the wand did not take the request: the "
                                                       "implant data write stops after the patient block;\nthe doctor "
                                                       "and hospital blocks were not written to pacemaker 23807"),
                                        "Writing Info Error:");
}

void implantWriteSecondBlockCutBeforeItsEnd(LineCutsOnSim& t) {
    implantWriteStoppedAtItsSecondBlock(
        t, 1,
        QStringLiteral("Writing Info Result Unknown: the wand took only part of the request: the implant data write "
                       "stops after the patient block;\nthe doctor block may or may not have been written, and the "
                       "hospital block was not written to pacemaker 23807"),
        "Writing Info Result Unknown:");
}

INSTANTIATE_TEST_SUITE_P(
    WandLine, LineCuts,
    ::testing::Values(Row{"ProgramThenInterrogate", programThenInterrogate},
                      Row{"TemporaryStartThenTheClose", temporaryStartThenTheClose},
                      Row{"ResetThenUrgentProgramming", resetThenUrgentProgramming},
                      Row{"UrgentProgrammingThenInterrogate", urgentProgrammingThenInterrogate},
                      Row{"StatisticsResetThenInterrogate", statisticsResetThenInterrogate},
                      Row{"MarkerOffItsIdentificationCutBeforeItsEnd", markerOffItsIdentificationCutBeforeItsEnd},
                      Row{"InterrogationRetriedWhileNothingIsTaken", interrogationRetriedWhileNothingIsTaken},
                      Row{"ProgramHeldByTheTerminal", programHeldByTheTerminal},
                      Row{"InterrogationKeptInPartThenUrgentProgramming", interrogationKeptInPartThenUrgentProgramming},
                      Row{"InterrogationKeptInPartThenInterrogate", interrogationKeptInPartThenInterrogate},
                      Row{"InterrogationKeptWholeThenUrgentProgramming", interrogationKeptWholeThenUrgentProgramming},
                      Row{"ImplantWriteSecondBlockNotTaken", implantWriteSecondBlockNotTaken},
                      Row{"ImplantWriteSecondBlockCutBeforeItsEnd", implantWriteSecondBlockCutBeforeItsEnd}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// ---- Nothing but the requests on the wire, unless the device cut a frame.

class LineClosings : public LineCutsOnSim, public ::testing::WithParamInterface<Row> {};

TEST_P(LineClosings, OnlyAFrameTheDeviceCutIsClosedAndTheNextFrameGoesWhole) { GetParam().play(*this); }

constexpr int kCodeStop = 6;
constexpr int kCodeReadStat = 7;
constexpr int kCodeImpedance = 100;
constexpr int kReasonRefused = 78;
constexpr int kReasonNotInterrogated = 79;

// Every box is answered from `answers` in turn (then Cancel); `press` runs
// and the frames the wand received from then on, once the link is free,
// are `frames`: the requests alone, each reached the wand whole, so nothing
// goes between them.
void onlyTheRequests(LineCutsOnSim& t, std::deque<int> answers, const std::function<void()>& press,
                     const QStringList& frames) {
    const int seq = t.lastSeq();
    t.boxes_.answers = std::move(answers);
    press();
    ASSERT_TRUE(t.linkFree()) << t.boxesSeen();
    EXPECT_EQ(t.wireSince(seq).join(' ').toStdString(), frames.join(' ').toStdString()) << t.boxesSeen();
}

// The impedance's reply comes damaged: Retry; the measurement is refused (78).
void impedanceDamagedThenRefused(LineCutsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    t.fault({{"kind", "corrupt_crc"}, {"code", kCodeImpedance}, {"times", 1}});
    t.fault({{"kind", "refuse"}, {"code", kCodeImpedance}, {"reason", kReasonRefused}, {"skip", 1}, {"times", 1}});
    onlyTheRequests(t, {1, 2}, [] { measureImpedance(); }, {"cmd_impedance", "cmd_impedance"});
}

// The implant-data read's answer comes damaged: Retry; the read is refused
// as not interrogated (79): Yes interrogates.
void implantReadDamagedThenRefusedAsNotInterrogated(LineCutsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    QAbstractButton* read = t.implantDataButton("cmdRDinfo");
    ASSERT_NE(read, nullptr);
    t.fault({{"kind", "corrupt_crc"}, {"code", kTypeRead}, {"times", 1}});
    t.fault({{"kind", "refuse"}, {"code", kTypeRead}, {"reason", kReasonNotInterrogated}, {"skip", 1}, {"times", 1}});
    onlyTheRequests(t, {1, 1, 2}, [read] { read->click(); }, {"cmd_read", "cmd_read", "cmd_identify", "cmd_read"});
}

// The threshold test's end is answered damaged: Retry; the end is refused
// (78): Cancel. An interrogation follows.
void thresholdEndDamagedThenRefusedThenCancel(LineCutsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    ThresholdWindow* win = startAmplitudeThresholdTest(t.w_.get());
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(pumpUntil([win] { return thresholdTestRunning() && win->thrend->isEnabled(); }, kStatusMs));
    ASSERT_TRUE(t.linkFree());
    t.fault({{"kind", "corrupt_crc"}, {"code", kCodeStop}, {"times", 1}});
    t.fault({{"kind", "refuse"}, {"code", kCodeStop}, {"reason", kReasonRefused}, {"skip", 1}, {"times", 1}});
    onlyTheRequests(t, {1, 2},
                    [&t, win] {
                        win->thrend->click();
                        ASSERT_TRUE(t.linkFree());
                        interrogate();
                    },
                    {"cmd_identify", "cmd_stop", "cmd_identify", "cmd_stop", "cmd_read"});
}

// The statistics read is left unanswered: Cancel, then Read again. Nothing
// came back after it, and the simulator's pseudo-terminal cannot tell what
// of it its flush kept (it says it holds none, and keeps up to 4,095 bytes,
// cut within a write): the wand may hold part of it, so a closing goes ahead
// of the next read, and the wand throws that away on its own. A device that
// counts what it holds would show it held none, and need no closing.
void statisticsReadSilentThenReadAgain(LineCutsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    QAbstractButton* read = t.statisticsButton("Stat_NRead");
    ASSERT_NE(read, nullptr);
    t.fault({{"kind", "ignore"}, {"code", kCodeReadStat}, {"times", 1}});
    onlyTheRequests(t, {2},
                    [&t, read] {
                        read->click();
                        ASSERT_TRUE(t.linkFree());
                        read->click();
                    },
                    {"cmd_read_stat", "[00 FF]", "cmd_read_stat", "cmd_read_stat"});
}

// The wand is pulled and plugged in again: Retry searches, and the stop's
// answer comes damaged, so the search goes on to the gain steps.
void searchAfterADamagedStop(LineCutsOnSim& t) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    t.fault({{"kind", "corrupt_crc"}, {"code", kCodeStop}, {"times", 1}});
    t.boxes_.answerFor = [&t](const QString& text) -> std::optional<int> {
        if (text != kLinkLostText) return std::nullopt;
        t.sim_->plug();
        return 1;
    };
    QStringList search{"cmd_stop"};
    for (int k = 0; k < kEcgGainStepsAtDiscovery; ++k) search << "cmd_gain_down";
    onlyTheRequests(
        t, {2},
        [&t] {
            ASSERT_TRUE(t.sim_->pull());
            ASSERT_TRUE(
                pumpUntil([&t] { return t.boxes_.texts.contains(kLinkLostText) && t.port_->isOpen(); }, 2 * kStatusMs))
                << t.boxesSeen();
        },
        search);
}

// Programming's device takes all of it but its end byte, then nothing; the
// wand falls silent and the link is lost. With both back, Retry searches:
// the cut frame is closed ahead of the search's first frame, the stop, which
// reaches the wand whole and is carried out.
void programCutThenTheLinkLostThenRetry(LineCutsOnSim& t) {
    std::vector<std::uint8_t> image;
    ASSERT_NO_FATAL_FAILURE(t.startWithAValueToProgram(image));
    const int seq = t.lastSeq();
    t.cutNext(kTypeWrite, 1);
    if (::testing::Test::IsSkipped()) return;
    t.answer(kProgrammingMayHaveReached, 1);
    program();
    ASSERT_TRUE(t.verdictGiven()) << t.boxesSeen();
    ASSERT_TRUE(t.linkFree());
    bool lost = false;
    t.boxes_.answerFor = [&t, &lost](const QString& text) -> std::optional<int> {
        if (text != kLinkLostText) return 2;
        lost = true;
        t.sim_->ask({{"cmd", "stall"}, {"on", false}});
        t.sim_->ask({{"cmd", "silent"}, {"on", false}});
        return 1;
    };
    t.sim_->ask({{"cmd", "silent"}, {"on", true}});
    ASSERT_TRUE(pumpUntil([&] { return lost && t.linkFree() && wandLink().interfaceFound && t.port_->isOpen(); },
                          3 * kStatusMs))
        << t.boxesSeen();
    // The cut frame and its closing, thrown away; then the search whole.
    const QStringList wire = t.wireSince(seq);
    const std::string seen = wire.join(' ').toStdString();
    ASSERT_GE(wire.size(), 5) << seen;
    EXPECT_TRUE(wire[0].startsWith(QStringLiteral("[04 "))) << seen;
    EXPECT_EQ(wire.mid(1, 4).join(' ').toStdString(), "cmd_stop cmd_stop_confirm cmd_gain_down cmd_gain_down") << seen;
    EXPECT_EQ(t.carriedOut(kTypeWrite, seq), 0);
    EXPECT_EQ(t.thrownAway(kTypeWrite, seq), 1);
    EXPECT_EQ(t.simImage(), image);
    EXPECT_EQ(t.boxes_.texts.count(kLinkLostText), 1) << t.boxesSeen();
}

// How the wand's name leads back to the wand that holds part of a frame.
enum class WayBack : std::uint8_t {
    ThroughAnotherWand,  // the name led to another wand meanwhile, then back
    BindMount,           // the name leads to a bind mount of the same terminal
};

// The wand stops reading with its line nearly full: the terminal keeps only
// the first part of the interrogation's frame through the flush (Cancel).
// The wand reads again, falls silent and the link is lost; its name is led
// back to it `way`, and Retry searches: the kept part is closed ahead of the
// search's first frame, the stop, which the wand takes whole.
void keptInPartThenTheWandUnderAnotherName(LineCutsOnSim& t, WayBack way) {
    ASSERT_NO_FATAL_FAILURE(t.startInterrogated());
    const QString name = t.sim_->portPath();
    const QString terminal = QFileInfo(name).symLinkTarget();
    ASSERT_FALSE(terminal.isEmpty());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString mounted;
    std::unique_ptr<WandSimProcess> other;
    const auto pointNameAt = [&name](const QString& target) {
        return QFile::remove(name) && QFile::link(target, name);
    };
    if (way == WayBack::BindMount) {
        mounted = dir.filePath(QStringLiteral("wand"));
        QFile(mounted).open(QIODevice::WriteOnly);
        QProcess mount;
        mount.setProcessChannelMode(QProcess::MergedChannels);
        mount.start(QStringLiteral("mount"), {QStringLiteral("--bind"), terminal, mounted});
        if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
            GTEST_SKIP() << "no bind mount of the terminal can be made here: " << mount.readAll().toStdString();
    } else {
        other = std::make_unique<WandSimProcess>(
            QStringList{"--model", QString::number(kModel), "--serial", QString::number(kSerial)});
        ASSERT_TRUE(other->started());
    }
    const auto unmount = qScopeGuard([&mounted] {
        if (!mounted.isEmpty()) QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), mounted});
    });

    const int seq = t.lastSeq();
    QStringList errors;
    ASSERT_NO_FATAL_FAILURE(interrogationDroppedWhileTheWandReadsNothing(t, 4086, errors));

    // Lost: the name leads to the other wand (then, lost there too, back to
    // this one), or to the bind mount; Retry searches.
    int lost = 0;
    int searchesOnTheOther = -1;
    t.boxes_.answerFor = [&](const QString& text) -> std::optional<int> {
        if (text != kLinkLostText) return 2;
        ++lost;
        if (way == WayBack::ThroughAnotherWand && lost == 1) {
            if (!pointNameAt(QFileInfo(other->portPath()).symLinkTarget())) return 2;
            searchesOnTheOther = other->lastSeq();
            return 1;
        }
        if (other) other->ask({{"cmd", "silent"}, {"on", false}});
        if (!pointNameAt(way == WayBack::BindMount ? mounted : terminal)) return 2;
        t.sim_->ask({{"cmd", "silent"}, {"on", false}});
        return 1;
    };
    const int wantLost = way == WayBack::ThroughAnotherWand ? 2 : 1;
    const auto foundAgain = [&] {
        return lost == wantLost && t.linkFree() && wandLink().interfaceFound && t.port_->isOpen();
    };
    t.sim_->ask({{"cmd", "silent"}, {"on", true}});
    if (way == WayBack::ThroughAnotherWand) {
        ASSERT_TRUE(pumpUntil([&] { return lost == 1 && t.linkFree() && wandLink().interfaceFound; }, 3 * kStatusMs))
            << t.boxesSeen();
        // The other wand took the search's frames as they came, the stop first.
        const QJsonArray took = other->received(searchesOnTheOther);
        ASSERT_FALSE(took.isEmpty());
        EXPECT_EQ(took.first().toObject().value("name").toString().toStdString(), "cmd_stop");
        // Used, and answered: then it falls silent too.
        interrogate();
        ASSERT_TRUE(t.linkFree());
        EXPECT_EQ(appState().PacerSerial, kSerial);
        other->ask({{"cmd", "silent"}, {"on", true}});
    }
    ASSERT_TRUE(pumpUntil(foundAgain, 3 * kStatusMs))
        << t.boxesSeen() << " lost " << lost << " found " << wandLink().interfaceFound << " open "
        << t.port_->isOpen() << " A: " << t.wireSince(seq).join(' ').toStdString() << " B: "
        << (other ? QJsonDocument(other->received(0)).toJson(QJsonDocument::Compact).toStdString() : "");
    const QStringList wire = t.wireSince(seq);
    const std::string seen = wire.join(' ').toStdString();
    // Interrogation's frames that went whole, then the kept part closed on its own, then the search whole.
    const qsizetype closed = wire.indexOf(QRegularExpression(QStringLiteral("^\\[.*")));
    ASSERT_GE(closed, 0) << seen;
    EXPECT_EQ(wire.mid(closed + 1, 4).join(' ').toStdString(), "cmd_stop cmd_stop_confirm cmd_gain_down cmd_gain_down")
        << seen;
    EXPECT_EQ(wire.filter(QRegularExpression(QStringLiteral("^\\["))).size(), 1) << seen;
    EXPECT_EQ(t.boxes_.texts.count(kLinkLostText), wantLost) << t.boxesSeen();
}

void keptInPartThenAnotherWandThenBack(LineCutsOnSim& t) {
    keptInPartThenTheWandUnderAnotherName(t, WayBack::ThroughAnotherWand);
}

void keptInPartThenTheWandByABindMount(LineCutsOnSim& t) {
    keptInPartThenTheWandUnderAnotherName(t, WayBack::BindMount);
}

INSTANTIATE_TEST_SUITE_P(
    WandLine, LineClosings,
    ::testing::Values(Row{"ImpedanceDamagedThenRefused", impedanceDamagedThenRefused},
                      Row{"ImplantReadDamagedThenRefusedAsNotInterrogated",
                          implantReadDamagedThenRefusedAsNotInterrogated},
                      Row{"ThresholdEndDamagedThenRefusedThenCancel", thresholdEndDamagedThenRefusedThenCancel},
                      Row{"StatisticsReadSilentThenReadAgain", statisticsReadSilentThenReadAgain},
                      Row{"SearchAfterADamagedStop", searchAfterADamagedStop},
                      Row{"ProgramCutThenTheLinkLostThenRetry", programCutThenTheLinkLostThenRetry},
                      Row{"KeptInPartThenAnotherWandThenBack", keptInPartThenAnotherWandThenBack},
                      Row{"KeptInPartThenTheWandByABindMount", keptInPartThenTheWandByABindMount}),
    [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
