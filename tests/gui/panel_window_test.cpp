// The panel refresh on the main window: change marks on the widgets, the
// Program highlight and caption star, the save question they lead to, and
// the refresh's message boxes shown in order once it has finished.
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

#include "program_state.h"
#include "model/power_on_defaults.h"
#include "panel/panel.h"
#include "platform/bounded_wait.h"
#include "event_pump.h"
#include "platform/flat_button.h"
#include "platform/serial_port.h"
#include "model/app_state.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "fake_wand_port.h"
#include "message_double.h"
#include "screen_window_fixture.h"

namespace {

// Answers every message box with its first button through the asking
// interface, noting its text and what `probe` reads at that moment.
struct Boxes {
    // Entry i here and entry i of `probes` belong to the same box, since both lists grow in one
    // step per box; clearing only one of them breaks that pairing.
    QStringList texts;
    QStringList probes;
    std::function<QString()> probe = [] { return QString(); };
    ScriptedMessages answers{1};
    Boxes() {
        // The hook holds this object's address, so a Boxes has to stay where it was built for as
        // long as boxes can come up.
        answers.onAsk = [this] {
            texts << answers.texts.back();
            probes << probe();
        };
    }
};

// The tests write straight into the global appState() and then call refreshPanel(); marks, title
// and commands follow a changed field only at that call, so a check without a refresh before it
// sees the previous state.
class PanelWindow : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        w_ = mainWindowWithoutWand();
    }
    void TearDown() override {
        // The window goes first, so nothing of it is left to react when the state is reset.
        w_.reset();
        resetProgramState();
    }
    // The model's defaults as the pacemaker `serial` holds them.
    void load(std::int16_t model, int serial) {
        AppState& st = appState();
        const auto d = powerOnDefaultsForModel(model, ParamSet{}, ParamImage{});
        ASSERT_TRUE(d);
        st.ModelCode = model;
        st.ProgrammedParams = d->programmed;
        // The working set is derived from the programmed one, so a freshly loaded model starts
        // without an edit.
        st.WorkingParams = cancelEdits(d->programmed);
        st.ParaImage = d->image;
        // The serial is kept both whole and as two bytes, and all three must agree: 1000 gives 3
        // and 232, as 3 * 256 + 232 = 1000. It has to fit in 16 bits.
        st.PacerSerHi = static_cast<std::uint8_t>(serial >> 8);
        st.PacerSerLo = static_cast<std::uint8_t>(serial & 255);
        st.PacerSerial = serial;
    }
    // As after programming what the panel shows.
    void programmed() {
        // The programmed set is taken after a refresh, so whatever that refresh changes in the
        // working set counts as programmed too. The second refresh then compares matching sets and
        // clears the change marks.
        refreshPanel();
        appState().ProgrammedParams = programmedFormOf(appState().WorkingParams);
        refreshPanel();
    }
    std::vector<FlatButton*> panelButtons() const {
        std::vector<FlatButton*> all;
        for (FlatButton* b : w_->fpar->findChildren<FlatButton*>()) all.push_back(b);
        return all;
    }
    std::unique_ptr<MainWindow> w_;
};

TEST_F(PanelWindow, OneChangedFieldTurnsExactlyItsControlsBlue) {
    // One window serves all five models in turn, so the checks at the top of each round also catch
    // marks left by the model before.
    for (std::int16_t model : {25, 2, 7, 12, 28}) {
        load(model, 1000);
        programmed();
        AppState& st = appState();
        EXPECT_EQ(st.ChangePending, 0) << model;
        for (FlatButton* b : panelButtons())
            EXPECT_EQ(b->foreColor(), QColor(0, 0, 0)) << model << " " << b->objectName().toStdString();
        EXPECT_FALSE(w_->tbLvprg->marked());
        EXPECT_FALSE(w_->windowTitle().endsWith(QStringLiteral("*")));

        // Set by hand so that the check below proves the refresh withdraws it once a change is
        // pending.
        st.SessionSaved = true;
        st.WorkingParams.lrbpm += 1;
        refreshPanel();
        EXPECT_EQ(st.ChangePending, 1);
        for (FlatButton* b : panelButtons()) {
            // One field drives two controls: raising lrbpm by 1 marks both lrbpm and lrms, and
            // every other button has to stay black.
            const bool rate = b->objectName() == QLatin1String("lrbpm") || b->objectName() == QLatin1String("lrms");
            EXPECT_EQ(b->foreColor(), rate ? QColor(0, 0, 255) : QColor(0, 0, 0))
                << model << " " << b->objectName().toStdString();
        }
        EXPECT_TRUE(w_->tbLvprg->marked());
        EXPECT_TRUE(w_->windowTitle().endsWith(QStringLiteral("  *"))) << w_->windowTitle().toStdString();
        EXPECT_FALSE(sessionSaved());

        // Set back: black again, no star, and the star never piles up.
        st.WorkingParams.lrbpm -= 1;
        refreshPanel();
        refreshPanel();
        EXPECT_EQ(st.ChangePending, 0);
        EXPECT_EQ(w_->flat(QStringLiteral("lrbpm"))->foreColor(), QColor(0, 0, 0));
        EXPECT_FALSE(w_->windowTitle().contains(QStringLiteral("*")));
        EXPECT_FALSE(w_->tbLvprg->marked());
    }
}

