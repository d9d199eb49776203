// The rule check on the main window: red captions, one message box listing
// the broken rules, and the pacemaker commands off while it shows.
#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

#include "program_state.h"
#include "fake_wand_port.h"
#include "message_double.h"
#include "../unit/validation_test_support.h"

#include "panel/panel.h"
#include "panel/panel_display.h"
#include "platform/flat_button.h"
#include "model/app_state.h"
#include "shell/busy_window.h"
#include "shell/main_window.h"
#include "shell/message_box.h"
#include "platform/text_table.h"

namespace {

const QColor kRed(255, 0, 0);

QString res(int id) { return QString::fromStdString(numberedText(static_cast<std::int16_t>(id))); }

// What the window showed while the message box was open.
struct Seen {
    int boxes = 0;
    QString text;
    bool programEnabled = true;
    bool markerEnabled = true;
    bool toolbar3Enabled = true;
    bool interrogateEnabled = false;
    bool panelEnabled = false;
};

class Validation : public ::testing::Test {
protected:
    void SetUp() override {
        resetProgramState();
        w_ = std::make_unique<MainWindow>(new fakewand::FakeWandPort);
        w_->setQuitOnExit(false);
    }
    void TearDown() override {
        BusyWindow::unload();
        w_.reset();
        resetProgramState();
    }

    // A caption the panel shows, put on the window through the panel's record.
    void setCaption(const char* name, const char* text) {
        panelDisplay().setCaption(QString::fromLatin1(name), QString::fromLatin1(text));
    }
    QColor colour(const char* name) const { return w_->flat(QString::fromLatin1(name))->foreColor(); }
    // The refresh's change marking: every caption black again.
    void markUnchanged() {
        for (const char* n :
             {"lam", "lp", "lvm", "lvp", "lurr", "lrvp", "lavi", "lav2", "lrms", "lrbpm", "ldyavi", "lrpp"})
            panelDisplay().setColour(QString::fromLatin1(n), kBlack);
    }

    // Runs the check, answering any message box with OK and noting what the
    // window showed meanwhile.
    Seen check() {
        Seen seen;
        ScriptedMessages boxes({1});
        boxes.onAsk = [&] {
            ++seen.boxes;
            seen.text = boxes.texts.back();
            seen.programEnabled = w_->tbLvprg->isEnabled();
            seen.markerEnabled = w_->menuItem(QStringLiteral("tbmark"))->isEnabled();
            seen.toolbar3Enabled = w_->toolButton(3)->isEnabled();
            seen.interrogateEnabled = w_->tbLvint->isEnabled();
            seen.panelEnabled = w_->fpar->isEnabled();
        };
        checkRules();
        return seen;
    }

