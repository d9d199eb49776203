#pragma once
// What the tests of the wand sliding from 23807 (model 28, interrogated) to
// 777 (model 11), which runs a temporary program another programmer began,
// share: the end-to-end tests and the soak bench run the same commands and
// check the same frames and logs.
#include <QAbstractButton>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "ecg/ecg_state.h"
#include "link/request_catalogue.h"
#include "link/running_statuses.h"
#include "services/implant_data_window.h"
#include "services/temporary_record_keeper.h"
#include "temporary_record_fixture.h"
#include "threshold/threshold_window.h"

namespace wandslides {

using namespace temporaryrecord;

inline const Pacemaker kOther{11, 777};
// A second model-28 pacemaker, idle.
inline const Pacemaker kIdle{kModel, 4242};
inline const std::string kUrgentOk = "Urgent Programming OK:";

inline QString offerFor(int serial) {
    return QStringLiteral("Pacemaker %1 under the wand runs a temporary program: end it now?").arg(serial);
}

// The code of the command the simulator names `name` ("cmd_read" ...); -1 for none.
inline int codeOf(const char* name) {
    const auto catalogue = telemetry::commandCatalogue();
    const auto it = std::find_if(catalogue.begin(), catalogue.end(),
                                 [&](const telemetry::CommandSpec& c) { return c.name == name; });
    return it == catalogue.end() ? -1 : it->code;
}

inline std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += t + " | ";
    return out;
}

// From index `from` of `got` on, only identifications, the lone byte and one
// end after an identification; the end under `under`, followed by the
// identification that names who took it. `then`: the one frame allowed
// right after that, or none.
inline void onlyIdentifiedEnd(const std::vector<Received>& got, std::size_t from, int under, const char* then,
                              const std::string& names) {
    bool identified = false;
    int ends = 0;
    for (std::size_t k = from; k < got.size(); ++k) {
        const QString& name = got[k].name;
        if (ends == 1) {
            EXPECT_EQ(name, QStringLiteral("cmd_identify")) << "after the end: " << names;
            if (k + 1 < got.size()) {
                EXPECT_TRUE(then && got[k + 1].name == QString::fromLatin1(then)) << "after the end: " << names;
            }
            break;
        }
        if (name == QStringLiteral("cmd_identify")) {
            identified = true;
            continue;
        }
        EXPECT_TRUE(identified) << "before any identification: " << names;
        EXPECT_TRUE(name == QStringLiteral("lone") || name == QStringLiteral("cmd_temp_end")) << names;
        if (name == QStringLiteral("cmd_temp_end")) {
            ++ends;
            EXPECT_EQ(got[k].under, under) << names;
        }
    }
    EXPECT_EQ(ends, 1) << names;
}

// The pacemakers identifications name under the wand while it lives, as the
// program read them. Whether an identification can say that the pacemaker it
// named runs a program depends on how the stream came: a running program's
// status read apart from the answer, in the slot after it, is that
// pacemaker's; one read in one piece with the answer is not (the wand may
// have slid right behind the answer). A loaded machine can read the two in
// one piece even when the wand sent them apart.
class NamingsSeen {
public:
    NamingsSeen() { listen(seen_); }
    // The first naming of `serial` that found a running program's statuses
    // around its answer read them in one piece with it.
    bool statusInOnePiece(int serial) const {
        for (const telemetry::NamedUnderWand& n : *seen_)
            if (telemetry::serialText(n.pacer) == std::to_string(serial) &&
                n.statuses != telemetry::StatusesAroundAnswer::None)
                return n.statuses == telemetry::StatusesAroundAnswer::Behind;
        return false;
    }

private:
    using Seen = std::vector<telemetry::NamedUnderWand>;
    static void listen(const std::weak_ptr<Seen>& seen) {
        telemetry::whenNextNamedUnderWand([seen](const telemetry::NamedUnderWand& named) {
            if (const auto all = seen.lock()) {
                all->push_back(named);
                listen(seen);
            }
        });
    }
    std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
};

// A plain stop with `under`, which runs nothing, named under the wand in
// place of 23807: the wand back over 23807 or `under` interrogated.
inline QString withInterrogateOffered(const QString& stop, int under) {
    return stop + QStringLiteral(":\nplace the wand over pacemaker 23807 and start it again, or press Interrogate to "
                                 "read pacemaker %1")
                      .arg(under);
}

// A stop told as the identification after it could tell it. One that read
// the running program's status in one piece with its answer cannot say that
// the program runs in the pacemaker it named: 23807 is said to be under the
// wand again, and 777, not said to run a program, is offered to be
// interrogated (a plain stop; what a threshold step or a cut write left in
// 23807 is told as it is).
inline QString toldAsNamed(QString told, const NamingsSeen& namings) {
    const QString ownRuns = QStringLiteral("A temporary program runs in pacemaker 23807");
    const QString otherUnder = QStringLiteral("Pacemaker 777 is under the wand, not pacemaker 23807: ");
    if (told.startsWith(ownRuns) && namings.statusInOnePiece(kSerial)) {
        told.replace(0, ownRuns.size(),
                     QStringLiteral("A temporary program ran under the wand, and pacemaker 23807 is under it again"));
    } else if (told.startsWith(otherUnder) && told.endsWith(QStringLiteral(" stops")) &&
               namings.statusInOnePiece(kOther.serial)) {
        told = withInterrogateOffered(told, kOther.serial);
    }
    return told;
}

