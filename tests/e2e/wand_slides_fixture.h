#pragma once
// What the tests of the wand sliding from 23807 (model 28, interrogated) to
// 777 (model 11), which runs a temporary program another programmer began,
// share: the end-to-end tests and the soak bench run the same commands and
// check the same frames and logs.
#include <QAbstractButton>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "link/request_catalogue.h"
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
    // The wand slides (see the simulator's slide_on) at the next frame named `at`.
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