    std::unique_ptr<MainWindow> w_;
};

TEST_F(Validation, BrokenRulesShowRedCaptionsAndOneBoxWithTheCommandsOff) {
    // Newer dual-chamber model in DDD: V ref 500 ms reaches the upper-rate
    // period (rules 24 and 26) and the V amplitude row is too strong.
    AppState& s = appState();
    s.ModelCode = 28;
    ParamSet& p = s.WorkingParams;
    p = validation_test::newerClean();
    p.lrvp = 12;
    setCaption("sno", "C 20000");
    setCaption("lvm", "7.5 V");
    setCaption("lvp", "1.5 ms");
    setCommandState(true, true);

    const Seen seen = check();
    EXPECT_EQ(seen.boxes, 1);
    EXPECT_EQ(seen.text, QStringLiteral("This Amplitude and pw Value can't be selected\nV ") + res(229) +
                             QStringLiteral("\nSAVD+V ") + res(229));
    // The commands went off before the box showed; Interrogate and the panel stayed on.
    EXPECT_FALSE(seen.programEnabled);
    EXPECT_FALSE(seen.markerEnabled);
    EXPECT_FALSE(seen.toolbar3Enabled);
    EXPECT_TRUE(seen.interrogateEnabled);
    EXPECT_TRUE(seen.panelEnabled);
    EXPECT_FALSE(w_->tbLvprg->isEnabled());
    EXPECT_EQ(s.RuleMsg, "This Amplitude and pw Value can't be selected\rV " + numberedText(229) + "\rSAVD+V " +
                             numberedText(229));
    for (const char* red : {"lvm", "lvp", "lurr", "lrvp", "lavi", "lav2"}) EXPECT_EQ(colour(red), kRed) << red;
    for (const char* black : {"lam", "lp", "lrms", "lrbpm", "ldyavi", "lrpp"})
        EXPECT_EQ(colour(black), QColor(Qt::black)) << black;

    // Corrected: the next refresh marks the captions and the check finds nothing.
    markUnchanged();
    p.lrvp = 2;
    setCaption("lvp", "0.4 ms");
    const Seen clean = check();
    EXPECT_EQ(clean.boxes, 0);
    EXPECT_TRUE(s.RuleMsg.empty());
    EXPECT_TRUE(w_->tbLvprg->isEnabled());
    EXPECT_TRUE(w_->toolButton(3)->isEnabled());
    EXPECT_TRUE(w_->menuItem(QStringLiteral("tbmark"))->isEnabled());
    EXPECT_TRUE(w_->tbLvint->isEnabled());
    for (const char* n : {"lvm", "lvp", "lurr", "lrvp", "lavi", "lav2"}) EXPECT_EQ(colour(n), QColor(Qt::black)) << n;
}

TEST_F(Validation, OlderFamilyReadsTheShownCaptions) {
    // Older dual-chamber DOO: 1000 ms - 751 ms is below 250 ms.
    AppState& s = appState();
    s.ModelCode = 5;
    s.WorkingParams.lmo = 10;
    s.WorkingParams.lrbpm = 24;
    setCaption("sno", "12345");
    setCaption("lrms", "1000 ms");
    setCaption("lavi", "751 ms");
    const Seen seen = check();
    EXPECT_EQ(seen.boxes, 1);
    EXPECT_EQ(seen.text, res(217));
    EXPECT_FALSE(seen.programEnabled);
    for (const char* red : {"lrms", "lrbpm", "lavi"}) EXPECT_EQ(colour(red), kRed) << red;

    setCaption("lavi", "750 ms");
    markUnchanged();
    EXPECT_EQ(check().boxes, 0);
    EXPECT_TRUE(w_->tbLvprg->isEnabled());
}

TEST_F(Validation, ArcRulePaintsTheCheckBoxText) {
    // Dual-chamber rate-responsive DDDR with ARC: AVD 170 + 255 ms above the
    // target-rate period of 422 ms.
    AppState& s = appState();
    s.ModelCode = 12;
    ParamSet& p = s.WorkingParams;
    p.lmo = 14;
    p.lrbpm = 35;
    p.lurr = 21;
    p.RRupr = 31;
    p.lavi = 10;
    p.chkarc = kTrue;
    setCaption("sno", "3100");
    const Seen seen = check();
    EXPECT_EQ(seen.boxes, 1);
    EXPECT_EQ(seen.text, QStringLiteral("\n") + res(239));
    const QWidget* arc = w_->control(QStringLiteral("chkarc"));
    EXPECT_EQ(arc->palette().color(QPalette::WindowText), kRed);
    EXPECT_EQ(arc->palette().color(QPalette::ButtonText), kRed);
}

TEST_F(Validation, CleanSetKeepsCommandsOffWithoutAnIdentifiedPacemaker) {
    struct Case {
        std::int16_t model;
        const char* sno;
        bool programOn;
    };
    const Case cases[] = {
        {5, "65535", false},  {5, "", false},     {28, "C 65535", false}, {0, "-----", false},
        {1, "......", false}, {5, "12345", true}, {28, "C 20000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sno);
        appState().ModelCode = c.model;
        appState().WorkingParams = ParamSet{};
        setCaption("sno", c.sno);
        setCommandState(!c.programOn, false);
        EXPECT_EQ(check().boxes, 0);
        EXPECT_EQ(w_->tbLvprg->isEnabled(), c.programOn);
        EXPECT_TRUE(w_->tbLvint->isEnabled());
        EXPECT_TRUE(w_->fpar->isEnabled());
    }
}

}  // namespace