TEST_F(PanelWindow, BrokenRuleIsRedOverTheChangeMarkAndClearsWhenMended) {
    load(25, 1000);
    AppState& st = appState();
    // Both values are set before programmed(), so they belong to the programmed set and the later
    // step of lp from 14 to 15 is the only change.
    st.WorkingParams.lam = 35;  // 7.5 V
    st.WorkingParams.lp = 14;   // 1.0 ms
    programmed();
    Boxes boxes;
    boxes.probe = [this] { return w_->tbLvprg->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"); };
    st.WorkingParams.lp = 15;  // 1.1 ms: 7.5 V x 1.1 ms breaks the amplitude rule
    refreshPanel();
    // lp is both changed and in breach, and red wins over blue; lam is unchanged but turns red as
    // well, as the other half of the broken rule.
    EXPECT_EQ(w_->flat(QStringLiteral("lp"))->foreColor(), QColor(255, 0, 0));
    EXPECT_EQ(w_->flat(QStringLiteral("lam"))->foreColor(), QColor(255, 0, 0));
    ASSERT_EQ(boxes.texts.size(), 1);
    // Program was already off when the box came up, so it cannot be used while the message is
    // still open.
    EXPECT_EQ(boxes.probes, QStringList{"off"});
    EXPECT_FALSE(w_->tbLvprg->isEnabled());
    // 14 is the programmed value, so mending the rule also ends the change: both controls go
    // black, not blue, and no second box appears.
    st.WorkingParams.lp = 14;
    refreshPanel();
    EXPECT_EQ(w_->flat(QStringLiteral("lp"))->foreColor(), QColor(0, 0, 0));
    EXPECT_EQ(w_->flat(QStringLiteral("lam"))->foreColor(), QColor(0, 0, 0));
    EXPECT_EQ(boxes.texts.size(), 1);
}

TEST_F(PanelWindow, AvDelayDialogBoxesKeepTheirMarksWhileTheDialogIsAbsent) {
    load(21, 1000);
    programmed();
    // The mark is asked for by the box's name, without any dialog being opened in this test.
    EXPECT_EQ(avDelayBoxMark(QStringLiteral("chkLvFst")), QColor(0, 0, 0));
    appState().WorkingParams.chkLvFst = 1;
    refreshPanel();
    EXPECT_EQ(avDelayBoxMark(QStringLiteral("chkLvFst")), QColor(0, 0, 255));
    EXPECT_EQ(avDelayBoxMark(QStringLiteral("chkLVOnly")), QColor(0, 0, 0));
    EXPECT_EQ(appState().ChangePending, 1);
}

TEST_F(PanelWindow, PendingChangeLeadsToTheSaveQuestionAtExit) {
    load(28, 1000);
    programmed();
    appState().WorkingParams.lurr += 2;
    // Needed before closing: the refresh is what turns the edited field into a pending change.
    refreshPanel();
    Boxes boxes;
    w_->close();
    // Waiting with events running covers a question asked inside close() as well as one that comes
    // later from the event loop.
    ASSERT_TRUE(pumpUntil([&] { return !boxes.texts.isEmpty(); }, 2000));
    EXPECT_EQ(boxes.texts.front(), QStringLiteral("Do you want to save parameters ?"));
}

TEST_F(PanelWindow, StatusBoxesComeInOrderAfterTheRefreshHasFinished) {
    load(7, 1000);
    AppState& st = appState();
    st.WorkingParams.lmo = 8;
    st.ParaImage[27] = 64;
    // 52 lies wholly below 64, so the three parts share no bits and the byte is 244.
    st.ParaImage[30] = 128 | 64 | 52;
    Boxes boxes;
    boxes.probe = [this] { return w_->label(QStringLiteral("bats"))->text(); };
    refreshPanel();
    EXPECT_EQ(boxes.texts, (QStringList{"Magnet Switch On", "V Noise Detected", "A Noise Detected"}));
    // Each box came once the panel showed the pacemaker's battery.
    EXPECT_EQ(boxes.probes, (QStringList{"2.71 V", "2.71 V", "2.71 V"}));
    // The log text takes up the two noise findings in the order of their boxes, but not the
    // magnet.
    EXPECT_EQ(commandLog().LogMsg, QStringLiteral("(V Noise)(A Noise)"));
    boxes.texts.clear();
    // The same state refreshed again raises no box: a condition already reported is not repeated
    // at each refresh.
    refreshPanel();
    EXPECT_TRUE(boxes.texts.isEmpty());
}

TEST_F(PanelWindow, ModelOutsideTheCatalogueSwitchesCommandsOff) {
    load(25, 1000);
    // Fills the panel for a known model first, so the checks below show that its values are
    // replaced and not merely never set.
    refreshPanel();
    // Only the code changes; parameters and image are still those of model 25, yet the battery
    // must read "--".
    appState().ModelCode = 14;
    Boxes boxes;
    boxes.probe = [this] { return w_->tbLvprg->isEnabled() ? QStringLiteral("on") : QStringLiteral("off"); };
    refreshPanel();
    EXPECT_EQ(boxes.texts, QStringList{"Unknown Model"});
    EXPECT_EQ(boxes.probes, QStringList{"off"});
    EXPECT_EQ(w_->label(QStringLiteral("bats"))->text(), QStringLiteral("--"));
    EXPECT_EQ(w_->label(QStringLiteral("model"))->text(), QStringLiteral("Unknown Model"));
    EXPECT_TRUE(w_->tbLvint->isEnabled());
}

TEST_F(PanelWindow, StartupEriShowsOnlyForThatPacemaker) {
    appState().CodeNumber = 1000;
    load(28, 1000);
    refreshPanel();
    EXPECT_EQ(w_->label(QStringLiteral("bats"))->text(), QStringLiteral("ERI"));
    // Same model and defaults, only the serial differs: 2000 no longer matches the 1000 in
    // CodeNumber, so ERI has to give way.
    load(28, 2000);
    refreshPanel();
    EXPECT_NE(w_->label(QStringLiteral("bats"))->text(), QStringLiteral("ERI"));
}

}  // namespace