class SlideToOtherOnSim : public TemporaryRecordOnSim {
protected:
    // 777 runs a temporary program of its own, away from the wand.
    void otherRunsAProgram() {
        ASSERT_TRUE(place(kOther));
        ASSERT_TRUE(place({kModel, kSerial}));
        sim_->ask({{"cmd", "temp_begin"}, {"rate_code", 48}, {"serial", kOther.serial}});
        ASSERT_TRUE(runsProgram(kOther.serial));
    }
    // The link free and nothing left for the top of the event loop.
    bool settled() {
        return pumpUntil([] { return !telemetry::linkBusy() && topWorkWaiting() == 0; }, kStatusMs);
    }

public:
    // The wand slides (see the simulator's slide_on) at the next frame named
    // `at` (none: the lone end byte).
    void slideOn(const char* at, const Pacemaker& to, QJsonObject how = {}) {
        how["cmd"] = "slide_on";
        how["type"] = at ? QJsonValue(codeOf(at)) : QJsonValue();
        how["to"] = QJsonObject{{"model", to.model}, {"serial", to.serial}};
        ASSERT_FALSE(sim_->ask(how).value("slide_on").isNull());
    }
    // 4242 is known to the simulator, idle; 23807 under the wand.
    void idleKnown() {
        ASSERT_TRUE(place(kIdle));
        ASSERT_TRUE(place({kModel, kSerial}));
    }
    // An amplitude test whose first step 23807 has taken.
    void firstStepTaken() {
        const int steps = countOf(logOf({kModel, kSerial}), kStepOk);
        ASSERT_NE(startAmplitudeThresholdTest(w_.get()), nullptr);
        ASSERT_TRUE(pumpUntil(
            [&] {
                return countOf(logOf({kModel, kSerial}), kStepOk) == steps + 1;
            },
            kStatusMs))
            << boxesSeen();
        ASSERT_TRUE(settled());
    }
    // The threshold test's next step, as the clinician starts it.
    static void next() {
        auto* win = qobject_cast<ThresholdWindow*>(loadedWindow(QStringLiteral("Fthr")));
        ASSERT_NE(win, nullptr);
        ASSERT_TRUE(win->thrstart->isEnabled());
        win->thrstart->click();
    }

protected:
    // Entries of `p`'s log written since `before` entries were there.
    static std::vector<std::string> newEntries(const Pacemaker& p, std::size_t before) {
        const std::vector<std::string> all = logOf(p);
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())),
                                        all.end());
    }
};

inline const QString kOfferOther = offerFor(kOther.serial);
inline const std::string kUrgentUnknown = "Urgent Programming Result Unknown:";
inline const std::string kTempUnknown = "Temporary Programming Result Unknown:";
inline const std::string kInterrogationOk = "Interrogation OK:";
inline const QString kConfirmReset = QStringLiteral("Press OK to confirm pacemaker reset");

inline QString endUnknown(int under) {
    return QStringLiteral(
               "Temporary Programming Result Unknown: pacemaker %1 is under the wand, not pacemaker 23807,\nand the "
               "end may have reached either of them: pacemaker 23807 may still run its temporary program:\nplace the "
               "wand over it and press Cancel to end it")
        .arg(under);
}

class WhoAnsweredSlides;

// A row of a table of who answered: the command brought to its press and the
// wand armed, the press, and what the stream's order then leaves.
struct WhoRow {
    const char* name;
    std::function<void(WhoAnsweredSlides&)> before;  // brings the command to its press, and arms the wand
    std::function<void(WhoAnsweredSlides&)> press;
    std::vector<std::string> own, other, idle;  // new entries of 23807's, 777's and 4242's logs
    QStringList boxes;                          // every box, in order (each answered with its first button)
    bool recordStays;                           // a temporary program stays on record
    friend void PrintTo(const WhoRow& r, std::ostream* os) { *os << r.name; }
};

// 23807 interrogated, 777 and 4242 (a second model-28 pacemaker) known to the
// simulator; the wand slides between them as a row arms it.
class WhoAnsweredSlides : public SlideToOtherOnSim {
public:
    MainWindow& window() { return *w_; }
    WandSimProcess& sim() { return *sim_; }
    bool placeNow(const Pacemaker& p) { return place(p); }
    bool runs(int serial) { return runsProgram(serial); }
    void otherRuns() { otherRunsAProgram(); }
    // 4242 runs a program of its own as well, away from the wand.
    void idleRunsToo() {
        ASSERT_TRUE(place(kIdle));
        sim_->ask({{"cmd", "temp_begin"}, {"rate_code", 48}, {"serial", kIdle.serial}});
        ASSERT_TRUE(place({kModel, kSerial}));
    }
    // The next frame named `name` is answered `ms` late: the statuses of a
    // program running under the wand come before the answer.
    void answeredLate(const char* name, int ms) {
        sim_->ask({{"cmd", "fault"}, {"kind", "late"}, {"code", codeOf(name)}, {"delay_ms", ms}, {"times", 1}});
    }
    void runsItsProgram() {
        ASSERT_TRUE(programRunning()) << boxesSeen();
        pumpFor(300);
    }
    void cancel() { end_->click(); }
    void temporaryWindowStart() {
        FlatButton* program = nullptr;
        FlatButton* end = nullptr;
        ASSERT_TRUE(openTemporaryProgrammingFromMenu(*w_, program, end));
        ASSERT_TRUE(program->isEnabled());
        end_ = end;
        program->click();
    }
    void implantWrite() {
        w_->menuItem(QStringLiteral("impldt"))->trigger();
        QWidget* implant = loadedWindow(QStringLiteral("frmPinfo"));
        ASSERT_NE(implant, nullptr);
        implant->findChild<QAbstractButton*>(QStringLiteral("cmdWRinfo"))->click();
    }
    void marker() { w_->menuItem(QStringLiteral("tbmark"))->trigger(); }
    void markerOn() {
        marker();
        ASSERT_TRUE(pumpUntil([] { return ecgState().MarkerOn && !telemetry::linkBusy(); }, kStatusMs)) << boxesSeen();
        ASSERT_TRUE(settled());
    }
    // The confirmation of the reset is answered once 777's statuses stand.
    void confirmOnceStatusesStand() {
        beforeAnswer_ = [](const QString& text) {
            if (text == kConfirmReset) {
                EXPECT_TRUE(pumpUntil(telemetry::runningStatusesStand, kStatusMs));
            }
        };
    }
    // Every box is answered with its first button, but those `otherwise`
    // answers.
    void answerEachFirst() {
        boxes_.answerFor = [this](const QString& text) -> std::optional<int> {
            if (beforeAnswer_) beforeAnswer_(text);
            if (otherwise_)
                if (const std::optional<int> answer = otherwise_(text)) return answer;
            return 1;
        };
    }
    void answerOtherwise(std::function<std::optional<int>(const QString&)> otherwise) {
        otherwise_ = std::move(otherwise);
    }

protected:
    std::function<void(const QString&)> beforeAnswer_;
    std::function<std::optional<int>(const QString&)> otherwise_;
    void TearDown() override {
        for (const char* name : {"frmPinfo", "Fthr"})
            if (QWidget* open = loadedWindow(QString::fromLatin1(name))) unloadWindow(open);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SlideToOtherOnSim::TearDown();
    }

    // Every box is answered with its first button (Yes to end 777's program,
    // Retry, OK); once the boxes of the row have come and the link is free,
    // the logs, the boxes and the record are what the stream's order tells.
    void checkRow(const WhoRow& row) {
        ASSERT_NO_FATAL_FAILURE(row.before(*this));
        const std::size_t ownBefore = logOf({kModel, kSerial}).size();
        const std::size_t otherBefore = logOf(kOther).size();
        const std::size_t idleBefore = logOf(kIdle).size();
        const int seq = lastSeq();
        boxes_.texts.clear();
        answerEachFirst();
        row.press(*this);
        ASSERT_TRUE(
            pumpUntil([&] { return boxes_.texts.size() >= static_cast<qsizetype>(row.boxes.size()) && settled(); },
                      4 * kStatusMs))
            << boxesSeen() << " " << namesOf(receivedSince(*sim_, seq)).toStdString() << " "
            << joined(newEntries({kModel, kSerial}, ownBefore));
        ASSERT_TRUE(settled());
        const std::string names = namesOf(receivedSince(*sim_, seq)).toStdString();
        EXPECT_EQ(boxesSeen(), row.boxes.join(" | ").toStdString()) << names;
        const auto own = newEntries({kModel, kSerial}, ownBefore);
        EXPECT_EQ(own, row.own) << joined(own);
        const auto other = newEntries(kOther, otherBefore);
        EXPECT_EQ(other, row.other) << joined(other);
        const auto idle = newEntries(kIdle, idleBefore);
        EXPECT_EQ(idle, row.idle) << joined(idle);
        EXPECT_EQ(temporaryProgrammingRunning(), row.recordStays);
        EXPECT_EQ(std::filesystem::exists(services::thisWorkstationsTempRecord()), row.recordStays);
    }
};

// The commands, as the clinician starts them from the main window.
inline void programFromWindow(MainWindow&) { program(); }
inline void interrogateFromWindow(MainWindow&) { interrogate(); }
inline void impedance(MainWindow&) { measureImpedance(); }
inline void clockSet(MainWindow& w) {
    w.menuItem(QStringLiteral("stDTTM"))->trigger();
    if (QWidget* clock = loadedWindow(QStringLiteral("frmDTTM")))
        if (auto* set = clock->findChild<QAbstractButton*>(QStringLiteral("btsysDTTM"))) set->click();
}
inline void urgent(MainWindow& w) { w.menuItem(QStringLiteral("ugp"))->trigger(); }
inline void reset(MainWindow&) { resetPacemaker(); }

}  // namespace wandslides
